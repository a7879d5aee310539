// Encodings of cue sheets: byte-order marks, UTF-8 without a mark, legacy 8-bit code pages.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "app/jobs/cue_text.h"
#include "app/jobs/utf_text.h"
#include "tests/support/fixtures.h"

namespace sundrel {
namespace {

std::string ReadCorpus(const std::string& name) {
  const std::vector<std::uint8_t> bytes = test::ReadFileBytes(test::CorpusDir() / name);
  return std::string(bytes.begin(), bytes.end());
}

std::string Utf16Bytes(const std::string& utf8, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : Utf8ToUtf16(utf8)) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

TEST(CueText, ByteOrderMarksDecideTheEncoding) {
  const std::string utf8 = ReadCorpus("flacon/ru_utf8.cue");
  struct Case {
    std::string bytes;
    CueTextEncoding encoding;
  };
  const Case cases[] = {
      {utf8, CueTextEncoding::kUtf8},
      {ReadCorpus("flacon/ru_utf8_BOM.cue"), CueTextEncoding::kUtf8WithBom},
      {Utf16Bytes(utf8, false), CueTextEncoding::kUtf16LittleEndian},
      {Utf16Bytes(utf8, true), CueTextEncoding::kUtf16BigEndian},
  };
  for (const Case& c : cases) {
    const CueText text = DecodeCueText(c.bytes);
    EXPECT_EQ(text.encoding, c.encoding);
    EXPECT_EQ(text.utf8, utf8);  // the mark is gone, every character kept
  }
}

TEST(CueText, LegacyCodePages) {
  // The Cyrillic sheet in Windows-1251 reads as its UTF-8 twin (which writes "TRACK 1" where
  // this one writes "TRACK 01").
  const CueText cyrillic = DecodeCueText(ReadCorpus("flacon/ru_cp1251.cue"));
  EXPECT_EQ(cyrillic.encoding, CueTextEncoding::kWindows1251);
  EXPECT_NE(cyrillic.utf8.find("PERFORMER \"\xD0\xA1\xD1\x83\xD0\xBF\xD0\xB5\xD1\x80 "
                               "\xD0\xB3\xD1\x80\xD1\x83\xD0\xBF\xD0\xBF\xD0\xB0\""),
            std::string::npos);  // "Супер группа"
  EXPECT_NE(cyrillic.utf8.find("TITLE \"\xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 04\""),
            std::string::npos);  // "Трек 04"

  struct Case {
    const char* bytes;
    CueTextEncoding encoding;
    const char* utf8;
  };
  const Case cases[] = {
      // Western text: accented letters between ASCII ones.
      {"TITLE \"Caf\xE9 Cr\xE8me\"", CueTextEncoding::kWindows1252,
       "TITLE \"Caf\xC3\xA9 Cr\xC3\xA8me\""},
      {"PERFORMER \"Bj\xF6rk \x96 Ac\xE7\xE3o\"", CueTextEncoding::kWindows1252,
       "PERFORMER \"Bj\xC3\xB6rk \xE2\x80\x93 Ac\xC3\xA7\xC3\xA3o\""},
      // Cyrillic words: runs of high letters, "Yo" included.
      {"TITLE \"\xC5\xEB\xEA\xE8 \xB8\xEB\xEA\xE8\"", CueTextEncoding::kWindows1251,
       "TITLE \"\xD0\x95\xD0\xBB\xD0\xBA\xD0\xB8 \xD1\x91\xD0\xBB\xD0\xBA\xD0\xB8\""},
  };
  for (const Case& c : cases) {
    const CueText text = DecodeCueText(c.bytes);
    EXPECT_EQ(text.encoding, c.encoding) << c.bytes;
    EXPECT_EQ(text.utf8, c.utf8);
    EXPECT_EQ(ValidUtf8(text.utf8), text.utf8);  // never a replacement character
  }
}

// `utf8` in `codePage`, by iconv.
std::string Encode(const std::string& utf8, const char* codePage) {
  const iconv_t converter = iconv_open(codePage, "UTF-8");
  EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1)) << codePage;
  std::string input = utf8;
  std::string output(utf8.size() * 2, '\0');
  char* in = input.data();
  char* out = output.data();
  std::size_t inLeft = input.size();
  std::size_t outLeft = output.size();
  EXPECT_NE(iconv(converter, &in, &inLeft, &out, &outLeft), static_cast<std::size_t>(-1))
      << codePage;
  iconv_close(converter);
  output.resize(output.size() - outLeft);
  return output;
}

// A sheet as a ripper writes it for a one-file image of an album.
std::string RipSheet(const std::string& performer, const std::string& album,
                     const std::vector<std::string>& titles) {
  std::string sheet =
      "REM GENRE Pop\r\nREM DATE 1998\r\nREM DISCID 8A0B5C0D\r\n"
      "REM COMMENT \"ExactAudioCopy v1.6\"\r\n";
  sheet += "PERFORMER \"" + performer + "\"\r\nTITLE \"" + album + "\"\r\n";
  sheet += "FILE \"" + performer + " - " + album + ".mp3\" MP3\r\n";
  for (std::size_t i = 0; i < titles.size(); ++i) {
    char track[80];
    std::snprintf(track, sizeof track, "  TRACK %02zu AUDIO\r\n", i + 1);
    sheet += track;
    sheet += "    TITLE \"" + titles[i] + "\"\r\n    PERFORMER \"" + performer + "\"\r\n";
    std::snprintf(track, sizeof track, "    INDEX 01 %02zu:%02zu:00\r\n", i * 4, i * 17 % 60);
    sheet += track;
  }
  return sheet;
}

TEST(CueText, RipperSheetsInLegacyCodePages) {
  struct Case {
    const char* codePage;  // what the ripper wrote, for iconv
    CueTextEncoding encoding;
    std::string utf8;
  };
  const Case cases[] = {
      {"GBK", CueTextEncoding::kOtherCodePage,
       RipSheet("王菲", "寓言",
                {"彼岸花", "寓言", "新房客", "阿修罗", "不爱我的我不爱", "笑忘书", "香奈儿",
                 "如果你是李白", "再见蝴蝶夫人", "洗脸"})},
      {"SHIFT_JIS", CueTextEncoding::kOtherCodePage,
       RipSheet("中島みゆき", "時代",
                {"時代", "わかれうた", "悪女", "糸", "空と君のあいだに", "地上の星", "ファイト",
                 "銀の龍の背に乗って", "旅人のうた", "麦の唄"})},
      {"BIG5", CueTextEncoding::kOtherCodePage,
       RipSheet("周杰倫", "范特西",
                {"愛在西元前", "爸我回來了", "簡單愛", "忍者", "開不了口", "上海一九四三", "對不起",
                 "威廉古堡", "雙截棍", "安靜"})},
      {"CP949", CueTextEncoding::kOtherCodePage,
       RipSheet("조용필", "킬리만자로의 표범",
                {"킬리만자로의 표범", "바람이 전하는 말", "그 겨울의 찻집", "친구여", "꿈",
                 "여행을 떠나요", "단발머리", "창밖의 여자", "돌아와요 부산항에", "고추잠자리"})},
      {"CP1250", CueTextEncoding::kOtherCodePage,
       RipSheet("Czesław Niemen", "Dziwny jest ten świat",
                {"Dziwny jest ten świat", "Pójdź, kochanie", "Włóczęga", "Jednego serca",
                 "Ptaszek, który miłość śpiewa", "Nim przyjdzie wiosna", "Żółw i żółwica",
                 "Czy mnie jeszcze pamiętasz", "Gdzie ten świat", "Się śni"})},
      {"CP1250", CueTextEncoding::kOtherCodePage,
       RipSheet("Karel Kryl", "Bratříčku, zavírej vrátka",
                {"Bratříčku, zavírej vrátka", "Anděl", "Píseň neznámého vojína",
                 "Morituri te salutant", "Veličenstvo kat", "Salome", "Jidáš", "Nevidomá dívka",
                 "Král a klaun", "Pasáček vepřů"})},
      {"CP1253", CueTextEncoding::kOtherCodePage,
       RipSheet("Μίκης Θεοδωράκης", "Τα τραγούδια",
                {"Το γελαστό παιδί", "Στρώνω το στρώμα μου για δυο", "Όμορφη πόλη", "Άρνηση",
                 "Δρόμοι παλιοί", "Σαββατόβραδο", "Ένα το χελιδόνι", "Της δικαιοσύνης ήλιε νοητέ",
                 "Βράχο βράχο τον καημό μου", "Καημός"})},
      {"CP1254", CueTextEncoding::kOtherCodePage,
       RipSheet("Barış Manço", "Dönence",
                {"Dönence", "Gülpembe", "Dağlar dağlar", "Arkadaşım eşek",
                 "Sarı çizmeli Mehmet Ağa", "Kara sevda", "Nazar eyleme", "Alla beni pulla beni",
                 "Ahmet Bey'in ceketi", "Günaydın çocuklar"})},
      {"CP1255", CueTextEncoding::kOtherCodePage,
       RipSheet("אריק איינשטיין", "עוף גוזל",
                {"עוף גוזל", "אני ואתה", "סע לאט", "ימים של בנימין", "אוהב להיות בבית",
                 "יושב על הגדר", "לילה לילה", "שיר מכל הלב", "הנה באים", "גיטרה"})},
      {"CP1251", CueTextEncoding::kWindows1251,
       RipSheet("Кино", "Группа крови",
                {"Группа крови", "Закрой за мной дверь, я ухожу", "Война", "Спокойная ночь",
                 "Мама, мы все тяжело больны", "Бошетунмай", "Дождь для нас", "Пачка сигарет",
                 "Легенда", "Звезда по имени Солнце"})},
      {"CP1252", CueTextEncoding::kWindows1252,
       RipSheet("Françoise Hardy", "Tous les garçons et les filles",
                {"Tous les garçons et les filles", "Ça a raté", "La fille avec toi", "Oh oh chéri",
                 "Il est tout pour moi", "J'suis d'accord", "C'est à l'amour auquel je pense",
                 "Le temps de l'amour", "Ton meilleur ami", "Je veux qu'il revienne"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    const std::string bytes = Encode(c.utf8, c.codePage);
    ASSERT_NE(bytes, c.utf8);  // the sheet is not UTF-8 already
    const CueText text = DecodeCueText(bytes);
    EXPECT_EQ(text.encoding, c.encoding) << text.codePage;
    EXPECT_EQ(text.utf8, c.utf8) << text.codePage;
  }
}

// A one-track sheet whose title is `title`.
std::string TitleSheet(const std::string& title) {
  return "FILE \"album.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    TITLE \"" + title +
         "\"\r\n    INDEX 01 00:00:00\r\n";
}

TEST(CueText, IsoGuessesAreReadAsTheirWindowsPages) {
  // Short titles in a Windows page that uchardet takes for the ISO page under it: the
  // characters the Windows page adds ("–", "Š", "Ž", "ť", "…") stand where the ISO page has
  // control codes, and read as ISO they would vanish.
  struct Case {
    const char* codePage;  // written in, for iconv
    const char* title;
    const char* readAs;  // the page the text is read as
  };
  const Case cases[] = {
      {"CP1250", "Kolo – Žluťoučký kůň", "WINDOWS-1250"},  // guessed ISO-8859-2
      {"CP1250", "Žluťoučký kůň", "WINDOWS-1250"},         // guessed ISO-8859-2
      {"CP1250", "Špacírka", "WINDOWS-1250"},
      {"CP1250", "Dumka – Polka", "WINDOWS-1252"},  // no Czech letter: the dash is 0x96 in both
      {"CP1257", "Dainų šventė – Žemaitija", "WINDOWS-1257"},  // guessed ISO-8859-13
      {"CP1257", "Ąžuolas – Šventoji upė", "WINDOWS-1257"},    // guessed ISO-8859-13
      {"CP1254", "Dağlar dağlar – Gülpembe", "WINDOWS-1254"},  // guessed ISO-8859-9
      {"CP874", "เพลงไทย … ลูกทุ่ง", "CP874"},                    // guessed TIS-620
      {"CP1251", "Химия — № 1", "WINDOWS-1251"},               // guessed ISO-8859-5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string utf8 = TitleSheet(c.title);
    const std::string bytes = Encode(utf8, c.codePage);
    ASSERT_NE(bytes, utf8);
    const CueText text = DecodeCueText(bytes);
    EXPECT_TRUE(IsLegacyCodePage(text.encoding));
    EXPECT_EQ(text.codePage, c.readAs);
    EXPECT_EQ(text.utf8, utf8);
    EXPECT_TRUE(text.unread.empty());
  }
}

TEST(CueText, BytesWithoutACharacterAreKeptAndNamedByLine) {
  using namespace std::string_literals;
  // Czech text with 0x81, which Windows-1250 leaves unassigned, on line 3 (after a CR LF and
  // a lone CR) and 0x98 on line 4 (after a LF).
  const std::string bytes =
      "REM x\r\nREM y\rTITLE \"\x8Apac\xEDrka \x81\"\n"
      "TITLE \"Kolo \x96 \x8Elu\x9Dou\xE8k\xFD k\xF9\xF2 \x98\"\r\n"s;
  const CueText text = DecodeCueText(bytes);
  EXPECT_EQ(text.codePage, "WINDOWS-1250");
  EXPECT_EQ(text.utf8,
            "REM x\r\nREM y\rTITLE \"Špacírka \xEF\xBF\xBD\"\n"
            "TITLE \"Kolo – Žluťoučký kůň \xEF\xBF\xBD\"\r\n");
  ASSERT_EQ(text.unread.size(), 2u);
  EXPECT_EQ(UnreadBytesWarnings(text),
            (std::vector<std::string>{"line 3: byte 0x81 has no character in WINDOWS-1250",
                                      "line 4: byte 0x98 has no character in WINDOWS-1250"}));

  // Windows-1252, the guess of last resort, leaves five bytes unassigned; a sheet full of
  // them names the first ten and counts the rest.
  std::string western;
  for (int i = 0; i < 12; ++i)
    western += Encode("TITLE \"Café crème brûlée ", "LATIN1") + "\x90\"\n";
  const CueText latin = DecodeCueText(western);
  EXPECT_EQ(latin.encoding, CueTextEncoding::kWindows1252);
  EXPECT_EQ(latin.unread.size(), 12u);
  EXPECT_NE(latin.utf8.find("TITLE \"Café crème brûlée \xEF\xBF\xBD\""), std::string::npos);
  const std::vector<std::string> warnings = UnreadBytesWarnings(latin);
  ASSERT_EQ(warnings.size(), 11u);
  EXPECT_EQ(warnings[9], "line 10: byte 0x90 has no character in WINDOWS-1252");
  EXPECT_EQ(warnings[10], "2 more bytes have no character in WINDOWS-1252");
}

TEST(CueText, OddAndUnsupportedInput) {
  using namespace std::string_literals;
  EXPECT_EQ(DecodeCueText("\xFF\xFE\x00\x00T\x00\x00\x00"s).encoding,
            CueTextEncoding::kUnsupported);
  EXPECT_EQ(DecodeCueText("\x00\x00\xFE\xFF"s).encoding, CueTextEncoding::kUnsupported);
  // An odd last byte of UTF-16 is dropped; an unpaired surrogate becomes U+FFFD.
  EXPECT_EQ(DecodeCueText("\xFF\xFEO\x00K\x00!"s).utf8, "OK");
  EXPECT_EQ(DecodeCueText("\xFE\xFF\xD8\x00\x00X"s).utf8, "\xEF\xBF\xBDX");
  EXPECT_EQ(DecodeCueText("").encoding, CueTextEncoding::kUtf8);
  EXPECT_EQ(DecodeCueText("\xEF\xBB\xBF").utf8, "");
}

}  // namespace
}  // namespace sundrel
