/*
 * Keeps unsent packages as one JSON file per session id and hands them to a posting function in
 * order of run start. Enqueue writes a file; Flush lists and sorts the files, reads each again
 * with Take, awaits its post and then deletes or keeps it as the answer decides. The folder is the
 * only record: nothing is cached between calls, so Count and List read the disk each time. Files
 * can change while a post is awaited, so Flush checks for missing files before sending and for
 * changed text before deleting.
 */
#include "system/ClassSystem/SessionQueue.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <system_error>
#include <tuple>

#include "platform/core/World.h"
#include "platform/services/Files.h"
#include "system/ClassSystem/SessionPackageJson.h"
#include "system/ClassSystem/UtcClock.h"

namespace qor {

namespace fs = std::filesystem;
using platform::Files;
using platform::World;

namespace {

platform::Log& Log() { return World::Current().log(); }

// Control characters and the characters some file systems refuse in a name.
bool AllowedInFileName(char c) {
  // Without the cast, bytes of non-ASCII characters could be negative and would be refused as
  // control characters.
  const auto u = static_cast<unsigned char>(c);
  if (u < 0x20 || u == 0x7F) return false;
  return std::string_view("<>:\"/\\|?*").find(c) == std::string_view::npos;
}

// Where a queue file stands in the flush order.
struct OrderKey {
  // An empty optional sorts before any time, so files without a readable start go first.
  std::optional<UtcClock::Time> started;
  std::optional<UtcClock::Time> ended;
  // Breaks ties between equal times, so the order does not depend on how the folder is listed.
  std::string name;
  fs::path path;

  bool operator<(const OrderKey& o) const {
    return std::tie(started, ended, name) < std::tie(o.started, o.ended, o.name);
  }
};

// A file that cannot be read or parsed still gets a key with its name only; it stays in the list
// so that Take can deal with it.
OrderKey KeyOf(const fs::path& path) {
  OrderKey key{std::nullopt, std::nullopt, path.filename().string(), path};
  const auto text = Files::Read(path, nullptr, SessionQueue::MaxFileBytes);
  if (!text) return key;
  const auto package = SessionPackageJson::Read(*text);
  if (!package) return key;
  key.started = UtcClock::Parse(package->session.started_at);
  key.ended = UtcClock::Parse(package->session.ended_at);
  return key;
}

}  // namespace

fs::path SessionQueue::Folder() {
  const auto* files = World::Current().services().Find<Files>();
  // An empty path means there is no file service; callers test for it before they touch the disk.
  return files ? files->persistentDataPath() / FolderName : fs::path();
}

std::string SessionQueue::FileNameFor(std::string_view sessionId) {
  std::string name(sessionId);
  // Example: "a/b:c" becomes "a-b-c" plus the extension. The same id gives the same name each
  // time, so a newer package of a run goes to the file of the earlier one.
  std::replace_if(name.begin(), name.end(), [](char c) { return !AllowedInFileName(c); }, '-');
  return name + Extension;
}

fs::path SessionQueue::PathFor(std::string_view sessionId) { return Folder() / FileNameFor(sessionId); }

bool SessionQueue::IsQueueFile(const fs::directory_entry& entry) {
  std::error_code ec;
  return entry.path().extension() == Extension && entry.is_regular_file(ec);
}

std::vector<fs::path> SessionQueue::JsonFiles(std::string* error) {
  std::vector<fs::path> out;
  const fs::path folder = Folder();
  std::error_code ec;
  // A folder that does not exist yet is an empty queue, not an error.
  if (folder.empty() || !fs::exists(folder, ec)) return out;
  fs::directory_iterator it(folder, ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec))
    if (IsQueueFile(*it)) out.push_back(it->path());
  if (ec) {
    if (error) *error = folder.string() + ": " + ec.message();
    // A listing that broke off half-way is thrown away, so the caller gets either all files or
    // none with the error.
    out.clear();
  }
  return out;
}

// Counts files without opening them, so unreadable ones are included. A listing error gives 0.
int SessionQueue::Count() { return static_cast<int>(JsonFiles(nullptr).size()); }

bool SessionQueue::Enqueue(const std::optional<SessionPackage>& package) {
  if (!package || package->session.id.empty()) {
    Log().Warning("[QOR] Cannot queue a package without a session.id.");
    return false;
  }
  return Enqueue(*package);
}

bool SessionQueue::Enqueue(const SessionPackage& package) {
  // Hands over an empty optional so that the other overload logs the refusal; it calls back only
  // with a non-empty id, so the two cannot loop.
  if (package.session.id.empty()) return Enqueue(std::optional<SessionPackage>());
  const fs::path folder = Folder();
  // This text is logged only when the folder is empty, as the file calls are then skipped.
  std::string error = "the app has no data folder";
  if (folder.empty() || !Files::CreateFolder(folder, &error) ||
      !Files::WriteAtomic(PathFor(package.session.id), SessionPackageJson::Write(package), &error)) {
    Log().Warning("[QOR] Could not store the package in the queue: " + error);
    return false;
  }
  return true;
}

std::vector<fs::path> SessionQueue::List() {
  std::string error;
  // Takes the error so that a failed listing is logged here; Count passes nullptr and stays quiet.
  const auto files = JsonFiles(&error);
  if (!error.empty()) Log().Warning("[QOR] Could not read the queue: " + error);
  std::vector<OrderKey> keys;
  keys.reserve(files.size());
  for (const auto& f : files) keys.push_back(KeyOf(f));
  std::sort(keys.begin(), keys.end());
  std::vector<fs::path> out;
  out.reserve(keys.size());
  for (auto& k : keys) out.push_back(std::move(k.path));
  return out;
}

// Returns nullopt so that Take can log, delete and leave in one statement. Meant for content that
// a later try cannot mend, not for a failed read.
std::nullopt_t SessionQueue::DropUnreadable(const fs::path& path, const std::string& why) {
  Log().Warning("[QOR] Unreadable package in the queue: " + path.filename().string() + ": " + why +
                " -- it is deleted.");
  Delete(path);
  return std::nullopt;
}

std::optional<SessionQueue::Queued> SessionQueue::Take(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  if (status.type() == fs::file_type::not_found) return std::nullopt;  // sent or deleted meanwhile
  // The !ec is needed because file_size returns the largest possible value on failure, which would
  // look like an oversized file and get it deleted.
  if (fs::is_regular_file(status) && fs::file_size(path, ec) > MaxFileBytes && !ec)
    return DropUnreadable(path, "larger than any package");
  std::string error;
  auto text = Files::Read(path, &error, MaxFileBytes);
  // A failed read may pass, so the file is kept, unlike the cases below where the content itself
  // is of no use.
  if (!text) {
    Log().Warning("[QOR] Unreadable package in the queue: " + error + " -- it stays for a later try.");
    return std::nullopt;
  }
  if (text->empty()) return DropUnreadable(path, "empty file");
  auto package = SessionPackageJson::Read(*text, &error);
  if (!package) return DropUnreadable(path, error);
  if (package->session.id.empty()) return DropUnreadable(path, "no session.id");
  if (FileNameFor(package->session.id) != path.filename().string())
    Log().Warning("[QOR] Queue file " + path.filename().string() + " holds session " + package->session.id +
                  "; it is sent as it is.");
  // The exact text travels with the package, because DeleteIfUnchanged compares it with the file
  // after the post.
  return Queued{path, std::move(*text), std::move(*package)};
}

platform::Routine SessionQueue::Flush(PostOne post, std::function<void(int remaining)> onDone) {
  // The list is fixed before the first post; a file added later waits for the next flush, though
  // the final count includes it.
  for (const auto& path : List()) {
    auto queued = Take(path);
    if (!queued) continue;
    // The starting value stands when the callback is never called, so a post without an answer
    // keeps its file and the next one is tried. Shared ownership keeps it alive for a callback
    // held longer than this step.
    auto after = std::make_shared<AfterPost>(AfterPost::KeepAndGoOn);
    try {
      // An empty routine means there is nothing to wait for; the decision is then whatever the
      // callback has already set.
      if (platform::Routine posting = post(queued->package, [after](AfterPost a) { *after = a; }))
        co_await std::move(posting);
    } catch (...) {
      Log().Failure("[QOR] Posting " + path.filename().string(), std::current_exception());
      *after = AfterPost::KeepAndGoOn;
    }
    if (*after == AfterPost::Remove) DeleteIfUnchanged(queued->path, queued->text);
    // The packages not yet tried stay on disk and are part of the count reported below.
    if (*after == AfterPost::KeepAndStop) break;
  }
  if (onDone) onDone(Count());
}

// Example: a progress snapshot is being posted when the run ends and the final package is written
// to the same file. The texts then differ, so the file stays and the final package is sent by a
// later flush.
void SessionQueue::DeleteIfUnchanged(const fs::path& path, const std::string& sent) {
  std::error_code ec;
  if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return;
  std::string error;
  const auto now = Files::Read(path, &error, MaxFileBytes);
  if (!now) {
    // Whatever is there now may be a newer package of the run that has not been sent.
    Log().Warning("[QOR] Could not re-read " + path.string() + ": " + error + " -- it is kept.");
    return;
  }
  if (*now == sent) Delete(path);
}

void SessionQueue::Delete(const fs::path& path) {
  std::string error;
  // A file that cannot be deleted is only logged; it remains in the queue and is posted again by
  // the next flush.
  if (!Files::Delete(path, &error)) Log().Warning("[QOR] Could not delete " + path.string() + ": " + error);
}

}  // namespace qor
