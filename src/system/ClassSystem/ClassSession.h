#pragma once
// The pupil's class membership and the server API in use.
//
// Api() is the live server (an HttpQorApi with default settings) from the first use on, per
// world. A developer set-up switches with UseStub() and UseServer(); both say so in the log,
// so results never go to the stub unnoticed. IsLive() tells which one is in use.
//
// The membership is the saved record's class data (Data(): the save manager's
// savedClassData; absent when the scene holds no save manager). Save stores a successful
// join, Clear leaves the class. Both remember the membership first, so a pupil who leaves
// and later types the same code again gets the old identity back without a new join
// (Restore).
//
// The remembered membership is one JSON record in the stored settings under
// "qorRememberedMembership", keys in this order: code, token, username, className,
// schoolName, eventName, participantId. The participant token is a credential: it is kept in
// the credential store under RememberedTokenCredentialName, and the JSON's "token" is the
// empty text. Remember never writes a record without a token, so an empty "token" always
// means "in the credential store". A record an older version wrote with the token in the
// clear is still read; reading it moves the token into the credential store and rewrites
// the record in this form at once. When the credential store cannot take the token, nothing
// is remembered (the token is never written readable). No token reaches the log.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "system/ClassSystem/IQorApi.h"
#include "system/ClassSystem/QorApiRecords.h"
#include "system/SaveSystem/SavedClassData.h"

namespace qor {

class ClassSession {
 public:
  static constexpr const char* RememberedKey = "qorRememberedMembership";
  static constexpr const char* RememberedTokenCredentialName = "rememberedParticipantToken";

  // The last membership, as remembered.
  struct Remembered {
    std::string code;
    std::string token;
    std::string username;
    std::string className;
    std::string schoolName;
    std::string eventName;
    int participantId = 0;

    bool operator==(const Remembered&) const = default;
  };

  static IQorApi& Api();
  // Puts this implementation in use; the routines of the one before run on to their end.
  static void SetApi(std::unique_ptr<IQorApi> api);
  static void UseStub();
  static void UseServer();
  // The live server at this address (the part of the base address before "/api/v1").
  static void UseServer(std::string_view serverAddress);
  static bool IsLive();

  // The membership record; nullptr when the scene holds no save manager.
  static SavedClassData* Data();
  // Whether the pupil is in a class (the membership record says joined).
  static bool IsJoined();
  // The bearer token of the server requests; empty text when not joined, so a token left
  // over from a class the pupil left is never sent.
  static std::string ParticipantToken();
  // The fields of the membership record; empty text (0) when there is none.
  static std::string ClassName();
  static std::string SchoolName();
  static std::string Username();
  static std::string Code();
  static int ParticipantId();

  // Stores a successful join made with `code` (as typed) and remembers it.
  static void Save(const std::optional<ClassJoinResponse>& response, std::string_view code);
  // Leaves the class, remembering the membership first.
  static void Clear();
  // Writes the remembered membership; nothing unless `data` is joined and has a token.
  static void Remember(const SavedClassData* data);
  // The remembered membership when it is that of `code` (trimmed, case ignored).
  static std::optional<Remembered> Load(std::string_view code);
  // The user name of the remembered membership of `code`; empty text when none.
  static std::string RememberedName(std::string_view code);
  // Rejoins from the remembered membership of `code`, without a request; false when none.
  static bool Restore(std::string_view code);
  // Deletes the remembered membership.
  static void Forget();
  // The server no longer knows this token (it answered 401): the membership that holds it
  // ends without being remembered, and a remembered membership with it is forgotten, so the
  // pupil's next join with the code is a new one (a restore would bring the dead token back).
  // Nothing happens when the token is empty or no longer the membership's (a join meanwhile).
  static void SignedOut(std::string_view refusedToken);

 private:
  struct State {
    std::unique_ptr<IQorApi> api;
  };
  static State& state();
};

}  // namespace qor
