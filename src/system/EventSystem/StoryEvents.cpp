/*
 * Gives all sinks the current world's single set of signals.
 */
#include "system/EventSystem/StoryEvents.h"

#include "platform/core/World.h"

namespace qor {

StoryEvents::Signals& StoryEvents::S() { return platform::World::Current().Static<Signals>(); }

}  // namespace qor
