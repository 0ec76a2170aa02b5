/*
 * Checks the on-disk queue of session packages through real files in a test data folder. Packages
 * go in through Enqueue, or as raw bytes through Put where a damaged or foreign file is wanted.
 * They come back through List and Take, and the tests compare file text, the files left and the
 * log lines. The flush tests further down run Flush as a routine on the world's scheduler, frame
 * by frame, against a scripted server that decides the fate of each post. The queue is reached
 * through static calls, so a world must be alive before the first of them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/services/Files.h"
#include "support/TestWorld.h"
#include "system/ClassSystem/QueueFaults.h"
#include "system/ClassSystem/SessionPackageJson.h"
#include "system/ClassSystem/SessionQueue.h"

using namespace qor;
namespace fs = std::filesystem;
using platform::Files;

namespace {

// Builds a finished run with fixed values, so two calls with the same arguments give the same JSON
// text. Tests that replace a package pass 2000 steps and a later end, which makes the new text
// differ from the default one with 1688 steps.
SessionPackage Package(const std::string& id, const std::string& started = "2026-05-04T08:15:02Z",
                       const std::string& ended = "2026-05-04T08:41:47Z", int steps = 1688) {
  SessionPackage p;
  p.session.id = id;
  p.session.started_at = started;
  p.session.ended_at = ended;
  p.session.story_id = "qor-1807";
  p.session.difficulty = "medium";
  p.session.status = SessionBlock::Final;
  p.session.chapter = 2;
  p.activity.distance_m = 1234.6f;
  p.activity.steps = steps;
  p.activity.duration_s = 1402;
  p.client.platform = "Android 14";
  return p;
}

// A file that cannot be read gives a text no package can have, so a comparison fails with a
// readable message instead of using an empty optional.
std::string TextOf(const fs::path& p) { return Files::Read(p).value_or("<missing>"); }

// Writes bytes past the queue's own checks. The folder is made first because a test may call this
// before any Enqueue, and the stream is a temporary, so the bytes are flushed and the file closed
// before the next statement looks at it.
void Put(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Keeps the order of the paths, since the tests compare the order of the list as well as its
// members.
std::vector<std::string> Names(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.filename().string());
  return out;
}

// Each test gets a new fixture and with it a new world, so log counts start at zero and the queue
// folder does not exist until something creates it.
class SessionQueueTest : public testing::Test {
 protected:
  // Spelled out here instead of asking SessionQueue::Folder, so that a change of the folder's
  // place makes the tests fail.
  fs::path Queue() const { return w.dataDir / "QOR-queue"; }
  bool LoggedStartingWith(const std::string& prefix) const { return w.CountLogsStartingWith(prefix) > 0; }

  test::TestWorld w;
};

}  // namespace

TEST_F(SessionQueueTest, TheFolderIsQorQueueInTheDataFolder) {
  EXPECT_EQ(SessionQueue::Folder(), Queue());
  EXPECT_EQ(SessionQueue::PathFor("3f2c8a6e-51b4-4d0e-9a7c-2b1e6f4d8c90"),
            Queue() / "3f2c8a6e-51b4-4d0e-9a7c-2b1e6f4d8c90.json");
}

TEST_F(SessionQueueTest, CharactersNotAllowedInAFileNameBecomeDashes) {
  // Each forbidden character becomes one dash, with no merging of neighbours: the quote after ">"
  // gives the double dash in "-a-b--c-.json". Dots are kept, so ".." becomes the harmless name
  // "...json" once the ending is added. The zero byte is appended as a char because a string
  // literal passed to std::string would end at it.
  const struct {
    std::string id, file;
  } cases[] = {
      {"a/b", "a-b.json"},
      {"..", "...json"},
      {"x:y*z?", "x-y-z-.json"},
      {"<a|b>\"c\\", "-a-b--c-.json"},
      {std::string("t\tn\nz") + '\0' + "\x7F", "t-n-z--.json"},
      {"løb-æ_1.2", "løb-æ_1.2.json"},  // letters beyond ASCII are allowed
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SessionQueue::FileNameFor(c.id), c.file) << c.id;
    ASSERT_TRUE(SessionQueue::Enqueue(Package(c.id))) << c.id;
    EXPECT_TRUE(fs::is_regular_file(Queue() / c.file)) << c.file;
  }
  // The six ids give six different names, so no package has replaced another.
  EXPECT_EQ(SessionQueue::Count(), 6);
}

TEST_F(SessionQueueTest, EnqueueWritesThePackageTextAndALaterPackageOfTheRunReplacesIt) {
  SessionPackage snapshot = Package("run-1");
  snapshot.session.status = SessionBlock::InProgress;
  ASSERT_TRUE(SessionQueue::Enqueue(snapshot));
  // The file must hold the writer's text byte for byte, because DeleteIfUnchanged later decides by
  // comparing text.
  EXPECT_EQ(TextOf(SessionQueue::PathFor("run-1")), SessionPackageJson::Write(snapshot));

  // The same id leads to the same path, so this one takes the snapshot's place and the count stays
  // at 1.
  const SessionPackage final = Package("run-1", "2026-05-04T08:15:02Z", "2026-05-04T08:50:00Z", 2000);
  ASSERT_TRUE(SessionQueue::Enqueue(final));
  EXPECT_EQ(TextOf(SessionQueue::PathFor("run-1")), SessionPackageJson::Write(final));
  EXPECT_EQ(SessionQueue::Count(), 1);

  ASSERT_TRUE(SessionQueue::Enqueue(Package("run-2", "2026-05-04T09:00:00Z", "2026-05-04T09:20:00Z")));
  EXPECT_EQ(SessionQueue::Count(), 2);
  EXPECT_EQ(Names(SessionQueue::List()), (std::vector<std::string>{"run-1.json", "run-2.json"}));
  EXPECT_EQ(w.CountLogsStartingWith("[QOR] Could not"), 0);
}

TEST_F(SessionQueueTest, APackageWithoutASessionIdIsRefusedWithAWarning) {
  // Both a missing package and an empty id are turned down before the folder is created, as the
  // last check here shows.
  EXPECT_FALSE(SessionQueue::Enqueue(std::optional<SessionPackage>()));
  EXPECT_FALSE(SessionQueue::Enqueue(Package("")));
  EXPECT_EQ(w.CountLogsStartingWith("[QOR] Cannot queue a package without a session.id."), 2);
  EXPECT_FALSE(fs::exists(Queue()));
}

TEST_F(SessionQueueTest, OnlyJsonFilesCount) {
  EXPECT_EQ(SessionQueue::Count(), 0) << "no folder yet";
  ASSERT_TRUE(SessionQueue::Enqueue(Package("a")));
  Put(Queue() / "b.json.tmp", "{}");  // what a write cut off before its rename leaves
  Put(Queue() / "notes.txt", "x");
  // Has the right ending but is a folder, so the name alone must not decide what counts.
  fs::create_directories(Queue() / "c.json");
  EXPECT_EQ(SessionQueue::Count(), 1);
  EXPECT_EQ(Names(SessionQueue::List()), std::vector<std::string>{"a.json"});
}

// Oldest run first, whatever the file names and the order of writing: by started_at, then
// ended_at, then file name; a file whose times cannot be read comes first.
TEST_F(SessionQueueTest, TheListIsOldestRunFirstWithDeterministicTies) {
  const struct {
    std::string id, started, ended;
  } written[] = {
      {"m", "2026-05-04T09:00:00Z", "2026-05-04T09:30:00Z"},
      {"a", "2026-05-04T10:00:00Z", "2026-05-04T10:20:00Z"},
      {"z", "2026-05-03T18:00:00Z", "2026-05-03T18:25:00Z"},
      {"k", "2026-05-04T09:00:00Z", "2026-05-04T09:10:00Z"},  // same start as "m", ended sooner
      {"c", "2026-05-04T09:00:00Z", "2026-05-04T09:10:00Z"},  // the same times as "k"
      {"q", "2026-05-04T11:00:00+02:00", "2026-05-04T11:15:00+02:00"},  // 09:00Z
  };
  for (const auto& p : written) ASSERT_TRUE(SessionQueue::Enqueue(Package(p.id, p.started, p.ended)));
  // Has no times to sort by. Listing still names it and leaves it on the disk; removing a bad file
  // is left to Take.
  Put(Queue() / "y.json", "not json");
  // Four runs start at 09:00Z, so their ends decide: "c" and "k" at 09:10 (then by name), "q" at
  // 09:15, "m" at 09:30. Times must be compared as instants: as plain text, the "11:00:00+02:00"
  // of "q" would sort after the 10:00 of "a".
  EXPECT_EQ(Names(SessionQueue::List()),
            (std::vector<std::string>{"y.json", "z.json", "c.json", "k.json", "q.json", "m.json", "a.json"}));
}

TEST_F(SessionQueueTest, TakeReadsTheExactTextAndThePackage) {
  const SessionPackage p = Package("run-1");
  ASSERT_TRUE(SessionQueue::Enqueue(p));
  auto taken = SessionQueue::Take(SessionQueue::PathFor("run-1"));
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->path, SessionQueue::PathFor("run-1"));
  EXPECT_EQ(taken->text, SessionPackageJson::Write(p));
  // Writing the parsed package again gives the same text, so reading loses nothing of what was
  // stored.
  EXPECT_EQ(SessionPackageJson::Write(taken->package), taken->text);
  // A file that is already gone gives no package and, as the log count below shows, no warning
  // either.
  EXPECT_FALSE(SessionQueue::Take(SessionQueue::PathFor("gone")));
  EXPECT_EQ(w.CountLogsStartingWith("[QOR]"), 0);
}

// Files that hold no package are deleted with a warning naming them; the packages beside
// them are left alone.
TEST_F(SessionQueueTest, AFileWithoutAPackageIsDeletedWithAWarningAndTheOthersStay) {
  const std::string whole = SessionPackageJson::Write(Package("good"));
  // The reason is part of the expected log line, so each case also pins which check turned the
  // file down. The huge file is one byte over the limit and all spaces; it must be reported for
  // its size, not as bad JSON. Half of a package lacks its closing brace and so is not JSON.
  const struct {
    std::string name, bytes, why;
  } cases[] = {
      {"empty.json", "", "empty file"},
      {"cut.json", whole.substr(0, whole.size() / 2), "not JSON"},
      {"text.json", "Qorvana", "not JSON"},
      {"array.json", "[1,2]", "not a JSON object"},
      {"no-id.json", "{\"session\":{\"id\":\"\"},\"activity\":{\"steps\":5}}", "no session.id"},
      {"huge.json", std::string(SessionQueue::MaxFileBytes + 1, ' '), "larger than any package"},
  };
  ASSERT_TRUE(SessionQueue::Enqueue(Package("good")));
  for (const auto& c : cases) {
    Put(Queue() / c.name, c.bytes);
    EXPECT_FALSE(SessionQueue::Take(Queue() / c.name)) << c.name;
    EXPECT_FALSE(fs::exists(Queue() / c.name)) << c.name;
    EXPECT_TRUE(w.Logged("[QOR] Unreadable package in the queue: " + c.name + ": " + c.why + " -- it is deleted."))
        << c.name;
  }
  EXPECT_EQ(TextOf(SessionQueue::PathFor("good")), whole);
  EXPECT_EQ(SessionQueue::Count(), 1);
}

// A file that cannot be read may still hold a whole package: it stays for a later flush.
TEST_F(SessionQueueTest, AFileThatCannotBeReadStays) {
  ASSERT_TRUE(SessionQueue::Enqueue(Package("run-1")));
  // A pipe exists under a queue name but is no regular file. Opening one for reading normally
  // blocks until a writer comes, so Take has to refuse it by its type or the test would hang.
  const fs::path fifo = Queue() / "pipe.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(SessionQueue::Take(fifo));
  EXPECT_TRUE(fs::exists(fifo));
  EXPECT_TRUE(LoggedStartingWith("[QOR] Unreadable package in the queue: " + fifo.string() + " is not a regular file"));

  test::PermissionsObeyed obeyed;
  fs::permissions(SessionQueue::PathFor("run-1"), fs::perms::none);
  // Permission bits do not stop every process, root for one. There the read would succeed and the
  // checks below would fail for no good reason, so the rest is skipped.
  if (!test::PermissionsObeyed::ReadRefused(SessionQueue::PathFor("run-1"))) GTEST_SKIP() << "cannot make a file unreadable";
  EXPECT_FALSE(SessionQueue::Take(SessionQueue::PathFor("run-1")));
  EXPECT_TRUE(fs::exists(SessionQueue::PathFor("run-1")));
}

// A file whose package names another session is a whole package all the same: it is sent.
TEST_F(SessionQueueTest, APackageOfAnotherSessionIsSentAsItIsWithAWarning) {
  const std::string text = SessionPackageJson::Write(Package("run-7"));
  Put(Queue() / "run-3.json", text);
  auto taken = SessionQueue::Take(Queue() / "run-3.json");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->package.session.id, "run-7");
  EXPECT_EQ(taken->text, text);
  EXPECT_TRUE(w.Logged("[QOR] Queue file run-3.json holds session run-7; it is sent as it is."));
  // The delete goes by the path that was taken, run-3.json. A path worked out from the package's
  // id would be run-7.json and would leave the sent file in the queue.
  SessionQueue::DeleteIfUnchanged(taken->path, taken->text);
  EXPECT_EQ(SessionQueue::Count(), 0);
}

// A flush that posts the snapshot while the run writes its final package: the post took the
// snapshot, so the final package must stay for the next flush.
TEST_F(SessionQueueTest, AFileReplacedWhileItsPackageWasPostedStaysForTheNextFlush) {
  SessionPackage snapshot = Package("run-1");
  snapshot.session.status = SessionBlock::InProgress;
  ASSERT_TRUE(SessionQueue::Enqueue(snapshot));
  const auto listed = SessionQueue::List();
  ASSERT_EQ(listed.size(), 1u);
  // From here the text of the snapshot is held in memory, and it is what the later delete compares
  // with the file.
  auto sending = SessionQueue::Take(listed[0]);
  ASSERT_TRUE(sending);

  const SessionPackage final = Package("run-1", "2026-05-04T08:15:02Z", "2026-05-04T08:50:00Z", 2000);
  ASSERT_TRUE(SessionQueue::Enqueue(final));  // while the post is in flight
  // The file now has another status, end and step count than the text that was sent, so the delete
  // must do nothing.
  SessionQueue::DeleteIfUnchanged(sending->path, sending->text);
  EXPECT_EQ(TextOf(SessionQueue::PathFor("run-1")), SessionPackageJson::Write(final));

  auto next = SessionQueue::Take(SessionQueue::List().at(0));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->package.session.status, SessionBlock::Final);
  SessionQueue::DeleteIfUnchanged(next->path, next->text);
  EXPECT_EQ(SessionQueue::Count(), 0);
  SessionQueue::DeleteIfUnchanged(next->path, next->text);  // already gone: nothing to say
  EXPECT_EQ(w.CountLogsStartingWith("[QOR]"), 0);
}

// When the file cannot be read back, what is there may be a newer unsent package: it stays.
TEST_F(SessionQueueTest, DeleteIfUnchangedKeepsAFileItCannotReadBack) {
  const fs::path path = SessionQueue::PathFor("run-1");
  ASSERT_TRUE(SessionQueue::Enqueue(Package("run-1")));
  const std::string sent = TextOf(path);

  fs::remove(path);
  // Something still exists at the path, which sets this apart from a file already gone, where the
  // delete stays silent.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);  // not a file that can be read
  SessionQueue::DeleteIfUnchanged(path, sent);
  EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
  EXPECT_TRUE(LoggedStartingWith("[QOR] Could not re-read " + path.string() + ": "));
  // Clears the pipe away so that the second half starts from a plain file.
  fs::remove(path);

  ASSERT_TRUE(SessionQueue::Enqueue(Package("run-1", "2026-05-04T08:15:02Z", "2026-05-04T08:50:00Z", 2000)));
  test::PermissionsObeyed obeyed;
  fs::permissions(path, fs::perms::none);
  if (!test::PermissionsObeyed::ReadRefused(path)) GTEST_SKIP() << "cannot make a file unreadable";
  SessionQueue::DeleteIfUnchanged(path, sent);
  EXPECT_TRUE(fs::exists(path));
  // The new package differs from the sent text, so it would stay even if it could be read. The
  // second log line is what proves that the read failed and that the file was kept for that
  // reason.
  EXPECT_EQ(w.CountLogsStartingWith("[QOR] Could not re-read " + path.string() + ": "), 2);
}

TEST_F(SessionQueueTest, AFailedDeleteIsLogged) {
  // A folder with something in it cannot be removed as if it were a file, which makes the delete
  // fail without touching permissions, so it works for root too.
  fs::create_directories(Queue() / "stuck.json" / "inside");
  SessionQueue::Delete(Queue() / "stuck.json");
  EXPECT_TRUE(LoggedStartingWith("[QOR] Could not delete " + (Queue() / "stuck.json").string() + ": "));
}

// A full disk: the write fails part way, the caller hears of it, the run's earlier package is
// still whole and no half-written file is left in the queue.
TEST_F(SessionQueueTest, AFullDiskFailsTheEnqueueAndKeepsTheEarlierPackage) {
  const fs::path path = SessionQueue::PathFor("run-1");
  ASSERT_TRUE(SessionQueue::Enqueue(Package("run-1")));
  const std::string before = TextOf(path);
  SessionPackage bigger = Package("run-1", "2026-05-04T08:15:02Z", "2026-05-04T08:50:00Z", 2000);
  // The 4000 characters push this package well past the 1024 bytes allowed below, so the write has
  // to break off part way.
  bigger.client.platform = std::string(4000, 'x');
  {
    // The limit is set after the earlier package was stored and ends with the block, so only the
    // second write meets it.
    test::FileSizeLimit full(1024);
    EXPECT_FALSE(SessionQueue::Enqueue(bigger));
  }
  EXPECT_TRUE(LoggedStartingWith("[QOR] Could not store the package in the queue: cannot write "));
  EXPECT_EQ(TextOf(path), before);
  // A package is written under this temporary name first and renamed when whole, which is why a
  // failed write can leave the earlier file as it was.
  EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
  auto taken = SessionQueue::Take(path);
  ASSERT_TRUE(taken);
  // 1688 is the step count of the first package; the failed one had 2000.
  EXPECT_EQ(taken->package.activity.steps, 1688);
}

TEST_F(SessionQueueTest, AReadOnlyQueueFolderFailsTheEnqueueAndKeepsTheEarlierPackage) {
  const fs::path path = SessionQueue::PathFor("run-1");
  ASSERT_TRUE(SessionQueue::Enqueue(Package("run-1")));
  const std::string before = TextOf(path);
  // Reading and entering stay allowed, but no new entry can be made. Replacing run-1 fails just as
  // adding run-2 does, because both begin by creating a new temporary file.
  fs::permissions(Queue(), fs::perms::owner_read | fs::perms::owner_exec);
  {
    test::PermissionsObeyed obeyed;
    if (!test::PermissionsObeyed::WriteRefused(Queue())) {
      // GTEST_SKIP returns from the test at once, so the permissions must be given back before it;
      // the line after the block would not be reached.
      fs::permissions(Queue(), fs::perms::owner_all);
      GTEST_SKIP() << "cannot make a folder read-only";
    }
    EXPECT_FALSE(SessionQueue::Enqueue(Package("run-1", "2026-05-04T08:15:02Z", "2026-05-04T08:50:00Z", 2000)));
    EXPECT_FALSE(SessionQueue::Enqueue(Package("run-2")));
  }
  fs::permissions(Queue(), fs::perms::owner_all);
  EXPECT_EQ(w.CountLogsStartingWith("[QOR] Could not store the package in the queue: cannot create "), 2);
  EXPECT_EQ(TextOf(path), before);
  EXPECT_EQ(SessionQueue::Count(), 1);
}

TEST_F(SessionQueueTest, AQueueFolderThatCannotBeMadeFailsTheEnqueue) {
  // A plain file takes the folder's name, so the folder cannot be created, whatever rights the
  // process has.
  Put(Queue(), "a file where the folder belongs");
  EXPECT_FALSE(SessionQueue::Enqueue(Package("run-1")));
  EXPECT_TRUE(LoggedStartingWith("[QOR] Could not store the package in the queue: cannot create folder "));
  EXPECT_EQ(SessionQueue::Count(), 0);
}

TEST_F(SessionQueueTest, AQueueFolderThatCannotBeListedIsLoggedAndCountsNothing) {
  ASSERT_TRUE(SessionQueue::Enqueue(Package("run-1")));
  // Without the read permission the folder's names cannot be listed.
  fs::permissions(Queue(), fs::perms::owner_write);
  {
    test::PermissionsObeyed obeyed;
    if (!test::PermissionsObeyed::ReadRefused(Queue())) {
      fs::permissions(Queue(), fs::perms::owner_all);
      GTEST_SKIP() << "cannot make a folder unreadable";
    }
    // Zero here means that the queue could not be read, not that it is empty: once the permissions
    // are back, the count below is 1 again.
    EXPECT_EQ(SessionQueue::Count(), 0);
    EXPECT_TRUE(SessionQueue::List().empty());
  }
  fs::permissions(Queue(), fs::perms::owner_all);
  EXPECT_TRUE(LoggedStartingWith("[QOR] Could not read the queue: " + Queue().string() + ": "));
  EXPECT_EQ(SessionQueue::Count(), 1);
}

// Uses a bare world, which has no data folder, and so collects the log lines itself.
TEST(SessionQueueWithoutDataFolder, NothingIsStoredAndTheCallerHearsOfIt) {
  platform::World world;
  std::vector<std::string> logs;
  auto sub = world.log().Subscribe([&](const void*, const platform::LogMessage& m) { logs.push_back(m.text); });
  EXPECT_TRUE(SessionQueue::Folder().empty());
  EXPECT_FALSE(SessionQueue::Enqueue(Package("run-1")));
  // Comparing the whole list shows that asking for the folder logged nothing and that the refused
  // Enqueue logged exactly one line.
  EXPECT_EQ(logs, std::vector<std::string>{"[QOR] Could not store the package in the queue: the app has no data folder"});
  EXPECT_EQ(SessionQueue::Count(), 0);
  EXPECT_TRUE(SessionQueue::List().empty());
}

namespace {

using AfterPost = SessionQueue::AfterPost;

// A server that answers each post one frame later with the outcome scripted for its session
// id (Remove unless said otherwise), or with none, or by failing.
struct ScriptedServer {
  // Searched to the end without stopping, so the last entry for an id wins.
  std::vector<std::pair<std::string, AfterPost>> outcomes;
  // Posts for these ids end without ever calling done.
  std::set<std::string> silent;
  std::set<std::string> failing;
  // Called after the frame has passed and before the outcome is given, which is the moment when
  // the file can change under a running flush.
  std::function<void(const std::string&)> whilePosting;
  // Filled when a post starts, so ids whose post later fails or stays silent are in it too.
  std::vector<std::string> posted;

  // The returned function keeps a pointer to this server, so the server must outlive the flush
  // that uses it.
  SessionQueue::PostOne Post() {
    return [this](const SessionPackage& p, std::function<void(AfterPost)> done) {
      posted.push_back(p.session.id);
      return Answer(this, p.session.id, std::move(done));
    };
  }
  // A coroutine apart from the lambda, with the id and callback taken by value: they are stored in
  // the coroutine's own frame and stay valid across the wait, whatever happens to the caller's
  // package.
  static platform::Routine Answer(ScriptedServer* s, std::string id, std::function<void(AfterPost)> done) {
    co_await platform::NextFrame();
    if (s->whilePosting) s->whilePosting(id);
    // Thrown after the wait, so the error comes out of the running routine and not out of the call
    // that started the post.
    if (s->failing.count(id)) throw std::runtime_error("connection reset");
    if (s->silent.count(id)) co_return;
    AfterPost outcome = AfterPost::Remove;
    for (const auto& [sid, o] : s->outcomes)
      if (sid == id) outcome = o;
    done(outcome);
  }
};

class SessionQueueFlushTest : public SessionQueueTest {
 protected:
  // Queues runs "old", "mid" and "new", written in another order than they were played.
  void QueueThreeRuns() {
    ASSERT_TRUE(SessionQueue::Enqueue(Package("new", "2026-05-04T12:00:00Z", "2026-05-04T12:30:00Z")));
    ASSERT_TRUE(SessionQueue::Enqueue(Package("old", "2026-05-03T08:00:00Z", "2026-05-03T08:30:00Z")));
    ASSERT_TRUE(SessionQueue::Enqueue(Package("mid", "2026-05-04T08:00:00Z", "2026-05-04T08:30:00Z")));
  }
  // Runs one flush to its end; the number of files it left.
  std::optional<int> RunFlush(ScriptedServer& server) {
    // Stays empty if onDone is never called, and an empty value equals no number, so the callers'
    // comparisons then fail.
    std::optional<int> remaining;
    auto handle = w->scheduler().Start(SessionQueue::Flush(server.Post(), [&](int n) {
      EXPECT_FALSE(remaining) << "onDone is called once";
      remaining = n;
    }));
    // The cap of 30 frames turns a flush that never ends into a failed check instead of a hang.
    // Three posts of one frame each fit well within it.
    for (int frame = 0; frame < 30 && handle.Running(); ++frame) w->Frame(1.0f / 30);
    EXPECT_FALSE(handle.Running());
    return remaining;
  }
};

}  // namespace

TEST_F(SessionQueueFlushTest, OutcomesDecideWhatStaysAndWhereTheFlushStops) {
  // Only KeepAndStop ends a flush early: with it on "mid", "old" is already removed, "mid" is
  // posted but stays, and "new" is never tried. A post with no outcome or with an error keeps its
  // own file and lets the flush go on to "new".
  const struct {
    const char* what;
    std::vector<std::pair<std::string, AfterPost>> outcomes;
    std::set<std::string> silent, failing;
    std::vector<std::string> posted, left;
  } cases[] = {
      {"all taken", {}, {}, {}, {"old", "mid", "new"}, {}},
      {"the oldest refused for good", {{"old", AfterPost::Remove}}, {}, {}, {"old", "mid", "new"}, {}},
      {"no connection at the first", {{"old", AfterPost::KeepAndStop}}, {}, {}, {"old"}, {"old", "mid", "new"}},
      {"no connection at the second", {{"mid", AfterPost::KeepAndStop}}, {}, {}, {"old", "mid"}, {"mid", "new"}},
      {"no outcome for the second", {}, {"mid"}, {}, {"old", "mid", "new"}, {"mid"}},
      {"the second's post fails", {}, {}, {"mid"}, {"old", "mid", "new"}, {"mid"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one world, so files kept by the case before would otherwise be posted again.
    fs::remove_all(Queue());
    QueueThreeRuns();
    ScriptedServer server{c.outcomes, c.silent, c.failing, {}, {}};
    // The number given to onDone must agree with the files really left, which are looked up one by
    // one below.
    EXPECT_EQ(RunFlush(server), static_cast<int>(c.left.size()));
    EXPECT_EQ(server.posted, c.posted);
    std::vector<std::string> left;
    for (const auto& id : {"old", "mid", "new"})
      if (fs::exists(SessionQueue::PathFor(id))) left.push_back(id);
    EXPECT_EQ(left, c.left);
  }
  EXPECT_TRUE(LoggedStartingWith("[QOR] Posting mid.json failed: connection reset"));
}

// The snapshot is posted while the run stores its final package: the final package stays and
// is what the next flush sends.
TEST_F(SessionQueueFlushTest, APackageReplacedDuringItsPostIsSentByTheNextFlush) {
  SessionPackage snapshot = Package("run-1");
  snapshot.session.status = SessionBlock::InProgress;
  ASSERT_TRUE(SessionQueue::Enqueue(snapshot));
  ScriptedServer server;
  // The replacement lands after the flush took the snapshot and before it deletes, so the delete
  // finds another text and the file counts as remaining.
  server.whilePosting = [](const std::string&) {
    SessionQueue::Enqueue(Package("run-1", "2026-05-04T08:15:02Z", "2026-05-04T08:50:00Z", 2000));
  };
  EXPECT_EQ(RunFlush(server), 1);
  EXPECT_EQ(server.posted, std::vector<std::string>{"run-1"}) << "each file once per flush";

  server.whilePosting = nullptr;
  EXPECT_EQ(RunFlush(server), 0);
  // The list of posts carries on over both flushes: one post of the snapshot and one of the final
  // package.
  EXPECT_EQ(server.posted.size(), 2u);
}

TEST_F(SessionQueueFlushTest, AnUnreadableFileIsDeletedAndTheNextPackageIsSent) {
  QueueThreeRuns();
  // Having no readable times, this file is listed first, so the flush meets it before any good
  // package. It must not stop there, nor post it, nor count it as left.
  Put(Queue() / "broken.json", "{\"session\":{\"id\":");
  ScriptedServer server;
  EXPECT_EQ(RunFlush(server), 0);
  EXPECT_EQ(server.posted, (std::vector<std::string>{"old", "mid", "new"}));
  EXPECT_FALSE(fs::exists(Queue() / "broken.json"));
}

TEST_F(SessionQueueFlushTest, AnEmptyQueueIsDoneAtOnce) {
  ScriptedServer server;
  EXPECT_EQ(RunFlush(server), 0);
  EXPECT_TRUE(server.posted.empty());
  QueueThreeRuns();
  // The flush must cope with an empty callback. With no result to look at, the empty queue below
  // shows that it ran to its end.
  auto handle = w->scheduler().Start(SessionQueue::Flush(server.Post(), nullptr));  // no onDone
  for (int frame = 0; frame < 30 && handle.Running(); ++frame) w->Frame(1.0f / 30);
  EXPECT_EQ(SessionQueue::Count(), 0);
}
