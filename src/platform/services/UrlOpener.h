#pragma once
// Hands a link (a mailto: message, a settings page) to the desktop's or the phone's opener;
// set by the host. Open returns false when the link could not be handed over.
#include <string>

namespace qor::platform {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual bool Open(const std::string& url) = 0;
};

}  // namespace qor::platform
