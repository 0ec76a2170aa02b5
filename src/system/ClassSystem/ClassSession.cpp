/*
 * Keeps the pupil's class membership in two places. The current one lies in the save game, where
 * the getters read it; the last one is remembered as a record in the settings, with its token in
 * the credential store. Save and Clear both write the remembered record, Restore copies it back
 * into the save game when the code matches, and Forget deletes it. SignedOut removes either one if
 * it holds the refused token. The services are looked up in the current World at each use, and a
 * missing one leads to an empty result or a skipped step.
 */
#include "system/ClassSystem/ClassSession.h"

#include <nlohmann/json.hpp>

#include "platform/core/World.h"
#include "platform/scene/SingleInstance.h"
#include "platform/services/Settings.h"
#include "platform/storage/CredentialStore.h"
#include "platform/storage/SqliteSettings.h"
#include "system/ClassSystem/HttpQorApi.h"
#include "system/ClassSystem/StubQorApi.h"
#include "system/SaveSystem/SaveGameManager.h"

namespace qor {

using nlohmann::ordered_json;
using platform::World;

namespace {

platform::Settings* StoredSettings() { return World::Current().services().Find<platform::Settings>(); }
platform::CredentialStore* Credentials() { return World::Current().services().Find<platform::CredentialStore>(); }

// Lets the getters work without a save game manager: they then read a shared empty record that is
// not joined.
const SavedClassData& DataOrEmpty() {
  static const SavedClassData kNone;
  const SavedClassData* d = ClassSession::Data();
  return d ? *d : kNone;
}

// The stored form: the "token" key keeps its place and holds the empty text; the token itself
// is in the credential store.
std::string RememberedJson(const ClassSession::Remembered& r) {
  const ordered_json j{{"code", r.code},           {"token", ""},
                       {"username", r.username},   {"className", r.className},
                       {"schoolName", r.schoolName}, {"eventName", r.eventName},
                       {"participantId", r.participantId}};
  // The replace handler swaps invalid UTF-8 for a replacement character; the default handler would
  // throw on such a name.
  return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// The stored record as it is (its token as stored: empty in the protected form), or none when
// it is absent or cannot be read.
std::optional<ClassSession::Remembered> ParseRemembered(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // With exceptions off, broken text gives a discarded value, which is not an object and so ends
  // in the check below.
  const auto j = ordered_json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  try {
    ClassSession::Remembered r;
    // A missing key takes its default, but a key of the wrong type throws, and then the whole
    // record counts as unreadable.
    r.code = j.value("code", "");
    r.token = j.value("token", "");
    r.username = j.value("username", "");
    r.className = j.value("className", "");
    r.schoolName = j.value("schoolName", "");
    r.eventName = j.value("eventName", "");
    r.participantId = j.value("participantId", 0);
    return r;
  } catch (const ordered_json::exception&) {
    return std::nullopt;  // a field of another type
  }
}

// Whether the stored record holds a token in the clear (written by an older version).
bool StoredInTheClear(const platform::Settings& settings) {
  auto r = ParseRemembered(settings.GetString(ClassSession::RememberedKey, ""));
  return r && !r->token.empty();
}

// Makes the settings durable. When `scrub`, what was replaced or deleted goes from the settings
// files at once, not only when they are next compacted.
void Persist(platform::Settings& settings, bool scrub) {
  // Scrub is specific to SqliteSettings; any other settings store is just saved, whatever the flag
  // says.
  if (auto* sqlite = dynamic_cast<platform::SqliteSettings*>(&settings); sqlite && scrub) {
    sqlite->Scrub();
  } else {
    settings.Save();
  }
}

// Puts the token into the credential store and the record, without it, into the settings.
bool WriteRemembered(const ClassSession::Remembered& r) {
  auto* settings = StoredSettings();
  auto* credentials = Credentials();
  if (!settings) return false;
  // The token goes first. If the store refuses it, the settings stay untouched, so a record that
  // still carries its token in the clear does not lose it.
  if (!credentials || !credentials->Put(ClassSession::RememberedTokenCredentialName, r.token)) {
    World::Current().log().Warning(
        "[QOR] The membership is not remembered: the credential store did not take its token.");
    return false;
  }
  // Has to be asked before SetString, which overwrites the very record it looks at.
  const bool replacesClearToken = StoredInTheClear(*settings);
  settings->SetString(ClassSession::RememberedKey, RememberedJson(r));
  Persist(*settings, replacesClearToken);
  return true;
}

// The token of a record read in protected form.
std::string StoredToken() {
  // No store and no entry both give an empty token, which Load treats as nothing remembered.
  auto* credentials = Credentials();
  if (!credentials) return {};
  return credentials->Get(ClassSession::RememberedTokenCredentialName).value_or("");
}

// The stored record with its token, moving a token stored in the clear into the credential
// store on the way.
std::optional<ClassSession::Remembered> ReadRemembered() {
  auto* settings = StoredSettings();
  if (!settings) return std::nullopt;
  auto r = ParseRemembered(settings->GetString(ClassSession::RememberedKey, ""));
  if (!r) return std::nullopt;
  // An empty token marks the protected form, whose token is fetched separately. Any other token is
  // moved by writing the record again; if that fails, the record still returns with its token and
  // the next read tries again.
  if (r->token.empty()) {
    r->token = StoredToken();
  } else if (WriteRemembered(*r)) {
    World::Current().log().Info("[QOR] The remembered participant token moves into the credential store.");
  }
  return r;
}

}  // namespace

// The state belongs to the current World, so another World has its own api.
ClassSession::State& ClassSession::state() { return World::Current().Static<State>(); }

IQorApi& ClassSession::Api() {
  auto& s = state();
  // Created on first use, so an api chosen earlier through SetApi is kept, and setting a null one
  // brings the live api back.
  if (!s.api) s.api = std::make_unique<HttpQorApi>();
  return *s.api;
}

// The previous api is destroyed here, so a reference obtained from Api() must not be used after
// this call.
void ClassSession::SetApi(std::unique_ptr<IQorApi> api) { state().api = std::move(api); }

void ClassSession::UseStub() {
  SetApi(std::make_unique<StubQorApi>());
  auto& log = World::Current().log();
  log.Info("[QOR] API: stub.");
  log.Warning("[QOR] The stub server is for development only: its participant token is fixed and results "
              "reach no class.");
}

void ClassSession::UseServer() {
  SetApi(std::make_unique<HttpQorApi>());
  World::Current().log().Info("[QOR] API: live server.");
}

void ClassSession::UseServer(std::string_view serverAddress) {
  auto api = std::make_unique<HttpQorApi>(HttpQorApi::ForServer(serverAddress));
  // Copied out now, because api is null once it has been moved into SetApi.
  const std::string baseUrl = api->settings().baseUrl;
  SetApi(std::move(api));
  World::Current().log().Info("[QOR] API: live server.");
  World::Current().log().Info("[QOR] Server: " + baseUrl);
}

// Asking creates the default api if none was set, so the answer is then true.
bool ClassSession::IsLive() { return dynamic_cast<HttpQorApi*>(&Api()) != nullptr; }

// ---- the membership --------------------------------------------------------------------------

SavedClassData* ClassSession::Data() {
  // The pointer leads into the manager's own save data: changes through it are not stored until
  // SaveClassData runs.
  auto* manager = platform::SingleInstance<SaveGameManager>::Get();
  return manager ? &manager->savedData.savedClassData : nullptr;
}

bool ClassSession::IsJoined() { return DataOrEmpty().joined; }

std::string ClassSession::ParticipantToken() {
  const auto& d = DataOrEmpty();
  // The token is given out only while joined; otherwise callers get an empty text.
  return d.joined ? d.participantToken : std::string();
}

std::string ClassSession::ClassName() { return DataOrEmpty().className; }
std::string ClassSession::SchoolName() { return DataOrEmpty().schoolName; }
std::string ClassSession::Username() { return DataOrEmpty().username; }
std::string ClassSession::Code() { return DataOrEmpty().code; }
int ClassSession::ParticipantId() { return DataOrEmpty().participantId; }

void ClassSession::Save(const std::optional<ClassJoinResponse>& response, std::string_view code) {
  SavedClassData* d = Data();
  if (!response || !d) {
    World::Current().log().Warning("[QOR] Could not store class membership.");
    return;
  }
  d->joined = true;
  // Stored in normalised form, the same form in which Load compares a typed code.
  d->code = HttpQorApi::NormaliseCode(code);
  d->participantId = response->participant_id;
  d->participantToken = response->participant_token;
  d->username = response->accepted_username;
  // The class and the event may be absent from the response; their names are then left empty and
  // the join still counts.
  d->className = response->classInfo ? response->classInfo->name : std::string();
  d->schoolName = response->classInfo ? response->classInfo->school : std::string();
  d->eventName = response->event ? response->event->name : std::string();
  SaveGameManager::SaveClassData();
  // Remembered already at the join, not only on leaving, so the record exists even if the save
  // data is lost or replaced.
  Remember(d);
  World::Current().log().Info("[QOR] Joined " + d->className + " at " + d->schoolName + " as " + d->username);
}

void ClassSession::Clear() {
  SavedClassData* d = Data();
  if (!d) return;
  // Must come before the wipe, because Remember ignores data that is not joined or has no token.
  Remember(d);
  *d = SavedClassData{};
  SaveGameManager::SaveClassData();
  World::Current().log().Info("[QOR] Class membership cleared.");
}

// ---- the remembered membership ---------------------------------------------------------------

void ClassSession::Remember(const SavedClassData* data) {
  // Without a token the record could not be restored, so an earlier remembered one is left in
  // place rather than overwritten.
  if (!data || !data->joined || data->participantToken.empty()) return;
  WriteRemembered({data->code, data->participantToken, data->username, data->className, data->schoolName,
                   data->eventName, data->participantId});
}

std::optional<ClassSession::Remembered> ClassSession::Load(std::string_view code) {
  auto r = ReadRemembered();
  // A single record is stored, so remembering another class replaces it. It counts only if its
  // token is there and its code equals the normalised typed one.
  if (!r || r->token.empty() || r->code != HttpQorApi::NormaliseCode(code)) return std::nullopt;
  return r;
}

std::string ClassSession::RememberedName(std::string_view code) {
  auto r = Load(code);
  return r ? r->username : std::string();
}

bool ClassSession::Restore(std::string_view code) {
  auto r = Load(code);
  SavedClassData* d = Data();
  // Checked before anything is written, so a failed restore leaves the current membership as it
  // was.
  if (!r || !d) return false;
  *d = SavedClassData{true, r->code, r->participantId, r->token, r->username, r->className, r->schoolName,
                      r->eventName};
  SaveGameManager::SaveClassData();
  World::Current().log().Info("[QOR] Back in " + d->className + " as " + d->username + " (remembered).");
  return true;
}

void ClassSession::Forget() {
  if (auto* settings = StoredSettings()) {
    // Read before the key is deleted, since afterwards there is no record left to tell whether a
    // scrub is needed.
    const bool deletesClearToken = StoredInTheClear(*settings);
    settings->DeleteKey(RememberedKey);
    Persist(*settings, deletesClearToken);
  }
  // Erased on its own, even when there are no settings, so that no token stays behind without its
  // record.
  if (auto* credentials = Credentials()) credentials->Erase(RememberedTokenCredentialName);
}

void ClassSession::SignedOut(std::string_view refusedToken) {
  // An empty token would equal that of a record whose credential is missing, and that record would
  // be forgotten.
  if (refusedToken.empty()) return;
  // The remembered record has to go as well, or typing the code again would restore the refused
  // token.
  if (auto r = ReadRemembered(); r && r->token == refusedToken) Forget();
  SavedClassData* d = Data();
  // The tokens are compared so that a late refusal of an old token does not end a newer
  // membership.
  if (!d || !d->joined || d->participantToken != refusedToken) return;
  *d = SavedClassData{};
  SaveGameManager::SaveClassData();
  World::Current().log().Warning("[QOR] Signed out of the class: the server no longer knows this phone. The "
                                 "results stay on the phone until the pupil joins again.");
}

}  // namespace qor
