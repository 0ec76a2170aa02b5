#pragma once
// A server with a teacher who has a real password, and a browser-like client that keeps the
// login cookie and reads the CSRF token from the pages it gets.
#include <regex>

#include "ServerFixture.h"

namespace qor::test {

constexpr const char* kTeacherPassword = "rød-sløjfe-42";

class TeacherTest : public ServerTest {
 protected:
  explicit TeacherTest(server::ServiceOptions options = RunningServer::Defaults()) : ServerTest(std::move(options)) {
    const auto hash = server::Secrets::HashPassword(kTeacherPassword);
    EXPECT_TRUE(hash);
    EXPECT_EQ(server.store().AddTeacher("Jensen", *hash), server::StoreStatus::Ok);
    jensenId = server.store().FindTeacher("Jensen", nullptr)->id;
  }

  // The value of `name` in the response's Set-Cookie headers; empty when not set.
  static std::string SetCookie(const httplib::Result& r, const std::string& name) {
    if (!r) return {};
    for (const auto& [k, v] : r->headers)
      if (k == "Set-Cookie" && v.rfind(name + "=", 0) == 0) return v;
    return {};
  }
  static std::string CookiePair(const std::string& setCookie) { return setCookie.substr(0, setCookie.find(';')); }
  static std::string CsrfOf(const std::string& page) {
    std::smatch m;
    return std::regex_search(page, m, std::regex("name=\"csrf\" value=\"([0-9a-f]+)\"")) ? m[1].str() : std::string();
  }

  // Logs in as Jensen; the cookie and the CSRF token are kept for the next requests.
  bool LogIn(const std::string& password = kTeacherPassword) {
    auto c = Raw();
    const auto form = c.Get("/login");
    if (!form) return false;
    const std::string loginCsrf = CookiePair(SetCookie(form, "qor_login_csrf"));
    const auto r = c.Post("/login", {{"Cookie", loginCsrf}},
                          "navn=Jensen&kode=" + HttpQorApi::EscapeQuery(password) + "&csrf=" + CsrfOf(form->body),
                          "application/x-www-form-urlencoded");
    if (!r || r->status != 303) return false;
    cookie = CookiePair(SetCookie(r, "qor_laerer"));
    const auto page = Get("/klasser");
    csrf = page ? CsrfOf(page->body) : std::string();
    return !cookie.empty() && !csrf.empty();
  }
  httplib::Result Get(const std::string& path) {
    auto c = Raw();
    return c.Get(path.c_str(), {{"Cookie", cookie}});
  }
  // A form post with the session's CSRF token (unless `withCsrf` is false).
  httplib::Result PostForm(const std::string& path, const std::string& fields, bool withCsrf = true) {
    auto c = Raw();
    std::string body = fields;
    if (withCsrf) body += (body.empty() ? "" : "&") + std::string("csrf=") + csrf;
    return c.Post(path.c_str(), {{"Cookie", cookie}}, body, "application/x-www-form-urlencoded");
  }
  std::string Location(const httplib::Result& r) { return r ? r->get_header_value("Location") : std::string(); }

  std::int64_t jensenId = 0;
  std::string cookie, csrf;
};

}  // namespace qor::test
