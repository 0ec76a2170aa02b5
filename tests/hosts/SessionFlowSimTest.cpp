// qor-sim ends a chapter the way the app does: the chapter-finished prompt, then the session
// flow's cards answered by the virtual pupil (the boost quiz for a pupil in a class, the
// summary card with its submit button, the server's answer; for a pupil without a class the
// kept run and where the class code goes), and only then chapter select. Leaving early goes
// through the back prompt, the difficulty is picked on the options screen and kept, and a focus
// loss pauses the chapter and brings the offer of waiting results on return.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/LoopbackHttpServer.h"
#include "support/SimProcess.h"
#include "support/TestWorld.h"
#include "system/ClassSystem/QorSessionFlow.h"
#include "system/ClassSystem/SessionPackageJson.h"

namespace fs = std::filesystem;

namespace {

using qor::test::Has;
using qor::test::LoopbackHttpServer;
using Answer = LoopbackHttpServer::Answer;

constexpr const char* kToken = "5eed5eed5eed5eed5eed5eed5eed5eed";

Answer Json(int status, std::string body) { return Answer::Json(status, std::move(body)); }

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

class SessionFlowSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(qor::test::SimBinary())) GTEST_SKIP() << "qor-sim is not built";
    server.Script("/api/v1/join",
                  Json(200, std::string(R"({"participant_id":7,"participant_token":")") + kToken +
                                R"(","accepted_username":"Ida","class":{"name":"4.c","school":"Egeskolen"},)"
                                R"("event":{"name":"Løbeugen","ends_at":"2026-12-31T22:59:59Z"}})"));
    server.Script("/api/v1/sessions", Json(200, R"({"session_id":"x","accepted":true,"points":1,"message":"Tak, 4.c har dit løb"})"));
  }
  void TearDown() override { fs::remove_all(data); }

  std::string Sim(const std::string& args, int expectedExit = 0) {
    std::string out;
    EXPECT_EQ(qor::test::RunSim(args + " --quiet --data " + data.string(), out), expectedExit) << args << "\n" << out;
    return out;
  }
  std::string Joined() const { return " --join MP4R --name Ida --server " + server.BaseUrl(); }

  std::vector<qor::SessionPackage> Finals() const {
    std::vector<qor::SessionPackage> out;
    for (const auto& r : server.Requests()) {
      if (r.path != "/api/v1/sessions") continue;
      auto p = qor::SessionPackageJson::Read(r.body);
      EXPECT_TRUE(p) << r.body;
      if (p && p->session.status == "final") out.push_back(*p);
    }
    return out;
  }

  // The positions of `texts` in `out`; each must be there, after the one before.
  static void InOrder(const std::string& out, const std::vector<std::string>& texts) {
    std::size_t at = 0;
    for (const auto& t : texts) {
      const std::size_t found = out.find(t, at);
      ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << t << "\n" << out;
      at = found + t.size();
    }
  }

  LoopbackHttpServer server;
  fs::path data = qor::test::MakeTempFolder("flow-sim");
};

}  // namespace

TEST_F(SessionFlowSimTest, AJoinedPupilGoesThroughPromptQuizSummarySubmitAndAnswerInThatOrder) {
  const std::string out = Sim("--story 1 --chapter 1 --quiz-correct 7 --difficulty 0" + Joined());
  InOrder(out, {"CHAPTER_FINISHED: ", "-> confirm",
                "Card: Forbedr dine point ved at svare på 10 spørgsmål om historien.", "[Start]", "-> Start",
                "Card: ", " · ", "Sværhedsgrad: Nem", "7 af 10 rigtige · faktor 1,7", "[Indsend til klassekonkurrencen]",
                "Card: Tak, 4.c har dit løb", "[OK]", "-> OK"});
  // The quiz on the overlay: ten questions before the summary, seven right.
  EXPECT_TRUE(Has(out, "Quiz: 7 of 10 right, factor 1.70 (1807: 7/10 rigtige, multiplikator 1.70).")) << out;
  const auto finals = Finals();
  ASSERT_EQ(finals.size(), 1u) << out;
  const auto& p = finals.front();
  EXPECT_TRUE(p.session.chapter_completed);
  EXPECT_EQ(p.session.difficulty, "easy") << "the level picked on the options screen";
  EXPECT_EQ(p.quiz.correct, 7);
  EXPECT_EQ(p.quiz.total, 10);
  EXPECT_FLOAT_EQ(p.score.quiz_factor, 1.7f) << "the quiz factor reaches the package";
  EXPECT_TRUE(Has(out, "  Package: {\"session\":{\"id\":\"" + p.session.id + "\"")) << out;
  EXPECT_TRUE(Has(out, "  Sent: Tak, 4.c har dit løb")) << out;
  EXPECT_TRUE(Has(out, "  Queue: 0 waiting")) << out;
  // The summary card shows the flow's summary of the very package that was posted.
  std::string summary;
  for (char c : qor::QorSessionFlow::Summary(p)) summary += c == '\n' ? std::string("\n             ") : std::string(1, c);
  EXPECT_TRUE(Has(out, "Card: " + summary + "\n             [Indsend til klassekonkurrencen]")) << summary << "\n" << out;
}

TEST_F(SessionFlowSimTest, APupilWithoutAClassIsToldTheRunIsKeptAndWhereTheCodeGoes) {
  const std::string out = Sim("--story 1 --chapter 1");
  InOrder(out, {"CHAPTER_FINISHED: ", "Card: Dit løb er gemt.", "Med en klassekode tæller det med i klassens konkurrence.",
                "[Hvor finder jeg den? / Ikke nu]", "-> Hvor finder jeg den?",
                "Card: Feltet står under Indstillinger → Min klasse.", "Din lærer har koden.", "-> OK"});
  EXPECT_FALSE(Has(out, "Forbedr dine point")) << "no quiz without a class";
  EXPECT_FALSE(Has(out, "Quiz after chapter")) << out;
  EXPECT_TRUE(Has(out, "  Not in a class: the run waits in the queue until the pupil joins one.")) << out;
  EXPECT_TRUE(Has(out, "  Queue: 1 waiting")) << out;
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(SessionFlowSimTest, LeavingEarlyIsAskedAndQueuesTheRunWithoutTheBonusFromFifteenSecondsOn) {
  const struct {
    int at;
    bool kept;
  } rows[] = {{10, false}, {30, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.at);
    const std::size_t before = Finals().size();
    const std::string out = Sim("--story 1 --chapter 1 --leave-at " + std::to_string(r.at) + Joined());
    InOrder(out, {"BACK_FROM_PLAY: ", "-> confirm"});
    // The main menu's tutorial comes once per installation: at the first start on this folder.
    EXPECT_EQ(Has(out, "START_TUTORIAL: Velkommen"), r.at == rows[0].at) << out;
    EXPECT_FALSE(Has(out, "CHAPTER_FINISHED")) << out;
    EXPECT_FALSE(Has(out, "Card: ")) << "leaving shows no cards";
    EXPECT_TRUE(std::regex_search(out, std::regex("The pupil left the chapter at P[0-9]+ after " + std::to_string(r.at) +
                                                  R"(\.0 s; the next start resumes there\.)")))
        << out;
    const auto finals = Finals();
    if (r.kept) {
      ASSERT_EQ(finals.size(), before + 1) << out;
      EXPECT_FALSE(finals.back().session.chapter_completed);
      EXPECT_TRUE(Has(out, "  Sent: Tak, 4.c har dit løb")) << out;
    } else {
      EXPECT_EQ(finals.size(), before) << "a run under 15 s is not kept";
      EXPECT_TRUE(Has(out, "  Not kept: ")) << out;
    }
  }
}

TEST_F(SessionFlowSimTest, TheDifficultyIsStoredLikeTheOptionsScreenDoes) {
  Sim("--story 1 --chapter 1 --leave-at 20 --difficulty 2" + Joined());
  Sim("--story 1 --chapter 1 --leave-at 20" + Joined());
  const auto finals = Finals();
  ASSERT_EQ(finals.size(), 2u);
  EXPECT_EQ(finals[0].session.difficulty, "hard");
  EXPECT_EQ(finals[1].session.difficulty, "hard") << "the next run keeps the stored level";
  Sim("--story 1 --chapter 1 --leave-at 20 --difficulty 1" + Joined());
  EXPECT_EQ(Finals().back().session.difficulty, "medium");
}

TEST_F(SessionFlowSimTest, AFocusLossPausesTheChapterAndTheReturnOffersWhatWaitsNoMoreOftenThanEvery120s) {
  // The server refuses for now: the left run waits, and each offer asks about it.
  server.Script("/api/v1/sessions", Json(503, R"({"error":"maintenance"})"));
  const std::string offer = "RUNTIME_CHOICE: Resultat venter";
  const struct {
    const char* focusLoss;
    int offers;  // the one after leaving, and one on return when 120 s have passed
  } rows[] = {{"60:10", 1}, {"200:10", 2}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.focusLoss);
    fs::remove_all(data);
    const std::string out = Sim(std::string("--story 1 --chapter 1 --leave-at 20 --focus-loss ") + r.focusLoss + Joined());
    EXPECT_EQ(Count(out, offer), r.offers) << out;
    EXPECT_TRUE(Has(out, "Du har et løb, der ikke er sendt til klassekonkurrencen endnu.")) << out;
    EXPECT_TRUE(Has(out, "RUNTIME_WARNING: Ikke sendt")) << "the offer's send failed and says so";
    EXPECT_TRUE(Has(out, "  Queue: 1 waiting")) << out;
  }

  // Out of focus while the chapter plays: the story stands still for that time.
  const std::string paused = Sim("--story 1 --chapter 1 --leave-at 80 --focus-loss 30:20" + Joined());
  const std::smatch m = [&] {
    std::smatch match;
    std::regex_search(paused, match, std::regex(R"(Played ([0-9.]+) s with the story running, ([0-9.]+) s paused)"));
    return match;
  }();
  ASSERT_EQ(m.size(), 3u) << paused;
  EXPECT_NEAR(std::stod(m[2].str()), 20.0, 1.0) << paused;
  EXPECT_NEAR(std::stod(m[1].str()), 60.0, 1.5) << paused;
  EXPECT_TRUE(Has(paused, "Focus: out at 30.0 s, back at 50.0 s.")) << paused;
}

TEST_F(SessionFlowSimTest, TheNewOptionsAreListedAndBadValuesRefused) {
  std::string help;
  ASSERT_EQ(qor::test::RunSim("--help", help), 0);
  for (const char* option : {"--leave-at", "--difficulty", "--focus-loss"}) EXPECT_TRUE(Has(help, option)) << option;
  for (const char* bad : {"--leave-at 0", "--leave-at x", "--difficulty 3", "--difficulty -1", "--focus-loss 10",
                          "--focus-loss 10:0", "--focus-loss -1:5", "--focus-loss a:b", "--focus-loss 10:5:1"}) {
    std::string errors;
    EXPECT_NE(qor::test::RunSim(std::string("--story 1 ") + bad + " --data " + data.string(), errors,
                                qor::test::SimOutput::Errors),
              0)
        << bad;
    EXPECT_FALSE(errors.empty()) << bad;
  }
}
