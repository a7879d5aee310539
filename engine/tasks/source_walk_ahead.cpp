/*
 * Walks sources either on a helper thread ahead of the joiner or on the joiner's own thread, under
 * one mutex and condition variable. next_ is the helper's cursor, taken_ is the joiner's, and
 * claimedBy_ is the source the helper walks now. The helper waits while it is maxAhead_ ahead of
 * taken_; Take waits while its source is claimed, then moves the stored walk out or walks the
 * source itself.
 */
#include "engine/tasks/source_walk_ahead.h"

#include <algorithm>
#include <utility>

#include "engine/tasks/frame_stepper.h"

namespace sundrel {

SourceWalk WalkSource(const std::string& path, const std::function<bool()>& keepGoing) {
  SourceWalk walk;
  // A failed open leaves no source, while a later failure keeps the frames gathered so far, so the
  // joiner meets each error where its own walk would.
  try {
    walk.source = std::make_unique<CMPASource>(path);
  } catch (...) {
    walk.openError = std::current_exception();
    return walk;
  }
  try {
    walk.facts = GatherSourceFacts(*walk.source);
    walk.factsGathered = true;
    CFrameStepper stepper(*walk.source);
    for (std::optional<CMPAFrameRef> frame = walk.facts.firstAudioFrame; frame;
         frame = stepper.Next(*frame)) {
      if (keepGoing && !keepGoing()) {
        walk.stopped = true;
        break;
      }
      walk.frames.push_back({frame->offset, frame->frameLength});
    }
  } catch (...) {
    walk.walkError = std::current_exception();
  }
  return walk;
}

CSourceWalkAhead::CSourceWalkAhead(
    std::vector<std::string> paths, std::vector<bool> ahead, std::function<bool()> keepGoing,
    const std::function<void(std::thread&, std::function<void()>)>& startThread,
    std::size_t maxAhead)
    : paths_(std::move(paths)),
      ahead_(std::move(ahead)),
      keepGoing_(std::move(keepGoing)),
      maxAhead_(std::max<std::size_t>(maxAhead, 1)),
      walks_(paths_.size()) {
  bool any = false;
  for (std::size_t i = 0; i < paths_.size() && i < ahead_.size(); ++i)
    any = any || ahead_[i];
  if (!any || !startThread)
    return;
  try {
    startThread(helper_, [this] { WalkAhead(); });
  } catch (...) {
    // No helper: Take walks every source itself.
  }
}

CSourceWalkAhead::~CSourceWalkAhead() {
  {
    std::lock_guard guard(lock_);
    stopping_.store(true, std::memory_order_relaxed);
  }
  changed_.notify_all();
  if (helper_.joinable())
    helper_.join();
}

void CSourceWalkAhead::WalkAhead() {
  const auto keepGoing = [this] {
    // The helper stops at the destructor's request as well as at the caller's.
    return !stopping_.load(std::memory_order_relaxed) && (!keepGoing_ || keepGoing_());
  };
  for (;;) {
    std::size_t index = 0;
    {
      std::unique_lock lock(lock_);
      changed_.wait(lock, [this] {
        return stopping_.load(std::memory_order_relaxed) || next_ >= paths_.size() ||
               next_ < taken_ + maxAhead_;
      });
      if (stopping_.load(std::memory_order_relaxed) || next_ >= paths_.size())
        return;
      index = next_++;
      if (index >= ahead_.size() || !ahead_[index])
        continue;
      claimedBy_ = index;
    }
    SourceWalk walk = WalkSource(paths_[index], keepGoing);
    walk.walkedAhead = true;
    {
      std::lock_guard guard(lock_);
      walks_[index] = std::move(walk);
      claimedBy_ = SIZE_MAX;
    }
    changed_.notify_all();
    if (!keepGoing())
      return;
  }
}

SourceWalk CSourceWalkAhead::Take(std::size_t index) {
  std::unique_lock lock(lock_);
  // Walks of sources passed over are not wanted any more.
  for (std::size_t passed = taken_; passed < index && passed < walks_.size(); ++passed)
    walks_[passed].reset();
  // taken_ never moves back; raising it before the wait lets the helper claim sources past the
  // ones passed over.
  taken_ = std::max(taken_, index);
  changed_.notify_all();
  // Waiting out a claim on this source means a walk already under way is never repeated here.
  changed_.wait(lock, [this, index] { return claimedBy_ != index; });
  if (walks_[index]) {
    SourceWalk walk = std::move(*walks_[index]);
    walks_[index].reset();
    taken_ = index + 1;
    lock.unlock();
    changed_.notify_all();
    return walk;
  }
  // Nobody has walked it: the helper passes over it from here.
  next_ = std::max(next_, index + 1);
  // With next_ past this source, the helper cannot claim it once the lock is released for the walk
  // here.
  lock.unlock();
  SourceWalk walk = WalkSource(paths_[index], keepGoing_);
  {
    std::lock_guard guard(lock_);
    taken_ = index + 1;
  }
  changed_.notify_all();
  return walk;
}

}  // namespace sundrel
