#pragma once
// The desktop's opener for links: runs `xdg-open <url>` (found on PATH, no shell between, so
// nothing in the link is read as a command; the link is its one argument) and does not wait
// for it; children that have ended are collected on the next Open and when the opener goes.
// It hands over only mailto: and https: links without control characters (Handed).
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
  // Whether a link is one the opener hands over.
  static bool Handed(const std::string& url);

 private:
  void Reap();
  std::string program_;
  std::vector<pid_t> children_;
};

}  // namespace qor::platform
