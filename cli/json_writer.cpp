/*
 * Builds JSON text for machine-readable output. JsonString walks the input byte by byte, escaping
 * quotes, backslashes and control bytes. It copies each well-formed UTF-8 sequence whole, as
 * measured by ValidSequenceLength, and replaces every malformed byte with U+FFFD. JsonNumber
 * formats numbers, and CJsonObject accumulates members in text_, which starts as "{" and is closed
 * only by Text().
 */
#include "cli/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace sundrel::cli {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// Length of the well-formed UTF-8 sequence at the start of `text` (a lead byte with its
// continuation bytes, no overlong form, no surrogate, nothing past U+10FFFF); 0 when the
// bytes there are not one.
std::size_t ValidSequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  // The second byte's allowed range is narrowed per lead byte. For example, E0 80 80 is rejected
  // because after E0 the second byte must be at least A0, which excludes overlong forms.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;  // allowed range of the second byte
  if (lead < 0x80)
    return 1;
  // C0 and C1 can only begin overlong forms, so they fall to the final branch with F5–FF and stray
  // continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0)
      low = 0xA0;  // overlong below
    if (lead == 0xED)
      high = 0x9F;  // surrogates above
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0)
      low = 0x90;
    if (lead == 0xF4)
      high = 0x8F;  // past U+10FFFF above
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as malformed.
  if (text.size() < length)
    return 0;
  if (byte(1) < low || byte(1) > high)
    return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF)
      return 0;
  }
  return length;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else if (c < 0x80) {
          out += static_cast<char>(c);
        } else {
          // On success, the whole sequence is copied and i jumps past it, and continue skips the
          // ++i below. A lone C3 at the end of the text instead gives one replacement and advances
          // one byte.
          const std::size_t length = ValidSequenceLength(text.substr(i));
          if (length == 0) {
            // One replacement per malformed byte, as decoders commonly do.
            out += kReplacement;
          } else {
            out.append(text.substr(i, length));
            i += length;
            continue;
          }
        }
        break;
    }
    ++i;
  }
  out += '"';
  return out;
}

std::string JsonNumber(double value) {
  if (!std::isfinite(value))
    return "null";
  char buffer[64];
  // to_chars without a format gives the shortest text that reads back to the same double; 64 bytes
  // hold any such result.
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string JsonNumber(std::int64_t value) {
  return std::to_string(value);
}

std::string JsonNumber(std::uint64_t value) {
  return std::to_string(value);
}

CJsonObject& CJsonObject::Add(std::string_view key, std::string_view text) {
  return AddRaw(key, JsonString(text));
}

CJsonObject& CJsonObject::Add(std::string_view key, bool value) {
  return AddRaw(key, value ? "true" : "false");
}

CJsonObject& CJsonObject::AddRaw(std::string_view key, std::string_view json) {
  // A size above 1 means a member already follows the opening "{", so a separator is needed.
  if (text_.size() > 1)
    text_ += ',';
  text_ += JsonString(key);
  text_ += ':';
  text_ += json;
  return *this;
}

}  // namespace sundrel::cli
