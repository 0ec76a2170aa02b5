// The teacher's pages over HTTP: the login and its cookie, the CSRF check on every change,
// classes and their codes, the leaderboard, a pupil's runs, the CSV export, revoking, closing
// and deleting, and publishing a quiz set that the phones then get.
#include <gtest/gtest.h>

#include "Html.h"
#include "TeacherFixture.h"
#include "system/ClassSystem/QorApiJson.h"
#include "system/ClassSystem/SessionPackageJson.h"

using namespace qor;
using namespace qor::test;
using server::StoreStatus;

namespace {

// Exercises the teacher's pages by sending forms and then looking at the redirect, the page, the
// store or what a phone is told. A form that changes something usually answers 303, and the
// Location of a new class ends in its id, which is cut out after the last slash. Tests that need a
// known class code create the class directly in the store, then use the pages on it. Phone calls
// such as Post act for the pupil who joined last, so the order of joins and posts decides whose
// run it is.
std::int64_t ClassIdOf(const std::string& location) {
  const auto slash = location.rfind('/');
  return slash == std::string::npos ? 0 : std::atoll(location.c_str() + slash + 1);
}

}  // namespace

TEST_F(TeacherTest, ALoginNeedsTheRightPasswordAndGivesAStrictHttpOnlyCookie) {
  // The wrong password is tried first, while `cookie` is still empty, so the next check shows that
  // no login was kept.
  EXPECT_FALSE(LogIn("forkert-kode"));
  EXPECT_TRUE(cookie.empty());

  auto c = Raw();
  // The password is right, with ø written as its UTF-8 bytes %C3%B8. What is lacking is the token
  // and its cookie.
  const auto noCsrf = c.Post("/login", "navn=Jensen&kode=r%C3%B8d-sl%C3%B8jfe-42", "application/x-www-form-urlencoded");
  ASSERT_TRUE(noCsrf);
  EXPECT_EQ(noCsrf->status, 403) << "a login form from elsewhere is refused";
  EXPECT_TRUE(SetCookie(noCsrf, "qor_laerer").empty());

  ASSERT_TRUE(LogIn());
  // LogIn keeps just the name=value pair, so a second login is done by hand to see the cookie's
  // attributes. The form's token and the cookie must come from the same GET.
  const auto form = c.Get("/login");
  const auto r = c.Post("/login", {{"Cookie", CookiePair(SetCookie(form, "qor_login_csrf"))}},
                        "navn=Jensen&kode=r%C3%B8d-sl%C3%B8jfe-42&csrf=" + CsrfOf(form->body),
                        "application/x-www-form-urlencoded");
  const std::string set = SetCookie(r, "qor_laerer");
  EXPECT_NE(set.find("; HttpOnly"), std::string::npos) << set;
  EXPECT_NE(set.find("; SameSite=Strict"), std::string::npos) << set;
  // The name and "=" take 11 characters and the value 64, so the pair is 75 long.
  EXPECT_EQ(cookie.size(), std::string("qor_laerer=").size() + 64);
}

TEST_F(TeacherTest, PagesNeedALoginAndEveryChangeNeedsTheCsrfToken) {
  // Runs before LogIn, so Get sends an empty cookie.
  for (const char* path : {"/klasser", "/quiz", "/klasser/1", "/klasser/1/stilling", "/klasser/1/resultater.csv"}) {
    const auto r = Get(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 303) << path;
    EXPECT_EQ(Location(r), "/login") << path;
  }
  ASSERT_TRUE(LogIn());
  const auto own = MakeClass("TX8N", "5.b");  // Hansen's, not Jensen's
  ASSERT_TRUE(own);
  const auto before = server.store().Classes(jensenId, nullptr).size();
  // The log-out is included: the request after this loop still gets a 404 instead of a redirect to
  // the login, so the forged one ended nothing.
  for (const char* path : {"/klasser", "/quiz", "/logud"}) {
    const auto r = PostForm(path, "klasse=9.z", false);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403) << path;
  }
  EXPECT_EQ(server.store().Classes(jensenId, nullptr).size(), before);
  // This post carries a valid token, so the refusal is about who owns the class.
  const auto other = PostForm("/klasser/" + std::to_string(own->id) + "/luk", "");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 404) << "another teacher's class is not found";
  // Looked up under its owner, because the 404 alone would not show that the class stayed open.
  EXPECT_FALSE(server.store().Class(teacherId, own->id, nullptr)->closed);

  ASSERT_EQ(PostForm("/logud", "")->status, 303);
  // The fixture still sends the old cookie after the log-out, so the redirect shows that the
  // server itself dropped the session.
  EXPECT_EQ(Location(Get("/klasser")), "/login") << "the session ended with the log-out";
}

TEST_F(TeacherTest, ACreatedClassGetsAnUnambiguousCodeAndItsTextsAreEscaped) {
  ASSERT_TRUE(LogIn());
  // The server decodes the form before storing: %3C becomes "<", %26 becomes "&" and "+" a space.
  const auto r = PostForm("/klasser", "klasse=%3Cscript%3Ealert(1)%3C%2Fscript%3E&skole=Sk%C3%B8le+%26+Co&begivenhed=Uge+42");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 303);
  const auto id = ClassIdOf(Location(r));
  const auto c = server.store().Class(jensenId, id, nullptr);
  ASSERT_TRUE(c);
  // The name is stored as typed; escaping happens when a page is written.
  EXPECT_EQ(c->name, "<script>alert(1)</script>");
  EXPECT_EQ(c->code.size(), 4u);
  // The 31 allowed characters leave out 0, 1, I, L and O, which are easily confused when read
  // aloud or copied.
  EXPECT_EQ(c->code.find_first_not_of("23456789ABCDEFGHJKMNPQRSTUVWXYZ"), std::string::npos) << c->code;

  const auto page = Get(Location(r));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->body.find("<script>"), std::string::npos);
  EXPECT_NE(page->body.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page->body.find("Skøle &amp; Co"), std::string::npos);
  EXPECT_NE(page->body.find(c->code), std::string::npos);

  // "++" decodes to two spaces, so a name of blanks counts as no name.
  EXPECT_EQ(PostForm("/klasser", "klasse=++&skole=x")->status, 400) << "a class needs a name";
}

TEST_F(TeacherTest, TheLeaderboardRanksFinalRunsAndRefreshesByItself) {
  ASSERT_TRUE(LogIn());
  const auto made = server.store().CreateClass(jensenId, {"8.b", "Skolen", "Ugen", ""}, "HJ7K", {}, server::NowMs(), nullptr);
  ASSERT_TRUE(made);
  ASSERT_TRUE(JoinAndKeep("HJ7K", "<i>Ida</i>").ok);
  ASSERT_TRUE(Post(FinalPackage("aaaaaaaa-0000-4000-8000-000000000001")).ok);
  ASSERT_TRUE(Post(FinalPackage("aaaaaaaa-0000-4000-8000-000000000002")).ok);
  ASSERT_TRUE(JoinAndKeep("HJ7K", "=HYPERLINK(\"x\")").ok);
  ASSERT_TRUE(Post(FinalPackage("bbbbbbbb-0000-4000-8000-000000000001")).ok);
  // An unfinished run must add nothing to the score: this pupil stays at 622 from one final run,
  // while Ida's two give 2 x 622 = 1244.
  ASSERT_TRUE(Post(Snapshot(FinalPackage("bbbbbbbb-0000-4000-8000-000000000002"), 500)).ok);

  const std::string base = "/klasser/" + std::to_string(made->id);
  const auto board = Get(base + "/stilling");
  ASSERT_TRUE(board);
  ASSERT_EQ(board->status, 200);
  const std::string& b = board->body;
  EXPECT_NE(b.find("<meta http-equiv=\"refresh\" content=\"15\">"), std::string::npos);
  // The closing "<" makes the number match whole, so 12440 would not pass for 1244.
  const auto ida = b.find("&lt;i&gt;Ida&lt;/i&gt;</td><td class=\"num\">1244<");
  const auto second = b.find("=HYPERLINK(&quot;x&quot;)</td><td class=\"num\">622<");
  ASSERT_NE(ida, std::string::npos) << b;
  ASSERT_NE(second, std::string::npos) << b;
  EXPECT_LT(ida, second) << "best first";

  const auto csv = Get(base + "/resultater.csv");
  ASSERT_TRUE(csv);
  EXPECT_EQ(csv->get_header_value("Content-Type"), "text/csv; charset=utf-8");
  // Three final runs, one in progress and the header make five line ends. The export thus includes
  // the run that the leaderboard leaves out.
  EXPECT_EQ(std::count(csv->body.begin(), csv->body.end(), '\n'), 5) << "a header and four runs";
  // The leading apostrophe makes a spreadsheet read the name as text, and inner quotes are
  // doubled. Starting at "\r\n" ties the match to the beginning of a row.
  EXPECT_NE(csv->body.find("\r\n\"'=HYPERLINK(\"\"x\"\")\";bbbbbbbb-0000-4000-8000-000000000001;final;"),
            std::string::npos)
      << "a formula is defused and quoted\n" << csv->body;
  EXPECT_NE(csv->body.find(";in_progress;"), std::string::npos);

  const auto pupils = server.store().Pupils(made->id, nullptr);
  ASSERT_EQ(pupils.size(), 2u);
  // Both pupils have a final run, so the checks hold whichever of them comes first.
  const auto runs = Get(base + "/elever/" + std::to_string(pupils[0].id));
  ASSERT_TRUE(runs);
  EXPECT_EQ(runs->status, 200);
  EXPECT_NE(runs->body.find("Gennemført"), std::string::npos);
  EXPECT_NE(runs->body.find("2,35 km"), std::string::npos);
}

TEST_F(TeacherTest, RevokingClosingAndDeletingReachThePhones) {
  ASSERT_TRUE(LogIn());
  const auto made = server.store().CreateClass(jensenId, {"8.b", "Skolen", "Ugen", ""}, "HJ7K", {}, server::NowMs(), nullptr);
  ASSERT_TRUE(made);
  const std::string base = "/klasser/" + std::to_string(made->id);
  const JoinResult ida = JoinAndKeep("HJ7K", "Ida");
  ASSERT_TRUE(ida.ok);

  ASSERT_EQ(PostForm(base + "/elever/" + std::to_string(ida.data.participant_id) + "/spaer", "")->status, 303);
  // Ida's phone still sends the token from her join, and learns here that it no longer counts.
  EXPECT_TRUE(Post(FinalPackage()).signedOut);

  ASSERT_EQ(PostForm(base + "/luk", "")->status, 303);
  EXPECT_EQ(Join("HJ7K", "Bo").message, "Konkurrencen er slut for den klasse.");

  // The unconfirmed post also answers 303, so the store has to be asked whether the class
  // survived.
  ASSERT_EQ(PostForm(base + "/slet", "")->status, 303);
  EXPECT_TRUE(server.store().Class(jensenId, made->id, nullptr)) << "deleting needs the confirmation";
  ASSERT_EQ(Location(PostForm(base + "/slet", "bekraeft=ja")), "/klasser");
  EXPECT_FALSE(server.store().Class(jensenId, made->id, nullptr));
  // A closed class and a deleted one give different messages: here the code itself is unknown.
  EXPECT_EQ(Join("HJ7K", "Bo").message, "Koden findes ikke. Tjek den med din lærer.");
}

TEST_F(TeacherTest, PublishingAQuizSetBumpsTheVersionThePhonesGet) {
  ASSERT_TRUE(LogIn());
  ASSERT_TRUE(JoinAndKeep().ok);
  // Both values are overridden: the story comes from the form field, and the version is counted by
  // the server, so 77 becomes 1.
  QuizSetDto set;
  set.story_id = "ignored-when-the-form-names-one";
  set.version = 77;
  set.questions = {{"q1", "Hvem var konge i 1807?", "context", {1}, {{"a", "Christian 7.", true}, {"b", "Frederik 6.", false}}}};
  const std::string good = QorApiJson::Write(set);
  // The upload is multipart, which PostForm can't send, so the token travels as a part of its own.
  auto publish = [&](const std::string& json) {
    auto c = Raw();
    httplib::MultipartFormDataItems items = {
        {"csrf", csrf, "", ""}, {"historie", "qor-1807", "", ""}, {"fil", json, "quiz.json", "application/json"}};
    return c.Post("/quiz", {{"Cookie", cookie}}, items);
  };
  auto first = publish(good);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  EXPECT_NE(first->body.find("version 1."), std::string::npos);
  EXPECT_EQ(QuizSet("qor-1807", 0).data.version, 1);
  // Publishing identical content again still raises the version, from 1 to 2.
  ASSERT_EQ(publish(good)->status, 200);
  const QuizSetResult fresh = QuizSet("qor-1807", 1);
  ASSERT_TRUE(fresh.ok);
  EXPECT_EQ(fresh.data.version, 2);
  EXPECT_EQ(fresh.data.story_id, "qor-1807");
  EXPECT_EQ(fresh.data.questions, set.questions);

  // Works on a copy, so `set` keeps its single right answer; here both "a" and "b" are right.
  QuizSetDto twoRight = set;
  twoRight.questions[0].answers[1].is_correct = true;
  for (const std::string& bad : {std::string("{not json"), QorApiJson::Write(QuizSetDto{}), QorApiJson::Write(twoRight)}) {
    const auto r = publish(bad);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << bad;
  }
  // Had one of the three bad uploads been published, the version would be 3 and a phone holding 2
  // would get new data.
  EXPECT_TRUE(QuizSet("qor-1807", 2).notModified) << "a refused upload publishes nothing";
}

TEST(HtmlTest, EscapeAndCsvCells) {
  EXPECT_EQ(server::Html::Escape(R"(<a href="x">'&'</a>)"), "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
  // A separator, quote or line break puts the cell in quotes, while a leading =, - or @ gets an
  // apostrophe. Even "-3" is changed, so negative numbers end up as text.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"Ida", "Ida"},     {"a;b", "\"a;b\""},  {"say \"hi\"", "\"say \"\"hi\"\"\""},
               {"=1+2", "'=1+2"}, {"-3", "'-3"},       {"@x", "'@x"},
               {"line\nbreak", "\"line\nbreak\""}};
  for (const auto& c : cases) EXPECT_EQ(server::Html::CsvCell(c.in), c.out) << c.in;
}
