/*
 * Keeps a journal folder per job on disk so that an interrupted job can be found and resumed.
 * Begin creates a folder holding a lock file, a plan file with the whole recipe, and an outputs
 * file; RecordOutput appends one line to the outputs file for each published output. An exclusive,
 * non-blocking flock on the lock file marks a journal as in use: FindInterruptedJobs passes over
 * locked journals and parses the rest, and Remove or DiscardInterruptedJob deletes a folder. Both
 * files hold tab-separated lines whose values go through Escape and Unescape, and the plan's row
 * fields come from one shared table, so writing and reading stay in step.
 */
#include "app/shell/job_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <set>
#include <string_view>

#include "app/jobs/ini_file.h"
#include "app/jobs/pattern_file.h"
#include "app/jobs/settings_file_io.h"
#include "app/jobs/settings_keys.h"
#include "engine/tasks/output_files.h"
#include "engine/tasks/staged_output.h"

namespace sundrel {

namespace {

constexpr const char* kPlanFile = "plan";
constexpr const char* kOutputsFile = "outputs";
constexpr const char* kLockFile = "lock";
constexpr const char* kMagic = "sundrel-job";
// Limits handed to ReadSmallFile for the plan and the outputs file: 64 MiB each.
constexpr std::uint64_t kMaxPlanBytes = 64u << 20;
constexpr std::uint64_t kMaxOutputsBytes = 64u << 20;

// Values are one line: the few characters that would break a line or a field are written as
// "%XX".
std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Only these four characters are escaped: '%' so that a literal percent reads back as itself,
    // and tab and line breaks so that a value never splits a field or a line. A tab becomes "%09"
    // and a percent "%25".
    if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Escape writes exactly two hex digits after '%', and the end check demands that strtol
    // consumed both; otherwise the percent is copied as it is.
    if (text[i] == '%' && i + 2 < text.size()) {
      const std::string hex(text.substr(i + 1, 2));
      char* end = nullptr;
      const long value = std::strtol(hex.c_str(), &end, 16);
      if (end == hex.c_str() + 2) {
        out += static_cast<char>(value);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    // Every tab starts a new field, so an empty line gives one empty field and "a\t" gives two,
    // the second one empty.
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos)
      return fields;
    start = tab + 1;
  }
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
  const std::string copy(text);
  char* end = nullptr;
  // errno is cleared so that an out-of-range strtoll or strtoull result can be told from a valid
  // one.
  errno = 0;
  if constexpr (std::is_floating_point_v<Number>) {
    const double parsed = std::strtod(copy.c_str(), &end);
    // The whole text must be consumed: "12x" and an empty string are both refused.
    if (end == copy.c_str() || *end != '\0')
      return false;
    value = static_cast<Number>(parsed);
  } else if constexpr (std::is_signed_v<Number>) {
    const long long parsed = std::strtoll(copy.c_str(), &end, 10);
    if (end == copy.c_str() || *end != '\0' || errno != 0)
      return false;
    value = static_cast<Number>(parsed);
  } else {
    const unsigned long long parsed = std::strtoull(copy.c_str(), &end, 10);
    if (end == copy.c_str() || *end != '\0' || errno != 0)
      return false;
    value = static_cast<Number>(parsed);
  }
  return true;
}

std::string NumberText(double value) {
  char text[40];
  // Seventeen significant digits are enough for strtod to read a double back exactly.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// A row's fields by name, for writing and reading alike.
struct RowField {
  // The key written after "r." in the plan. The reader matches it exactly, and write and read are
  // paired, so each field round-trips through the same entry.
  const char* name;
  std::function<std::string(const CListEntry&)> write;
  // Returns false when the text is not a valid value for the field, which makes ParseJournalPlan
  // refuse the whole plan.
  std::function<bool(CListEntry&, const std::string&)> read;
};

template <typename Member>
RowField TextField(const char* name, Member member) {
  return {name, [member](const CListEntry& e) { return e.*member; },
          [member](CListEntry& e, const std::string& v) {
            e.*member = v;
            return true;
          }};
}

template <typename Get>
RowField NumberField(const char* name, Get get) {
  return {name,
          [get](const CListEntry& e) {
            // The getter takes a non-const entry because reading needs a writable reference from
            // the same lambda; here the value is only read.
            const auto value = get(const_cast<CListEntry&>(e));
            if constexpr (std::is_floating_point_v<std::decay_t<decltype(value)>>)
              return NumberText(value);
            else if constexpr (std::is_same_v<std::decay_t<decltype(value)>, bool>)
              return std::string(value ? "1" : "0");
            else
              return std::to_string(+value);
          },
          [get](CListEntry& e, const std::string& v) {
            auto& field = get(e);
            using Field = std::decay_t<decltype(field)>;
            if constexpr (std::is_same_v<Field, bool>) {
              // Any text other than "1" sets false, but only "0" and "1" count as valid.
              field = v == "1";
              return v == "0" || v == "1";
            } else if constexpr (std::is_floating_point_v<Field>) {
              return ParseNumber(v, field);
            } else {
              using Wide =
                  std::conditional_t<std::is_signed_v<Field>, long long, unsigned long long>;
              // Integers are parsed at the widest type of the same signedness and then converted
              // to the field's own type.
              Wide wide = 0;
              if (!ParseNumber(v, wide))
                return false;
              field = static_cast<Field>(wide);
              return true;
            }
          }};
}

// Wraps an expression naming a member of `e` in a getter that returns a reference, so that
// NumberField can both read and assign the member.
#define SUNDREL_NUMBER(name, expr) \
  NumberField(                     \
      name, [](CListEntry & e) -> auto& { return expr; })

const std::vector<RowField>& RowFields() {
  // Built once, on first use; this order is the order in which each row's lines are written.
  static const std::vector<RowField> fields = {
      TextField("name", &CListEntry::name),
      TextField("path", &CListEntry::path),
      SUNDREL_NUMBER("stamp-recorded", e.stamp.recorded),
      SUNDREL_NUMBER("stamp-size", e.stamp.size),
      SUNDREL_NUMBER("stamp-modified-ns", e.stamp.modifiedNs),
      SUNDREL_NUMBER("unreadable", e.unreadable),
      TextField("unreadable-reason", &CListEntry::unreadableReason),
      SUNDREL_NUMBER("entry-kind", e.entryKind),
      SUNDREL_NUMBER("tag-flags", e.tagFlags),
      SUNDREL_NUMBER("track-number", e.trackNumber),
      SUNDREL_NUMBER("track-total", e.trackTotal),
      SUNDREL_NUMBER("mpeg-version", e.mpegVersion),
      {"layer",
       [](const CListEntry& e) {
         // An absent layer is written as "0", which the reader below turns back into an empty
         // optional; layers 1 to 3 are written as their digit.
         return e.layer ? std::to_string(static_cast<int>(*e.layer)) : std::string("0");
       },
       [](CListEntry& e, const std::string& v) {
         if (v == "0")
           e.layer.reset();
         else if (v == "1" || v == "2" || v == "3")
           e.layer = static_cast<MpegLayer>(v[0] - '0');
         else
           return false;
         return true;
       }},
      SUNDREL_NUMBER("bitrate-mode", e.bitrateMode),
      SUNDREL_NUMBER("samples-per-frame", e.samplesPerFrame),
      SUNDREL_NUMBER("sample-rate", e.sampleRate),
      SUNDREL_NUMBER("channels", e.channels),
      SUNDREL_NUMBER("total-samples", e.totalSamples),
      SUNDREL_NUMBER("bitrate", e.bitrate),
      SUNDREL_NUMBER("size-mb", e.sizeMB),
      SUNDREL_NUMBER("duration", e.duration),
      SUNDREL_NUMBER("last-write-time", e.lastWriteTime),
      TextField("artist", &CListEntry::artist),
      TextField("album-artist", &CListEntry::albumArtist),
      TextField("album", &CListEntry::album),
      TextField("track", &CListEntry::track),
      TextField("title", &CListEntry::title),
      TextField("genre", &CListEntry::genre),
      TextField("date", &CListEntry::date),
      TextField("comment", &CListEntry::comment),
      TextField("tag-text", &CListEntry::tagText),
      SUNDREL_NUMBER("cue-track", e.isCueTrack),
      SUNDREL_NUMBER("track-start-sample", e.trackStartSample),
      TextField("catalog", &CListEntry::catalog),
      TextField("album-writer", &CListEntry::albumWriter),
      TextField("album-composer", &CListEntry::albumComposer),
      TextField("album-arranger", &CListEntry::albumArranger),
      TextField("album-message", &CListEntry::albumMessage),
      TextField("writer", &CListEntry::writer),
      TextField("composer", &CListEntry::composer),
      TextField("arranger", &CListEntry::arranger),
      TextField("message", &CListEntry::message),
      TextField("disc-id", &CListEntry::discId),
      TextField("upc", &CListEntry::upc),
      TextField("isrc", &CListEntry::isrc),
      TextField("group-label", &CListEntry::groupLabel),
  };
  return fields;
}

#undef SUNDREL_NUMBER

const char* CommandName(CJobRecipe::Command command) {
  switch (command) {
    case CJobRecipe::Command::kCut:
      return "cut";
    case CJobRecipe::Command::kJoin:
      return "join";
    case CJobRecipe::Command::kJoinGroups:
      return "join-groups";
  }
  // Reached only for a value outside the three named commands, which is then written as "cut".
  return "cut";
}

// Writes one "key<TAB>value" line. Only the value is escaped, so a key must not hold a tab or a
// line break itself.
void Line(std::string& text, std::string_view key, std::string_view value) {
  text += key;
  text += '\t';
  text += Escape(value);
  text += '\n';
}

std::string OutputLine(const PublishedOutput& output) {
  // Six fields: the requested path and the published path, escaped, then size, modification time,
  // inode and device as decimal numbers. ParseOutputs expects exactly this count and order.
  return Escape(output.requested) + '\t' + Escape(output.path) + '\t' +
         std::to_string(output.size) + '\t' + std::to_string(output.modifiedNs) + '\t' +
         std::to_string(output.inode) + '\t' + std::to_string(output.device) + '\n';
}

std::vector<PublishedOutput> ParseOutputs(std::string_view text) {
  std::vector<PublishedOutput> outputs;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
      break;  // a line cut short by a kill counts for nothing
    const std::vector<std::string_view> fields = SplitFields(text.substr(start, end - start));
    start = end + 1;
    PublishedOutput output;
    // A line with the wrong field count, or with a number that does not parse, is skipped on its
    // own, so one damaged line does not lose the outputs around it.
    if (fields.size() != 6 || !ParseNumber(fields[2], output.size) ||
        !ParseNumber(fields[3], output.modifiedNs) || !ParseNumber(fields[4], output.inode) ||
        !ParseNumber(fields[5], output.device))
      continue;
    output.requested = Unescape(fields[0]);
    output.path = Unescape(fields[1]);
    outputs.push_back(std::move(output));
  }
  return outputs;
}

// Holds `path`'s lock without waiting: the descriptor, or -1 when another holds it.
int LockFile(const std::filesystem::path& path, bool create) {
  // O_NOFOLLOW refuses a symbolic link at the lock path. Without `create`, a missing lock file
  // gives -1, the same as a lock that another process holds.
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
  if (fd < 0)
    return -1;
  // The lock lasts as long as the descriptor: closing it, or the process ending, releases it.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string Plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::filesystem::path JobJournalFolder() {
  // Relative values of XDG_STATE_HOME or HOME are ignored. With neither usable, the empty path
  // that comes back makes FindInterruptedJobs find nothing.
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/')
    return std::filesystem::path(state) / "sundrel" / "jobs";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/')
    return std::filesystem::path(home) / ".local" / "state" / "sundrel" / "jobs";
  return {};
}

std::string SerializeJournalPlan(const CJobRecipe& recipe,
                                 const std::vector<std::string>& outputFolders,
                                 std::int64_t startedSeconds) {
  std::string text;
  // The magic line comes first and carries the format number; ParseJournalPlan refuses any other
  // number, and any line before this one.
  Line(text, kMagic, "1");
  Line(text, "started", std::to_string(startedSeconds));
  Line(text, "command", CommandName(recipe.command));
  Line(text, "lossless", recipe.lossless ? "1" : "0");
  Line(text, "from-section-editor", recipe.fromSectionEditor ? "1" : "0");
  for (const SectionSpan& span : recipe.sections)
    Line(text, "section", std::to_string(span.start) + " " + std::to_string(span.length));
  for (const std::string& folder : outputFolders)
    Line(text, "folder", folder);
  // Yes/no answers are written as "yes" or "no". A file answer is written as "file " plus the
  // path, and a file answer without a path as "cancelled".
  for (const RecordedAnswer& answer : recipe.answers) {
    if (answer.kind == RecordedAnswer::Kind::kYesNo)
      Line(text, "answer", answer.yes ? "yes" : "no");
    else
      Line(text, "answer", answer.file ? "file " + *answer.file : "cancelled");
  }
  CIniFile ini;
  WriteSettingsToIni(recipe.settings, ini);
  // The settings travel as one escaped value holding the whole INI text, with its line breaks
  // turned into "%0A".
  Line(text, "settings", ini.Serialize());
  Line(text, "patterns", SerializePatternList(recipe.patterns));
  for (const CListEntry& row : recipe.rows) {
    // A "row" line opens a new entry, and the "r." lines after it fill that entry, so their order
    // matters.
    Line(text, "row", "");
    for (const RowField& field : RowFields())
      Line(text, std::string("r.") + field.name, field.write(row));
  }
  for (const ListGroup& group : recipe.groups) {
    Line(text, "group", group.header);
    // Group rows are indices into the rows written above; the reader checks each one against the
    // number of rows read so far.
    for (std::size_t row : group.rows)
      Line(text, "group-row", std::to_string(row));
  }
  // The "end" line marks a plan that was written to its end; a plan without it is refused.
  Line(text, "end", "1");
  return text;
}

std::optional<InterruptedJob> ParseJournalPlan(std::string_view text) {
  InterruptedJob job;
  CJobRecipe& recipe = job.recipe;
  bool magic = false;
  bool ended = false;
  bool haveSettings = false;
  std::size_t start = 0;
  while (start < text.size()) {
    // The last line may lack its newline; it is then taken up to the end of the text.
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
      end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    const std::size_t tab = line.find('\t');
    // Every line must hold a tab; a line without one, including an empty line, refuses the whole
    // plan.
    if (tab == std::string_view::npos)
      return std::nullopt;
    const std::string_view key = line.substr(0, tab);
    const std::string value = Unescape(line.substr(tab + 1));
    if (key == kMagic) {
      if (value != "1")
        return std::nullopt;  // a journal of a later version
      magic = true;
    } else if (!magic) {
      // Any key that comes before the magic line refuses the plan.
      return std::nullopt;
    } else if (key == "started") {
      if (!ParseNumber(value, job.startedSeconds))
        return std::nullopt;
    } else if (key == "command") {
      if (value == "cut")
        recipe.command = CJobRecipe::Command::kCut;
      else if (value == "join")
        recipe.command = CJobRecipe::Command::kJoin;
      else if (value == "join-groups")
        recipe.command = CJobRecipe::Command::kJoinGroups;
      else
        return std::nullopt;
    } else if (key == "lossless") {
      // Only "1" reads as true; any other text gives false without refusing the plan.
      recipe.lossless = value == "1";
    } else if (key == "from-section-editor") {
      recipe.fromSectionEditor = value == "1";
    } else if (key == "section") {
      // A section is "start length", separated by one space, as SerializeJournalPlan writes it.
      const std::size_t space = value.find(' ');
      SectionSpan span;
      if (space == std::string::npos ||
          !ParseNumber(std::string_view(value).substr(0, space), span.start) ||
          !ParseNumber(std::string_view(value).substr(space + 1), span.length))
        return std::nullopt;
      recipe.sections.push_back(span);
    } else if (key == "folder") {
      job.outputFolders.push_back(value);
    } else if (key == "answer") {
      RecordedAnswer answer;
      if (value == "yes" || value == "no") {
        // "yes" and "no" leave the answer's kind at its default, and "cancelled" is a save-file
        // answer with no file.
        answer.yes = value == "yes";
      } else if (value == "cancelled") {
        answer.kind = RecordedAnswer::Kind::kSaveFile;
      } else if (value.rfind("file ", 0) == 0) {
        answer.kind = RecordedAnswer::Kind::kSaveFile;
        answer.file = value.substr(5);
      } else {
        return std::nullopt;
      }
      recipe.answers.push_back(std::move(answer));
    } else if (key == "settings") {
      // Every key is in the text; a key a later version added takes its default.
      ReadSettingsFromIni(CIniFile::Parse(value), recipe.settings, CSettings{});
      // A plan without a settings line is refused at the end.
      haveSettings = true;
    } else if (key == "patterns") {
      std::optional<std::vector<std::string>> patterns = ParsePatternList(value);
      if (!patterns)
        return std::nullopt;
      recipe.patterns = std::move(*patterns);
    } else if (key == "row") {
      recipe.rows.emplace_back();
    } else if (key.rfind("r.", 0) == 0) {
      // An "r." line before any "row" line has no entry to fill, so it refuses the plan.
      if (recipe.rows.empty())
        return std::nullopt;
      const std::string_view name = key.substr(2);
      // A field name that matches nothing in the table is passed over, so a plan holding fields
      // that this table lacks still reads.
      for (const RowField& field : RowFields()) {
        if (name == field.name) {
          if (!field.read(recipe.rows.back(), value))
            return std::nullopt;
          break;
        }
      }
    } else if (key == "group") {
      recipe.groups.push_back({value, {}});
    } else if (key == "group-row") {
      std::size_t row = 0;
      // A group row must follow a "group" line and name a row already read; the writer puts all
      // rows before the groups.
      if (recipe.groups.empty() || !ParseNumber(value, row) || row >= recipe.rows.size())
        return std::nullopt;
      recipe.groups.back().rows.push_back(row);
    } else if (key == "end") {
      // Lines after "end" are still read, and keys matched by no branch above are ignored.
      ended = true;
    }
  }
  // A plan also needs at least one row: WhatText reads the first row's name for a cut.
  if (!magic || !ended || !haveSettings || recipe.rows.empty())
    return std::nullopt;
  return job;
}

// Takes ownership of both descriptors; the destructor or Remove closes them.
CJobJournal::CJobJournal(std::filesystem::path path, int lock, int outputs)
    : path_(std::move(path)), lock_(lock), outputs_(outputs) {}

CJobJournal::~CJobJournal() {
  if (outputs_ >= 0)
    close(outputs_);
  // Closing the lock releases the flock, but the folder stays on disk, so a later
  // FindInterruptedJobs lists this journal as an interrupted job.
  if (lock_ >= 0)
    close(lock_);
}

std::unique_ptr<CJobJournal> CJobJournal::Begin(const std::filesystem::path& folder,
                                                const CJobRecipe& recipe,
                                                const std::vector<std::string>& outputFolders,
                                                std::string& error) {
  std::error_code code;
  // create_directories also succeeds when the folder already exists.
  std::filesystem::create_directories(folder, code);
  if (code) {
    error = "cannot create " + folder.string() + ": " + code.message();
    return nullptr;
  }
  std::string pattern = (folder / "job-XXXXXX").string();
  // mkdtemp replaces the six X characters in place with a unique suffix and creates the folder
  // with owner-only access, so two jobs never share a journal.
  if (!mkdtemp(pattern.data())) {
    error = "cannot create a journal in " + folder.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  const std::filesystem::path path = pattern;
  // The lock comes first: until the plan is whole, nobody takes the journal for an
  // interrupted job.
  const int lock = LockFile(path / kLockFile, true);
  // The outputs file is opened only once the lock is held; O_APPEND makes every write land at the
  // end of the file.
  const int outputs = lock < 0 ? -1
                               : open((path / kOutputsFile).c_str(),
                                      O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  // Seconds since the epoch; FindInterruptedJobs sorts the jobs newest first on this value.
  const std::int64_t started = static_cast<std::int64_t>(std::time(nullptr));
  if (lock < 0 || outputs < 0 ||
      !ReplaceFileAtomically(path / kPlanFile, SerializeJournalPlan(recipe, outputFolders, started),
                             error)) {
    // When ReplaceFileAtomically left no message, the errno of the failed step gives the reason.
    if (error.empty())
      error = std::string("cannot write a journal: ") + std::strerror(errno);
    if (outputs >= 0)
      close(outputs);
    // The folder is removed while the lock is still held, so no scan can take the half-written
    // journal for an interrupted job.
    std::filesystem::remove_all(path, code);
    if (lock >= 0)
      close(lock);
    return nullptr;
  }
  return std::unique_ptr<CJobJournal>(new CJobJournal(path, lock, outputs));
}

std::unique_ptr<CJobJournal> CJobJournal::Adopt(const std::filesystem::path& journal,
                                                std::string& error) {
  // Without `create`: a journal whose lock file is missing cannot be adopted, the same as one that
  // another process holds.
  const int lock = LockFile(journal / kLockFile, false);
  if (lock < 0) {
    error = "the interrupted job is in use by another program, or gone";
    return nullptr;
  }
  // Appends to the existing outputs file, so the lines already recorded stay; the plan file is
  // left as it is.
  const int outputs =
      open((journal / kOutputsFile).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (outputs < 0) {
    error = std::string("cannot write the journal: ") + std::strerror(errno);
    close(lock);
    return nullptr;
  }
  return std::unique_ptr<CJobJournal>(new CJobJournal(journal, lock, outputs));
}

void CJobJournal::RecordOutput(const PublishedOutput& output) {
  const std::string line = OutputLine(output);
  // The mutex lets several threads record outputs; each line is written whole before the next one
  // starts.
  std::lock_guard lock(outputsLock_);
  if (outputs_ < 0)
    return;
  // One write per line on a file opened for appending: a kill leaves whole lines and at
  // most one line cut short, which the reader passes over.
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = write(outputs_, line.data() + written, line.size() - written);
    // A write interrupted by a signal is retried, and a short write continues from where it
    // stopped.
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;  // the output is then done again on resume: nothing is lost but time
    written += static_cast<std::size_t>(n);
  }
}

void CJobJournal::Remove() {
  {
    // The outputs descriptor is closed under the mutex, so a concurrent RecordOutput then sees -1
    // and writes nothing.
    std::lock_guard lock(outputsLock_);
    if (outputs_ >= 0)
      close(outputs_);
    outputs_ = -1;
  }
  std::error_code code;
  // The folder goes while the lock is still held; closing the lock afterwards leaves nothing for a
  // scan to find.
  std::filesystem::remove_all(path_, code);
  if (lock_ >= 0)
    close(lock_);
  lock_ = -1;
}

std::size_t InterruptedJob::OutputsDone() const {
  // Outputs are counted by distinct published path, so an output recorded twice, for example when
  // it was done again after a resume, counts once.
  std::set<std::string> paths;
  for (const PublishedOutput& output : outputs)
    paths.insert(output.path);
  return paths.size();
}

std::optional<std::size_t> InterruptedJob::OutputsPlanned() const {
  switch (recipe.command) {
    case CJobRecipe::Command::kJoin:
      return 1;
    case CJobRecipe::Command::kJoinGroups: {
      std::size_t joins = 0;
      for (const ListGroup& group : recipe.groups)
        joins += group.rows.size() >= 2 ? 1 : 0;
      return joins;
    }
    case CJobRecipe::Command::kCut:
      break;
  }
  // A cut from the section editor writes one piece per section.
  if (recipe.fromSectionEditor)
    return recipe.sections.size();
  const CSettings& settings = recipe.settings;
  std::size_t pieces = 0;
  for (const CListEntry& row : recipe.rows) {
    // Mode 1 adds "pieceCount" pieces per row, at least 1. Mode 0 with a positive piece length
    // works the count out from the duration, and any other mode leaves the total unknown.
    if (settings.cutMode == 1) {
      pieces += static_cast<std::size_t>(std::max<int>(settings.pieceCount, 1));
    } else if (settings.cutMode == 0 && settings.pieceLengthMs > 0) {
      // The last piece takes a rest of under 2304 samples (the encoder's padding), which
      // makes no piece of its own.
      const double restMs = row.sampleRate > 0 ? 2304.0 * 1000.0 / row.sampleRate : 0.0;
      // Example: a 10 s row at 44100 Hz cut into 3000 ms pieces has a rest of about 52 ms; (10000
      // - 52) / 3000 is about 3.32, which gives 4 pieces.
      const double length = (row.duration * 1000.0 - restMs) / settings.pieceLengthMs;
      pieces += static_cast<std::size_t>(std::max(1.0, std::ceil(length)));
    } else {
      return std::nullopt;  // by size, by quiet passages or by batch sections: not known
    }
  }
  return pieces;
}

std::string InterruptedJob::ProgressText() const {
  const bool cut = recipe.command == CJobRecipe::Command::kCut;
  const std::size_t done = OutputsDone();
  const std::optional<std::size_t> planned = OutputsPlanned();
  // A planned count below the number of outputs done cannot be shown as "x of y", so the text
  // falls back to the done count alone.
  if (planned && *planned >= done) {
    const char* what = cut ? (*planned == 1 ? "piece" : "pieces")
                           : (*planned == 1 ? "joined file" : "joined files");
    return std::to_string(done) + " of " + std::to_string(*planned) + " " + what + " done";
  }
  return Plural(done, cut ? "piece" : "joined file", cut ? "pieces" : "joined files") + " done";
}

std::string InterruptedJob::WhatText() const {
  std::string what;
  switch (recipe.command) {
    case CJobRecipe::Command::kCut:
      what = "cut of ";
      break;
    case CJobRecipe::Command::kJoin:
      what = "join of ";
      break;
    case CJobRecipe::Command::kJoinGroups:
      what = "join by groups of ";
      break;
  }
  if (recipe.command == CJobRecipe::Command::kCut) {
    // rows.front() relies on ParseJournalPlan refusing a plan with no rows.
    what += recipe.rows.front().name;
    if (recipe.rows.size() > 1)
      what += " and " + Plural(recipe.rows.size() - 1, "more file", "more files");
  } else {
    what += Plural(recipe.rows.size(), "file", "files");
  }
  return what;
}

std::vector<InterruptedJob> FindInterruptedJobs(const std::filesystem::path& folder) {
  std::vector<InterruptedJob> jobs;
  std::error_code code;
  if (folder.empty())
    return jobs;
  // A folder that cannot be opened sets `code` and yields no entries.
  for (const auto& item : std::filesystem::directory_iterator(folder, code)) {
    const std::filesystem::path journal = item.path();
    if (journal.filename().string().rfind("job-", 0) != 0 || !item.is_directory(code))
      continue;
    // A held lock means a running job. Holding the lock while reading keeps Adopt and
    // DiscardInterruptedJob in other processes from taking the journal mid-read.
    const int lock = LockFile(journal / kLockFile, false);
    if (lock < 0)
      continue;  // running, or not a journal of ours
    std::string error;
    std::string plan;
    std::string outputs;
    const bool planRead =
        ReadSmallFile(journal / kPlanFile, kMaxPlanBytes, plan, error) == ReadResult::kRead;
    const bool outputsRead = ReadSmallFile(journal / kOutputsFile, kMaxOutputsBytes, outputs,
                                           error) == ReadResult::kRead;
    // The lock is released before parsing, which is why Adopt and DiscardInterruptedJob lock again
    // and fail when someone else holds the lock by then.
    close(lock);
    if (!planRead)
      continue;
    std::optional<InterruptedJob> job = ParseJournalPlan(plan);
    if (!job)
      continue;
    job->journal = journal;
    // An unreadable outputs file leaves the job with no recorded outputs rather than dropping the
    // job.
    if (outputsRead)
      job->outputs = ParseOutputs(outputs);
    jobs.push_back(std::move(*job));
  }
  // Newest first; equal start seconds fall back to the journal path, descending, so the order is
  // the same on every scan.
  std::stable_sort(jobs.begin(), jobs.end(), [](const InterruptedJob& a, const InterruptedJob& b) {
    return a.startedSeconds != b.startedSeconds ? a.startedSeconds > b.startedSeconds
                                                : a.journal > b.journal;
  });
  return jobs;
}

bool DiscardInterruptedJob(const InterruptedJob& job) {
  // Removes nothing and returns false when another process holds the journal or its lock file is
  // gone.
  const int lock = LockFile(job.journal / kLockFile, false);
  if (lock < 0)
    return false;
  // Every output folder of the plan, plus the folder of each recorded output, is cleared of
  // leftover temporaries before the journal itself goes.
  std::set<std::string> folders(job.outputFolders.begin(), job.outputFolders.end());
  for (const PublishedOutput& output : job.outputs)
    folders.insert(OutputFolderOf(output.path));
  for (const std::string& folder : folders) {
    if (!folder.empty())
      RemoveLeftoverTemporaries(folder);
  }
  std::error_code code;
  std::filesystem::remove_all(job.journal, code);
  close(lock);
  // True when remove_all reported no error for the journal folder.
  return !code;
}

}  // namespace sundrel
