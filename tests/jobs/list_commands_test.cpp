// Rename File and Delete Files: what happens on the disc, in the list and on the prompts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/jobs/file_list.h"
#include "app/jobs/list_commands.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_prompts.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;

class ListCommandsTest : public ::testing::Test {
 protected:
  CListEntry Row(const std::string& name, bool cueTrack = false) {
    CListEntry entry;
    entry.name = name;
    entry.path = dir_.path().string() + "/";
    entry.isCueTrack = cueTrack;
    return entry;
  }
  void Make(const std::string& name, char content) {
    test::WriteFileBytes(dir_ / name, {std::uint8_t(content)});
  }
  char Content(const std::string& name) {
    return static_cast<char>(test::ReadFileBytes(dir_ / name).at(0));
  }

  test::TempDir dir_;
  CFileList list_;
  test::CScriptedPrompts prompts_;
};

TEST_F(ListCommandsTest, RenameMovesTheFileAndEveryRowOfIt) {
  Make("old.mp3", 'o');
  list_.Append({Row("old.mp3", true), Row("old.mp3", true), Row("other.mp3")});
  EXPECT_TRUE(RenameEntryFile(list_, 1, "new.mp3", prompts_));
  EXPECT_TRUE(prompts_.messages.empty());
  EXPECT_FALSE(fs::exists(dir_ / "old.mp3"));
  EXPECT_EQ(Content("new.mp3"), 'o');
  EXPECT_EQ(list_.Entry(0)->name, "new.mp3");  // both tracks of the file follow it
  EXPECT_EQ(list_.Entry(1)->name, "new.mp3");
  EXPECT_EQ(list_.Entry(2)->name, "other.mp3");
}

TEST_F(ListCommandsTest, RenameFailuresLeaveNameAndFileAlone) {
  Make("a.mp3", 'a');
  Make("taken.mp3", 't');
  fs::create_directory(dir_ / "sub");
  list_.Append({Row("a.mp3"), Row("gone.mp3")});
  struct Case {
    std::size_t row;
    std::string newName;
  };
  const Case cases[] = {
      {0, "taken.mp3"},                                       // an existing file is never replaced
      {0, "sub/a.mp3"},                                       // the name may not leave the folder
      {0, "../a.mp3"},  {0, ".."}, {0, ""}, {1, "back.mp3"},  // the file is gone
  };
  for (const Case& c : cases) {
    prompts_.messages.clear();
    EXPECT_FALSE(RenameEntryFile(list_, c.row, c.newName, prompts_)) << c.newName;
    ASSERT_EQ(prompts_.messages.size(), 1u) << c.newName;
    EXPECT_EQ(prompts_.messages[0].text, "Fail to Rename File!");
  }
  EXPECT_EQ(Content("a.mp3"), 'a');
  EXPECT_EQ(Content("taken.mp3"), 't');
  EXPECT_FALSE(fs::exists(dir_ / "sub" / "a.mp3"));
  EXPECT_EQ(list_.Entry(0)->name, "a.mp3");
  EXPECT_EQ(list_.Entry(1)->name, "gone.mp3");
  // The same name again is no change and no failure.
  prompts_.messages.clear();
  EXPECT_TRUE(RenameEntryFile(list_, 0, "a.mp3", prompts_));
  EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(ListCommandsTest, DeleteFilesAsksFirst) {
  Make("a.mp3", 'a');
  Make("b.mp3", 'b');
  list_.Append({Row("a.mp3"), Row("b.mp3", true), Row("b.mp3", true), Row("gone.mp3")});

  EXPECT_EQ(DeleteSelectedFiles(list_, {}, prompts_), 0u);  // nothing selected
  ASSERT_EQ(prompts_.messages.size(), 1u);
  EXPECT_EQ(prompts_.messages[0].text, "Please select ONE file First!");
  EXPECT_EQ(prompts_.messages[0].caption, "Confirmation");
  EXPECT_EQ(prompts_.messages[0].icon, MessageIcon::kWarning);
  EXPECT_TRUE(prompts_.questions.empty());

  const std::vector<std::size_t> selected{1, 2, 3};
  prompts_.yesNoAnswers = {false};
  EXPECT_EQ(DeleteSelectedFiles(list_, selected, prompts_), 0u);
  ASSERT_EQ(prompts_.questions.size(), 1u);
  EXPECT_EQ(prompts_.questions[0].text, "Permanently Delete the File(s), Are You Sure?");
  EXPECT_EQ(prompts_.questions[0].caption, "Confirmation");
  EXPECT_TRUE(fs::exists(dir_ / "b.mp3"));
  EXPECT_EQ(list_.size(), 4u);

  prompts_.yesNoAnswers = {true};
  EXPECT_EQ(DeleteSelectedFiles(list_, selected, prompts_), 3u);
  EXPECT_FALSE(fs::exists(dir_ / "b.mp3"));
  EXPECT_TRUE(fs::exists(dir_ / "a.mp3"));
  ASSERT_EQ(list_.size(), 1u);
  EXPECT_EQ(list_.Entry(0)->name, "a.mp3");
}

TEST_F(ListCommandsTest, AFileThatCannotBeDeletedKeepsItsRow) {
  // A row whose name is a folder with something in it: removing it fails for everyone.
  fs::create_directory(dir_ / "full.mp3");
  Make("full.mp3/inside", 'x');
  list_.Append({Row("full.mp3")});
  prompts_.yesNoAnswers = {true};
  EXPECT_EQ(DeleteSelectedFiles(list_, {0}, prompts_), 0u);
  EXPECT_TRUE(fs::exists(dir_ / "full.mp3" / "inside"));
  EXPECT_EQ(list_.size(), 1u);
}

// The question runs the window's event loop: rows that arrive or a sort meanwhile must not
// turn the chosen row numbers into other files.
TEST_F(ListCommandsTest, DeleteFilesFindsTheChosenRowsAgainAfterTheQuestion) {
  class CSortingPrompts : public test::CScriptedPrompts {
   public:
    using test::CScriptedPrompts::AskYesNo;
    CSortingPrompts(CFileList& list, CListEntry late) : list_(list), late_(std::move(late)) {}
    bool AskYesNo(const std::string& text, const std::string& caption, MessageIcon icon) override {
      list_.Append({late_});
      list_.Sort();  // name order: the late "a.mp3" comes first
      return test::CScriptedPrompts::AskYesNo(text, caption, icon);
    }

   private:
    CFileList& list_;
    CListEntry late_;
  };
  Make("a.mp3", 'a');
  Make("b.mp3", 'b');
  Make("c.mp3", 'c');
  list_.Append({Row("b.mp3"), Row("c.mp3")});
  CSortingPrompts prompts(list_, Row("a.mp3"));
  prompts.yesNoAnswers = {true};
  EXPECT_EQ(DeleteSelectedFiles(list_, {0}, prompts), 1u);
  EXPECT_FALSE(fs::exists(dir_ / "b.mp3"));
  EXPECT_TRUE(fs::exists(dir_ / "a.mp3"));
  ASSERT_EQ(list_.size(), 2u);
  EXPECT_EQ(list_.Entry(0)->name, "a.mp3");
  EXPECT_EQ(list_.Entry(1)->name, "c.mp3");
}

}  // namespace
}  // namespace sundrel
