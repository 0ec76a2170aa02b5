// The teacher's pages: log in, the classes (create, close, delete, revoke one pupil or all),
// a class's page with its code, the leaderboard that refreshes by itself, a pupil's runs with
// the diagnostics traces the app sent of them, the CSV export, the quiz sets (a JSON upload
// publishes the next version of a story's set) and the teacher's own password change (the
// current password first; the other logins end).
//
// A login is a random token in a cookie (HttpOnly, SameSite=Strict, Secure unless turned off
// for plain HTTP), kept in the store as a hash, with a CSRF token that every state-changing
// form carries and every POST must match. Every text that reaches a page is escaped.
#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <optional>

#include <memory>
#include "Admin.h"
#include "Html.h"
#include "Routes.h"
#include "Secrets.h"
#include "ServerTime.h"
#include "TraceText.h"
#include "platform/text/Format.h"
#include "system/ClassSystem/QorApiJson.h"
#include "system/ClassSystem/QorSessionFlow.h"

namespace qor::server {

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kCookie = "qor_laerer";
// A login form needs CSRF protection before any session exists, so its token lives in this
// separate cookie; the forms behind the login use the token kept with the session.
constexpr const char* kLoginCsrfCookie = "qor_login_csrf";
// 12 hours, 43,200,000 ms. Login uses it twice: added to the current time as the store's expiry,
// and divided by 1000 as the cookie's Max-Age of 43,200 seconds, so that both run out together.
constexpr std::int64_t kSessionMs = 12LL * 3600 * 1000;
// Goes with the maxlength="120" of the inputs in ClassesPage. The browser's limit is a convenience
// that a hand-made request can skip, so CreateClass tests the length again.
constexpr std::size_t kMaxFieldLength = 120;

// Walks the "a=1; b=2" list of the Cookie header and returns the value of the first cookie with
// exactly this name. A missing cookie and an empty one both give an empty string, which callers
// treat as not logged in or no token.
std::string CookieValue(const httplib::Request& req, std::string_view name) {
  const std::string all = req.get_header_value("Cookie");
  std::size_t at = 0;
  while (at < all.size()) {
    // find gives npos when no semicolon is left, and min turns that into the end of the header, so
    // the last cookie needs no case of its own.
    const std::size_t end = std::min(all.find(';', at), all.size());
    std::string_view part(all.data() + at, end - at);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    // The size test comes first so that indexing the character after the name stays in range.
    // Demanding '=' right there keeps a longer name that merely begins the same, such as
    // "qor_laerer2", from matching "qor_laerer".
    if (part.size() > name.size() && part.substr(0, name.size()) == name && part[name.size()] == '=')
      return std::string(part.substr(name.size() + 1));
    // Steps past the semicolon. After the last cookie this is size + 1, which ends the loop.
    at = end + 1;
  }
  return {};
}

// Reads a form field whichever way the form was encoded: the ordinary forms arrive as parameters,
// while the quiz upload is multipart and its parts, the CSRF token included, are found as files.
// An absent field is an empty string, the same as one left blank.
std::string Field(const httplib::Request& req, const char* name) {
  if (req.has_param(name)) return req.get_param_value(name);
  if (req.has_file(name)) return req.get_file_value(name).content;
  return {};
}

// Cuts whitespace at both ends and turns control characters inside the text into spaces: "\t7.a\n"
// becomes "7.a" and "7\ta" becomes "7 a". Text that is nothing but whitespace becomes empty, so
// the callers' empty checks catch it too.
std::string Trimmed(std::string text) {
  const auto b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  text = text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
  // The cast matters: where char is signed, the bytes of "ø" or "å" in UTF-8 are negative and
  // would count as below 0x20, and Danish names would be blanked.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return text;
}

// Parses a positive decimal id and demands that the whole text is used: "17" gives 17, while "",
// "0", "-3" and "17x" give nothing. The routes' \d+ lets through numbers of any length, so a value
// too large for 64 bits is refused here through ec.
std::optional<std::int64_t> Id(const std::string& text) {
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v <= 0) return std::nullopt;
  return v;
}

std::string When(std::int64_t ms) {
  std::string iso = Iso8601OfMs(ms);  // 2026-10-12T08:00:00Z → 2026-10-12 08:00
  // Characters 0-9 are the date and 11-15 the hour and minute, which skips the 'T' and drops the
  // seconds. Text shorter than 16 characters is passed on unchanged, because substr(11, 5) throws
  // when the string has fewer than 11.
  return iso.size() >= 16 ? iso.substr(0, 10) + " " + iso.substr(11, 5) + " UTC" : iso;
}

// Kilometres as a Danish page writes them: a decimal comma ("2,35 km"), as the app's summary card.
std::string Km(double metres) { return QorSessionFlow::Number(metres / 1000.0, 2) + " km"; }

// One object serves all requests, and httplib runs handlers on several threads at once. The class
// therefore holds nothing but references, and everything about a request lives in parameters and
// locals. A member that changes between requests would need its own locking.
class TeacherPages {
 public:
  TeacherPages(Store& store, const ServiceOptions& options, AccessLog& log)
      : store_(store), options_(options), log_(log) {}

  // Registers the routes. Each handler that needs the object captures the shared pointer by value,
  // which keeps it alive as long as the server holds the handler. Routes behind the login go
  // through Signed, or through OnClass when the path names a class; those that change something
  // pass true, which turns on the CSRF check.
  static void Add(const std::shared_ptr<TeacherPages>& self, httplib::Server& s) {
    // With the pupils' web app served, / is theirs (WebSite.h).
    if (!self->options_.web)
      s.Get("/", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/klasser", 303); });
    s.Get("/style.css", [](const httplib::Request&, httplib::Response& r) {
      // Browsers may keep the style sheet for an hour, so a changed style can take that long to
      // show for someone who has already visited.
      r.set_header("Cache-Control", "max-age=3600");
      r.set_content(Html::StyleSheet(), "text/css; charset=utf-8");
    });
    s.Get("/login", [self](const httplib::Request& q, httplib::Response& r) { self->LoginPage(q, r, {}); });
    s.Post("/login", [self](const httplib::Request& q, httplib::Response& r) { self->Login(q, r); });
    s.Post("/logud", [self](const httplib::Request& q, httplib::Response& r) {
      self->Signed(q, r, true, [&](const TeacherSession&) {
        // The cookie holds the raw token and the store its hash, so the token is hashed again to
        // find the session to close.
        self->store_.CloseTeacherSession(Secrets::HashToken(CookieValue(q, kCookie)));
        // An empty value with Max-Age=0 makes the browser drop the cookie.
        r.set_header("Set-Cookie", self->SessionCookie("", 0));
        r.set_redirect("/login", 303);
      });
    });
    s.Get("/klasser", [self](const httplib::Request& q, httplib::Response& r) {
      self->Signed(q, r, false, [&](const TeacherSession& t) { self->ClassesPage(q, t, r, {}); });
    });
    s.Post("/klasser", [self](const httplib::Request& q, httplib::Response& r) {
      self->Signed(q, r, true, [&](const TeacherSession& t) { self->CreateClass(q, t, r); });
    });
    // The first group is the class id that OnClass reads as matches[1]; further groups, a pupil's
    // id or an action, are read by the handler as matches[2]. The pattern must match the whole
    // path, so this route doesn't take /klasser/5/stilling.
    s.Get(R"(/klasser/(\d+))", [self](const httplib::Request& q, httplib::Response& r) {
      self->OnClass(q, r, false, [&](const TeacherSession& t, const ClassRecord& c) { self->ClassPage(t, c, r); });
    });
    s.Get(R"(/klasser/(\d+)/stilling)", [self](const httplib::Request& q, httplib::Response& r) {
      self->OnClass(q, r, false, [&](const TeacherSession& t, const ClassRecord& c) { self->BoardPage(t, c, r); });
    });
    s.Get(R"(/klasser/(\d+)/resultater\.csv)", [self](const httplib::Request& q, httplib::Response& r) {
      self->OnClass(q, r, false, [&](const TeacherSession&, const ClassRecord& c) { self->Csv(c, r); });
    });
    s.Get(R"(/klasser/(\d+)/elever/(\d+))", [self](const httplib::Request& q, httplib::Response& r) {
      self->OnClass(q, r, false, [&](const TeacherSession& t, const ClassRecord& c) { self->PupilPage(q, t, c, r); });
    });
    // The action is limited to these three words by the pattern, and ClassAction branches on the
    // same words. A new action has to be added in both places.
    s.Post(R"(/klasser/(\d+)/(luk|slet|spaer))", [self](const httplib::Request& q, httplib::Response& r) {
      self->OnClass(q, r, true, [&](const TeacherSession& t, const ClassRecord& c) { self->ClassAction(q, t, c, r); });
    });
    s.Post(R"(/klasser/(\d+)/elever/(\d+)/spaer)", [self](const httplib::Request& q, httplib::Response& r) {
      self->OnClass(q, r, true, [&](const TeacherSession& t, const ClassRecord& c) {
        const auto pid = Id(q.matches[2]);
        // The teacher's and the class's ids go along with the pupil's, so the store has what it
        // needs to tie the pupil to this class. An id that doesn't parse counts as NotFound and
        // simply leads back to the class page; a Failed store gives the 503 page.
        const auto st = pid ? self->store_.RevokePupil(t.teacherId, c.id, *pid) : StoreStatus::NotFound;
        if (st == StoreStatus::Failed) return self->Unavailable(r);
        r.set_redirect("/klasser/" + std::to_string(c.id), 303);
      });
    });
    s.Get("/adgangskode", [self](const httplib::Request& q, httplib::Response& r) {
      self->Signed(q, r, false, [&](const TeacherSession& t) { self->PasswordPage(t, r, {}); });
    });
    s.Post("/adgangskode", [self](const httplib::Request& q, httplib::Response& r) {
      self->Signed(q, r, true, [&](const TeacherSession& t) { self->ChangePassword(q, t, r); });
    });
    s.Get("/quiz", [self](const httplib::Request& q, httplib::Response& r) {
      self->Signed(q, r, false, [&](const TeacherSession& t) { self->QuizPage(t, r, {}); });
    });
    s.Post("/quiz", [self](const httplib::Request& q, httplib::Response& r) {
      self->Signed(q, r, true, [&](const TeacherSession& t) { self->PublishQuiz(q, t, r); });
    });
  }

 private:
  // Login and logout both build the cookie here. A browser replaces or removes a cookie only when
  // name and path agree, so a path changed for one and not the other would leave the old login in
  // the browser.
  std::string SessionCookie(const std::string& token, std::int64_t maxAgeS) const {
    return std::string(kCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" +
           std::to_string(maxAgeS) + (options_.secureCookies ? "; Secure" : "");
  }

  // The common way out for the HTML pages of this class. They hold pupils' names and CSRF tokens,
  // so no-store keeps them out of caches. The content policy admits resources from this server
  // alone and blocks inline scripts and style attributes: styling belongs in /style.css.
  void Send(httplib::Response& r, int status, const std::string& page) {
    r.status = status;
    r.set_header("Cache-Control", "no-store");
    r.set_header("X-Content-Type-Options", "nosniff");
    r.set_header("X-Frame-Options", "DENY");
    r.set_header("Content-Security-Policy", "default-src 'self'; style-src 'self'; form-action 'self'");
    r.set_content(page, kHtml);
  }
  void Unavailable(httplib::Response& r) {
    // The token argument is empty because this page is also shown when no session could be read.
    Send(r, 503, Html::Page("Fejl", "<p class=\"error\">Databasen svarer ikke lige nu. Prøv igen om lidt.</p>", ""));
  }

  // Runs `page` for a signed-in teacher; else sends them to the login. A POST must carry the
  // session's CSRF token.
  template <class F>
  void Signed(const httplib::Request& q, httplib::Response& r, bool changesState, F&& page) {
    const std::string token = CookieValue(q, kCookie);
    // Starts as NotFound, not Failed, since the store isn't asked when the cookie is missing. That
    // visitor should get the login page and not the message about the database.
    StoreStatus status = StoreStatus::NotFound;
    std::optional<TeacherSession> t;
    if (!token.empty()) t = store_.FindTeacherSession(Secrets::HashToken(token), NowMs(), &status);
    // Tested before the missing session: with the database down nobody can be looked up, and
    // sending a logged-in teacher to the login would tell them something untrue.
    if (status == StoreStatus::Failed) return Unavailable(r);
    // 303 makes the browser fetch the login page with GET, also when the request was a POST.
    if (!t) return r.set_redirect("/login", 303);
    // Checked before `page` runs, so a refused form has changed nothing. SameSecret does the
    // comparison, as for the other tokens here.
    if (changesState && !Secrets::SameSecret(Field(q, "csrf"), t->csrf))
      return Send(r, 403, Html::Page("Afvist", "<p class=\"error\">Formularen er udløbet. Gå tilbage og prøv igen.</p>",
                                     t->csrf));
    page(*t);
  }

  // Signed plus a class: finds the class named in the path for the logged-in teacher and hands
  // both to `page`. The handlers can thus count on a class that was found, and needn't look it up
  // or check for null themselves.
  template <class F>
  void OnClass(const httplib::Request& q, httplib::Response& r, bool changesState, F&& page) {
    Signed(q, r, changesState, [&](const TeacherSession& t) {
      StoreStatus status = StoreStatus::NotFound;
      const auto id = Id(q.matches[1]);
      // The class is asked for by teacher and id together, so a guessed number isn't enough by
      // itself. An id that doesn't parse skips the store, leaves status at NotFound and ends in
      // the 404 below.
      const auto c = id ? store_.Class(t.teacherId, *id, &status) : std::nullopt;
      if (status == StoreStatus::Failed) return Unavailable(r);
      if (!c) return Send(r, 404, Html::Page("Ikke fundet", "<p class=\"error\">Klassen findes ikke.</p>", t.csrf));
      page(t, *c);
    });
  }

  // ---- login

  void LoginPage(const httplib::Request& q, httplib::Response& r, const std::string& error, int status = 200) {
    std::string csrf = CookieValue(q, kLoginCsrfCookie);
    // A token already in the cookie is used again, so a second login tab doesn't make the first
    // one's form expire. A missing cookie, or one whose length isn't 64, gets a new token.
    if (csrf.size() != 64) csrf = Secrets::NewToken();
    // Path=/login keeps this cookie away from the other pages. With no Max-Age it lasts for the
    // browser session.
    r.set_header("Set-Cookie", std::string(kLoginCsrfCookie) + "=" + csrf + "; Path=/login; HttpOnly; SameSite=Strict" +
                                   (options_.secureCookies ? "; Secure" : ""));
    std::string body = "<h1>Log ind</h1><div class=\"card\">";
    if (!error.empty()) body += "<p class=\"error\">" + Html::Escape(error) + "</p>";
    body +=
        "<form method=\"post\" action=\"/login\">" + Html::CsrfField(csrf) +
        "<label for=\"navn\">Navn</label><input type=\"text\" id=\"navn\" name=\"navn\" autocomplete=\"username\" "
        "required autofocus><label for=\"kode\">Adgangskode</label><input type=\"password\" id=\"kode\" name=\"kode\" "
        "autocomplete=\"current-password\" required><br><button type=\"submit\">Log ind</button></form></div>"
        "<p class=\"muted\">Siden er for lærere. Elever deltager i appen med klassens kode.</p>";
    Send(r, status, Html::Page("Log ind", body, ""));
  }

  // Order counts here: the form token first, then the name and password, then a session in the
  // store, and the cookie last. A cookie sent before the session was stored would hold a token
  // that Signed can't find.
  void Login(const httplib::Request& q, httplib::Response& r) {
    const std::string csrf = CookieValue(q, kLoginCsrfCookie);
    // No session exists yet, so the token in the form is compared with the one in the cookie;
    // another site can make a browser post the form but can't read the cookie to fill in the
    // field. The empty test is needed because a request with neither would otherwise compare two
    // empty strings.
    if (csrf.empty() || !Secrets::SameSecret(csrf, Field(q, "csrf")))
      return LoginPage(q, r, "Formularen er udløbet. Prøv igen.", 403);
    StoreStatus status = StoreStatus::NotFound;
    const auto teacher = store_.FindTeacher(Field(q, "navn"), &status);
    if (status == StoreStatus::Failed) return Unavailable(r);
    // An unknown name and a wrong password share one branch and one message, so the text doesn't
    // reveal which names exist. The log line leaves out the name as well.
    if (!teacher || !Secrets::VerifyPassword(teacher->passwordHash, Field(q, "kode"))) {
      log_.Note("[QOR] A teacher login failed.");
      return LoginPage(q, r, "Forkert navn eller adgangskode.", 401);
    }
    const std::string token = Secrets::NewToken();
    // Two separate tokens are made: the first goes to the browser and is stored as a hash, the
    // second becomes the session's CSRF token, which the pages write into their forms.
    if (store_.OpenTeacherSession(Secrets::HashToken(token), teacher->id, Secrets::NewToken(), NowMs() + kSessionMs) !=
        StoreStatus::Ok)
      return Unavailable(r);
    r.set_header("Set-Cookie", SessionCookie(token, kSessionMs / 1000));
    r.set_redirect("/klasser", 303);
  }

  // ---- the teacher's own password

  void PasswordPage(const TeacherSession& t, httplib::Response& r, const std::string& message, int status = 200) {
    std::string body = "<h1>Skift adgangskode</h1>";
    if (!message.empty())
      body += std::string("<p class=\"") + (status == 200 ? "card" : "error") + "\">" + Html::Escape(message) + "</p>";
    body += "<div class=\"card\"><form method=\"post\" action=\"/adgangskode\" id=\"adgangskode\">" +
            Html::CsrfField(t.csrf) +
            "<label for=\"gammel\">Nuværende adgangskode</label><input type=\"password\" id=\"gammel\" "
            "name=\"gammel\" autocomplete=\"current-password\" required>"
            "<label for=\"ny\">Ny adgangskode (mindst " + std::to_string(kMinPasswordLength) + " tegn)</label>"
            "<input type=\"password\" id=\"ny\" name=\"ny\" autocomplete=\"new-password\" required minlength=\"" +
            std::to_string(kMinPasswordLength) + "\"><label for=\"gentag\">Gentag den nye adgangskode</label>"
            "<input type=\"password\" id=\"gentag\" name=\"gentag\" autocomplete=\"new-password\" required>"
            "<br><button type=\"submit\">Skift adgangskode</button></form></div>"
            "<p class=\"muted\">Når adgangskoden er skiftet, bliver du logget ud alle andre steder.</p>";
    Send(r, status, Html::Page("Adgangskode", body, t.csrf));
  }

  // The steps run from proof to change: the current password, the length of the new one, the
  // repetition, the hash and then the store. Each refusal returns before anything is written.
  void ChangePassword(const httplib::Request& q, const TeacherSession& t, httplib::Response& r) {
    const std::string fresh = Field(q, "ny");
    StoreStatus status = StoreStatus::NotFound;
    // The session gives the teacher's name, but the password hash has to come from a fresh lookup.
    const auto teacher = store_.FindTeacher(t.teacherName, &status);
    if (status == StoreStatus::Failed) return Unavailable(r);
    // The lookup goes by name while the change below goes by id. Comparing the ids makes sure that
    // the password just verified belongs to the account that is changed.
    if (!teacher || teacher->id != t.teacherId || !Secrets::VerifyPassword(teacher->passwordHash, Field(q, "gammel"))) {
      log_.Note("[QOR] A teacher's password change failed: the current password was wrong.");
      return PasswordPage(t, r, "Den nuværende adgangskode er forkert.", 401);
    }
    if (fresh.size() < kMinPasswordLength)
      return PasswordPage(t, r, "Den nye adgangskode skal have mindst " + std::to_string(kMinPasswordLength) + " tegn.", 400);
    if (fresh != Field(q, "gentag")) return PasswordPage(t, r, "De to nye adgangskoder er ikke ens.", 400);
    const auto hash = Secrets::HashPassword(fresh);
    // Without a hash nothing is stored and the old password stays in force.
    if (!hash) return Unavailable(r);
    // The hash of this browser's token goes along so that the store can tell the present login
    // from the teacher's other ones, which are to end.
    if (store_.ChangeTeacherPassword(t.teacherId, *hash, Secrets::HashToken(CookieValue(q, kCookie))) != StoreStatus::Ok)
      return Unavailable(r);
    log_.Note("[QOR] A teacher changed their password.");
    PasswordPage(t, r, "Adgangskoden er skiftet. Du er logget ud alle andre steder.");
  }

  // ---- classes

  // Where the pupils open their app, when this server serves it: the address the teacher's
  // browser used, so it is the one the pupils' phones can reach too.
  std::string AppLine(const httplib::Request& q) const {
    // Without the web app there is nothing to link to, and the empty string leaves no trace in the
    // page.
    if (!options_.web) return {};
    const std::string host = q.get_header_value("Host");
    // The Host header has no scheme, so it is chosen by whether a TLS certificate is set. Host
    // comes from the request, which is why the line below escapes it; the link itself is just "/"
    // and works whatever the header says.
    const std::string address = host.empty() ? "/" : (options_.tlsCert.empty() ? "http://" : "https://") + host + "/";
    return "<p class=\"muted\">Elevernes app: <a href=\"/\">" + Html::Escape(address) + "</a></p>";
  }

  void ClassesPage(const httplib::Request& q, const TeacherSession& t, httplib::Response& r, const std::string& error) {
    // Starts as Failed so that the page is built only if the store reports Ok. An empty list with
    // Ok means a teacher without classes, an empty list without it an error.
    StoreStatus status = StoreStatus::Failed;
    const auto classes = store_.Classes(t.teacherId, &status);
    if (status != StoreStatus::Ok) return Unavailable(r);
    std::string body = "<h1>Dine klasser</h1>" + AppLine(q);
    if (!error.empty()) body += "<p class=\"error\">" + Html::Escape(error) + "</p>";
    if (classes.empty()) {
      body += "<p class=\"muted\">Du har ingen klasser endnu.</p>";
    } else {
      body += "<table><tr><th>Kode</th><th>Klasse</th><th>Skole</th><th>Begivenhed</th><th class=\"num\">Elever</th>"
              "<th>Status</th></tr>";
      for (const auto& c : classes)
        body += "<tr><td><a href=\"/klasser/" + std::to_string(c.id) + "\"><b>" + Html::Escape(c.code) +
                "</b></a></td><td>" + Html::Escape(c.name) + "</td><td>" + Html::Escape(c.school) + "</td><td>" +
                Html::Escape(c.eventName) + "</td><td class=\"num\">" + std::to_string(c.pupils) + "</td><td>" +
                (c.closed ? "<span class=\"closed\">Lukket</span>" : "Åben") + "</td></tr>";
      body += "</table>";
    }
    // The names klasse, skole and begivenhed are the ones CreateClass reads; renaming one here
    // alone would make it arrive empty.
    body += "<h2>Opret en klasse</h2><div class=\"card\"><form method=\"post\" action=\"/klasser\" id=\"opret\">" +
            Html::CsrfField(t.csrf) +
            "<label for=\"klasse\">Klassens navn</label><input type=\"text\" id=\"klasse\" name=\"klasse\" "
            "placeholder=\"7.a\" required maxlength=\"120\">"
            "<label for=\"skole\">Skole</label><input type=\"text\" id=\"skole\" name=\"skole\" maxlength=\"120\">"
            "<label for=\"begivenhed\">Begivenhed</label><input type=\"text\" id=\"begivenhed\" name=\"begivenhed\" "
            "placeholder=\"Løbeugen 2026\" maxlength=\"120\">"
            "<br><button type=\"submit\">Opret klasse</button></form></div>";
    // An error text means that CreateClass refused the form, so the same page is sent with 400.
    Send(r, error.empty() ? 200 : 400, Html::Page("Klasser", body, t.csrf));
  }

  void CreateClass(const httplib::Request& q, const TeacherSession& t, httplib::Response& r) {
    // Trimmed runs before the checks, so a name of spaces counts as missing. School and event may
    // be empty.
    ClassDraft d{Trimmed(Field(q, "klasse")), Trimmed(Field(q, "skole")), Trimmed(Field(q, "begivenhed")), {}};
    if (d.name.empty()) return ClassesPage(q, t, r, "Klassen skal have et navn.");
    if (d.name.size() > kMaxFieldLength || d.school.size() > kMaxFieldLength || d.eventName.size() > kMaxFieldLength)
      return ClassesPage(q, t, r, "Navnene må højst have 120 tegn.");
    StoreStatus status = StoreStatus::Failed;
    // The code generator is passed as a function rather than a finished code, which leaves it to
    // the store to draw codes. Conflict means that it found no free one: the teacher can try again
    // and gets the form back, while other failures give the 503 page.
    const auto c = store_.CreateClass(t.teacherId, d, "", Secrets::NewClassCode, NowMs(), &status);
    if (!c) return status == StoreStatus::Conflict ? ClassesPage(q, t, r, "Der var ingen ledig kode. Prøv igen.")
                                                   : Unavailable(r);
    // The redirect after the POST means that reloading the new class's page doesn't create the
    // class once more.
    r.set_redirect("/klasser/" + std::to_string(c->id), 303);
  }

  void ClassPage(const TeacherSession& t, const ClassRecord& c, httplib::Response& r) {
    StoreStatus status = StoreStatus::Failed;
    const auto pupils = store_.Pupils(c.id, &status);
    if (status != StoreStatus::Ok) return Unavailable(r);
    const std::string base = "/klasser/" + std::to_string(c.id);
    std::string body = "<h1>" + Html::Escape(c.name) + "</h1><div class=\"card\"><div class=\"muted\">Klassens kode</div>"
                       "<div class=\"code\">" + Html::Escape(c.code) + "</div><p>" + Html::Escape(c.school) +
                       (c.eventName.empty() ? "" : " · " + Html::Escape(c.eventName)) + "</p>" +
                       (c.closed ? "<p class=\"closed\">Klassen er lukket: den tager ikke flere elever eller resultater.</p>"
                                 : "") +
                       "<a href=\"" + base + "/stilling\"><button type=\"button\">Stilling</button></a>"
                       "<a href=\"" + base + "/resultater.csv\"><button type=\"button\" class=\"quiet\">Hent CSV</button></a>";
    // A closed class loses this button, and ClassAction has no action that opens it again.
    // Blocking and deleting stay available.
    if (!c.closed) body += Html::ButtonForm(base + "/luk", t.csrf, "Luk klassen", "quiet");
    body += Html::ButtonForm(base + "/spaer", t.csrf, "Spær alle elever", "quiet") + "</div>";
    body += "<h2>Elever (" + std::to_string(c.pupils) + ")</h2>";
    if (pupils.empty()) {
      body += "<p class=\"muted\">Ingen elever endnu. De deltager i appen med koden " + Html::Escape(c.code) + ".</p>";
    } else {
      body += "<table><tr><th>Navn</th><th>Deltager siden</th><th></th></tr>";
      for (const auto& p : pupils) {
        body += "<tr><td><a href=\"" + base + "/elever/" + std::to_string(p.id) + "\">" + Html::Escape(p.username) +
                "</a></td><td>" + When(p.joinedMs) + "</td><td>";
        // The ternary needs one common type, hence the std::string around the first text. A
        // blocked pupil has no button, as there is no action to unblock.
        body += p.revoked ? std::string("<span class=\"closed\">Spærret</span>")
                          : Html::ButtonForm(base + "/elever/" + std::to_string(p.id) + "/spaer", t.csrf, "Spær", "quiet");
        body += "</td></tr>";
      }
      body += "</table>";
    }
    // ClassAction looks for exactly this field with the value "ja".
    body += "<h2>Slet klassen</h2><div class=\"card\"><form method=\"post\" action=\"" + base + "/slet\">" +
            Html::CsrfField(t.csrf) +
            "<label><input type=\"checkbox\" name=\"bekraeft\" value=\"ja\" required> Ja, slet klassen med alle "
            "elever og resultater</label><button type=\"submit\" class=\"danger\">Slet klassen</button></form></div>";
    Send(r, 200, Html::Page(c.name, body, t.csrf));
  }

  // Carries out one of the three actions and goes back to the class page, except after a deletion,
  // when that page no longer exists and the list of classes is shown instead.
  void ClassAction(const httplib::Request& q, const TeacherSession& t, const ClassRecord& c, httplib::Response& r) {
    const std::string action = q.matches[2];
    StoreStatus st = StoreStatus::Failed;
    if (action == "luk") st = store_.CloseClass(t.teacherId, c.id);
    if (action == "spaer") st = store_.RevokeClass(t.teacherId, c.id);
    if (action == "slet") {
      // The checkbox is `required`, but only the browser enforces that. A POST without it deletes
      // nothing and returns to the class page.
      if (Field(q, "bekraeft") != "ja") return r.set_redirect("/klasser/" + std::to_string(c.id), 303);
      st = store_.DeleteClass(t.teacherId, c.id);
      if (st == StoreStatus::Ok) return r.set_redirect("/klasser", 303);
    }
    if (st == StoreStatus::Failed) return Unavailable(r);
    r.set_redirect("/klasser/" + std::to_string(c.id), 303);
  }

  void BoardPage(const TeacherSession& t, const ClassRecord& c, httplib::Response& r) {
    StoreStatus status = StoreStatus::Failed;
    const auto rows = store_.Leaderboard(c.id, &status);
    if (status != StoreStatus::Ok) return Unavailable(r);
    // The last argument is the refresh interval in seconds, which the other pages leave out.
    Send(r, 200, Html::Page("Stilling " + c.name, BoardHtml(c, rows), t.csrf, kBoardRefreshSeconds));
  }

 public:
  static constexpr int kBoardRefreshSeconds = 15;

  // Builds the table from its arguments alone, without the store or a session. Names, school and
  // event are typed by people and are escaped here.
  static std::string BoardHtml(const ClassRecord& c, const std::vector<LeaderRow>& rows) {
    std::string body = "<h1>Stilling · " + Html::Escape(c.name) + "</h1><p class=\"muted\">" + Html::Escape(c.school) +
                       (c.eventName.empty() ? "" : " · " + Html::Escape(c.eventName)) +
                       " · opdateres af sig selv</p>";
    if (rows.empty()) return body + "<p class=\"muted\">Ingen elever endnu.</p>";
    body += "<table class=\"board\"><tr><th></th><th>Navn</th><th class=\"num\">Point</th><th class=\"num\">Løb</th>"
            "<th class=\"num\">Distance</th></tr>";
    // The place is the row's position, counted from 1, so the ranking is entirely the order in
    // which Leaderboard returns the rows.
    int place = 0;
    for (const auto& row : rows)
      body += "<tr><td class=\"place\">" + std::to_string(++place) + "</td><td>" + Html::Escape(row.username) +
              "</td><td class=\"num\">" + std::to_string(row.points) + "</td><td class=\"num\">" +
              std::to_string(row.runs) + "</td><td class=\"num\">" + Km(row.distanceM) + "</td></tr>";
    return body + "</table>";
  }

 private:
  void PupilPage(const httplib::Request& q, const TeacherSession& t, const ClassRecord& c, httplib::Response& r) {
    StoreStatus status = StoreStatus::Failed;
    const auto pid = Id(q.matches[2]);
    // The pupil is looked for among this class's pupils instead of directly by id, so the id of a
    // pupil in another class ends in the 404 below.
    const auto pupils = store_.Pupils(c.id, &status);
    if (status != StoreStatus::Ok) return Unavailable(r);
    // Points into `pupils`, which must stay alive and unchanged until the page is built.
    const PupilRow* pupil = nullptr;
    for (const auto& p : pupils)
      if (pid && p.id == *pid) pupil = &p;
    if (!pupil) return Send(r, 404, Html::Page("Ikke fundet", "<p class=\"error\">Eleven findes ikke.</p>", t.csrf));
    const auto runs = store_.Runs(c.id, pupil->id, &status);
    if (status != StoreStatus::Ok) return Unavailable(r);
    std::string body = "<h1>" + Html::Escape(pupil->username) + "</h1><p class=\"muted\"><a href=\"/klasser/" +
                       std::to_string(c.id) + "\">" + Html::Escape(c.name) + "</a></p>";
    if (runs.empty()) {
      body += "<p class=\"muted\">Ingen løb endnu.</p>";
    } else {
      body += "<table><tr><th>Start</th><th>Historie</th><th class=\"num\">Kapitel</th><th>Status</th>"
              "<th class=\"num\">Distance</th><th class=\"num\">Tid</th><th class=\"num\">Udfordringer</th>"
              "<th class=\"num\">Quiz</th><th class=\"num\">Point</th></tr>";
      // Minutes are whole and rounded down: 1499 seconds show as 24 min. Points appear once the
      // run is final, with a dash until then; a final run is either completed or broken off.
      for (const auto& run : runs)
        body += "<tr><td>" + Html::Escape(run.startedAt) + "</td><td>" + Html::Escape(run.storyId) +
                "</td><td class=\"num\">" + std::to_string(run.chapter) + "</td><td>" +
                (run.final ? (run.completed ? "Gennemført" : "Afbrudt") : "I gang") + "</td><td class=\"num\">" +
                Km(run.distanceM) + "</td><td class=\"num\">" + std::to_string(run.durationS / 60) + " min</td>" +
                "<td class=\"num\">" + std::to_string(run.challengesWon) + " af " + std::to_string(run.challenges) +
                "</td><td class=\"num\">" + std::to_string(run.quizCorrect) + " af " + std::to_string(run.quizTotal) +
                "</td><td class=\"num\">" + (run.final ? std::to_string(run.points) : "–") + "</td></tr>";
      body += "</table>";
    }
    const auto traces = store_.Traces(c.id, pupil->id, &status);
    if (status != StoreStatus::Ok) return Unavailable(r);
    body += TracesHtml(runs, traces);
    Send(r, 200, Html::Page(pupil->username, body, t.csrf));
  }

 public:
  static constexpr std::size_t kMaxTraceText = 512 * 1024;

  // The diagnostics traces, one folded block per run (in the order they came), as escaped
  // plain text; together at most kMaxTraceText of text, the rest left out with a note.
  static std::string TracesHtml(const std::vector<RunRecord>& runs, const std::vector<TraceRecord>& traces) {
    std::string body = "<h2>Diagnostik</h2>";
    if (traces.empty()) return body + "<p class=\"muted\">Appen har ikke sendt nogen spor fra elevens løb.</p>";
    // The session ids in order of first appearance: traces of runs A, B, A give the blocks A, B,
    // and both batches of A end up in the first.
    std::vector<std::string> order;
    for (const auto& tr : traces)
      if (std::find(order.begin(), order.end(), tr.sessionId) == order.end()) order.push_back(tr.sessionId);
    // Counts the text of the blocks already built, while `text` below is the block in progress;
    // their sum is what is held against kMaxTraceText, measured before escaping.
    std::size_t shown = 0;
    for (const auto& session : order) {
      // A trace may belong to a run that isn't in the list. The heading then shows the session id
      // instead of the start time and story.
      const auto run = std::find_if(runs.begin(), runs.end(), [&](const RunRecord& x) { return x.sessionId == session; });
      std::string text;
      int batches = 0;
      for (const auto& tr : traces) {
        if (tr.sessionId != session) continue;
        // Counted before the size test, so the heading tells how many batches were received even
        // when the text of some is left out.
        ++batches;
        if (shown + text.size() > kMaxTraceText) continue;
        text += "Modtaget " + When(tr.receivedMs) + "\n" + TraceText(tr.body) + "\n";
      }
      // Once the sum has passed the limit it stays there, so the later runs still get a block,
      // with just this note in it.
      if (shown + text.size() > kMaxTraceText) text += "… (afkortet: sporet er for langt til siden)\n";
      shown += text.size();
      const std::string what = run != runs.end() ? Html::Escape(run->startedAt) + " · " + Html::Escape(run->storyId)
                                                 : "Løb " + Html::Escape(session);
      body += "<details class=\"trace\"><summary>" + what + " · " + std::to_string(batches) +
              (batches == 1 ? " sending" : " sendinger") + "</summary><pre>" + Html::Escape(text) + "</pre></details>";
    }
    return body;
  }

 private:

  // Sends one line per run, with semicolons between the cells. It sets its own headers instead of
  // using Send, since the answer is a file to download and not a page.
  void Csv(const ClassRecord& c, httplib::Response& r) {
    StoreStatus status = StoreStatus::Failed;
    const auto rows = store_.Export(c.id, &status);
    if (status != StoreStatus::Ok) return Unavailable(r);
    std::string csv =
        "elev;session_id;status;historie;kapitel;gennemfoert;svaerhed;start;slut;distance_m;varighed_s;skridt;"
        "udfordringer_vundet;udfordringer;quiz_rigtige;quiz_ialt;point\r\n";
    for (const auto& [name, run] : rows) {
      // The 17 cells must stay in the order of the 17 column names above; nothing ties them
      // together but their position. Runs in progress are exported too, with the points they have
      // so far, and the status column tells them apart.
      const std::string cells[] = {name,
                                   run.sessionId,
                                   run.final ? "final" : "in_progress",
                                   run.storyId,
                                   std::to_string(run.chapter),
                                   run.completed ? "ja" : "nej",
                                   run.difficulty,
                                   run.startedAt,
                                   run.endedAt,
                                   platform::FixedPoint(run.distanceM, 1),
                                   std::to_string(run.durationS),
                                   std::to_string(run.steps),
                                   std::to_string(run.challengesWon),
                                   std::to_string(run.challenges),
                                   std::to_string(run.quizCorrect),
                                   std::to_string(run.quizTotal),
                                   std::to_string(run.points)};
      bool first = true;
      for (const auto& cell : cells) {
        if (!first) csv += ';';
        // Each cell goes through CsvCell, numbers too, because names and other texts could hold
        // semicolons, quotes or line breaks that would shift the columns.
        csv += Html::CsvCell(cell);
        first = false;
      }
      csv += "\r\n";
    }
    r.set_header("Content-Disposition", "attachment; filename=\"resultater-" + c.code + ".csv\"");
    r.set_header("Cache-Control", "no-store");
    r.set_content("\xEF\xBB\xBF" + csv, "text/csv; charset=utf-8");  // the mark lets spreadsheets read UTF-8
  }

  // ---- quiz sets

  void QuizPage(const TeacherSession& t, httplib::Response& r, const std::string& message, bool error = false) {
    StoreStatus status = StoreStatus::Failed;
    const auto sets = store_.QuizSets(&status);
    if (status != StoreStatus::Ok) return Unavailable(r);
    std::string body = "<h1>Quiz</h1>";
    if (!message.empty()) body += std::string("<p class=\"") + (error ? "error" : "card") + "\">" + Html::Escape(message) + "</p>";
    if (sets.empty()) {
      body += "<p class=\"muted\">Ingen quizsæt er udgivet endnu; appen bruger sine indbyggede spørgsmål.</p>";
    } else {
      body += "<table><tr><th>Historie</th><th class=\"num\">Version</th><th>Udgivet</th></tr>";
      for (const auto& s : sets)
        body += "<tr><td>" + Html::Escape(s.storyId) + "</td><td class=\"num\">" + std::to_string(s.version) +
                "</td><td>" + When(s.publishedMs) + "</td></tr>";
      body += "</table>";
    }
    // multipart/form-data is what makes the browser send the file's content and not just its name.
    // The other fields then arrive as parts too, which Field allows for.
    body += "<h2>Udgiv et quizsæt</h2><div class=\"card\"><form method=\"post\" action=\"/quiz\" "
            "enctype=\"multipart/form-data\">" + Html::CsrfField(t.csrf) +
            "<label for=\"historie\">Historie (fx qor-1807; tom: den i filen)</label><input type=\"text\" "
            "id=\"historie\" name=\"historie\" maxlength=\"64\"><label for=\"fil\">Quizsæt (JSON)</label>"
            "<input type=\"file\" id=\"fil\" name=\"fil\" accept=\"application/json,.json\" required>"
            "<br><button type=\"submit\">Udgiv ny version</button></form></div>";
    Send(r, error ? 400 : 200, Html::Page("Quiz", body, t.csrf));
  }

  // Returns the first problem as a text for the teacher, or nothing when the set can be published.
  // Questions are numbered from 1, so index 0 is reported as "Spørgsmål 1".
  static std::optional<std::string> QuizProblem(const QuizSetDto& set) {
    if (set.questions.empty()) return "Quizsættet har ingen spørgsmål.";
    for (std::size_t i = 0; i < set.questions.size(); ++i) {
      const auto& q = set.questions[i];
      const std::string which = "Spørgsmål " + std::to_string(i + 1);
      if (q.text.empty()) return which + " har ingen tekst.";
      if (q.answers.size() < 2 || q.answers.size() > 4) return which + " skal have 2 til 4 svar.";
      // Exactly one answer must be marked as right: a question with none is refused, and so is one
      // with two.
      const auto correct = std::count_if(q.answers.begin(), q.answers.end(), [](const auto& a) { return a.is_correct; });
      if (correct != 1) return which + " skal have præcis ét rigtigt svar.";
    }
    return std::nullopt;
  }

  // Checks everything before the store is touched: the JSON, the story and then the questions. A
  // refused upload therefore uses up no version number.
  void PublishQuiz(const httplib::Request& q, const TeacherSession& t, httplib::Response& r) {
    std::string error;
    auto set = QorApiJson::ReadQuizSet(Field(q, "fil"), &error);
    if (!set) return QuizPage(t, r, "Filen er ikke et quizsæt i JSON.", true);
    std::string story = Trimmed(Field(q, "historie"));
    // The story typed in the form wins over the one in the file, which is used when the field is
    // blank. With neither there is nothing to publish the set under.
    if (story.empty()) story = set->story_id;
    if (story.empty() || story.size() > 64) return QuizPage(t, r, "Angiv hvilken historie quizsættet hører til.", true);
    if (const auto problem = QuizProblem(*set)) return QuizPage(t, r, *problem, true);
    StoreStatus status = StoreStatus::Failed;
    const auto version = store_.PublishQuizSet(
        story,
        [&](int v) {
          // The store picks the version number and calls this to get the JSON for it, so the text
          // that is saved carries its own version and the chosen story. It works on a copy and
          // leaves the parsed set as it was.
          QuizSetDto out = *set;
          out.story_id = story;
          out.version = v;
          return QorApiJson::Write(out);
        },
        NowMs(), &status);
    if (!version) return Unavailable(r);
    QuizPage(t, r, "Quizsættet til " + story + " er udgivet som version " + std::to_string(*version) + ".");
  }

  // References, not owned: the store, the options and the log must outlive the server whose
  // handlers hold this object.
  Store& store_;
  const ServiceOptions& options_;
  AccessLog& log_;
};

}  // namespace

void AddTeacherPages(httplib::Server& server, Store& store, const ServiceOptions& options, AccessLog& log) {
  auto pages = std::make_shared<TeacherPages>(store, options, log);  // held by the handlers
  server.set_error_handler([](const httplib::Request& q, httplib::Response& r) {
    // httplib also calls this handler for errors that a page has answered itself. The body test
    // keeps the 403, 404 and 503 pages sent above from being overwritten, and paths under /api/
    // are left alone so that their callers don't receive an HTML page.
    if (!r.body.empty() || q.path.rfind("/api/", 0) == 0) return;
    r.set_content(Html::Page("Ikke fundet", "<p class=\"error\">Siden findes ikke.</p>", ""), kHtml);
  });
  TeacherPages::Add(pages, server);
}

}  // namespace qor::server
