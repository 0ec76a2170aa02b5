/*
 * Supplies the shared spoken feedback lines, read from an asset on first use and then kept with
 * the current world. Get hands out the cached library or null, Pool and PraiseFor choose lines
 * from it, and from_json fills it field by field.
 */
#include "system/ChallengeSystem/Feedback/FeedbackLibrary.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "platform/assets/AssetStore.h"
#include "platform/core/World.h"
#include "system/ContentCreation/ContentJson.h"

namespace qor {

namespace {

struct FeedbackLibraryCache {
  // Tells "not tried yet" apart from "tried and found nothing", which an empty optional alone
  // cannot do.
  bool looked = false;
  std::optional<FeedbackLibrary> library;
};

std::optional<FeedbackLibrary> LoadFromAssets() {
  auto* assets = platform::World::Current().services().Find<platform::AssetStore>();
  if (!assets) return std::nullopt;
  return assets->Load<FeedbackLibrary>(FeedbackLibrary::ResourcePath);
}

}  // namespace

const FeedbackLibrary* FeedbackLibrary::Get() {
  auto& cache = platform::World::Current().Static<FeedbackLibraryCache>();
  if (!cache.looked) {
    // Set before loading, so a missing library is looked up and warned about only once per cache.
    cache.looked = true;
    cache.library = LoadFromAssets();
    if (!cache.library)
      platform::World::Current().log().Warning(
          "[Feedback] no FeedbackLibrary at Resources/Feedback/FeedbackLibrary; challenges without own "
          "lines stay silent.");
  }
  // The pointer leads into the cache, so callers must not delete it and must check for null.
  return cache.library ? &*cache.library : nullptr;
}

const std::vector<std::string>& FeedbackLibrary::Pool(FeedbackKind kind) const {
  switch (kind) {
    case FeedbackKind::Positive: return positive;
    case FeedbackKind::TooSlow: return tooSlow;
    case FeedbackKind::TooFast: return tooFast;
    case FeedbackKind::OffPace: return offPace;
  }
  return offPace;
}

// Builds a fresh list, general praise first, leaving the library unchanged: 3 general and 2
// SpeedUp lines give 5. A type other than SlowDown or SpeedUp gets the KeepPace lines.
std::vector<std::string> FeedbackLibrary::PraiseFor(ChallengeType type) const {
  std::vector<std::string> out = positive;
  const auto& own = type == ChallengeType::SlowDown ? positiveSlowDown
                    : type == ChallengeType::SpeedUp ? positiveSpeedUp
                                                     : positiveKeepPace;
  out.insert(out.end(), own.begin(), own.end());
  return out;
}

void from_json(const nlohmann::json& j, FeedbackLibrary& out) {
  content::Read(j, "positive", out.positive);
  content::Read(j, "positiveSpeedUp", out.positiveSpeedUp);
  content::Read(j, "positiveSlowDown", out.positiveSlowDown);
  content::Read(j, "positiveKeepPace", out.positiveKeepPace);
  content::Read(j, "tooSlow", out.tooSlow);
  content::Read(j, "tooFast", out.tooFast);
  content::Read(j, "offPace", out.offPace);
}

}  // namespace qor
