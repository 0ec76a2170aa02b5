#pragma once
// The desktop's opener for links: runs `xdg-open <url>` (found on PATH, no shell between, so
// nothing in the link is read as a command) and does not wait for it; children that have
// ended are collected on the next Open and when the opener goes.
#include <string>
#include <vector>

#include <sys/types.h>

#include "platform/services/UrlOpener.h"

namespace qor::platform {

class XdgOpenUrlOpener : public UrlOpener {
 public:
  explicit XdgOpenUrlOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
  ~XdgOpenUrlOpener() override;
  // False when the program could not be started.
  bool Open(const std::string& url) override;

 private:
  void Reap();
  std::string program_;
  std::vector<pid_t> children_;
};

}  // namespace qor::platform
