#pragma once
// The pupil's class membership and the server API in use.
//
// Api() is the live server (an HttpQorApi with default settings) from the first use on, per
// world. A developer set-up switches with UseStub() and UseServer(); both say so in the log,
// so results never go to the stub unnoticed. IsLive() tells which one is in use.
//
// The membership itself is the saved record's class data (SaveGameManager); its participant
// token comes from the credential store through the save game and is never logged. Joining,
// leaving and the remembered membership are not here yet.
#include <memory>
#include <string>
#include <string_view>

#include "system/ClassSystem/IQorApi.h"

namespace qor {

class ClassSession {
 public:
  static IQorApi& Api();
  // Puts this implementation in use; the routines of the one before run on to their end.
  static void SetApi(std::unique_ptr<IQorApi> api);
  static void UseStub();
  static void UseServer();
  // The live server at this address (the part of the base address before "/api/v1").
  static void UseServer(std::string_view serverAddress);
  static bool IsLive();

  // Whether the pupil is in a class (the saved record's class data says joined).
  static bool IsJoined();
  // The bearer token of the server requests; empty text when not joined.
  static std::string ParticipantToken();
  static std::string ClassName();

 private:
  struct State {
    std::unique_ptr<IQorApi> api;
  };
  static State& state();
};

}  // namespace qor
