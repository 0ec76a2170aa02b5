#pragma once
// Event argument carrying one media record; nothing raises it yet.
#include "system/ContentCreation/NewMedia.h"

namespace qor {

struct MediaEventArgs {
  NewMedia Media;
};

}  // namespace qor
