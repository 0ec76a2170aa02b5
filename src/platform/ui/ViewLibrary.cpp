/*
 * Builds scene objects from a JSON screen description. Parsing keeps the whole document in `doc_`
 * and resolves clips and controllers at once, so a bad reference there refuses the file before
 * anything is built. Canvases and templates then go through `Build`, which merges styles, creates
 * the object, adds its components and recurses into its children. Faults travel as exceptions
 * through these private steps; parsing, `BuildCanvases` and `Instantiate` catch them and turn them
 * into an error string or a log line with a null or false result.
 */
#include "platform/ui/ViewLibrary.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Controls.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace qor::platform {

using json = nlohmann::ordered_json;

namespace {

// A message that is ready to show. `Build` rethrows this type unchanged but wraps other exceptions
// with the element's name, so a fault deep in the tree is not wrapped again by each ancestor.
struct Fault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Callers pass a null value for a key that is absent, which keeps the fallback, here the field's
// present value.
Vec2 V2(const json& j, Vec2 fallback) {
  if (j.is_null()) return fallback;
  if (!j.is_array() || j.size() != 2) throw Fault("expected [x, y]");
  return {j[0].get<float>(), j[1].get<float>()};
}

AnimProperty Property(const std::string& name) {
  static const std::pair<const char*, AnimProperty> table[] = {
      {"x", AnimProperty::PosX},         {"y", AnimProperty::PosY},         {"scale", AnimProperty::Scale},
      {"scaleX", AnimProperty::ScaleX},  {"scaleY", AnimProperty::ScaleY},  {"rotation", AnimProperty::Rotation},
      {"alpha", AnimProperty::Alpha},    {"r", AnimProperty::ColorR},       {"g", AnimProperty::ColorG},
      {"b", AnimProperty::ColorB},       {"a", AnimProperty::ColorA}};
  for (auto& [n, p] : table)
    if (name == n) return p;
  throw Fault("unknown animated property '" + name + "'");
}

// Reads one clip, whose tracks map a property name to [time, value] pairs. An unknown property or
// a key out of order throws, which makes `Prepare` refuse the file.
std::shared_ptr<const AnimationClip> ReadClip(const std::string& name, const json& j) {
  auto clip = std::make_shared<AnimationClip>();
  clip->name = name;
  clip->loop = j.value("loop", false);
  float end = 0;
  for (auto& [prop, keys] : j.at("tracks").items()) {
    AnimTrack track;
    track.property = Property(prop);
    for (auto& k : keys) {
      track.keys.push_back({k.at(0).get<float>(), k.at(1).get<float>()});
      // Only a step back in time is refused; two keys at the same time pass.
      if (track.keys.size() > 1 && track.keys.back().time < track.keys[track.keys.size() - 2].time)
        throw Fault("clip '" + name + "': keys out of order");
      end = std::max(end, track.keys.back().time);
    }
    clip->tracks.push_back(std::move(track));
  }
  // Without a "length" the clip lasts until the latest key of its tracks: tracks ending at 0.3 and
  // 0.8 give 0.8.
  clip->length = j.value("length", end);
  return clip;
}

TextAlign Align(const std::string& s) {
  if (s == "left") return TextAlign::Left;
  if (s == "center") return TextAlign::Center;
  if (s == "right") return TextAlign::Right;
  throw Fault("unknown alignment '" + s + "'");
}

TextVAlign VAlign(const std::string& s) {
  if (s == "top") return TextVAlign::Top;
  if (s == "middle") return TextVAlign::Middle;
  if (s == "bottom") return TextVAlign::Bottom;
  throw Fault("unknown vertical alignment '" + s + "'");
}

}  // namespace

std::unique_ptr<ViewLibrary> ViewLibrary::Load(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return nullptr;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  auto lib = Parse(ss.str(), error);
  if (!lib) error = path + ": " + error;
  return lib;
}

std::unique_ptr<ViewLibrary> ViewLibrary::Parse(const std::string& text, std::string& error) {
  std::unique_ptr<ViewLibrary> lib(new ViewLibrary());
  // With exceptions switched off, malformed text comes back as a discarded value, which the next
  // check turns into an error.
  lib->doc_ = json::parse(text, nullptr, false);
  if (lib->doc_.is_discarded() || !lib->doc_.is_object()) {
    error = "not a JSON object";
    return nullptr;
  }
  if (!lib->Prepare(error)) return nullptr;
  return lib;
}

bool ViewLibrary::Prepare(std::string& error) {
  try {
    // Clips come before controllers because `ShortForm` looks clip names up in `clips_` and throws
    // for one not yet there.
    if (auto it = doc_.find("clips"); it != doc_.end())
      for (auto& [name, c] : it->items()) clips_[name] = ReadClip(name, c);
    if (auto it = doc_.find("controllers"); it != doc_.end())
      for (auto& [name, c] : it->items()) {
        auto ctl = ShortForm(c, name);
        ctl->name = name;
        controllers_[name] = ctl;
      }
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

const json& ViewLibrary::Section(const std::string& name) const {
  // A static null lets an absent section be returned by reference. A section that exists is a
  // reference into `doc_`, so it must not outlive the library.
  static const json kNone;
  auto it = doc_.find(name);
  return it == doc_.end() ? kNone : *it;
}

bool ViewLibrary::PaletteColor(const std::string& name, platform::Color& out) const {
  auto pal = doc_.find("palette");
  if (pal == doc_.end() || !pal->contains(name)) return false;
  return Color((*pal)[name], out);
}

bool ViewLibrary::Color(const json& v, platform::Color& out) const {
  if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
    out = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v.size() == 4 ? v[3].get<float>() : 1.0f};
    return true;
  }
  if (!v.is_string()) return false;
  std::string s = v.get<std::string>();
  float alpha = -1;
  if (auto at = s.find('@'); at != std::string::npos) {
    alpha = std::stof(s.substr(at + 1));
    s = s.substr(0, at);
  }
  bool ok = false;
  if (!s.empty() && s[0] == '#' && (s.size() == 7 || s.size() == 9)) {
    unsigned long n = std::stoul(s.substr(1), nullptr, 16);
    // Six digits are moved up a byte and given full alpha, so both lengths unpack alike: FF0000
    // becomes FF0000FF.
    if (s.size() == 7) n = (n << 8) | 0xFF;
    out = {static_cast<float>((n >> 24) & 0xFF) / 255.0f, static_cast<float>((n >> 16) & 0xFF) / 255.0f,
           static_cast<float>((n >> 8) & 0xFF) / 255.0f, static_cast<float>(n & 0xFF) / 255.0f};
    ok = true;
  } else {
    ok = PaletteColor(s, out);
  }
  if (ok && alpha >= 0) out.a = alpha;
  return ok;
}

std::shared_ptr<const AnimationClip> ViewLibrary::Clip(const std::string& name) const {
  auto it = clips_.find(name);
  return it == clips_.end() ? nullptr : it->second;
}

// States are collected first, since the entry and the transitions refer to them by index. A name
// that matches no state or clip throws with `owner` in the message.
std::shared_ptr<AnimatorController> ViewLibrary::ShortForm(const json& form, const std::string& owner) const {
  auto ctl = std::make_shared<AnimatorController>();
  for (auto& [state, clip] : form.at("states").items()) {
    AnimState s;
    s.name = state;
    if (!clip.is_null()) {
      s.clip = Clip(clip.get<std::string>());
      if (!s.clip) throw Fault(owner + ": no clip '" + clip.get<std::string>() + "'");
    }
    ctl->states.push_back(std::move(s));
  }
  auto index = [&](const std::string& state) {
    const int i = ctl->StateIndex(state);
    if (i < 0) throw Fault(owner + ": no state '" + state + "'");
    return i;
  };
  // The JSON type keeps the order of the file, so index 0 is the state written first.
  ctl->entry = form.contains("entry") ? index(form["entry"].get<std::string>()) : 0;
  if (auto it = form.find("on"); it != form.end())
    for (auto& [trigger, to] : it->items()) {
      AnimTransition t;
      t.to = index(to.get<std::string>());
      t.trigger = trigger;
      ctl->transitions.push_back(t);
    }
  if (auto it = form.find("flags"); it != form.end())
    for (auto& [flag, pair] : it->items())
      for (int v = 0; v < 2; ++v) {
        // Between the flag's two states: from the one of the other value.
        AnimTransition t;
        // For "open": ["closed", "opened"], v = 0 gives opened to closed when the flag is false,
        // and v = 1 gives closed to opened when it is true.
        t.from = index(pair.at(static_cast<std::size_t>(1 - v)).get<std::string>());
        t.to = index(pair.at(static_cast<std::size_t>(v)).get<std::string>());
        t.flag = flag;
        t.flagValue = v == 1;
        ctl->transitions.push_back(t);
      }
  if (auto it = form.find("then"); it != form.end())
    for (auto& [from, to] : it->items()) {
      AnimTransition t;
      t.from = index(from);
      t.to = index(to.get<std::string>());
      t.atEnd = true;
      ctl->transitions.push_back(t);
    }
  return ctl;
}

// A named controller is shared by the elements that use it, while the short form makes a new one
// per call. "controller" wins when both are given.
std::shared_ptr<const AnimatorController> ViewLibrary::Controller(const json& form, const std::string& owner) {
  if (form.contains("controller")) {
    auto it = controllers_.find(form["controller"].get<std::string>());
    if (it == controllers_.end()) throw Fault(owner + ": no controller '" + form["controller"].get<std::string>() + "'");
    return it->second;
  }
  return ShortForm(form, owner);
}

// Lays the element over its style, which may itself name a style. Objects present in both are
// merged one level deep: a style's text {size 48, bold} under an element's text {size 60} gives
// size 60, still bold. Other values, arrays included, are replaced whole.
json ViewLibrary::Styled(const json& element) const {
  if (!element.contains("style")) return element;
  auto styles = doc_.find("styles");
  const std::string name = element["style"].get<std::string>();
  if (styles == doc_.end() || !styles->contains(name)) throw Fault("no style '" + name + "'");
  json out = Styled((*styles)[name]);
  for (auto& [k, v] : element.items()) {
    if (v.is_object() && out.contains(k) && out[k].is_object()) out[k].update(v);
    else out[k] = v;
  }
  // The loop copied the element's own "style" key, which is already applied.
  out.erase("style");
  return out;
}

// Creates one element and its subtree under `parent`, or as a root when that is null. The fields
// are read from the merged form, so a style can supply children as well as components.
GameObject& ViewLibrary::Build(World& world, const json& raw, GameObject* parent) {
  const json e = Styled(raw);
  const std::string name = e.value("name", std::string("Element"));
  // Created outside the try, so the handler has an object to destroy whatever fails afterwards.
  GameObject& o = world.scene().CreateObject(name, parent);
  try {
    if (!e.value("active", true)) o.SetActive(false);
    auto& rt = o.AddComponent<RectTransform>();
    if (e.contains("anchor")) {
      auto& a = e["anchor"];
      rt.anchorMin = {a.at(0).get<float>(), a.at(1).get<float>()};
      rt.anchorMax = {a.at(2).get<float>(), a.at(3).get<float>()};
      // With no size added to the anchors the element fills its anchored area; the keys read below
      // can still override each of these fields.
      rt.sizeDelta = {0, 0};
    }
    rt.anchorMin = V2(e.value("anchorMin", json()), rt.anchorMin);
    rt.anchorMax = V2(e.value("anchorMax", json()), rt.anchorMax);
    rt.pivot = V2(e.value("pivot", json()), rt.pivot);
    rt.sizeDelta = V2(e.value("size", json()), rt.sizeDelta);
    rt.anchoredPosition = V2(e.value("pos", json()), rt.anchoredPosition);
    rt.alpha = e.value("alpha", 1.0f);
    AddComponents(o, e);
    if (auto it = e.find("children"); it != e.end())
      for (auto& child : *it) Build(world, child, &o);
    // Must follow the children, because the input finds its text, placeholder and caret among them
    // by name.
    if (auto it = e.find("input"); it != e.end()) AddInput(o, *it);
    return o;
  } catch (const std::exception& ex) {
    // A faulty element takes its whole new subtree with it.
    if (!parent || parent->children().back().get() == &o) world.scene().DestroyImmediate(&o);
    // A fault already has its message. Others, such as a JSON value of the wrong type, do not say
    // where they arose, so the name is added here, at the innermost element.
    if (dynamic_cast<const Fault*>(&ex)) throw;
    throw Fault("element '" + name + "': " + ex.what());
  }
}

void ViewLibrary::AddComponents(GameObject& o, const json& e) {
  // A form without "color" keeps the component's default; a colour that cannot be resolved is a
  // fault.
  auto colour = [&](const json& form, platform::Color& out) {
    if (form.contains("color") && !Color(form["color"], out))
      throw Fault("element '" + o.name() + "': unknown colour " + form["color"].dump());
  };
  if (auto it = e.find("image"); it != e.end()) {
    auto& img = o.AddComponent<Image>();
    colour(*it, img.color);
    img.sprite = it->value("sprite", std::string());
    img.cornerRadius = it->value("radius", 0.0f);
    img.blur = std::max(0.0f, it->value("blur", 0.0f));
    // An image on a button or slider element takes hits unless told otherwise, while a plain image
    // lets them through.
    img.raycastTarget = it->value("raycast", e.contains("button") || e.contains("slider"));
    if (!it->value("enabled", true)) img.SetEnabled(false);
  }
  if (auto it = e.find("raw"); it != e.end()) {
    auto& raw = o.AddComponent<RawImage>();
    colour(*it, raw.color);
    raw.texture = it->value("texture", std::string());
  }
  if (auto it = e.find("text"); it != e.end()) {
    auto& t = o.AddComponent<Text>();
    colour(*it, t.color);
    t.text = it->value("text", std::string());
    t.fontSize = it->value("size", 48);
    t.bold = it->value("bold", false);
    t.align = Align(it->value("align", std::string("left")));
    t.valign = VAlign(it->value("valign", std::string("top")));
    t.wrap = it->value("wrap", true);
    t.raycastTarget = it->value("raycast", false);
    if (!it->value("enabled", true)) t.SetEnabled(false);
  }
  if (auto it = e.find("button"); it != e.end()) o.AddComponent<Button>().interactable = it->value("interactable", true);
  if (auto it = e.find("slider"); it != e.end()) {
    auto& s = o.AddComponent<Slider>();
    s.minValue = it->value("min", 0.0f);
    s.maxValue = it->value("max", 1.0f);
    // A slider without a "value" starts at its minimum, so `minValue` has to be read first.
    s.value = it->value("value", s.minValue);
    s.interactable = it->value("interactable", true);
  }
  if (auto it = e.find("fade"); it != e.end()) {
    auto& f = o.AddComponent<FadeGroup>();
    f.alpha = it->value("alpha", 1.0f);
    f.interactable = it->value("interactable", true);
    f.blocksRaycasts = it->value("blocks", true);
  }
  if (auto it = e.find("animator"); it != e.end()) {
    auto& a = o.AddComponent<Animator>();
    a.controller = Controller(*it, o.name());
    a.speed = it->value("speed", 1.0f);
    a.unscaledTime = it->value("unscaled", false);
  }
}

void ViewLibrary::AddInput(GameObject& o, const json& form) {
  auto& f = o.AddComponent<InputField>();
  f.characterLimit = form.value("limit", 0);
  f.multiLine = form.value("multiLine", false);
  f.interactable = form.value("interactable", true);
  // A key that is not given yields null and leaves that part unset, but a name that matches
  // nothing is a fault. The search starts at the element itself.
  auto part = [&](const char* key) -> GameObject* {
    if (!form.contains(key)) return nullptr;
    const std::string name = form[key].get<std::string>();
    GameObject* found = FindByName(o, name);
    if (!found) throw Fault("element '" + o.name() + "': no " + key + " element '" + name + "'");
    return found;
  };
  if (GameObject* t = part("text")) {
    f.textComponent = t->GetComponent<Text>();
    if (!f.textComponent) throw Fault("element '" + o.name() + "': its text element has no text");
    f.textComponent->richText = false;  // typed text is never markup
  }
  f.placeholder = part("placeholder");
  f.caret = part("caret");
}

// Builds every canvas or none: the first fault ends the loop and the roots finished so far are
// removed.
bool ViewLibrary::BuildCanvases(World& world, std::string& error) {
  std::vector<GameObject*> built;
  try {
    for (auto& c : doc_.at("canvases")) {
      json stretched = c;
      // Set on a copy, so `doc_` keeps the authored form. As a key of the element itself it also
      // wins over an "anchor" from a style.
      stretched["anchor"] = json::array({0, 0, 1, 1});
      GameObject& root = Build(world, stretched, nullptr);
      // Recorded before the canvas is added, so a "sortOrder" of the wrong type, which throws on
      // the next line, still gets this root removed.
      built.push_back(&root);
      root.AddComponent<Canvas>().sortOrder = c.value("sortOrder", 0);
    }
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    // Nothing of a faulty file stays in the scene: the canvases built so far go (the one
    // that failed took itself away).
    auto& scene = world.scene();
    for (auto* b : built) scene.DestroyImmediate(b);
    return false;
  }
}

// Also returns null for a template with a fault; the reason goes to the log, and `Build` has
// already removed the partial copy.
GameObject* ViewLibrary::Instantiate(const std::string& name, GameObject& parent) {
  auto t = doc_.find("templates");
  if (t == doc_.end() || !t->contains(name)) return nullptr;
  try {
    return &Build(parent.world(), (*t)[name], &parent);
  } catch (const std::exception& e) {
    parent.world().log().Error(std::string("[GUI] template '") + name + "': " + e.what());
    return nullptr;
  }
}

// Depth first, a parent before its children. An object waiting to be destroyed does not match, but
// its children are still searched.
GameObject* FindByName(GameObject& root, const std::string& name) {
  if (root.name() == name && !root.pendingDestroy()) return &root;
  for (auto& c : root.children())
    if (auto* f = FindByName(*c, name)) return f;
  return nullptr;
}

GameObject* FindInScene(World& world, const std::string& name) {
  GameObject* found = nullptr;
  // The visit runs over every object; the check on `found` keeps the first match.
  world.scene().ForEachObject([&](GameObject& o) {
    if (!found && o.name() == name) found = &o;
  });
  return found;
}

}  // namespace qor::platform
