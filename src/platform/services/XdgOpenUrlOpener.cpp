#include "platform/services/XdgOpenUrlOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <string_view>

extern char** environ;

namespace qor::platform {

XdgOpenUrlOpener::~XdgOpenUrlOpener() { Reap(); }

bool XdgOpenUrlOpener::Handed(const std::string& url) {
  // Only a mail message or a secure page: no file, no local program's scheme, no option of
  // the opener, and no control character that a program might read as a second line.
  auto starts = [&](std::string_view scheme) {
    if (url.size() <= scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
  };
  if (!starts("mailto:") && !starts("https:")) return false;
  return std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

bool XdgOpenUrlOpener::Open(const std::string& url) {
  Reap();
  if (!Handed(url)) return false;
  std::string program = program_, link = url;
  char* argv[] = {program.data(), link.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  children_.push_back(pid);
  return true;
}

void XdgOpenUrlOpener::Reap() {
  std::erase_if(children_, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

}  // namespace qor::platform
