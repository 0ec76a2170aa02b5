/*
 * Forms a tree in which each object holds its children and components through unique_ptr and
 * points back to its parent and world without owning them. Components enter through AddComponent,
 * which passes them to Attach, and are found again by type. Scene, as a friend, reaches the
 * private steps for destroying and detaching.
 */
#pragma once
// A named scene object: owns its children and its components; removing it removes them.
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/Component.h"

namespace qor::platform {

class World;

class GameObject {
 public:
  GameObject(World& world, std::string name, GameObject* parent);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  const std::string& name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  World& world() const { return *world_; }
  GameObject* parent() const { return parent_; }
  const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }

  // The reference stays valid when siblings are added or reordered, since only the owning pointers
  // move.
  GameObject& CreateChild(std::string name);
  GameObject* FindChild(const std::string& name) const;
  // Moves this object among its parent's children (the view draws later siblings on top);
  // an index past the end puts it last. A root object stays where it is.
  void SetSiblingIndex(std::size_t index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  // The -1 converts to the largest size_t, which SetSiblingIndex clamps to the end of the list.
  void SetAsLastSibling() { SetSiblingIndex(static_cast<std::size_t>(-1)); }
  std::size_t SiblingIndex() const;

  bool activeSelf() const { return active_; }
  bool activeInHierarchy() const;
  void SetActive(bool on);

  bool pendingDestroy() const { return pendingDestroy_; }
  bool dontDestroyOnLoad() const { return dontDestroyOnLoad_; }
  void SetDontDestroyOnLoad() { dontDestroyOnLoad_ = true; }

  // Awake, and OnEnable if the object is active, have run before this returns; an exception from
  // them is logged and the component stays attached.
  template <class T, class... A>
  T& AddComponent(A&&... args) {
    auto c = std::make_unique<T>(std::forward<A>(args)...);
    T& ref = *c;
    Attach(std::move(c));
    return ref;
  }

  // The cast also matches classes derived from T; with several matches the one attached first is
  // returned.
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  // Depth first, starting with this object: a match deep under the first child comes before one on
  // the second child itself. Inactive objects are searched too.
  template <class T>
  T* GetComponentInChildren() const {
    if (auto* t = GetComponent<T>()) return t;
    for (auto& ch : children_)
      if (auto* t = ch->GetComponentInChildren<T>()) return t;
    return nullptr;
  }
  // Starts with this object, then climbs to the root.
  template <class T>
  T* GetComponentInParent() const {
    for (const GameObject* o = this; o; o = o->parent_)
      if (auto* t = o->GetComponent<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

 private:
  friend class Scene;
  void Attach(std::unique_ptr<Component> c);
  void PropagateActive(bool nowActive);
  void MarkDestroyed();     // OnDisable/OnDestroy for the whole subtree
  std::unique_ptr<GameObject> DetachChild(GameObject* child);

  World* world_;
  std::string name_;
  // Null for a root object, which ends the upward walks.
  GameObject* parent_;
  // The order here is the sibling order.
  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  bool active_ = true;
  bool pendingDestroy_ = false;
  // Set once MarkDestroyed has begun; pendingDestroy_ alone does not stop that call from running
  // the hooks.
  bool destroyed_ = false;
  bool dontDestroyOnLoad_ = false;
};

}  // namespace qor::platform
