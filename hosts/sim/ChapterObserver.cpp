#include "ChapterObserver.h"

#include <algorithm>

#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SingleInstance.h"
#include "platform/sensors/Walker.h"
#include "platform/text/Format.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/ChallengeSystem/ChallengeInitializer.h"
#include "system/EventSystem/EventSystem.h"
#include "system/Misc/EditorSpeedObject.h"
#include "system/Misc/MediaPlayerObj.h"
#include "system/Misc/SystemManager.h"

namespace qor::sim {

using namespace platform;

void ChapterObserver::Awake() {
  subscriptions().Add(world().log().Subscribe([this](const void*, const LogMessage& m) { OnLog(m.text); }));
  subscriptions().Add(EventSystem::PauseStateEvent().Subscribe([this](const void*, const EventSignalStateEventArgs& e) {
    const double now = world().clock().time;
    if (e.PauseState == PauseState::Paused && pausedSince_ < 0) pausedSince_ = now;
    if (e.PauseState == PauseState::Resumed && pausedSince_ >= 0) {
      pausedSeconds_ += now - pausedSince_;
      pausedSince_ = -1;
      if (autoPausedAt_ >= 0) {
        pauses_.push_back({now, Format("the story continues ({0:F1} s after the resume sound, {1:F1} s paused)",
                                       soundAt_ >= 0 ? now - soundAt_ : 0.0, now - autoPausedAt_)});
        autoPausedAt_ = soundAt_ = -1;
      } else {
        pauses_.push_back({now, "resumed by hand"});
      }
    }
  }));
}

void ChapterObserver::OnLog(const std::string& text) {
  const double now = world().clock().time;
  if (text == "Challenge!") {
    branchReason_ = "by the last challenge's outcome";
  } else if (text == "Story Choice!") {
    branchReason_ = "by the last story-choice answer";
  } else if (text == "AutopauseSystem Pause") {
    ++autoPauses_;
    if (autoPausedAt_ < 0) autoPausedAt_ = now;
    pauses_.push_back({now, "automatic pause: the pupil stands still"});
  } else if (text == "AutopauseSystem Resume") {
    soundAt_ = now;
    pauses_.push_back({now, "the pupil moves again: resume sound"});
  } else if (text.starts_with("AutopauseSystem: paused again")) {
    soundAt_ = -1;
    pauses_.push_back({now, "still again before the story resumed: resume cancelled"});
  }
}

void ChapterObserver::Start() {
  debugSpeed_ = SystemManager::Instance() && SystemManager::UseDebugSpeed();
}

void ChapterObserver::Update() {
  // The simulated detector follows the pupil's pace.
  auto* speed = walker && debugSpeed_ ? SingleInstance<EditorSpeedObject>::Get() : nullptr;
  if (speed) speed->Speed = static_cast<float>(walker->PaceMps() * 3.6);
  Scan();
}

void ChapterObserver::Scan() {
  auto* c = EventSystem::Instance();
  if (!c) return;
  std::erase_if(seen_, [](const std::weak_ptr<void>& w) { return w.expired(); });
  const double now = world().clock().time;
  for (const auto& child : c->gameObject().children()) {
    if (child->pendingDestroy()) continue;
    for (const auto& comp : child->components()) {
      auto token = comp->AliveToken();
      const bool known = std::any_of(seen_.begin(), seen_.end(),
                                     [&](const std::weak_ptr<void>& w) { return w.lock() == token.lock(); });
      if (known) continue;
      if (auto* p = dynamic_cast<MediaPlayerObj*>(comp.get())) {
        seen_.push_back(token);
        ++parts_;
        auto clip = AudioSystem::LoadClip(p->media.narrativeTrackPath);
        std::string text = Format("P{0} {1}: narration {2:F1} s{3}", p->media.cueID, p->media.name,
                                  clip ? clip->length() : 0.0, p->media.musicTrackPath.empty() ? "" : ", music");
        if (c->potentialMedia.size() > 1) {
          ++branches_;
          const std::string reason = branchReason_.empty() ? "by the stored choice" : branchReason_;
          text += Format(" (branch: {0} of {1} alternatives, chosen {2})", p->media.name, c->potentialMedia.size(),
                         reason);
        }
        branchReason_.clear();
        heard_.push_back({now, text});
      } else if (auto* ch = dynamic_cast<ChallengeInitializer*>(comp.get())) {
        seen_.push_back(token);
        heard_.push_back({now, Format("P{0} {1}: challenge {2}", ch->media.cueID, ch->media.name,
                                      ChallengeTypeName(ch->media.challengeData.type))});
      }
    }
  }
}

}  // namespace qor::sim
