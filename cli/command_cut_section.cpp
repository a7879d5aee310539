// cut-section: the Cut Section command for one file or one cue track, with the sections
// given on the command line in place of the section editor.
#include <optional>

#include "cli/command_session.h"
#include "cli/exit_status.h"
#include "cli/pattern_help.h"

namespace sundrel::cli {

namespace {

// Per-channel sample number of a section point at `sampleRate`.
std::uint64_t SamplePosition(const SectionPoint& point, int sampleRate) {
  if (point.isSample)
    return point.value;
  const auto rate = static_cast<std::uint64_t>(sampleRate > 0 ? sampleRate : 0);
  // Milliseconds of a time given on the command line stay far below 2^64 / rate.
  return point.value / 1000 * rate + point.value % 1000 * rate / 1000;
}

// The section editor's place: the sections come from --section.
class CCommandLineSections : public ISectionEditorPort {
 public:
  explicit CCommandLineSections(const std::vector<SectionRange>& ranges) : ranges_(ranges) {}

  std::optional<std::vector<SectionSpan>> EditSections(
      const SectionEditorRequest& request) override {
    std::vector<SectionSpan> spans;
    for (const SectionRange& range : ranges_) {
      const std::uint64_t start = SamplePosition(range.start, request.sampleRate);
      const std::uint64_t end = SamplePosition(range.end, request.sampleRate);
      if (end <= start) {
        badRange_ = range;
        return std::nullopt;
      }
      spans.push_back({start, end - start});
    }
    return spans;
  }

  const std::optional<SectionRange>& badRange() const { return badRange_; }

 private:
  const std::vector<SectionRange>& ranges_;
  std::optional<SectionRange> badRange_;
};

}  // namespace

int RunCutSection(const CommandContext& context) {
  if (context.options.helpPatterns) {
    context.out << PatternPlaceholdersHelp() << std::flush;
    return kExitOk;
  }
  CCommandSession session(context);
  if (std::optional<int> status = session.Prepare())
    return *status;

  CFileList& list = session.list();
  std::vector<std::size_t> selected;
  if (context.options.track) {
    bool found = false;
    for (std::size_t row = 0; row < list.size() && !found; ++row) {
      const std::optional<CListEntry> entry = list.Entry(row);
      if (entry && entry->isCueTrack && entry->trackNumber == *context.options.track) {
        selected.push_back(row);
        found = true;
      }
    }
    if (!found)
      return session.Failure("no track " + std::to_string(*context.options.track) + " in " +
                             context.options.paths.front());
  } else if (list.size() == 1) {
    selected.push_back(0);
  }
  // With several entries and no --track nothing is selected, and the builder says so.

  CCommandLineSections editor(context.options.sections);
  const int shownBefore = session.prompts().shownCount();
  CJobPlan plan = CutSection(session.BuildContext(), list.EntriesAt(selected), editor);
  if (editor.badRange())
    return session.UsageError("a --section must end after it starts");
  return session.Execute(std::move(plan), shownBefore);
}

}  // namespace sundrel::cli
