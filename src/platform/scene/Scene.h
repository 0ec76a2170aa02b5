#pragma once
// The loaded scenes: root objects, lookup, deferred and delayed destruction.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/GameObject.h"

namespace qor::platform {

class World;

class Scene {
 public:
  explicit Scene(World& world) : world_(world) {}
  ~Scene();

  GameObject& CreateObject(std::string name, GameObject* parent = nullptr);

  // Without a delay the object is doomed at once: from the call on the lookups below no
  // longer find it and its components get no more updates; it is removed (OnDisable,
  // OnDestroy) at the end of the current frame. With a delay nothing changes yet: the object
  // stays found and updated and its routines run until the end of the first frame by which
  // `delaySeconds` of game time have passed (never while time is scaled to 0); there it is
  // removed like an undelayed destroy. The earliest of several requests wins.
  void Destroy(GameObject* obj, float delaySeconds = 0);
  void DestroyImmediate(GameObject* obj);

  // Visits every live object (depth first, creation order).
  void ForEachObject(const std::function<void(GameObject&)>& fn) const;

  // The first component of kind T on an active, live object.
  template <class T>
  T* FindObjectOfType() const {
    T* found = nullptr;
    VisitUntil([&](GameObject& o) {
      if (!o.activeInHierarchy()) return false;
      found = o.GetComponent<T>();
      return found != nullptr;
    });
    return found;
  }
  template <class T>
  std::vector<T*> FindObjectsOfType() const {
    std::vector<T*> out;
    ForEachObject([&](GameObject& o) {
      if (!o.activeInHierarchy()) return;
      for (auto& c : o.components())
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    });
    return out;
  }
  GameObject* Find(const std::string& name) const;

  // Scene loading. Additive loads keep what is there; the app has one built scene, so an
  // additive load only counts. A single load removes every object not kept across loads.
  int LoadSceneAdditive(int buildIndex);
  void LoadScene(int buildIndex);
  int loadedScenes() const { return loadedScenes_; }

  // Live components in order of attachment; kept by GameObject.
  void Register(Component* c) { live_.push_back(c); }
  void Unregister(Component* c);

  // Frame steps, called by the world.
  void RunUpdate();
  void RunFixedUpdate();
  void BroadcastFocus(bool hasFocus);
  void EndOfFrame(double gameTime);
  void DestroyAll();

 private:
  bool VisitUntil(const std::function<bool(GameObject&)>& fn) const;
  struct Delayed {
    GameObject* obj;
    double dueTime;
  };
  void Remove(GameObject* obj);
  std::vector<std::pair<Component*, std::weak_ptr<char>>>& CollectComponents(bool startedOnly);
  World& world_;
  std::vector<Component*> live_;
  std::vector<std::pair<Component*, std::weak_ptr<char>>> updateScratch_;
  std::vector<std::unique_ptr<GameObject>> roots_;
  std::vector<GameObject*> doomed_;
  std::vector<Delayed> delayed_;
  int loadedScenes_ = 1;
};

}  // namespace qor::platform
