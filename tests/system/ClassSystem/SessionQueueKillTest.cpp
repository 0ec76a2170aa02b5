// A process that queues and sends packages is killed at random moments; after every kill each
// run's queue file must hold the last package that was stored for it (or, when the kill fell
// inside a write or a delete, the package that operation was storing or removing), whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <string>

#include "platform/core/World.h"
#include "platform/services/Files.h"
#include "support/TestWorld.h"
#include "system/ClassSystem/SessionPackageJson.h"
#include "system/ClassSystem/SessionQueue.h"

using namespace qor;
namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 4;
// The padding makes each write several pages long, so that a kill can fall inside one.
const std::string kPadding(12000, 'p');

// What the worker is about to do and what it has done, appended to a journal file: a record is
// one small write, so a kill leaves whole records only.
struct Record {
  enum Kind : std::uint32_t { Store = 1, Remove = 2, Done = 3 } kind;
  std::uint32_t run;
  std::int64_t seq;
};

std::string IdOf(int run) { return "run-" + std::to_string(run); }

SessionPackage Numbered(int run, std::int64_t seq) {
  SessionPackage p;
  p.session.id = IdOf(run);
  p.session.started_at = "2026-05-04T08:15:02Z";
  p.session.status = SessionBlock::InProgress;
  p.client.app_version = std::to_string(seq);
  p.client.platform = kPadding;
  return p;
}

void Append(int fd, Record r) {
  if (::write(fd, &r, sizeof r) != static_cast<ssize_t>(sizeof r)) ::_exit(5);
}

// Stores and sends packages until it is killed; tells `ready` once it has started.
[[noreturn]] void Worker(int journal, int ready, std::uint32_t seed, std::int64_t firstSeq) {
  std::mt19937 rng(seed);
  (void)!::write(ready, "1", 1);
  ::close(ready);
  for (std::int64_t seq = firstSeq;; ++seq) {
    const int run = static_cast<int>(rng() % kRuns);
    if (rng() % 4 == 0) {  // a flush sent this run's package
      auto taken = SessionQueue::Take(SessionQueue::PathFor(IdOf(run)));
      if (!taken) continue;
      Append(journal, {Record::Remove, static_cast<std::uint32_t>(run), seq});
      SessionQueue::DeleteIfUnchanged(taken->path, taken->text);
    } else {
      Append(journal, {Record::Store, static_cast<std::uint32_t>(run), seq});
      if (!SessionQueue::Enqueue(Numbered(run, seq))) ::_exit(3);
    }
    Append(journal, {Record::Done, static_cast<std::uint32_t>(run), seq});
  }
}

using Content = std::optional<std::int64_t>;  // the package's number, none when no file

struct Tally {
  int torn = 0;
  int lost = 0;
  int killedInside = 0;
  int operations = 0;
};

// What the queue file of `run` holds; counts a file that is not a whole package of its run.
Content Inspect(int run, Tally& tally) {
  const fs::path path = SessionQueue::PathFor(IdOf(run));
  if (!fs::exists(path)) return std::nullopt;
  const auto text = platform::Files::Read(path);
  const auto package = text ? SessionPackageJson::Read(*text) : std::nullopt;
  if (!package || package->session.id != IdOf(run) || package->client.platform != kPadding) {
    ++tally.torn;
    return -1;
  }
  return std::stoll(package->client.app_version);
}

}  // namespace

TEST(SessionQueueKill, AKilledWriterNeverLeavesATornFileNorLosesAStoredPackage) {
  test::TestWorld w;
  const fs::path journalPath = w.dataDir / "journal.bin";
  const int journal = ::open(journalPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  ASSERT_GE(journal, 0);
  const int reader = ::open(journalPath.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);

  std::array<Content, kRuns> expected{};
  Tally tally;
  std::mt19937 rng(20261223);
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    const std::uint32_t seed = rng();
    const auto journalAtStart = fs::file_size(journalPath);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      Worker(journal, ready[1], seed, std::int64_t{round} * 1000000);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::usleep(static_cast<useconds_t>(rng() % 6000));
    if (round % 2 == 0) {
      // Every other kill waits for one finished operation first, however slow the disk's syncs
      // are on a busy machine, so that replaying finished work is always tested.
      for (int waited = 0; waited < 10000 && fs::file_size(journalPath) < journalAtStart + 2 * sizeof(Record); ++waited)
        ::usleep(1000);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the worker stopped by itself with " << WEXITSTATUS(status);

    // Replay the journal: finished operations set the expected content; one begun and not
    // finished may or may not have taken effect.
    Record open{};  // the operation begun and not finished, when `isOpen`
    bool isOpen = false;
    for (Record r{}; ::read(reader, &r, sizeof r) == static_cast<ssize_t>(sizeof r);) {
      if (r.kind != Record::Done) {
        open = r;
        isOpen = true;
        continue;
      }
      ASSERT_TRUE(isOpen && open.seq == r.seq);
      expected[open.run] = open.kind == Record::Store ? Content(open.seq) : std::nullopt;
      isOpen = false;
      ++tally.operations;
    }
    for (int run = 0; run < kRuns; ++run) {
      const Content now = Inspect(run, tally);
      if (isOpen && static_cast<int>(open.run) == run) {
        ++tally.killedInside;
        const Content ifDone = open.kind == Record::Store ? Content(open.seq) : std::nullopt;
        if (now == ifDone) expected[run] = ifDone;
      }
      if (now != expected[run]) ++tally.lost;
      expected[run] = now;  // go on from what is there, so that a lost package counts once
    }
    EXPECT_EQ(SessionQueue::Count(), static_cast<int>(std::count_if(expected.begin(), expected.end(),
                                                                     [](const Content& c) { return c.has_value(); })));
  }
  ::close(reader);
  ::close(journal);
  std::cout << "[ kill test ] " << kRounds << " kills, " << tally.operations << " finished operations, "
            << tally.killedInside << " kills inside a write or delete, " << tally.torn << " torn files, "
            << tally.lost << " lost packages\n";
  EXPECT_GE(tally.operations, kRounds / 2) << "the worker must get work done between kills";
  EXPECT_GT(tally.killedInside, kRounds / 4) << "the kills must fall inside writes and deletes";
  EXPECT_EQ(tally.torn, 0);
  EXPECT_EQ(tally.lost, 0);
}
