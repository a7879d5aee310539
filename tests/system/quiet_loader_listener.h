// A file loader listener for tests that load files they know to be good: any message the
// loader would show fails the test.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "app/jobs/file_loader.h"

namespace sundrel::test {

class CQuietListener : public IFileLoaderListener {
 public:
  void OnEntriesAdded(std::size_t, std::size_t) override {}
  void OnProgress(const std::string&) override {}
  void OnMessage(const std::string& text, const std::string&, MessageIcon) override {
    ADD_FAILURE() << "loader message: " << text;
  }
  void OnLoadFinished(bool, bool) override {}
};

}  // namespace sundrel::test
