// A small JSON writer for the command line's machine-readable output: strings escaped so that
// any byte sequence gives valid JSON (control characters as \u00XX, malformed UTF-8 replaced
// by U+FFFD), numbers that read back exactly, and objects built member by member.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sundrel::cli {

// `text` as a JSON string literal, quotes included.
std::string JsonString(std::string_view text);

// A number as JSON: the shortest text that reads back to the same double; null when the
// value is not finite (JSON has no NaN or infinity).
std::string JsonNumber(double value);
std::string JsonNumber(std::int64_t value);
std::string JsonNumber(std::uint64_t value);

// One JSON object, written member by member: {"a":1,"b":"x"}.
class CJsonObject {
 public:
  CJsonObject& Add(std::string_view key, std::string_view text);
  CJsonObject& Add(std::string_view key, const char* text) {
    return Add(key, std::string_view(text));
  }
  CJsonObject& Add(std::string_view key, const std::string& text) {
    return Add(key, std::string_view(text));
  }
  CJsonObject& Add(std::string_view key, bool value);
  CJsonObject& Add(std::string_view key, int value) {
    return AddRaw(key, JsonNumber(static_cast<std::int64_t>(value)));
  }
  CJsonObject& Add(std::string_view key, std::int64_t value) {
    return AddRaw(key, JsonNumber(value));
  }
  CJsonObject& Add(std::string_view key, std::uint64_t value) {
    return AddRaw(key, JsonNumber(value));
  }
  CJsonObject& Add(std::string_view key, double value) { return AddRaw(key, JsonNumber(value)); }
  // A member whose value is JSON text already (a nested object or array).
  CJsonObject& AddRaw(std::string_view key, std::string_view json);

  std::string Text() const { return text_ + "}"; }

 private:
  std::string text_ = "{";
};

}  // namespace sundrel::cli
