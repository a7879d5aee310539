// The pieces of a cut as its planning walk closes them, handed from the walk's thread to the
// thread that writes them: a long source's pieces are copied while the rest of it is walked.
//
// Threads: Add and End on the walk's thread; Wait, Ended and the rest on the writer's.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/tasks/cut_plan.h"

namespace sundrel {

class CWalkedPieces {
 public:
  // A closed piece that is not the walk's last: a frame after it was found, so nothing about
  // it (its VBR frame's encoder padding included) waits for the end of the walk.
  void Add(const CutPiece& piece);
  // The walk is over: `complete` when it met the end of its section (not stopped, not
  // failed); `count` is then how many pieces it closed, Add's and its last ones together.
  void End(bool complete, std::int64_t count);

  // Piece `index` once the walk has handed it over; empty once the walk has ended without
  // handing it over (its last pieces come with the finished plan instead).
  std::optional<CutPiece> Wait(std::size_t index);
  // Waits for the walk's end.
  void WaitForEnd();
  bool Ended();
  // After the end: the walk met the end of its section, with `count` pieces.
  bool Complete();
  std::int64_t Count();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<CutPiece> pieces_;  // under mutex_
  bool ended_ = false;            // under mutex_
  bool complete_ = false;         // under mutex_
  std::int64_t count_ = 0;        // under mutex_
};

}  // namespace sundrel
