/*
 * Builds and tears down the object tree and decides when component hooks run. Attach registers a
 * component with the scene and wakes it, SetActive spreads a change of effective state downwards,
 * and MarkDestroyed runs the closing hooks. The destructor calls no hooks, so MarkDestroyed has to
 * come before it where they are wanted.
 */
#include "platform/scene/GameObject.h"

#include <algorithm>

#include "platform/core/World.h"

namespace qor::platform {

GameObject::GameObject(World& world, std::string name, GameObject* parent)
    : world_(&world), name_(std::move(name)), parent_(parent) {}

GameObject::~GameObject() {
  // Children first, then components in reverse order of attachment.
  children_.clear();
  while (!components_.empty()) {
    world_->scene().Unregister(components_.back().get());
    components_.pop_back();
  }
}

GameObject& GameObject::CreateChild(std::string name) {
  children_.push_back(std::make_unique<GameObject>(*world_, std::move(name), this));
  return *children_.back();
}

// Looks at direct children only; among equal names the first in sibling order wins.
GameObject* GameObject::FindChild(const std::string& name) const {
  for (auto& c : children_)
    if (c->name_ == name && !c->pendingDestroy_) return c.get();
  return nullptr;
}

// The index counts places after this object is taken out: in A, B, C, moving A to 1 gives B, A, C.
void GameObject::SetSiblingIndex(std::size_t index) {
  if (!parent_) return;
  auto& list = parent_->children_;
  auto it = std::find_if(list.begin(), list.end(), [this](auto& p) { return p.get() == this; });
  if (it == list.end()) return;
  auto self = std::move(*it);
  list.erase(it);
  list.insert(list.begin() + static_cast<long>(std::min(index, list.size())), std::move(self));
}

std::size_t GameObject::SiblingIndex() const {
  if (!parent_) return 0;
  auto& list = parent_->children_;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return i;
  return 0;
}

bool GameObject::activeInHierarchy() const {
  for (const GameObject* o = this; o; o = o->parent_)
    if (!o->active_) return false;
  return true;
}

// The owner is set before Awake, which may already use world() or gameObject(). If Awake disables
// the component, OnEnable is skipped; raw stays valid even if Awake attaches more components.
void GameObject::Attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->owner_ = this;
  components_.push_back(std::move(c));
  world_->scene().Register(raw);
  raw->Guarded("Awake", [raw] { raw->Awake(); });
  if (raw->enabled_ && activeInHierarchy() && !pendingDestroy_) raw->NotifyEnabled(true);
}

void GameObject::SetActive(bool on) {
  if (active_ == on) return;
  const bool before = activeInHierarchy();
  active_ = on;
  const bool after = activeInHierarchy();
  // Under an inactive parent both values are false, so only the flag changes and no hook runs.
  if (before != after) PropagateActive(after);
}

void GameObject::PropagateActive(bool nowActive) {
  // Indexed loops, because a hook may add components or children and so reallocate the vectors.
  for (std::size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (c->enabled_) c->NotifyEnabled(nowActive);
  }
  for (std::size_t i = 0; i < children_.size(); ++i)
    if (children_[i]->active_) children_[i]->PropagateActive(nowActive);
}

void GameObject::MarkDestroyed() {
  // Keeps the hooks to one run per object, also when a child was destroyed before its parent.
  if (destroyed_) return;
  destroyed_ = true;
  pendingDestroy_ = true;
  for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->MarkDestroyed();
  for (std::size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    c->NotifyEnabled(false);
    c->Guarded("OnDestroy", [c] { c->OnDestroy(); });
    world_->scene().Unregister(c);
    c->subscriptions_.Clear();
    // Expires the alive tokens now, although the component's memory stays until the object itself
    // is deleted.
    c->alive_.reset();
  }
}

// Ownership passes to the caller, so dropping the result deletes the subtree. Null when the object
// is not a direct child.
std::unique_ptr<GameObject> GameObject::DetachChild(GameObject* child) {
  auto it = std::find_if(children_.begin(), children_.end(), [child](auto& p) { return p.get() == child; });
  if (it == children_.end()) return nullptr;
  auto out = std::move(*it);
  children_.erase(it);
  return out;
}

}  // namespace qor::platform
