#pragma once
// Authored screens: a JSON file that describes view elements, their look and their
// animation, read once and built into the scene; templates in it are instantiated later
// under a parent.
//
// The file has a palette (named colours), styles (element fragments an element can start
// from with "style"), clips, controllers, templates and canvases (the roots that are drawn,
// with a sort order). An element gives its name, rectangle ("anchor" [x0, y0, x1, y1] or
// "anchorMin"/"anchorMax", "pivot", "size", "pos"), "active", and any of "image", "raw",
// "text", "button", "slider", "input", "fade" and "animator". An "input" (a text entry) names
// the descendants that show its "text", "placeholder" and "caret", and gives its "limit" in
// characters. An animator names a shared controller
// or gives its own in the short form: "states" {state: clip or null}, "entry" (the first state when not given), "on"
// {trigger: state}, "flags" {flag: [state when false, state when true]} (moving between those two states only), "then" {state:
// state after its clip}. Colours are "#RRGGBB[AA]", [r, g, b, a] or a palette name with an
// optional "@alpha" ("ink@0.6"). A file that cannot be read or has a fault is refused as a
// whole with a message naming the element.
#include <memory>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "platform/ui/Animation.h"
#include "platform/ui/Image.h"

namespace qor::platform {

class GameObject;
class World;

class ViewLibrary {
 public:
  // Reads a screen file; null with `error` set when it cannot.
  static std::unique_ptr<ViewLibrary> Load(const std::string& path, std::string& error);
  static std::unique_ptr<ViewLibrary> Parse(const std::string& text, std::string& error);

  // Creates every canvas of the file as a root object of the world's scene; false (with
  // `error`) when an element is faulty.
  bool BuildCanvases(World& world, std::string& error);
  // A new copy of the template `name` as the last child of `parent`; null when there is no
  // such template.
  GameObject* Instantiate(const std::string& name, GameObject& parent);

  // A top-level section of the file the app reads itself (element groups, template roles);
  // null when absent.
  const nlohmann::ordered_json& Section(const std::string& name) const;
  bool Color(const nlohmann::ordered_json& value, platform::Color& out) const;
  bool PaletteColor(const std::string& name, platform::Color& out) const;
  std::shared_ptr<const AnimationClip> Clip(const std::string& name) const;

 private:
  ViewLibrary() = default;
  bool Prepare(std::string& error);
  GameObject& Build(World& world, const nlohmann::ordered_json& element, GameObject* parent);
  nlohmann::ordered_json Styled(const nlohmann::ordered_json& element) const;
  void AddComponents(GameObject& o, const nlohmann::ordered_json& e);
  void AddInput(GameObject& o, const nlohmann::ordered_json& form);
  std::shared_ptr<const AnimatorController> Controller(const nlohmann::ordered_json& form, const std::string& owner);
  std::shared_ptr<AnimatorController> ShortForm(const nlohmann::ordered_json& form, const std::string& owner) const;

  nlohmann::ordered_json doc_;
  std::unordered_map<std::string, std::shared_ptr<const AnimationClip>> clips_;
  std::unordered_map<std::string, std::shared_ptr<const AnimatorController>> controllers_;
};

// The first object named `name` in the subtree of `root` (itself included), active or not.
GameObject* FindByName(GameObject& root, const std::string& name);
// The first object named `name` anywhere in the world's scene, active or not.
GameObject* FindInScene(World& world, const std::string& name);

}  // namespace qor::platform
