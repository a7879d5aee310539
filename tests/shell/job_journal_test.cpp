// The journal of a job and the question at start: what a journal holds reads back as it was
// written (texts with tabs and line breaks included), a running job's journal is never taken
// for an interrupted one, and each answer to the question does what it says.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/jobs/file_info_reader.h"
#include "app/shell/job_journal.h"
#include "app/shell/resume_offer.h"
#include "tests/support/fixtures.h"

namespace sundrel::test {
namespace {

namespace fs = std::filesystem;

CListEntry ReadRow(const fs::path& file) {
  CFileInfoReader reader;
  return reader.Read(file, false);
}

CJobRecipe CutRecipe(const fs::path& source) {
  CJobRecipe recipe;
  recipe.command = CJobRecipe::Command::kCut;
  recipe.rows = {ReadRow(source)};
  recipe.settings.cutMode = 1;
  recipe.settings.pieceCount = 3;
  recipe.settings.cutBesideSource = 1;
  recipe.patterns = {"[Source File Name] [Section Number]"};
  return recipe;
}

TEST(JobJournal, APlanReadsBackAsItWasWritten) {
  CJobRecipe recipe = CutRecipe(GetFixture(Fixture::kMpeg1L3Cbr128Stereo));
  recipe.command = CJobRecipe::Command::kJoinGroups;
  recipe.lossless = false;
  recipe.rows.push_back(recipe.rows.front());
  CListEntry& odd = recipe.rows.back();
  odd.comment = "tab\there\nnew line 100% \r";
  odd.isCueTrack = true;
  odd.trackStartSample = 123456789012;
  odd.layer.reset();
  recipe.sections = {{0, 44100}, {88200, 1}};
  recipe.groups = {{"Album\tA", {0, 1}}};
  recipe.answers = {{RecordedAnswer::Kind::kYesNo, true, std::nullopt},
                    {RecordedAnswer::Kind::kSaveFile, false, "/music/out\tx.mp3"},
                    {RecordedAnswer::Kind::kSaveFile, false, std::nullopt}};
  recipe.settings.joinDefaultName = "Mix \"one\"";

  const std::string text = SerializeJournalPlan(recipe, {"/out/"}, 1700000000);
  const std::optional<InterruptedJob> job = ParseJournalPlan(text);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->startedSeconds, 1700000000);
  EXPECT_EQ(job->outputFolders, std::vector<std::string>{"/out/"});
  EXPECT_EQ(job->recipe.command, recipe.command);
  EXPECT_FALSE(job->recipe.lossless);
  EXPECT_EQ(job->recipe.sections, recipe.sections);
  EXPECT_EQ(job->recipe.answers, recipe.answers);
  EXPECT_EQ(job->recipe.patterns, recipe.patterns);
  EXPECT_EQ(job->recipe.settings.joinDefaultName, "Mix \"one\"");
  EXPECT_EQ(job->recipe.settings.pieceCount, 3);
  ASSERT_EQ(job->recipe.groups.size(), 1u);
  EXPECT_EQ(job->recipe.groups[0].header, "Album\tA");
  ASSERT_EQ(job->recipe.rows.size(), 2u);
  // Every field of a row, through the serializer's own table: a second round gives the
  // same text.
  EXPECT_EQ(SerializeJournalPlan(job->recipe, job->outputFolders, job->startedSeconds), text);
  EXPECT_EQ(job->recipe.rows[1].comment, odd.comment);
  EXPECT_EQ(job->recipe.rows[1].trackStartSample, 123456789012u);
  EXPECT_FALSE(job->recipe.rows[1].layer);
  EXPECT_EQ(job->recipe.rows[0].stamp, recipe.rows[0].stamp);
  EXPECT_EQ(job->recipe.rows[0].duration, recipe.rows[0].duration);

  // A plan cut short, or of a later version, is no plan.
  EXPECT_FALSE(ParseJournalPlan(text.substr(0, text.size() / 2)));
  EXPECT_FALSE(ParseJournalPlan("sundrel-job\t2\n" + text.substr(text.find('\n') + 1)));
}

class FakeQuestion : public IResumeQuestionPort {
 public:
  explicit FakeQuestion(ResumeAnswer answer) : answer_(answer) {}
  ResumeAnswer AskResume(const std::string& text) override {
    asked.push_back(text);
    return answer_;
  }
  std::vector<std::string> asked;

 private:
  ResumeAnswer answer_;
};

class AgreeingPrompts : public IPromptsPort {
 public:
  void ShowMessage(const std::string& text, const std::string&, MessageIcon) override {
    shown.push_back(text);
  }
  bool AskYesNo(const std::string& text, const std::string&, MessageIcon) override {
    shown.push_back(text);
    return true;
  }
  std::optional<std::string> AskSaveFile(const SaveFileRequest&) override { return std::nullopt; }
  std::vector<std::string> shown;
};

class ResumeOffer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Long enough to be cut (the few seconds of the ready-made fixtures are skipped).
    const fs::path wav = MakeWav("journal-20s.wav", 44100, 2, {"synth", "20", "sine", "440"});
    fs::copy_file(MakeEncoded("journal-20s.mp3", wav, "lame", {"--quiet", "-b", "128"}),
                  dir_ / "album.mp3");
    std::string error;
    std::unique_ptr<CJobJournal> journal =
        CJobJournal::Begin(folder(), CutRecipe(dir_ / "album.mp3"), {}, error);
    ASSERT_TRUE(journal) << error;
    // While the job runs, its journal is not an interrupted job.
    EXPECT_TRUE(FindInterruptedJobs(folder()).empty());
    // A finished piece, recorded as the cutter records it.
    WriteFileBytes(dir_ / "album 1.mp3", {1, 2, 3});
    PublishedOutput piece = *ReadOutputIdentity((dir_ / "album 1.mp3").string());
    piece.requested = piece.path;
    journal->RecordOutput(piece);
    journal.reset();  // the program ends without the job's end: interrupted
  }

  fs::path folder() const { return dir_ / "state"; }
  bool Offer(ResumeAnswer answer, std::optional<CJobPlan>* launched = nullptr) {
    FakeQuestion question(answer);
    const bool result = OfferToResume(folder(), question, prompts_, [&](CJobPlan plan) {
      if (launched)
        *launched = std::move(plan);
    });
    asked_ = question.asked;
    return result;
  }

  TempDir dir_;
  AgreeingPrompts prompts_;
  std::vector<std::string> asked_;
};

TEST_F(ResumeOffer, NoKeepsTheJobDiscardForgetsItAndYesLaunchesItWithItsFinishedPieces) {
  EXPECT_FALSE(Offer(ResumeAnswer::kLater));
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0], "The last job was interrupted (1 of 3 pieces done). Resume it?");

  std::optional<CJobPlan> launched;
  EXPECT_TRUE(Offer(ResumeAnswer::kResume, &launched));
  ASSERT_TRUE(launched);
  EXPECT_EQ(launched->tasks.size(), 1u);
  ASSERT_EQ(launched->keptOutputs.size(), 1u);
  EXPECT_EQ(launched->keptOutputs[0].path, (dir_ / "album 1.mp3").string());
  EXPECT_FALSE(launched->resumedJournal.empty());
  // Launched but not run: the journal is still there for the job to adopt.
  EXPECT_EQ(FindInterruptedJobs(folder()).size(), 1u);

  EXPECT_FALSE(Offer(ResumeAnswer::kDiscard));
  EXPECT_TRUE(FindInterruptedJobs(folder()).empty());
  EXPECT_FALSE(Offer(ResumeAnswer::kResume));
  EXPECT_TRUE(asked_.empty()) << "nothing is left to ask about";
}

TEST_F(ResumeOffer, AJobWhoseSourceChangedIsNamedAndForgottenWhenTheUserAgrees) {
  WriteFileBytes(dir_ / "album.mp3", {0xFF, 0xFB});
  std::optional<CJobPlan> launched;
  EXPECT_FALSE(Offer(ResumeAnswer::kResume, &launched));
  EXPECT_FALSE(launched);
  ASSERT_EQ(prompts_.shown.size(), 1u);
  EXPECT_NE(prompts_.shown[0].find("album.mp3 has changed since it was loaded"), std::string::npos)
      << prompts_.shown[0];
  EXPECT_TRUE(FindInterruptedJobs(folder()).empty());
}

}  // namespace
}  // namespace sundrel::test
