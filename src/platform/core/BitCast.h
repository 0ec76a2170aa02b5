#pragma once
// BitCast<To>(from): the object representation of `from` read as a `To` of the same size, as
// C++20's std::bit_cast (which not every standard library the app builds with has yet).
#include <cstring>
#include <type_traits>

namespace qor::platform {

template <class To, class From>
  requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>)
To BitCast(const From& from) {
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}

}  // namespace qor::platform
