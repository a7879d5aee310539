// The text of a cue sheet as the parser takes it: UTF-8. The byte-order mark decides the
// encoding (UTF-16 in either byte order, UTF-8); a sheet without one is UTF-8 when its bytes
// are well-formed UTF-8, otherwise text of a legacy code page. Which one, uchardet guesses
// from the bytes (CD-rip sheets are often GBK, Shift-JIS, Big5 or a Windows 8-bit code
// page), and iconv converts. Where uchardet has no answer, or one that the bytes contradict
// or that short texts often get by mistake (the DOS and Mac Cyrillic pages), the sheet is
// Windows-1251 when the text looks Cyrillic and Windows-1252 (Latin-1) otherwise. An ISO
// page that uchardet names is read as the Windows page of its script (ISO-8859-2 as
// Windows-1250, ISO-8859-5 as Windows-1251, ...): Windows rippers write the Windows page,
// whose extra characters ("–", "Š", "ť" in Czech) sit where the ISO page has control codes,
// and short Windows-1251 texts are what uchardet takes for ISO-8859-5. No byte is dropped: one
// that the page gives no character for becomes U+FFFD and is listed with its line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sundrel {

enum class CueTextEncoding {
  kUtf16BigEndian,     // FE FF
  kUtf16LittleEndian,  // FF FE
  kUtf8WithBom,        // EF BB BF
  kUtf8,               // no mark, well-formed UTF-8 (plain ASCII included)
  kWindows1251,        // no mark, 8-bit Cyrillic
  kWindows1252,        // no mark, 8-bit Western (Latin-1)
  kOtherCodePage,      // no mark, another legacy code page (CueText::codePage names it)
  kUnsupported,        // a UTF-32 mark
};

// A byte of legacy text that the code page gives no character for (or only a control
// code, which no title holds).
struct CueUnreadByte {
  int line = 0;  // from 1
  unsigned char byte = 0;
};

struct CueText {
  CueTextEncoding encoding = CueTextEncoding::kUtf8;
  std::string utf8;  // the text without its byte-order mark; empty when unsupported
  // The iconv name of the legacy code page ("WINDOWS-1251", "CP936", ...); empty for
  // Unicode text.
  std::string codePage;
  // Legacy text: the bytes that became U+FFFD, in order.
  std::vector<CueUnreadByte> unread;
};

// Whether the text was in a legacy code page (converted to UTF-8), not Unicode.
bool IsLegacyCodePage(CueTextEncoding encoding);

// Decodes the bytes of a cue sheet. Malformed UTF-16 (an odd last byte, unpaired surrogates)
// never fails: the bad parts become U+FFFD or are dropped.
CueText DecodeCueText(std::string_view bytes);

// The code page uchardet finds for text that is not UTF-8, as an iconv name with the Windows
// form of the page where Windows extends it ("CP932" for Shift-JIS, "WINDOWS-1254" for
// ISO-8859-9); empty when uchardet has no answer or only one of the doubtful Cyrillic ones.
std::string DetectLegacyCodePage(std::string_view bytes);

// The guess for 8-bit text that is not UTF-8 when uchardet has none: kWindows1251 or
// kWindows1252.
CueTextEncoding GuessLegacyCodePage(std::string_view bytes);

// 8-bit text of Windows-1251 or Windows-1252 as UTF-8; the few bytes these pages leave
// unassigned become U+FFFD and are added to `unread` when it is given.
std::string LegacyToUtf8(std::string_view bytes, CueTextEncoding codePage,
                         std::vector<CueUnreadByte>* unread = nullptr);

// What to tell of the bytes of `text.unread`: one text per byte naming its line and the code
// page ("line 5: byte 0x81 has no character in WINDOWS-1250"), the first ten of them and
// then how many more there are; nothing when every byte was read.
std::vector<std::string> UnreadBytesWarnings(const CueText& text);

}  // namespace sundrel
