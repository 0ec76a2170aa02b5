#include "platform/audio/WavFileAudioSink.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>

#include "platform/services/Files.h"
#include "platform/text/Format.h"

namespace qor::platform {

namespace fs = std::filesystem;

namespace {

// Data bytes one file holds: the RIFF size field counts them plus 36 header bytes.
constexpr std::uint64_t kMaxDataBytes = 0xffffffffull - 36;
constexpr std::size_t kBytesPerFrame = 2 * sizeof(std::int16_t);

fs::path FolderOf(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

// Empty when the folder of `path` exists (it is never created here); else why not.
std::string MissingFolder(const fs::path& path) {
  const fs::path folder = FolderOf(path);
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return {};
  if (fs::exists(folder, ec)) return folder.string() + " is not a folder";
  return "the folder " + folder.string() + " does not exist";
}

// Empty when a file can be made at `path`: its folder exists and takes a new file (tried with
// the temporary name the atomic write uses); else why not.
std::string CannotCreate(const fs::path& path) {
  if (std::string why = MissingFolder(path); !why.empty()) return why;
  std::error_code ec;
  if (fs::is_directory(path, ec)) return "it is a folder";
  const std::string probe = path.string() + ".tmp";
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  const bool made = fd >= 0;
  if (!made && errno == EEXIST) fd = ::open(probe.c_str(), O_WRONLY | O_CLOEXEC);  // left by an earlier run
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  if (made) ::unlink(probe.c_str());
  return {};
}

void PutU32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void PutU16(std::string& s, std::uint16_t v) {
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>((v >> 8) & 0xff));
}
}  // namespace

WavFileAudioSink::WavFileAudioSink(std::filesystem::path path, int sampleRate)
    : path_(std::move(path)), rate_(sampleRate > 0 ? sampleRate : 48000) {
  pcm_.reserve(static_cast<std::size_t>(rate_) * 2 * 60);
}

std::unique_ptr<WavFileAudioSink> WavFileAudioSink::Open(fs::path path, int sampleRate, std::string* error) {
  if (const std::string why = CannotCreate(path); !why.empty()) {
    if (error) *error = "cannot write " + path.string() + ": " + why;
    return nullptr;
  }
  return std::make_unique<WavFileAudioSink>(std::move(path), sampleRate);
}

WavFileAudioSink::~WavFileAudioSink() { Close(); }

double WavFileAudioSink::MaxSeconds(int sampleRate) {
  return static_cast<double>(kMaxDataBytes / kBytesPerFrame) / (sampleRate > 0 ? sampleRate : 48000);
}

void WavFileAudioSink::Write(const float* interleaved, int frames) {
  if (closed_ || frames <= 0 || overflow_) return;
  if ((pcm_.size() / 2 + static_cast<std::size_t>(frames)) * kBytesPerFrame > kMaxDataBytes) {
    overflow_ = true;
    return;
  }
  const std::size_t n = static_cast<std::size_t>(frames) * 2;
  for (std::size_t i = 0; i < n; ++i) {
    const float v = std::clamp(interleaved[i], -1.0f, 1.0f);
    pcm_.push_back(static_cast<std::int16_t>(std::lround(v * 32767.0f)));
  }
}

bool WavFileAudioSink::Close(std::string* error) {
  if (closed_) return true;
  closed_ = true;
  const std::uint64_t dataBytes = pcm_.size() * sizeof(std::int16_t);
  auto fail = [&](const std::string& why) {
    if (error) *error = "cannot write " + path_.string() + ": " + why;
    std::vector<std::int16_t>().swap(pcm_);
    return false;
  };
  if (overflow_) return fail(Format("more audio than one WAV file holds ({0:F0} s)", MaxSeconds(rate_)));
  // The atomic write would make a missing folder; the sink writes only where it was asked to.
  if (const std::string why = MissingFolder(path_); !why.empty()) return fail(why);
  std::string bytes;
  bytes.reserve(44 + dataBytes);
  bytes += "RIFF";
  PutU32(bytes, static_cast<std::uint32_t>(36 + dataBytes));
  bytes += "WAVEfmt ";
  PutU32(bytes, 16);
  PutU16(bytes, 1);  // PCM
  PutU16(bytes, 2);
  PutU32(bytes, static_cast<std::uint32_t>(rate_));
  PutU32(bytes, static_cast<std::uint32_t>(rate_) * 4);
  PutU16(bytes, 4);
  PutU16(bytes, 16);
  bytes += "data";
  PutU32(bytes, static_cast<std::uint32_t>(dataBytes));
  for (std::int16_t s : pcm_) PutU16(bytes, static_cast<std::uint16_t>(s));
  std::vector<std::int16_t>().swap(pcm_);
  std::string why;
  return Files::WriteAtomic(path_, bytes, &why) || fail(why);
}

}  // namespace qor::platform
