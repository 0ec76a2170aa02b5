#include <cstdio>

#include "platform/core/World.h"

int main() {
  qor::platform::World world;
  world.RunFrames(1);
  std::puts("qor-sim");
  return 0;
}
