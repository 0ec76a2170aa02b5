#pragma once
// The interface image now belongs to the view layer; this header stays for its readers.
#include "platform/ui/Image.h"
