// A recorded walk (CSV) of any bytes, read as --replay reads it. A recording that is taken
// has at least two samples in time order, and every time stamp lies within the int64 range
// of the first one, so the player's time differences cannot overflow.
//
// The reader is internal to the simulator's replay unit, so that unit is compiled into this
// target; the rest of the simulator is linked beside it.
#include "../hosts/sim/Replay.cpp"  // NOLINT(bugprone-suspicious-include)

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using qor::fuzz::Check;
  static const auto file = qor::fuzz::ScratchFolder() / "walk.csv";
  qor::fuzz::WriteFile(file, qor::fuzz::Bytes(data, size));
  std::vector<qor::sim::Row> rows;
  std::string error;
  if (!qor::sim::ReadRecording(file.string(), rows, error)) {
    Check(!error.empty(), "a refused recording says why");
    return 0;
  }
  Check(rows.size() >= 2, "a recording has two samples or more");
  std::int64_t span = 0;
  Check(!__builtin_sub_overflow(rows.back().timeNs, rows.front().timeNs, &span), "the time span fits");
  for (std::size_t i = 1; i < rows.size(); ++i) Check(rows[i].timeNs >= rows[i - 1].timeNs, "time runs forward");
  return 0;
}
