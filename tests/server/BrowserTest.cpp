// The teacher's pages in a real browser: Debian's headless Chromium, driven over the WebDriver
// protocol by chromedriver, logs in through the form, creates a class through the form, and
// takes screenshots of the login, the class page and the leaderboard, changes the teacher's
// password through its form and opens a pupil's trace (the shots are written to
// server-screenshots/ in the test's working folder, to be looked at).
//
// Skipped, with a message, when chromium or chromedriver is not installed.
#include <gtest/gtest.h>

#include "TeacherFixture.h"
#include "support/Browser.h"

using namespace qor;
using namespace qor::test;

namespace {

// Plays the teacher in a browser and the pupils through the app's API, against the one server the
// fixture runs in this process. The class and password forms are checked twice, on the page that
// follows and in the store behind it. What the pupils send is then looked for on the teacher's
// pages. The first test makes its class through the form and reads the code back from the store;
// the second sets up class, pupil and trace before it logs in. A submitted form may still be under
// way when the test goes on, so the results are polled for with a limit.
class BrowserTest : public TeacherTest {
 protected:
  void SetUp() override {
    if (!Browser::Installed())
      GTEST_SKIP() << "chromium and chromium-driver are not installed (scripts/deps installs them)";
  }
  std::filesystem::path Shot(const std::string& name) {
    return std::filesystem::current_path() / "server-screenshots" / (name + ".png");
  }
};

}  // namespace

TEST_F(BrowserTest, ATeacherLogsInCreatesAClassThroughTheFormAndSeesItsLeaderboard) {
  Browser b;
  ASSERT_TRUE(b.ok()) << "chromedriver gave no session";
  const std::string base = server.BaseUrl();

  // No login has happened in this browser yet, so asking for the class list has to end at the
  // login page.
  b.Go(base + "/klasser");
  EXPECT_EQ(b.Url(), base + "/login") << "the pages send a stranger to the login";
  EXPECT_GT(b.Screenshot(Shot("login")), 5000u);
  b.Type("#navn", "Jensen");
  b.Type("#kode", kTeacherPassword);
  b.Click("button[type=submit]");
  EXPECT_EQ(b.UrlOnceItIs(base + "/klasser"), base + "/klasser");
  EXPECT_NE(b.Text().find("Du har ingen klasser endnu."), std::string::npos);

  b.Type("#klasse", "7.a");
  b.Type("#skole", "Kløverdalskolen");
  b.Type("#begivenhed", "Løbeugen 2026");
  b.Click("#opret button[type=submit]");
  // The store is asked directly, since the click may return before the form is handled. At most
  // 100 waits of 100 ms give it about ten seconds; after that the size check below fails instead
  // of the test hanging.
  auto classes = server.store().Classes(jensenId, nullptr);
  for (int i = 0; i < 100 && classes.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    classes = server.store().Classes(jensenId, nullptr);
  }
  // Has to stop the test on failure, because classes[0] is read next.
  ASSERT_EQ(classes.size(), 1u) << "the form created the class";
  const auto& made = classes[0];
  EXPECT_EQ(made.name, "7.a");
  EXPECT_EQ(made.school, "Kløverdalskolen");
  // The address holds the id from the store, so this shows that the browser was sent on to the new
  // class and not back to the list.
  EXPECT_EQ(b.UrlOnceItIs(base + "/klasser/" + std::to_string(made.id)), base + "/klasser/" + std::to_string(made.id));
  EXPECT_NE(b.Text().find(made.code), std::string::npos);

  // Pupils join with the code the page shows and run.
  const char* names[] = {"Ida", "Bo", "Aisha", "Mikkel <3", "Sofie"};
  // n numbers the pupils from 0 and sets both their runs and their distance. The inner loop makes
  // n % 3 + 1 runs, so the five get 1, 2, 3, 1 and 2.
  int n = 0;
  for (const char* name : names) {
    // Joining comes before posting: it keeps this pupil's token as the phone's saved membership,
    // replacing that of the pupil before.
    ASSERT_TRUE(JoinAndKeep(made.code, name).ok);
    for (int i = 0; i <= n % 3; ++i) {
      char id[40];
      // The last twelve digits are pupil and run, so no two posts share a session id: n = 4, i = 1
      // ends in 000004000001.
      std::snprintf(id, sizeof id, "cccccccc-0000-4000-8000-%06d%06d", n, i);
      SessionPackage p = FinalPackage(id);
      // Replaces the package's standard 2345.6 m: Ida (n = 0) runs 1500 m a time, Sofie (n = 4)
      // 2500 m.
      p.activity.distance_m = 1500.0f + 250.0f * static_cast<float>(n);
      ASSERT_TRUE(Post(p).ok);
    }
    ++n;
  }
  b.Go(base + "/klasser/" + std::to_string(made.id));
  const std::string classText = b.Text();
  EXPECT_NE(classText.find("Elever (5)"), std::string::npos) << classText;
  EXPECT_NE(classText.find("Mikkel <3"), std::string::npos) << "markup shown as text";
  EXPECT_GT(b.Screenshot(Shot("class")), 10000u);

  b.Go(base + "/klasser/" + std::to_string(made.id) + "/stilling");
  const std::string board = b.Text();
  // Compares places in the page's text: the name found earlier stands higher on the board.
  EXPECT_LT(board.find("Sofie"), board.find("Ida")) << "Sofie ran three times, Ida once";
  EXPECT_GT(b.Screenshot(Shot("leaderboard")), 10000u);
  // The leaderboard stays open and is only resized, so the next shot shows the same page in a
  // narrow window.
  b.Size(390, 844);  // a phone
  EXPECT_GT(b.Screenshot(Shot("leaderboard-phone")), 5000u);
}

TEST_F(BrowserTest, ATeacherChangesTheirPasswordThroughTheFormAndReadsAPupilsTrace) {
  Browser b;
  ASSERT_TRUE(b.ok()) << "chromedriver gave no session";
  const std::string base = server.BaseUrl();
  const auto made = server.store().CreateClass(jensenId, {"7.a", "Kløverdalskolen", "Løbeugen 2026", ""}, "HJ7K", {},
                                               server::NowMs(), nullptr);
  ASSERT_TRUE(made);
  const JoinResult ida = JoinAndKeep("HJ7K", "Ida");
  ASSERT_TRUE(ida.ok);
  const std::string session = "dddddddd-0000-4000-8000-000000000001";
  ASSERT_TRUE(Post(FinalPackage(session)).ok);
  {
    auto c = Raw();
    // A row in samples has 13 values in the order of fields. In the first, 10.2 m in 5 s gives
    // speed 2.04; the second adds 10.8 m, so total_m is 21. The session_id is that of the package
    // just posted, and the event texts are what the pupil's page is searched for at the end.
    const std::string batch =
        R"({"session_id":")" + session +
        R"(","seq":1,"final":true,"sent_at":"2026-10-12T08:20:00Z","net":"wifi","platform":"Android 14",)"
        R"("device":"Pixel 7","totals":{"trace_m":2345.6,"trace_s":1200,"run_m":2345.6,"run_s":1200},)"
        R"("fields":["t","dt","m","total_m","speed","cruising","challenge_speed","paused","s1","s2","s3","s4","s5"],)"
        R"("samples":[[5,5,10.2,10.2,2.04,2,0,0,2,2.1,1.9,2,2],[10,5,10.8,21,2.16,2.1,0,0,2.1,2.2,2,2.1,2.1]],)"
        R"("events":[[0,"begin","qor-1807 difficulty 1"],[312.4,"challenge","SpeedUp won -- won so far 1"],)"
        R"([640.1,"pause","autopause <b>not bold</b>"],[1190,"end","completed=True points=622"]],"log":[]})";
    const auto r = c.Post("/api/v1/debug/trace", {{"Authorization", "Bearer " + ida.data.participant_token}}, batch,
                          "application/json; charset=utf-8");
    ASSERT_TRUE(r && r->status == 200);
  }

  b.Go(base + "/login");
  b.Type("#navn", "Jensen");
  b.Type("#kode", kTeacherPassword);
  b.Click("button[type=submit]");
  // Stops here if the login failed, as the steps below need a logged-in teacher.
  ASSERT_EQ(b.UrlOnceItIs(base + "/klasser"), base + "/klasser");
  b.Click("nav a[href='/adgangskode']");
  ASSERT_EQ(b.UrlOnceItIs(base + "/adgangskode"), base + "/adgangskode");
  b.Type("#gammel", kTeacherPassword);
  b.Type("#ny", "blå-hest ved åen 7");
  b.Type("#gentag", "blå-hest ved åen 7");
  b.Click("#adgangskode button[type=submit]");
  // The first read may still get the old page, so the text is read again until the message
  // appears, for about ten seconds at most.
  std::string text = b.Text();
  for (int i = 0; i < 100 && text.find("Adgangskoden er skiftet.") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    text = b.Text();
  }
  EXPECT_NE(text.find("Adgangskoden er skiftet."), std::string::npos) << text;
  // A message on the page does not prove a change, so the stored hash is checked against the new
  // password, whose å and spaces must have survived the form.
  const auto t = server.store().FindTeacher("Jensen", nullptr);
  ASSERT_TRUE(t);
  EXPECT_TRUE(server::Secrets::VerifyPassword(t->passwordHash, "blå-hest ved åen 7")) << "the form changed it";
  EXPECT_GT(b.Screenshot(Shot("password")), 5000u);

  b.Go(base + "/klasser/" + std::to_string(made->id) + "/elever/" + std::to_string(ida.data.participant_id));
  // The trace sits in a details element; clicking its summary unfolds it before the text is read.
  b.Click("details.trace summary");
  text = b.Text();
  EXPECT_NE(text.find("SpeedUp won -- won so far 1"), std::string::npos) << text;
  // Had the browser taken the tags as markup, they would be gone from the text and this search
  // would find nothing.
  EXPECT_NE(text.find("autopause <b>not bold</b>"), std::string::npos) << "markup in a trace is shown as text";
  EXPECT_GT(b.Screenshot(Shot("pupil-trace")), 10000u);
}
