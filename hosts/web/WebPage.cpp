#include "WebPage.h"

#include <emscripten.h>

#include <algorithm>

// The JavaScript side, in page.js.
extern "C" {
int qor_page_search(char* buffer, int size);
int qor_page_origin(char* buffer, int size);
void qor_page_mount_data(const char* folder);
int qor_page_data_state();
void qor_page_persist();
int qor_page_tapped();
int qor_page_motion_permission();
int qor_page_take_motion(double* values, int maxEvents);
void qor_page_ignore_motion();
int qor_page_visible();
void qor_page_keyboard(int open);
int qor_page_take_typing(char* buffer, int size);
void qor_page_keep_awake(int on);
void qor_page_state(int ready, const char* screen, double firstFrameMs, double frameMs);
void qor_page_log(const char* line);
void qor_page_fail(const char* why);
int qor_page_open(const char* url);
}

namespace qor::web {

namespace {

// A string the page writes into a buffer; it says how long it is, so a longer one is read
// again into a buffer of its length.
template <class F>
std::string PageString(F read) {
  std::string s(256, '\0');
  int n = read(s.data(), static_cast<int>(s.size()));
  if (n >= static_cast<int>(s.size())) {
    s.assign(static_cast<std::size_t>(n) + 1, '\0');
    n = read(s.data(), static_cast<int>(s.size()));
  }
  s.resize(static_cast<std::size_t>(std::max(0, n)));
  return s;
}

constexpr int kMotionValues = 5;  // x, y, z, interval, time stamp

}  // namespace

std::string PageSearch() { return PageString(qor_page_search); }
std::string PageOrigin() { return PageString(qor_page_origin); }
void MountDataFolder(const std::string& folder) { qor_page_mount_data(folder.c_str()); }
int DataFolderState() { return qor_page_data_state(); }
void PersistDataFolder() { qor_page_persist(); }
bool PageTapped() { return qor_page_tapped() != 0; }
int MotionPermission() { return qor_page_motion_permission(); }

std::vector<platform::DeviceMotionReading> TakeMotion() {
  constexpr int kBatch = 64;
  std::vector<platform::DeviceMotionReading> out;
  double values[kBatch * kMotionValues];
  for (;;) {
    const int n = qor_page_take_motion(values, kBatch);
    for (int i = 0; i < n; ++i) {
      const double* v = values + i * kMotionValues;
      out.push_back({v[0], v[1], v[2], v[3], v[4]});
    }
    if (n < kBatch) return out;
  }
}

void IgnoreMotion() { qor_page_ignore_motion(); }
void OpenKeyboard(bool open) { qor_page_keyboard(open ? 1 : 0); }

std::optional<std::string> TakeTyping() {
  // The length first (-1: nothing waiting), then the text into a buffer that holds it; the
  // item is taken only by a call whose buffer holds it.
  const int n = qor_page_take_typing(nullptr, 0);
  if (n < 0) return std::nullopt;
  std::string s(static_cast<std::size_t>(n) + 1, '\0');
  qor_page_take_typing(s.data(), static_cast<int>(s.size()));
  s.resize(static_cast<std::size_t>(n));
  return s;
}

bool PageVisible() { return qor_page_visible() != 0; }
void KeepScreenOn(bool on) { qor_page_keep_awake(on ? 1 : 0); }
void PublishState(bool ready, const std::string& screen, double firstFrameMs, double frameMs) {
  qor_page_state(ready ? 1 : 0, screen.c_str(), firstFrameMs, frameMs);
}
void PublishLog(const std::string& line) { qor_page_log(line.c_str()); }
void ShowFailure(const std::string& why) { qor_page_fail(why.c_str()); }
bool OpenLink(const std::string& url) { return qor_page_open(url.c_str()) != 0; }
double NowMs() { return emscripten_get_now(); }

}  // namespace qor::web
