// A task event sink that records every report, for tests of task bodies and runners.
// Thread-safe like any sink; WaitForFinished lets a test wait for tasks on other threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "engine/tasks/task_events.h"

namespace sundrel::test {

// Whether `line` is a log line: the time stamp ("%B %d, %Y %H:%M:%S   " with English month
// names) followed by text matching the regular expression `text`.
inline bool IsLogLine(const std::string& line, const std::string& text) {
  static const std::string kStamp =
      "(January|February|March|April|May|June|July|August|September|October|November|December)"
      " \\d{2}, \\d{4} \\d{2}:\\d{2}:\\d{2}   ";
  return std::regex_match(line, std::regex(kStamp + text));
}

class RecordingSink : public ITaskEventSink {
 public:
  enum class Kind { kProgress, kCell, kLog, kFinished };
  struct Event {
    Kind kind;
    std::int64_t taskIndex = 0;
    int column = 0;                       // kCell only
    LogLevel level = LogLevel::kSuccess;  // kLog only
    std::vector<std::string> texts;
    CConversionTask* task = nullptr;
  };

  void PostProgress(std::int64_t taskIndex, ProgressRecord record) override {
    Add({.kind = Kind::kProgress, .taskIndex = taskIndex, .texts = std::move(record.texts)});
  }
  void PostCell(std::int64_t taskIndex, int column, std::string text) override {
    Add({.kind = Kind::kCell,
         .taskIndex = taskIndex,
         .column = column,
         .texts = {std::move(text)}});
  }
  void PostLog(std::int64_t taskIndex, LogLevel level, std::string line) override {
    Add({.kind = Kind::kLog, .taskIndex = taskIndex, .level = level, .texts = {std::move(line)}});
  }
  void PostFinished(CConversionTask* task) override {
    Add({.kind = Kind::kFinished, .texts = {}, .task = task});
  }

  std::vector<Event> Events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<Event> Of(Kind kind) const {
    std::vector<Event> picked;
    for (auto& e : Events()) {
      if (e.kind == kind)
        picked.push_back(e);
    }
    return picked;
  }
  // Waits until `count` finished reports have arrived; false on timeout.
  bool WaitForFinished(std::size_t count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return finished_ >= count; });
  }

 private:
  void Add(Event event) {
    {
      std::lock_guard lock(mutex_);
      if (event.kind == Kind::kFinished)
        ++finished_;
      events_.push_back(std::move(event));
    }
    changed_.notify_all();
  }

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Event> events_;
  std::size_t finished_ = 0;
};

}  // namespace sundrel::test
