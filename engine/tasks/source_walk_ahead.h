// The sources of a join, opened and walked ahead on a helper thread while the joiner takes
// the walks in order. A walk reads the whole file for a few header bytes per frame; with a
// second reader the joiner's scan of many files takes about half the time.
//
// A walk is what the joiner's own loop over a whole source does: open the source, gather
// its facts, and step with CFrameStepper::Next from the first audio frame to the end of the
// audio, keeping where each frame lies. The helper never logs or reports: the joiner does,
// when it takes the walk, in the order of the sources, so its log and its progress read as
// they would without the helper. An error is handed over, not handled: Take gives it to the
// joiner at the moment its own walk of that source would have met it.
//
// Threads: Take runs on the joiner's thread; the helper (one, started by the constructor)
// walks the sources that were marked, in order, at most `maxAhead` ahead of the joiner,
// and is stopped and joined by the destructor. A source the helper has not reached when
// the joiner wants it is walked on the joiner's thread instead.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/mpa/mpa_source.h"
#include "engine/tasks/source_facts.h"

namespace sundrel {

struct FrameSpan {
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
};

struct SourceWalk {
  // The exception opening the source threw (the source is null then).
  std::exception_ptr openError;
  std::unique_ptr<CMPASource> source;
  CSourceFacts facts;
  bool factsGathered = false;  // facts holds the source's facts
  // The exception the facts or the walk threw after the source opened; frames holds the
  // frames before it.
  std::exception_ptr walkError;
  // The frames from facts.firstAudioFrame on, as CFrameStepper::Next finds them.
  std::vector<FrameSpan> frames;
  bool stopped = false;      // keepGoing said stop before the end
  bool walkedAhead = false;  // by the helper
};

// Opens and walks `path` on the calling thread.
SourceWalk WalkSource(const std::string& path, const std::function<bool()>& keepGoing);

class CSourceWalkAhead {
 public:
  // `paths[i]` is walked ahead when `ahead[i]` is set; `startThread` starts the helper
  // (none when empty or when it throws: every source is then walked on Take).
  CSourceWalkAhead(std::vector<std::string> paths, std::vector<bool> ahead,
                   std::function<bool()> keepGoing,
                   const std::function<void(std::thread&, std::function<void()>)>& startThread,
                   std::size_t maxAhead = 2);
  ~CSourceWalkAhead();
  CSourceWalkAhead(const CSourceWalkAhead&) = delete;
  CSourceWalkAhead& operator=(const CSourceWalkAhead&) = delete;

  // The walk of source `index`, a source marked ahead. Indices increase from call to call;
  // a source passed over is never walked.
  SourceWalk Take(std::size_t index);

 private:
  void WalkAhead();

  const std::vector<std::string> paths_;
  const std::vector<bool> ahead_;
  const std::function<bool()> keepGoing_;
  const std::size_t maxAhead_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::optional<SourceWalk>> walks_;  // handed over by the helper
  std::size_t next_ = 0;                          // the next source either thread may claim
  std::size_t taken_ = 0;             // sources before this one the joiner has taken or passed
  std::size_t claimedBy_ = SIZE_MAX;  // the source the helper is walking
  std::atomic<bool> stopping_{false};
  std::thread helper_;
};

}  // namespace sundrel
