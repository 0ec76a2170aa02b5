#pragma once
// A stand-in for the class competition server that needs no network, for development: it
// knows three class codes, hands out a quiz set of ten generated questions, and accepts a
// plausible result package. Each routine first waits `delaySeconds` of game time, as a server
// would take a moment to answer. While the HTTP service is offline it fails as the live server
// does when the network is lost.
//
// Its participant token is one fixed text, good for nothing but development, and its results
// go nowhere. It is never chosen by itself: ClassSession::Api() is the live server unless a
// developer set-up calls ClassSession::UseStub(), which says so in the log.
#include <array>
#include <string>

#include "system/ClassSystem/IQorApi.h"

namespace qor {

class StubQorApi : public IQorApi {
 public:
  struct Code {
    const char* code;
    const char* className;
    const char* schoolName;
  };
  static constexpr std::array<Code, 3> Codes{{
      {"mp4r", "7.a", "Kløverdalskolen"},
      {"tx8n", "5.b", "Tjørnevangskolen"},
      {"q2w6", "6.c", "Lærkebakkens Skole"},
  }};
  // The participant token of every stub join (32 lowercase hexadecimal digits).
  static constexpr const char* DevelopmentToken = "57b0de5700000000d3ad0000000057b0";
  static constexpr const char* DefaultUsername = "Elev";
  static constexpr const char* EventName = "Ravno Løbeuge 2026";
  static constexpr const char* EventEndsAt = "2026-10-19T21:59:59Z";
  static constexpr int QuestionCount = 10;

  float delaySeconds = 0.8f;
  int quizSetVersion = 2;

  platform::Routine Join(std::string code, std::string username, JoinDone onDone) override;
  platform::Routine GetQuizSet(std::string storyId, int haveVersion, QuizSetDone onDone) override;
  platform::Routine PostSession(std::optional<SessionPackage> package, SessionDone onDone) override;

  // The answers without the wait.
  static JoinResult JoinAnswer(std::string_view code, std::string_view username);
  static QuizSetResult QuizSetAnswer(const std::string& storyId, int haveVersion, int quizSetVersion);
  static SessionResult SessionAnswer(const std::optional<SessionPackage>& package);
};

}  // namespace qor
