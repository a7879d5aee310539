/*
 * Holds and formats the stream layer's errors. The constructor records the error id, the names
 * and, when asked, errno. GetErrorDescription composes the text from these once and keeps it in
 * message_ for later calls.
 */
#include "engine/mpa/mpa_exception.h"

#include <cerrno>
#include <cstring>

namespace sundrel {

namespace {
constexpr std::size_t kMaxDescription = 255;

constexpr const char* kErrorTexts[] = {
    "Can't open the file.",
    "Can't set file position.",
    "Can't read from file.",
    "No VBR Header found.",
    "Incomplete VBR Header.",
    "No frame found within tolerance range.",
    "No frame found before end of file was reached.",
    "Header corrupt",
    "Free Bitrate currently not supported",
    "Incompatible Header",
    "Corrupt Lyrics3 Tag",
    "Not MPEG audio.",
};
}  // namespace

// errno is copied when the object is built, so calls made afterwards (such as close before a
// throw) do not change the reported text.
CMPAException::CMPAException(ErrorID id, std::string fileName, std::string functionName,
                             bool appendSystemText)
    : id_(id),
      fileName_(std::move(fileName)),
      functionName_(std::move(functionName)),
      appendSystemText_(appendSystemText),
      systemError_(appendSystemText ? errno : 0) {}

const char* CMPAException::ErrorText(ErrorID id) {
  auto index = static_cast<std::size_t>(id);
  // Ids beyond the table give an empty text instead of reading past it.
  return index < std::size(kErrorTexts) ? kErrorTexts[index] : "";
}

const std::string& CMPAException::GetErrorDescription() const {
  // message_ is mutable, so this const method can fill the cache on its first call.
  if (!message_.empty())
    return message_;
  std::string text;
  if (!functionName_.empty())
    text += functionName_ + ": ";
  if (!fileName_.empty())
    text += "'" + fileName_ + "'\n";
  text += ErrorText(id_);
  if (appendSystemText_ && systemError_ != 0) {
    text += "\n";
    text += std::strerror(systemError_);
  }
  // The cut can fall inside the system text or the file name.
  if (text.size() > kMaxDescription)
    text.resize(kMaxDescription);
  message_ = std::move(text);
  return message_;
}

}  // namespace sundrel
