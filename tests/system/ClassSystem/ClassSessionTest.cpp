// The class membership: storing a join, leaving, the remembered membership and coming back
// with it, and where the participant token may be (the credential store) and may not (the
// saved XML, the remembered JSON, the settings files, the log).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "platform/core/Log.h"
#include "platform/storage/MemoryCredentialStore.h"
#include "system/ClassSystem/ClassSession.h"
#include "system/ClassSystem/MembershipWorld.h"
#include "system/SaveSystem/SaveGameManager.h"

using namespace qor;
using test::JoinAnswerOf7a;
using test::kMemberToken;
using test::MembershipWorld;

namespace {

// A credential store that takes nothing.
class RefusingCredentialStore : public platform::MemoryCredentialStore {
 public:
  bool Put(const std::string&, const std::string&) override { return false; }
};

const SavedClassData kJoined7a{true, "mp4r", 4711, kMemberToken, "Ida", "7.a", "Kløverdalskolen", "Løbeuge"};

const std::string kProtectedJson =
    R"({"code":"mp4r","token":"","username":"Ida","className":"7.a","schoolName":"Kløverdalskolen",)"
    R"("eventName":"Løbeuge","participantId":4711})";

class ClassSessionTest : public testing::Test {
 protected:
  std::string StoredJson() { return m.settings().GetString(ClassSession::RememberedKey, "<none>"); }
  std::string SavedXml() { return m.settings().GetString(SaveGameManager::SaveKey, ""); }
  void ExpectTokenNowhereReadable() {
    EXPECT_FALSE(m.LogHolds(kMemberToken)) << "a log line holds the token";
    EXPECT_EQ(StoredJson().find(kMemberToken), std::string::npos);
    EXPECT_EQ(SavedXml().find(kMemberToken), std::string::npos);
  }

  MembershipWorld m;
};

}  // namespace

TEST_F(ClassSessionTest, AJoinIsStoredAndRememberedWithTheTokenOnlyInTheCredentialStore) {
  ClassSession::Save(JoinAnswerOf7a(), "  MP4R ");
  EXPECT_TRUE(m.w.Logged("[QOR] Joined 7.a at Kløverdalskolen as Ida"));
  ASSERT_NE(ClassSession::Data(), nullptr);
  EXPECT_EQ(*ClassSession::Data(), kJoined7a) << "code trimmed and lower-cased";
  EXPECT_TRUE(ClassSession::IsJoined());
  EXPECT_EQ(ClassSession::ParticipantToken(), kMemberToken);
  EXPECT_EQ(ClassSession::ParticipantId(), 4711);
  EXPECT_EQ(ClassSession::Code(), "mp4r");
  EXPECT_EQ(ClassSession::Username(), "Ida");
  EXPECT_EQ(ClassSession::SchoolName(), "Kløverdalskolen");

  EXPECT_EQ(StoredJson(), kProtectedJson) << "the keys in their order, the token's place empty";
  EXPECT_NE(SavedXml().find("<className>7.a</className>"), std::string::npos) << "the saved record was written";
  EXPECT_EQ(m.credentials->Get(ClassSession::RememberedTokenCredentialName), kMemberToken);
  EXPECT_EQ(m.credentials->Get(SaveGameManager::TokenCredentialName), kMemberToken);
  ExpectTokenNowhereReadable();
}

TEST_F(ClassSessionTest, AJoinWithoutClassOrEventKeepsThoseNamesEmpty) {
  auto answer = JoinAnswerOf7a();
  answer.classInfo.reset();
  answer.event.reset();
  ClassSession::Save(answer, "tx8n");
  EXPECT_EQ(*ClassSession::Data(), (SavedClassData{true, "tx8n", 4711, kMemberToken, "Ida", "", "", ""}));
  EXPECT_TRUE(m.w.Logged("[QOR] Joined  at  as Ida"));
}

TEST_F(ClassSessionTest, NoAnswerStoresNothing) {
  ClassSession::Save(std::nullopt, "mp4r");
  EXPECT_TRUE(m.w.Logged("[QOR] Could not store class membership."));
  EXPECT_FALSE(ClassSession::IsJoined());
  EXPECT_EQ(StoredJson(), "<none>");
}

TEST(ClassSessionWithoutSaveManager, ThereIsNoMembershipAndNothingChanges) {
  MembershipWorld m(MembershipWorld::Stores::Memory, false);
  EXPECT_EQ(ClassSession::Data(), nullptr);
  EXPECT_FALSE(ClassSession::IsJoined());
  EXPECT_EQ(ClassSession::ClassName(), "");
  EXPECT_EQ(ClassSession::ParticipantToken(), "");
  EXPECT_EQ(ClassSession::ParticipantId(), 0);
  ClassSession::Save(JoinAnswerOf7a(), "mp4r");
  EXPECT_TRUE(m.w.Logged("[QOR] Could not store class membership."));
  ClassSession::Clear();
  EXPECT_EQ(m.w.CountLogsStartingWith("[QOR] Class membership cleared."), 0);
  EXPECT_FALSE(ClassSession::Restore("mp4r"));
  EXPECT_FALSE(m.settings().HasKey(ClassSession::RememberedKey));
}

TEST_F(ClassSessionTest, LeavingKeepsTheMembershipToComeBackTo) {
  ClassSession::Save(JoinAnswerOf7a(), "mp4r");
  ClassSession::Clear();
  EXPECT_TRUE(m.w.Logged("[QOR] Class membership cleared."));
  EXPECT_EQ(*ClassSession::Data(), SavedClassData{}) << "not joined, participant 0, all texts empty";
  EXPECT_EQ(ClassSession::ParticipantToken(), "");
  EXPECT_EQ(SavedXml().find("7.a"), std::string::npos) << "the saved record no longer names the class";
  EXPECT_EQ(m.credentials->Get(SaveGameManager::TokenCredentialName), std::nullopt);

  const auto remembered = ClassSession::Load(" MP4R");
  ASSERT_TRUE(remembered);
  EXPECT_EQ(*remembered,
            (ClassSession::Remembered{"mp4r", kMemberToken, "Ida", "7.a", "Kløverdalskolen", "Løbeuge", 4711}));
  EXPECT_EQ(ClassSession::RememberedName("mp4r"), "Ida");
  EXPECT_EQ(ClassSession::RememberedName("tx8n"), "");

  ASSERT_TRUE(ClassSession::Restore("Mp4r "));
  EXPECT_TRUE(m.w.Logged("[QOR] Back in 7.a as Ida (remembered)."));
  EXPECT_EQ(*ClassSession::Data(), kJoined7a);
  EXPECT_EQ(m.credentials->Get(SaveGameManager::TokenCredentialName), kMemberToken) << "saved again";
  EXPECT_FALSE(ClassSession::Restore("tx8n"));
  ExpectTokenNowhereReadable();
}

TEST_F(ClassSessionTest, OnlyAJoinedMembershipWithATokenIsRemembered) {
  SavedClassData notJoined = kJoined7a;
  notJoined.joined = false;
  SavedClassData noToken = kJoined7a;
  noToken.participantToken.clear();
  const SavedClassData* none = nullptr;
  for (const SavedClassData* d : {none, &std::as_const(notJoined), &std::as_const(noToken)}) {
    ClassSession::Remember(d);
    EXPECT_FALSE(m.settings().HasKey(ClassSession::RememberedKey));
  }
  ClassSession::Clear();  // not joined: nothing to remember
  EXPECT_FALSE(m.settings().HasKey(ClassSession::RememberedKey));
  ClassSession::Remember(&kJoined7a);
  EXPECT_EQ(StoredJson(), kProtectedJson);
}

TEST_F(ClassSessionTest, OnlyTheLastMembershipIsRemembered) {
  ClassSession::Remember(&kJoined7a);
  SavedClassData other{true, "tx8n", 12, "secondtoken00000000000000000000", "Bo", "5.b", "Tjørnevangskolen", ""};
  ClassSession::Remember(&other);
  EXPECT_EQ(ClassSession::Load("mp4r"), std::nullopt);
  ASSERT_TRUE(ClassSession::Load("tx8n"));
  EXPECT_EQ(ClassSession::Load("tx8n")->token, "secondtoken00000000000000000000");
}

TEST_F(ClassSessionTest, WhatLoadFindsInTheStoredRecord) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;  // none: no key
    bool tokenInStore;
    const char* code;
    bool found;
  };
  const Case cases[] = {
      {"the same code, other case and spaces", kProtectedJson, true, "\tMP4R ", true},
      {"another code", kProtectedJson, true, "tx8n", false},
      {"no code typed", kProtectedJson, true, "", false},
      {"no key", std::nullopt, true, "mp4r", false},
      {"empty text", std::string(), true, "mp4r", false},
      {"not JSON", std::string("{\"code\":\"mp4r\""), true, "mp4r", false},
      {"not an object", std::string("[\"mp4r\"]"), true, "mp4r", false},
      {"a field of another type", std::string(R"({"code":"mp4r","token":"","participantId":"x"})"), true, "mp4r",
       false},
      {"no token in the store", kProtectedJson, false, "mp4r", false},
      {"a record without a code matches an empty code", std::string(R"({"token":"","username":"Ida"})"), true, " ",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m.settings().DeleteKey(ClassSession::RememberedKey);
    if (c.stored) m.settings().SetString(ClassSession::RememberedKey, *c.stored);
    if (c.tokenInStore) {
      m.credentials->Put(ClassSession::RememberedTokenCredentialName, kMemberToken);
    } else {
      m.credentials->Erase(ClassSession::RememberedTokenCredentialName);
    }
    const auto r = ClassSession::Load(c.code);
    EXPECT_EQ(r.has_value(), c.found);
    if (r) {
      EXPECT_EQ(r->token, kMemberToken);
    }
    EXPECT_EQ(ClassSession::RememberedName(c.code).empty(), !c.found || r->username.empty());
  }
}

TEST_F(ClassSessionTest, ForgetDeletesTheRecordAndItsToken) {
  ClassSession::Remember(&kJoined7a);
  const int savesBefore = m.w.settings->saves;
  ClassSession::Forget();
  EXPECT_FALSE(m.settings().HasKey(ClassSession::RememberedKey));
  EXPECT_GT(m.w.settings->saves, savesBefore) << "the deletion is made durable";
  EXPECT_EQ(m.credentials->Get(ClassSession::RememberedTokenCredentialName), std::nullopt);
  EXPECT_EQ(ClassSession::Load("mp4r"), std::nullopt);
  ClassSession::Forget();  // nothing left: no harm
}

TEST_F(ClassSessionTest, ARecordWithTheTokenInTheClearIsReadAndRewrittenProtected) {
  const std::string legacy = R"({"code":"mp4r","token":")" + std::string(kMemberToken) +
                             R"(","username":"Ida","className":"7.a","schoolName":"Kløverdalskolen",)"
                             R"("eventName":"Løbeuge","participantId":4711})";
  m.settings().SetString(ClassSession::RememberedKey, legacy);
  EXPECT_EQ(ClassSession::RememberedName("mp4r"), "Ida") << "the pupil who upgrades keeps the identity";
  EXPECT_EQ(StoredJson(), kProtectedJson);
  EXPECT_EQ(m.credentials->Get(ClassSession::RememberedTokenCredentialName), kMemberToken);
  EXPECT_TRUE(m.w.Logged("[QOR] The remembered participant token moves into the credential store."));
  ASSERT_TRUE(ClassSession::Restore("mp4r"));
  EXPECT_EQ(*ClassSession::Data(), kJoined7a);
  ExpectTokenNowhereReadable();
}

TEST_F(ClassSessionTest, WhenTheCredentialStoreRefusesTheTokenNothingReadableIsWritten) {
  const std::string legacy = R"({"code":"mp4r","token":")" + std::string(kMemberToken) + R"(","username":"Ida"})";
  m.w->services().Set<platform::CredentialStore>(std::make_unique<RefusingCredentialStore>());
  ClassSession::Remember(&kJoined7a);
  EXPECT_FALSE(m.settings().HasKey(ClassSession::RememberedKey));
  EXPECT_TRUE(m.w.Logged("[QOR] The membership is not remembered: the credential store did not take its token."));

  // An older record stays as it is until the store takes its token: the identity is not lost.
  m.settings().SetString(ClassSession::RememberedKey, legacy);
  EXPECT_EQ(ClassSession::RememberedName("mp4r"), "Ida");
  EXPECT_EQ(StoredJson(), legacy);
  EXPECT_FALSE(m.LogHolds(kMemberToken));
}

TEST(ClassSessionStored, NoStoredByteHoldsTheTokenInTheClear) {
  MembershipWorld m(MembershipWorld::Stores::Stored);
  ASSERT_NE(m.sqlite, nullptr);
  // An older version left the remembered record with the token in the clear.
  m.sqlite->SetString(ClassSession::RememberedKey,
                      R"({"code":"tx8n","token":"oldreadabletoken000000000000000","username":"Bo"})");
  ASSERT_TRUE(m.sqlite->Save());
  ASSERT_TRUE(m.DataFolderHolds("oldreadabletoken000000000000000")) << "the check can see a token";

  EXPECT_EQ(ClassSession::RememberedName("tx8n"), "Bo");
  EXPECT_FALSE(m.DataFolderHolds("oldreadabletoken000000000000000")) << "gone from the database and its log";

  ClassSession::Save(JoinAnswerOf7a(), "mp4r");
  ClassSession::Clear();
  ASSERT_TRUE(ClassSession::Restore("mp4r"));
  EXPECT_EQ(ClassSession::ParticipantToken(), kMemberToken);
  EXPECT_FALSE(m.DataFolderHolds(kMemberToken));
  EXPECT_FALSE(m.LogHolds(kMemberToken));
  EXPECT_FALSE(m.LogHolds("oldreadabletoken"));

  // Forgetting an older record with the token in the clear takes the token from the files too.
  m.sqlite->SetString(ClassSession::RememberedKey, R"({"code":"q2w6","token":"anotherreadabletoken00000000000"})");
  ASSERT_TRUE(m.sqlite->Save());
  ASSERT_TRUE(m.DataFolderHolds("anotherreadabletoken00000000000"));
  ClassSession::Forget();
  EXPECT_FALSE(m.DataFolderHolds("anotherreadabletoken00000000000"));
}
