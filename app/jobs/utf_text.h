// Conversions between UTF-8 (the program's text everywhere) and UTF-16 (the settings files'
// strings). Malformed input never fails: each bad sequence becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace sundrel {

// UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-8 to UTF-16 code units; bytes that are not well-formed UTF-8 (overlong forms,
// surrogates, values past U+10FFFF, cut sequences) become U+FFFD, one per bad byte.
std::u16string Utf8ToUtf16(std::string_view text);

// `text` with every byte that is not part of well-formed UTF-8 replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

}  // namespace sundrel
