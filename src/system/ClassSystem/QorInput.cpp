/*
 * Without a current world the answer is false and no input is read.
 */
#include "system/ClassSystem/QorInput.h"

#include "platform/core/World.h"
#include "platform/ui/Input.h"

namespace qor {

bool QorInput::IsTyping() { return platform::World::CurrentOrNull() && platform::CurrentInput().focused() != nullptr; }

}  // namespace qor
