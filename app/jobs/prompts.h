// The prompts port: how settings code and job builders talk to the user. The GUI shows
// dialogs, the command line prints messages and answers questions from its options, tests
// answer from a script. Texts and captions are the program's fixed English texts.
// Called from the user-interface thread only.
#pragma once

#include <optional>
#include <string>

namespace sundrel {

enum class MessageIcon { kNone, kInformation, kWarning, kError };

// A "save as" question: the file to write a joined output or a playlist to.
struct SaveFileRequest {
  std::string initialPath;        // folder and proposed name, e.g. "/home/u/Music/Untitled"
  std::string defaultExtension;   // without the dot, e.g. "mp3"; added when the answer has none
  std::string filterDescription;  // the one file type offered, e.g. " Playlist File  (*.m3u)"
  bool overwritePrompt = true;    // ask before an existing file is chosen
};

class IPromptsPort {
 public:
  virtual ~IPromptsPort() = default;

  // A message with an OK button.
  virtual void ShowMessage(const std::string& text, const std::string& caption,
                           MessageIcon icon) = 0;

  // A question with Yes and No buttons; true only for Yes (closing the box counts as No).
  virtual bool AskYesNo(const std::string& text, const std::string& caption, MessageIcon icon) = 0;

  // The path to save to, or nothing when the user cancels.
  virtual std::optional<std::string> AskSaveFile(const SaveFileRequest& request) = 0;

  // Shorthands for the common forms.
  void ShowMessage(const std::string& text, MessageIcon icon) {
    ShowMessage(text, "Sundrel", icon);
  }
  bool AskYesNo(const std::string& text, const std::string& caption) {
    return AskYesNo(text, caption, MessageIcon::kNone);
  }
};

}  // namespace sundrel
