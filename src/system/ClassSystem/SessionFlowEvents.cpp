/*
 * Finds the one set of signals, kept in the current world, that listeners and the flow share.
 */
#include "system/ClassSystem/SessionFlowEvents.h"

#include "platform/core/World.h"

namespace qor {

SessionFlowEvents::Signals& SessionFlowEvents::S() { return platform::World::Current().Static<Signals>(); }

}  // namespace qor
