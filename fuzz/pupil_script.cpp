// The virtual pupil's script over any text, read from a file as --pupil reads it. A script
// that reads gives a pace from 0 to 40 km/h at every moment, and a duration that is either
// "for ever" (< 0) or finite.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "platform/sensors/PupilScript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using qor::platform::PupilScript;
  using qor::fuzz::Check;
  static const auto file = qor::fuzz::ScratchFolder() / "walk.pupil";
  qor::fuzz::WriteFile(file, qor::fuzz::Bytes(data, size));
  const auto loaded = PupilScript::Load(file.string());
  Check(loaded.script.has_value() == loaded.error.empty(), "a script either reads or says why not");
  if (!loaded.script) return 0;
  const double duration = loaded.script->DurationS();
  Check(std::isfinite(duration), "the duration is finite");
  const double end = duration > 0 ? duration : 600;
  for (double t : {0.0, 0.5, end / 3, end / 2, end, end + 1, 1e9}) {
    const double pace = loaded.script->PaceKmhAt(t);
    Check(std::isfinite(pace) && pace >= 0 && pace <= 40, "the pace is from 0 to 40 km/h");
  }
  return 0;
}
