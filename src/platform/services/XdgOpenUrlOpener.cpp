#include "platform/services/XdgOpenUrlOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>

extern char** environ;

namespace qor::platform {

XdgOpenUrlOpener::~XdgOpenUrlOpener() { Reap(); }

bool XdgOpenUrlOpener::Open(const std::string& url) {
  Reap();
  if (url.empty() || url.front() == '-') return false;  // never an option of the opener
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
