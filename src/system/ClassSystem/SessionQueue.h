#pragma once
// The queue of result packages on the phone: the folder "QOR-queue" in the app's data folder,
// one file per run named after its session id plus ".json", holding the package's JSON text.
// A later package of the same run (a newer progress snapshot, the final package) replaces the
// earlier one, so the queue holds at most one package per run, the newest.
//
// Every write is atomic and durable (temporary file, flush, rename, flush of the folder): a
// crash at any moment leaves the old package or the new one, never a torn file. A package that
// cannot be stored is reported to the caller (false) and logged; it is never dropped silently.
//
// Flush goes through the queue one package at a time, oldest run first, with the post routine
// it is given: List gives the files in that order, Take reads one for sending, and after the
// post DeleteIfUnchanged removes it only when it still holds exactly the text that was sent; a
// file replaced by a newer package while the post was in flight stays for the next flush.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Routine.h"
#include "system/ClassSystem/SessionPackage.h"

namespace qor {

class SessionQueue {
 public:
  static constexpr const char* FolderName = "QOR-queue";
  static constexpr const char* Extension = ".json";
  // No package comes near this; a bigger file in the queue is not one.
  static constexpr std::size_t MaxFileBytes = std::size_t{1} << 20;

  // The queue folder; empty when the world has no data folder.
  static std::filesystem::path Folder();
  // Number of "*.json" files in the folder; 0 when it is missing or cannot be read.
  static int Count();
  // The file of a session id: every character that is not allowed in a file name becomes "-".
  static std::filesystem::path PathFor(std::string_view sessionId);
  static std::string FileNameFor(std::string_view sessionId);

  // Stores the package in the file of its session id, replacing the run's earlier package.
  // False (with a warning) when there is no package or session id, or the file cannot be
  // written; the run's earlier file, if any, is then left as it was.
  static bool Enqueue(const std::optional<SessionPackage>& package);
  static bool Enqueue(const SessionPackage& package);

  // The queued files, oldest run first: by the package's started_at, then its ended_at, then
  // the file name; files whose times cannot be read come first.
  static std::vector<std::filesystem::path> List();

  // A queue file as it was read for sending.
  struct Queued {
    std::filesystem::path path;
    std::string text;  // the exact text read, for DeleteIfUnchanged after the post
    SessionPackage package;
  };
  // Reads a queue file for sending. None when the file is gone, cannot be read (it stays: its
  // package may be whole) or holds no package (empty, cut short, not JSON, too large, no
  // session id: it is deleted). Each case is logged. A package whose session id belongs to
  // another file name is logged and sent as it is.
  static std::optional<Queued> Take(const std::filesystem::path& path);

  // What becomes of a queue file once its package was posted.
  enum class AfterPost {
    Remove,       // the server took it, or refused it for good: deleted unless replaced meanwhile
    KeepAndStop,  // try again later; the files after it wait too
    KeepAndGoOn,  // no outcome came: it stays, the next file is tried
  };
  // Posts one package as a routine and tells `done` what to do with its file; a post that
  // never calls `done`, or fails, counts as KeepAndGoOn.
  using PostOne = std::function<platform::Routine(const SessionPackage&, std::function<void(AfterPost)> done)>;
  // Posts the queued packages one at a time, oldest run first, each file once, and calls
  // onDone (when given) with the number of files still queued.
  static platform::Routine Flush(PostOne post, std::function<void(int remaining)> onDone);

  // Deletes the file unless its text now differs from `sent` or cannot be read back; a file
  // that is already gone is fine.
  static void DeleteIfUnchanged(const std::filesystem::path& path, const std::string& sent);
  // Deletes the file; a failure is only logged.
  static void Delete(const std::filesystem::path& path);

 private:
  static std::vector<std::filesystem::path> JsonFiles(std::string* error);
  static bool IsQueueFile(const std::filesystem::directory_entry& entry);
  // Logs why the file holds no package and deletes it.
  static std::nullopt_t DropUnreadable(const std::filesystem::path& path, const std::string& why);
};

}  // namespace qor
