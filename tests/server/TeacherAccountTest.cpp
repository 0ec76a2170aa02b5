// The teacher's own password change, and the diagnostics traces on a pupil's page: what the
// app sent of a pupil's runs is shown to their teacher as plain text, escaped, and nothing of
// another pupil's runs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Html.h"
#include "TeacherFixture.h"
#include "TraceText.h"
#include "system/ClassSystem/QorApiJson.h"
#include "system/ClassSystem/SessionPackageJson.h"

using namespace qor;
using namespace qor::test;

namespace {

// The spaces and Danish letters are deliberate cargo: the form round trip, the page and the hash
// check succeed only if the text survives percent-encoding and decoding unchanged.
constexpr const char* kNewPassword = "blå-hest ved åen 7";

// Builds the form body without a CSRF field; PostForm appends that, or leaves it off. Each value
// is escaped here, since a raw space, & or = would alter the body.
std::string Fields(const std::string& old, const std::string& fresh, const std::string& again) {
  return "gammel=" + HttpQorApi::EscapeQuery(old) + "&ny=" + HttpQorApi::EscapeQuery(fresh) +
         "&gentag=" + HttpQorApi::EscapeQuery(again);
}

// Reads the teacher afresh on each call, so it sees what the last request stored. A missing
// teacher gives false just as a wrong password does, so an expected false needs a separate check
// that the teacher exists.
bool HashIs(server::Store& store, const std::string& password) {
  const auto t = store.FindTeacher("Jensen", nullptr);
  return t && server::Secrets::VerifyPassword(t->passwordHash, password);
}

TEST_F(TeacherTest, APasswordChangeNeedsTheCurrentPasswordAndEndsTheOtherLogins) {
  ASSERT_TRUE(LogIn());
  const std::string elsewhere = cookie;  // the same teacher logged in on another machine
  // Replaces the fixture's cookie and CSRF token: from here Get and PostForm act as the second
  // login, and the first is reachable only by sending `elsewhere` by hand.
  ASSERT_TRUE(LogIn());
  ASSERT_NE(cookie, elsewhere);
  const auto page = Get("/adgangskode");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("name=\"gammel\""), std::string::npos);

  // The same fields succeed further down, so the missing CSRF token is the one thing that can
  // cause this refusal.
  const auto forged = PostForm("/adgangskode", Fields(kTeacherPassword, kNewPassword, kNewPassword), false);
  ASSERT_TRUE(forged);
  EXPECT_EQ(forged->status, 403) << "a form from elsewhere changes nothing";

  struct Case {
    std::string old, fresh, again;
    int status;
    const char* message;
  };
  // Each row breaks one rule and keeps the others, so the expected message can have only one
  // cause: "kort" is repeated correctly but has 4 characters, and the last pair differs only in
  // its final digit.
  const Case refused[] = {
      {"forkert-kode", kNewPassword, kNewPassword, 401, "Den nuværende adgangskode er forkert."},
      {kTeacherPassword, "kort", "kort", 400, "Den nye adgangskode skal have mindst 8 tegn."},
      {kTeacherPassword, kNewPassword, "blå-hest ved åen 8", 400, "De to nye adgangskoder er ikke ens."},
  };
  for (const auto& c : refused) {
    const auto r = PostForm("/adgangskode", Fields(c.old, c.fresh, c.again));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << c.message;
    EXPECT_NE(r->body.find(c.message), std::string::npos) << r->body;
  }
  EXPECT_TRUE(HashIs(server.store(), kTeacherPassword)) << "a refused change keeps the old password";
  EXPECT_EQ(Get("/klasser")->status, 200);
  {
    // A bare client, because Get would send the current login's cookie instead.
    auto c = Raw();
    EXPECT_EQ(c.Get("/klasser", {{"Cookie", elsewhere}})->status, 200) << "nothing ended yet";
  }

  const auto done = PostForm("/adgangskode", Fields(kTeacherPassword, kNewPassword, kNewPassword));
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, 200);
  EXPECT_NE(done->body.find("Adgangskoden er skiftet."), std::string::npos);
  const auto t = server.store().FindTeacher("Jensen", nullptr);
  ASSERT_TRUE(t);
  // rfind with position 0 matches only at the start, which makes this a prefix test.
  EXPECT_EQ(t->passwordHash.rfind("$argon2id$", 0), 0u) << "hashed with Argon2id";
  EXPECT_TRUE(HashIs(server.store(), kNewPassword));
  EXPECT_FALSE(HashIs(server.store(), kTeacherPassword));
  EXPECT_EQ(server.logText().find(kNewPassword), std::string::npos) << "never logged";

  EXPECT_EQ(Get("/klasser")->status, 200) << "the login that changed it goes on";
  {
    auto c = Raw();
    const auto r = c.Get("/klasser", {{"Cookie", elsewhere}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 303) << "the other login ended";
  }
  // A failed LogIn also returns false when the login page itself does not load; the successful one
  // right after rules that out.
  EXPECT_FALSE(LogIn(kTeacherPassword));
  EXPECT_TRUE(LogIn(kNewPassword));
}

// A trace batch as the app's QorTrace writes it, with a detail text full of markup.
std::string Batch(const std::string& session, int seq, bool final, const std::string& detail) {
  // The session id is pasted in as it stands, so it must need no JSON escaping, while `detail`
  // goes through dump(), which adds the quotes and escapes. Class code and username are the same
  // in every batch: Bo's also says "Ida", so only the session id or token can tell whose it is.
  // The 13 field names match the 13 values of the sample.
  return R"({"session_id":")" + session + R"(","seq":)" + std::to_string(seq) + R"(,"final":)" +
         (final ? "true" : "false") +
         R"(,"sent_at":"2026-10-12T08:10:00Z","started_at":"2026-10-12T08:00:00Z","story_id":"qor-1807",)"
         R"("difficulty":"medium","class_code":"hj7k","username":"Ida","app_version":"1.0","platform":"Android 14",)"
         R"("device":"Pixel 7","totals":{"trace_m":812.4,"trace_s":300,"run_m":812.4,"run_s":300},)"
         R"("fields":["t","dt","m","total_m","speed","cruising","challenge_speed","paused","s1","s2","s3","s4","s5"],)"
         R"("speedmode":2,"net":"wifi","samples":[[12.5,5,13.1,13.1,2.62,2.5,0,0,2.6,2.5,2.4,null,0]],)"
         R"("events":[[0,"begin","qor-1807 difficulty 1"],[40.2,"challenge",)" +
         nlohmann::json(detail).dump() + R"(]],"log":[]})";
}

TEST_F(TeacherTest, APupilsPageShowsTheTracesOfTheirRunsAsEscapedText) {
  ASSERT_TRUE(LogIn());
  const auto made = server.store().CreateClass(jensenId, {"8.b", "Skolen", "Ugen", ""}, "HJ7K", {}, server::NowMs(), nullptr);
  ASSERT_TRUE(made);
  const std::string ida = "aaaaaaaa-0000-4000-8000-00000000000a";
  const std::string bo = "bbbbbbbb-0000-4000-8000-00000000000b";
  // Post is handed a package and no pupil, so keep each pupil's post directly after their own
  // join.
  const JoinResult boJoin = JoinAndKeep("HJ7K", "Bo");
  ASSERT_TRUE(boJoin.ok);
  ASSERT_TRUE(Post(FinalPackage(bo)).ok);
  const JoinResult idaJoin = JoinAndKeep("HJ7K", "Ida");
  ASSERT_TRUE(idaJoin.ok);
  ASSERT_TRUE(Post(FinalPackage(ida)).ok);

  // Posts a raw batch and gives the HTTP status, or -1 when no response came. An empty token sends
  // no Authorization header at all.
  auto trace = [&](const std::string& token, const std::string& body) {
    auto c = Raw();
    httplib::Headers h;
    if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
    const auto r = c.Post("/api/v1/debug/trace", h, body, "application/json; charset=utf-8");
    return r ? r->status : -1;
  };
  const std::string& idaToken = idaJoin.data.participant_token;
  ASSERT_EQ(trace(idaToken, Batch(ida, 1, false, "SpeedUp won -- <script>alert(\"x\")</script> & co")), 200);
  ASSERT_EQ(trace("", Batch(ida, 2, true, "sent without a token, over plain http")), 200);
  ASSERT_EQ(trace(boJoin.data.participant_token, Batch(bo, 1, true, "Bo's own trace")), 200);
  // No package was posted for this session, yet the batch is accepted; the page checks below show
  // that it reaches neither pupil by its username.
  ASSERT_EQ(trace("", Batch("cccccccc-0000-4000-8000-00000000000c", 1, true, "nobody's run")), 200);

  const auto page = Get("/klasser/" + std::to_string(made->id) + "/elever/" + std::to_string(idaJoin.data.participant_id));
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200);
  const std::string& b = page->body;
  EXPECT_NE(b.find("<h2>Diagnostik</h2>"), std::string::npos);
  EXPECT_NE(b.find("2 sendinger"), std::string::npos) << b;
  EXPECT_NE(b.find("SpeedUp won -- &lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; co"), std::string::npos) << b;
  // This also requires the page to have no plain script tag of its own.
  EXPECT_EQ(b.find("<script>"), std::string::npos) << "markup in a trace stays text";
  EXPECT_NE(b.find("sent without a token, over plain http"), std::string::npos) << "a token-less batch of her run";
  EXPECT_LT(b.find("#1 · sendt"), b.find("#2 (sidste) · sendt")) << "in the order they came";
  EXPECT_NE(b.find("Målinger [t  dt  m  total_m"), std::string::npos);
  EXPECT_NE(b.find("12.5  5  13.1  13.1  2.62"), std::string::npos) << "a sample under its field names";
  // The apostrophe must be searched for in its escaped form, or this would pass even with the
  // trace shown. Bo's page below proves that the form is the one used.
  EXPECT_EQ(b.find("Bo&#39;s own trace"), std::string::npos) << "another pupil's trace is not hers";
  EXPECT_EQ(b.find("nobody&#39;s run"), std::string::npos);

  const auto boPage = Get("/klasser/" + std::to_string(made->id) + "/elever/" + std::to_string(boJoin.data.participant_id));
  ASSERT_TRUE(boPage);
  EXPECT_NE(boPage->body.find("Bo&#39;s own trace"), std::string::npos);
  EXPECT_EQ(boPage->body.find("SpeedUp won"), std::string::npos);
}

TEST(TraceTextTest, ABatchReadsAsLinesAndAnUnreadableOneAsItCame) {
  const std::string text = server::TraceText(Batch("s", 3, true, "quiz 7 of 10"));
  // Only the first line is compared; "(sidste)" comes from the batch's final flag.
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "#3 (sidste) · sendt 2026-10-12T08:10:00Z · net wifi · Android 14 · Pixel 7 · app 1.0");
  EXPECT_NE(text.find("I alt: spor 812.4 m / 300 s, løb 812.4 m / 300 s\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Hændelser (2):\n  0  begin  qor-1807 difficulty 1\n  40.2  challenge  quiz 7 of 10\n"),
            std::string::npos)
      << text;
  // A null stays as a word, so later values keep their place under the field names.
  EXPECT_NE(text.find("  12.5  5  13.1  13.1  2.62  2.5  0  0  2.6  2.5  2.4  null  0\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Log"), std::string::npos) << "an empty list is left out";
  // The markup comes back unescaped: TraceText yields plain text, and escaping belongs to the
  // page.
  EXPECT_EQ(server::TraceText("{broken <b>"), "{broken <b>\n");
}

TEST(TraceTextTest, ControlCharactersAndDeepNestingFromThePhoneAreDefused) {
  // NUL and bell each become U+FFFD (bytes EF BF BD), the line break a space. The expected literal
  // is split before "b" because a hex escape swallows every hex digit that follows, and b is one.
  EXPECT_EQ(server::TraceText(R"({"seq":1,"log":["a\u0000b\nc\u0007"]})"), "#1\nLog (1):\n  a\xEF\xBF\xBD" "b c\xEF\xBF\xBD\n")
      << "an escaped NUL, line break or bell in a text does not reach the page as such";
  // Writing out a value nested a million deep would recurse a million times.
  const std::size_t depth = 1000000;
  // The brackets balance, so this is well-formed JSON and only its depth can make it come back
  // unread.
  const std::string deep = R"({"seq":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  EXPECT_EQ(server::TraceText(deep), deep + "\n") << "shown as it came";
  EXPECT_EQ(server::TraceText(R"({"seq":[[[1]]]})"), "#[[[1]]]\n") << "a batch's usual depth is read";
}

}  // namespace
