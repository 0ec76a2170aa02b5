#pragma once
// Authored animation of view elements.
//
// A clip holds keyframed tracks of an element's properties: position (an offset from the
// element's authored position), scale, rotation, alpha (of the element's subtree) and colour
// (of its image or text). Values between keys are interpolated linearly; before the first
// key a track holds the first value, after the last the last one. A looping clip wraps.
//
// A controller is an authored state machine: each state plays a clip at a speed; transitions
// go from one state (or from any state) to another when a named trigger has been fired,
// when a named boolean flag holds a value, or when the state's clip has played to its end.
// Transitions are immediate (the clips are authored to start where the last one ended).
// Controllers and clips are shared by every element that uses them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qor::platform {

enum class AnimProperty : std::uint8_t { PosX, PosY, Scale, ScaleX, ScaleY, Rotation, Alpha, ColorR, ColorG, ColorB, ColorA };

struct Keyframe {
  float time = 0;
  float value = 0;
};

struct AnimTrack {
  AnimProperty property = AnimProperty::Alpha;
  std::vector<Keyframe> keys;  // ascending time
  float Sample(float t) const;
};

struct AnimationClip {
  std::string name;
  float length = 0;  // seconds
  bool loop = false;
  std::vector<AnimTrack> tracks;
};

struct AnimState {
  std::string name;
  std::shared_ptr<const AnimationClip> clip;  // none: the state holds the element still
  float speed = 1;
};

struct AnimTransition {
  static constexpr int kAnyState = -1;
  int from = kAnyState;
  int to = 0;
  std::string trigger;      // fires on this trigger when not empty
  std::string flag;         // or when this flag holds `flagValue`
  bool flagValue = true;
  bool atEnd = false;       // or when the state's clip has played once
};

struct AnimatorController {
  std::string name;
  std::vector<AnimState> states;
  std::vector<AnimTransition> transitions;  // checked in order; the first that holds is taken
  int entry = 0;

  int StateIndex(const std::string& state) const;
  bool KnowsTrigger(const std::string& trigger) const;
  bool KnowsFlag(const std::string& flag) const;
};

}  // namespace qor::platform
