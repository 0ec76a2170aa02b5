/*
 * Builds the error text for a facade without an instance and writes it to the given world's log;
 * the once-per-world limit sits in `Require`, so a direct call to `LogMissingInstance` logs each
 * time.
 */
#include "system/Shared/MissingInstance.h"

#include <string>

namespace qor {

std::string MissingInstanceMessage(const FacadeInfo& facade, std::string_view operation) {
  std::string text;
  text.append(facade.prefix).append(facade.name).append(".").append(operation);
  text.append(": no ").append(facade.name).append(" in the scene; ").append(facade.remedy);
  return text;
}

namespace detail {
void LogMissingInstance(platform::World& world, const FacadeInfo& facade, std::string_view operation) {
  world.log().Error(MissingInstanceMessage(facade, operation));
}
}  // namespace detail

}  // namespace qor
