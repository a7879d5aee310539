// The text of a cue sheet as the parser takes it: UTF-8. The byte-order mark decides the
// encoding (UTF-16 in either byte order, UTF-8); a sheet without one is UTF-8 when its bytes
// are well-formed UTF-8, otherwise 8-bit text of a legacy code page, Windows-1251 when the
// text looks Cyrillic and Windows-1252 (Latin-1) otherwise.
#pragma once

#include <string>
#include <string_view>

namespace sundrel {

enum class CueTextEncoding {
  kUtf16BigEndian,     // FE FF
  kUtf16LittleEndian,  // FF FE
  kUtf8WithBom,        // EF BB BF
  kUtf8,               // no mark, well-formed UTF-8 (plain ASCII included)
  kWindows1251,        // no mark, 8-bit Cyrillic
  kWindows1252,        // no mark, 8-bit Western (Latin-1)
  kUnsupported,        // a UTF-32 mark
};

struct CueText {
  CueTextEncoding encoding = CueTextEncoding::kUtf8;
  std::string utf8;  // the text without its byte-order mark; empty when unsupported
};

// Decodes the bytes of a cue sheet. Malformed UTF-16 (an odd last byte, unpaired surrogates)
// never fails: the bad parts become U+FFFD or are dropped.
CueText DecodeCueText(std::string_view bytes);

// The guess for 8-bit text that is not UTF-8: kWindows1251 or kWindows1252.
CueTextEncoding GuessLegacyCodePage(std::string_view bytes);

// 8-bit text of Windows-1251 or Windows-1252 as UTF-8.
std::string LegacyToUtf8(std::string_view bytes, CueTextEncoding codePage);

}  // namespace sundrel
