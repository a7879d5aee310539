/*
 * Handles the prompts port for the command line, with every public member taking one mutex so the
 * loader's thread and the command's thread do not interleave lines. Messages, yes/no questions and
 * notes are written to the error stream with a "sundrel-cli: " prefix and counted in shown_, so a
 * command can tell whether anything was reported. Yes/no questions get the stored answer, and save
 * requests get the stored file or a proposed one. SetAnswers and SetSaveFolder must run before a
 * job asks for them to take effect.
 */
#include "cli/cli_prompts.h"

#include <filesystem>
#include <system_error>

#include "app/jobs/message_text.h"

namespace sundrel::cli {

namespace {

// A file name without an extension gets `extension`, as a save dialog adds it.
std::string WithDefaultExtension(const std::string& path, const std::string& extension) {
  if (extension.empty())
    return path;
  // Only a name with no extension gets one: with "m3u", "mix" becomes "mix.m3u" while "mix.txt" is
  // returned as it is.
  const std::filesystem::path file(path);
  if (file.has_extension() && file.extension() != ".")
    return path;
  return path + "." + extension;
}

}  // namespace

std::string MessageLine(const std::string& caption, const std::string& text) {
  // An empty caption leaves only the text, with no leading ": ".
  return (caption.empty() ? std::string() : caption + ": ") + MessageDisplayText(text);
}

void CCliPrompts::Print(const std::string& caption, const std::string& text) {
  // Every line of the program's own starts alike; the program's name as a caption says
  // nothing more.
  err_ << "sundrel-cli: " << MessageLine(caption == "Sundrel" ? std::string() : caption, text)
       << '\n'
       << std::flush;
  ++shown_;
}

void CCliPrompts::ShowMessage(const std::string& text, const std::string& caption,
                              MessageIcon /*icon*/) {
  const std::lock_guard lock(mutex_);
  Print(caption, text);
}

bool CCliPrompts::AskYesNo(const std::string& text, const std::string& caption,
                           MessageIcon /*icon*/) {
  const std::lock_guard lock(mutex_);
  // The chosen answer is appended to the question so the log shows what was decided without any
  // input being read.
  Print(caption, text + (answers_.yes ? " Yes" : " No"));
  return answers_.yes;
}

std::optional<std::string> CCliPrompts::AskSaveFile(const SaveFileRequest& request) {
  const std::lock_guard lock(mutex_);
  // A file given on the command line is used without the existence check below, since naming it is
  // the user's choice.
  if (answers_.saveFile)
    return WithDefaultExtension(*answers_.saveFile, request.defaultExtension);
  std::string initial = request.initialPath;
  if (saveFolder_)
    initial = *saveFolder_ + std::filesystem::path(initial).filename().string();
  const std::string proposed = WithDefaultExtension(initial, request.defaultExtension);
  std::error_code error;
  // The error_code overload of exists reports false when the check itself fails, so the proposed
  // name is then returned.
  if (request.overwritePrompt && std::filesystem::exists(proposed, error)) {
    // The dialog would ask before replacing it; the safe answer is not to.
    err_ << "sundrel-cli: " << proposed
         << " exists; not using it (name another file with an option)\n"
         << std::flush;
    ++shown_;
    return std::nullopt;
  }
  return proposed;
}

void CCliPrompts::SetAnswers(PromptAnswers answers) {
  const std::lock_guard lock(mutex_);
  answers_ = std::move(answers);
}

void CCliPrompts::SetSaveFolder(std::string folder) {
  const std::lock_guard lock(mutex_);
  saveFolder_ = std::move(folder);
}

int CCliPrompts::shownCount() const {
  const std::lock_guard lock(mutex_);
  return shown_;
}

void CCliPrompts::Note(const std::string& text) {
  const std::lock_guard lock(mutex_);
  err_ << "sundrel-cli: " << text << '\n' << std::flush;
  ++shown_;
}

}  // namespace sundrel::cli
