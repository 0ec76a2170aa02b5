#include "system/ClassSystem/ClassSession.h"

#include "platform/core/World.h"
#include "system/ClassSystem/HttpQorApi.h"
#include "system/ClassSystem/StubQorApi.h"
#include "system/SaveSystem/SaveGameManager.h"

namespace qor {

using platform::World;

namespace {

const SavedClassData& Data() { return SaveGameManager::Instance().savedData.savedClassData; }

}  // namespace

ClassSession::State& ClassSession::state() { return World::Current().Static<State>(); }

IQorApi& ClassSession::Api() {
  auto& s = state();
  if (!s.api) s.api = std::make_unique<HttpQorApi>();
  return *s.api;
}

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
  const std::string baseUrl = api->settings().baseUrl;
  SetApi(std::move(api));
  World::Current().log().Info("[QOR] API: live server.");
  World::Current().log().Info("[QOR] Server: " + baseUrl);
}

bool ClassSession::IsLive() { return dynamic_cast<HttpQorApi*>(&Api()) != nullptr; }

bool ClassSession::IsJoined() { return Data().joined; }

std::string ClassSession::ParticipantToken() {
  // PENDING: ClassSession.Data (the membership record of the class menu; until then the saved
  // record's class data is the membership)
  const auto& d = Data();
  return d.joined ? d.participantToken : std::string();
}

std::string ClassSession::ClassName() {
  const auto& d = Data();
  return d.joined ? d.className : std::string();
}

}  // namespace qor
