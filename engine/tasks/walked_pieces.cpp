/*
 * Keeps the pieces handed over by a cut's planning walk, plus its end state, under one mutex. Add
 * and End change that state under the lock and then wake every waiter. Wait blocks until piece
 * `index` exists or the walk has ended, and it returns a piece already handed over even after the
 * end.
 */
#include "engine/tasks/walked_pieces.h"

namespace sundrel {

void CWalkedPieces::Add(const CutPiece& piece) {
  {
    std::lock_guard lock(mutex_);
    pieces_.push_back(piece);
  }
  changed_.notify_all();
}

void CWalkedPieces::End(bool complete, std::int64_t count) {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    complete_ = complete;
    count_ = count;
  }
  changed_.notify_all();
}

std::optional<CutPiece> CWalkedPieces::Wait(std::size_t index) {
  std::unique_lock lock(mutex_);
  // The predicate is checked before sleeping too, so a piece or end signalled earlier is not
  // missed.
  changed_.wait(lock, [&] { return ended_ || index < pieces_.size(); });
  if (index < pieces_.size())
    return pieces_[index];
  return std::nullopt;
}

void CWalkedPieces::WaitForEnd() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return ended_; });
}

bool CWalkedPieces::Ended() {
  std::lock_guard lock(mutex_);
  return ended_;
}

bool CWalkedPieces::Complete() {
  std::lock_guard lock(mutex_);
  return complete_;
}

std::int64_t CWalkedPieces::Count() {
  std::lock_guard lock(mutex_);
  return count_;
}

}  // namespace sundrel
