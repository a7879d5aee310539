// The journal of a running job, so that a job cut short (the program killed, the machine
// stopped, the session ended) can be resumed: when the job starts, what it was built from
// (job_recipe.h) and the folders it writes into; then each output as it gets its final name.
// A job that ends (done, failed, or cancelled by the user) removes its journal.
//
// A journal is a folder under the state folder ("$XDG_STATE_HOME/sundrel/jobs/", by default
// "~/.local/state/sundrel/jobs/"), whatever settings folder the program uses: "plan" is
// written once, in one step; "outputs" grows by one line per output. The running job holds
// an flock on "plan"; a journal nobody holds is an interrupted job (the kernel lets go of
// the lock however the program ends).
//
// Threads: RecordOutput may be called from any thread; the rest from one thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/jobs/job_recipe.h"
#include "engine/tasks/output_claims.h"

namespace sundrel {

// "$XDG_STATE_HOME/sundrel/jobs" (an absolute XDG_STATE_HOME only), else
// "$HOME/.local/state/sundrel/jobs"; empty when neither is known.
std::filesystem::path JobJournalFolder();

class CJobJournal {
 public:
  // A new journal in `folder` (created when missing) for a job built from `recipe` that
  // writes into `outputFolders`. Null, with the reason in `error`, when it cannot be written.
  static std::unique_ptr<CJobJournal> Begin(const std::filesystem::path& folder,
                                            const CJobRecipe& recipe,
                                            const std::vector<std::string>& outputFolders,
                                            std::string& error);
  // Takes over the journal of an interrupted job (`journal`: its folder) to go on with it.
  // Null when another program holds it or it is gone.
  static std::unique_ptr<CJobJournal> Adopt(const std::filesystem::path& journal,
                                            std::string& error);
  ~CJobJournal();  // lets go of the journal, keeping it
  CJobJournal(const CJobJournal&) = delete;
  CJobJournal& operator=(const CJobJournal&) = delete;

  // Notes an output just before it gets its final name. Any thread.
  void RecordOutput(const PublishedOutput& output);
  // The job has ended: the journal goes.
  void Remove();
  const std::filesystem::path& path() const { return path_; }

 private:
  CJobJournal(std::filesystem::path path, int lock, int outputs);

  std::filesystem::path path_;
  int lock_ = -1;
  std::mutex outputsLock_;
  int outputs_ = -1;  // "outputs", opened for appending
};

// A job whose journal nobody holds.
struct InterruptedJob {
  std::filesystem::path journal;
  std::int64_t startedSeconds = 0;  // since the epoch
  CJobRecipe recipe;
  std::vector<std::string> outputFolders;
  std::vector<PublishedOutput> outputs;  // recorded, in their order

  // How many outputs were finished, and (when the recipe tells) how many the job makes.
  std::size_t OutputsDone() const;
  std::optional<std::size_t> OutputsPlanned() const;
  // "3 of 6 pieces done", "2 pieces done", "0 of 1 joined file done".
  std::string ProgressText() const;
  // "cut of album.mp3", "cut of album.mp3 and 2 more files", "join of 4 files",
  // "join by groups of 12 files".
  std::string WhatText() const;
};

// The interrupted jobs in `folder`, the newest first. Journals that cannot be read are
// passed over (and left alone).
std::vector<InterruptedJob> FindInterruptedJobs(const std::filesystem::path& folder);

// Forgets an interrupted job: the temporary files its outputs left in its folders go (only
// those nobody holds), then the journal. False when another program took it meanwhile.
bool DiscardInterruptedJob(const InterruptedJob& job);

// Reading and writing a journal's plan, for the tests.
std::string SerializeJournalPlan(const CJobRecipe& recipe,
                                 const std::vector<std::string>& outputFolders,
                                 std::int64_t startedSeconds);
std::optional<InterruptedJob> ParseJournalPlan(std::string_view text);

}  // namespace sundrel
