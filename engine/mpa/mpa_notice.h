// How the stream layer reaches the outside world without a user interface of its own.
#pragma once

#include <string>
#include <string_view>

namespace sundrel {

// Receives what a desktop program would show in a message box (caption and text), for
// example a damaged tag found while opening a file. Implemented by the caller: the GUI
// shows a dialog, the CLI prints a line, tests record the notices. Called on the thread
// that opened the file.
class INoticePort {
 public:
  virtual ~INoticePort() = default;
  virtual void Notice(const std::string& caption, const std::string& text) = 0;
};

// Diagnostic output for developers (the frame search's recoverable failures). Silent
// unless the environment variable SUNDREL_MPA_DEBUG is set, then written to stderr.
void MPADebugOutput(std::string_view text);

}  // namespace sundrel
