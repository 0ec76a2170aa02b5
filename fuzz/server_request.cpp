// The class competition server's reading of a session post and of a join: any bytes. A body
// that reads as a package is judged: the server's points are within 0..5000 whenever it keeps
// the package, and the text it keeps reads back with those points. A name, whatever was
// typed, is kept as 1 to 40 characters without control characters.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "Scoring.h"
#include "system/ClassSystem/QorApiJson.h"
#include "system/ClassSystem/SessionPackageJson.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using qor::fuzz::Check;
  using qor::server::Scoring;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto package = qor::SessionPackageJson::Read(text)) {
    const auto scored = Scoring::Judge(*package, 0);
    if (!scored.rejection) {
      Check(scored.run.points >= 0 && scored.run.points <= 5000, "a kept run has 0 to 5000 points");
      Check(!scored.run.sessionId.empty(), "a kept run has a session id");
      const auto kept = qor::SessionPackageJson::Read(scored.run.packageJson);
      Check(kept && kept->score.points == scored.run.points, "the kept text carries the server's points");
    }
  }
  if (const auto join = qor::QorApiJson::ReadJoinRequest(text)) {
    const std::string name = Scoring::CleanName(join->username);
    Check(!name.empty() && name.front() != ' ' && name.back() != ' ', "a kept name is trimmed and not empty");
    for (const char c : name) Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "no control characters");
  }
  const std::string name = Scoring::CleanName(text);
  Check(!name.empty() && name.size() <= 4 * Scoring::kMaxNameCharacters, "at most 40 characters");
  return 0;
}
