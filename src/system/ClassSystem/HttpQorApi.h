#pragma once
// The server API over HTTP, on the world's HttpService (see IQorApi for the contract).
//
//   POST baseUrl/join          JoinRequest JSON, no Authorization
//   GET  baseUrl/quiz-sets?story_id=<escaped>&have_version=<n>   bearer token
//   POST baseUrl/sessions      SessionPackage JSON, bearer token
//
// The bearer token is ClassSession::ParticipantToken(), read when the request starts. Every
// request has the time-out `timeoutSeconds` and the User-Agent `UserAgent`; a transport failure
// (no connection, time-out, TLS, an answer too large to take, a broken exchange) and every HTTP
// status map to the result records as the tables in HttpQorApi.cpp give them.
//
// The participant token never reaches the log: an answer to a join is never logged (its
// length is), reading errors never quote the body, and the token that was sent is masked in
// any other body that is logged. Logged bodies are cut at kMaxLoggedBodyBytes.
#include <string>
#include <string_view>

#include "system/ClassSystem/IQorApi.h"

namespace qor {

class HttpQorApi : public IQorApi {
 public:
  static constexpr const char* ProductPage = "https://qorvana.dk";
  static constexpr const char* UserAgent = "Qorvana/1.0 (+https://qorvana.dk)";
  // The class competition server used when no other is set.
  static constexpr const char* DefaultServerAddress = "https://konkurrence.qorvana.dk";
  static constexpr const char* ApiPath = "/api/v1";
  static constexpr double DefaultTimeoutSeconds = 12;
  static constexpr std::size_t kMaxLoggedBodyBytes = 1000;

  struct Settings {
    std::string baseUrl = std::string(DefaultServerAddress) + ApiPath;
    double timeoutSeconds = DefaultTimeoutSeconds;
  };

  HttpQorApi() = default;
  explicit HttpQorApi(Settings settings) : settings_(std::move(settings)) {}
  // Settings for the server at this address ("http://host:port", a trailing '/' is dropped).
  static Settings ForServer(std::string_view serverAddress);

  const Settings& settings() const { return settings_; }

  platform::Routine Join(std::string code, std::string username, JoinDone onDone) override;
  platform::Routine GetQuizSet(std::string storyId, int haveVersion, QuizSetDone onDone) override;
  platform::Routine PostSession(std::optional<SessionPackage> package, SessionDone onDone) override;

  // The text percent-encoded for a URL query: every byte but A-Z a-z 0-9 - . _ ~ as %XX.
  static std::string EscapeQuery(std::string_view text);
  // The code as the server wants it: outer white space removed, ASCII letters lower-cased.
  static std::string NormaliseCode(std::string_view code);
  static std::string Trim(std::string_view text);

 private:
  Settings settings_;
};

}  // namespace qor
