/*
 * Checks how CMPAException builds its description from an optional call name, file name, error
 * text and system error text, and how the memory stream reads big- and little-endian values and
 * throws at its end.
 */
#include "engine/mpa/mpa_exception.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "engine/mpa/mpa_stream.h"

namespace sundrel {
namespace {

TEST(MPAException, ComposesCallFileTextAndSystemText) {
  // The last constructor flag appends the system text for errno, so errno must be set before the
  // exception is built.
  errno = ENOENT;
  CMPAException e(CMPAException::ErrOpenFile, "/no/such.mp3", "open", true);
  EXPECT_EQ(e.GetErrorDescription(),
            "open: '/no/such.mp3'\nCan't open the file.\nNo such file or directory");
}

TEST(MPAException, PartsAreOptionalAndMessageIsCappedAt255) {
  EXPECT_EQ(CMPAException(CMPAException::CorruptLyricsTag).GetErrorDescription(),
            "Corrupt Lyrics3 Tag");
  CMPAEndOfFileException eof("a.mp3");
  EXPECT_EQ(eof.GetErrorID(), CMPAException::EndOfFile);
  EXPECT_EQ(eof.GetErrorDescription(), "'a.mp3'\nNo frame found before end of file was reached.");
  CMPAException longName(CMPAException::HeaderCorrupt, std::string(400, 'x'));
  EXPECT_EQ(longName.GetErrorDescription().size(), 255u);
}

TEST(MPAMemoryStream, ReadsEndianValuesAndThrowsPastTheEnd) {
  CMPAMemoryStream s({0x12, 0x34, 0x56, 0x78, 0x9A});
  std::uint64_t offset = 0;
  EXPECT_EQ(s.ReadBigEndian(4, offset), 0x12345678u);
  EXPECT_EQ(offset, 4u);
  offset = 1;
  EXPECT_EQ(s.ReadLittleEndian(2, offset, false), 0x5634u);
  EXPECT_EQ(offset, 1u);
  offset = 3;
  // Offset 3 plus 3 bytes runs past the 5-byte buffer, and the all-ones offset must throw too
  // rather than wrap around.
  EXPECT_THROW(s.ReadBytes(3, offset, false), CMPAEndOfFileException);
  offset = ~0ull;
  EXPECT_THROW(s.ReadBytes(1, offset, false), CMPAEndOfFileException);
}

}  // namespace
}  // namespace sundrel
