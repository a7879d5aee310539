/*
 * Reads and writes the pattern list in the little-endian string-list format described with its
 * declarations. CByteReader walks the bytes with a position that only advances and refuses reads
 * past the end. ReadCount and ReadLength decode the escalating size prefixes on top of it.
 * ParsePatternList checks each count and length against the bytes left before taking any text.
 * SerializePatternList writes the same format and always marks strings as UTF-16.
 */
#include "app/jobs/pattern_file.h"

#include <cstddef>
#include <cstdint>

#include "app/jobs/utf_text.h"

namespace sundrel {

namespace {

// Little-endian reads that fail instead of running past the end.
class CByteReader {
 public:
  explicit CByteReader(std::string_view bytes) : bytes_(bytes) {}

  std::uint64_t Remaining() const { return bytes_.size() - position_; }

  // Bytes are assembled low first: 0x34 then 0x12, read with size 2, give 0x1234. A short read
  // returns false and leaves the position unchanged.
  bool Read(std::size_t size, std::uint64_t& value) {
    if (Remaining() < size)
      return false;
    value = 0;
    for (std::size_t i = 0; i < size; ++i) {
      value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[position_ + i]))
               << (8 * i);
    }
    position_ += size;
    return true;
  }

  // Has no bounds check of its own. Callers compare size with Remaining first, which keeps the
  // position within the bytes.
  std::string_view Take(std::size_t size) {
    const std::string_view part = bytes_.substr(position_, size);
    position_ += size;
    return part;
  }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
};

// Each all-ones value escalates to the next width: 0xFFFF leads to a u32, and 0xFFFFFFFF to a u64.
bool ReadCount(CByteReader& reader, std::uint64_t& count) {
  if (!reader.Read(2, count))
    return false;
  if (count != 0xFFFF)
    return true;
  if (!reader.Read(4, count))
    return false;
  if (count != 0xFFFFFFFF)
    return true;
  return reader.Read(8, count);
}

// The length prefix of one string; `wide` tells whether the UTF-16 marker preceded it.
bool ReadLength(CByteReader& reader, std::uint64_t& length, bool& wide) {
  wide = false;
  if (!reader.Read(1, length))
    return false;
  if (length < 0xFF)
    return true;
  if (!reader.Read(2, length))
    return false;
  // 0xFFFE after the 0xFF byte is the UTF-16 marker. After it, the length prefix starts over with
  // its one-byte form.
  if (length == 0xFFFE) {
    wide = true;
    if (!reader.Read(1, length))
      return false;
    if (length < 0xFF)
      return true;
    if (!reader.Read(2, length))
      return false;
  }
  if (length < 0xFFFF)
    return true;
  if (!reader.Read(4, length))
    return false;
  if (length < 0xFFFFFFFF)
    return true;
  return reader.Read(8, length);
}

std::string WithoutNul(std::string text) {
  std::erase(text, '\0');
  return text;
}

void PutLittleEndian(std::string& out, std::uint64_t value, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::optional<std::vector<std::string>> ParsePatternList(std::string_view bytes) {
  CByteReader reader(bytes);
  std::uint64_t count = 0;
  if (!ReadCount(reader, count))
    return std::nullopt;
  // Every string takes at least one byte, so a count beyond the bytes left is a lie.
  if (count > reader.Remaining())
    return std::nullopt;
  std::vector<std::string> patterns;
  patterns.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t length = 0;
    bool wide = false;
    if (!ReadLength(reader, length, wide))
      return std::nullopt;
    const std::uint64_t unit = wide ? 2 : 1;
    // Dividing the bytes left, rather than multiplying the length, keeps a huge length from
    // overflowing. Example: with 5 bytes left, a wide length of 3 is refused, since 3 > 5 / 2 = 2.
    if (length > reader.Remaining() / unit)
      return std::nullopt;
    const std::string_view raw = reader.Take(static_cast<std::size_t>(length * unit));
    if (wide) {
      std::u16string text(static_cast<std::size_t>(length), u'\0');
      for (std::size_t k = 0; k < text.size(); ++k) {
        // Each UTF-16 unit is two bytes, low byte first.
        text[k] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * k]) |
                                        (static_cast<unsigned char>(raw[2 * k + 1]) << 8));
      }
      patterns.push_back(WithoutNul(Utf16ToUtf8(text)));
    } else {
      patterns.push_back(WithoutNul(ValidUtf8(raw)));
    }
  }
  return patterns;
}

std::string SerializePatternList(const std::vector<std::string>& patterns) {
  std::string out;
  const std::uint64_t count = patterns.size();
  // Counts of 0xFFFF and above take the escaped u32 form, because 0xFFFF in the u16 slot means
  // that escape.
  if (count < 0xFFFF) {
    PutLittleEndian(out, count, 2);
  } else {
    PutLittleEndian(out, 0xFFFF, 2);
    PutLittleEndian(out, count, 4);
  }
  for (const std::string& pattern : patterns) {
    const std::u16string text = Utf8ToUtf16(pattern);
    const std::uint64_t length = text.size();
    // Every written string starts with 0xFF and then 0xFFFE, the UTF-16 marker that ReadLength
    // looks for.
    PutLittleEndian(out, 0xFF, 1);
    PutLittleEndian(out, 0xFFFE, 2);
    if (length < 0xFF) {
      PutLittleEndian(out, length, 1);
    } else if (length < 0xFFFE) {
      PutLittleEndian(out, 0xFF, 1);
      PutLittleEndian(out, length, 2);
    } else {
      PutLittleEndian(out, 0xFF, 1);
      PutLittleEndian(out, 0xFFFF, 2);
      PutLittleEndian(out, length, 4);
    }
    for (char16_t unit : text)
      PutLittleEndian(out, unit, 2);
  }
  return out;
}

}  // namespace sundrel
