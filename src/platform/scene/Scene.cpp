/*
 * Owns the root objects and steps their components through a frame. Destroy only marks and queues
 * an object; EndOfFrame moves the delayed requests that are due into the doomed list and then
 * frees everything on it, while DestroyImmediate bypasses both queues. The update passes run over
 * a snapshot of the live components, each paired with a weak token, so a component destroyed by
 * another one during the pass is not touched.
 */
#include "platform/scene/Scene.h"

#include <algorithm>

#include "platform/core/World.h"

namespace qor::platform {

namespace {
// Climbs from obj through its parents, so root itself counts as contained.
bool Contains(const GameObject* root, const GameObject* obj) {
  for (const GameObject* o = obj; o; o = o->parent())
    if (o == root) return true;
  return false;
}
}  // namespace

Scene::~Scene() { DestroyAll(); }

GameObject& Scene::CreateObject(std::string name, GameObject* parent) {
  if (parent) return parent->CreateChild(std::move(name));
  roots_.push_back(std::make_unique<GameObject>(world_, std::move(name), nullptr));
  return *roots_.back();
}

void Scene::Destroy(GameObject* obj, float delaySeconds) {
  if (!obj || obj->destroyed_) return;
  if (delaySeconds > 0) {
    // A delayed request sets no flag, so one object may have several; the first one due dooms it
    // and Remove drops the rest.
    delayed_.push_back({obj, world_.clock().time + delaySeconds});
    return;
  }
  if (obj->pendingDestroy_) return;
  obj->pendingDestroy_ = true;
  doomed_.push_back(obj);
}

void Scene::DestroyImmediate(GameObject* obj) {
  if (!obj || obj->destroyed_) return;
  obj->MarkDestroyed();
  Remove(obj);
}

void Scene::Remove(GameObject* obj) {
  // Forget pending destructions inside the subtree, then free it.
  std::erase_if(doomed_, [obj](GameObject* d) { return Contains(obj, d); });
  // Both queues hold raw pointers and Contains follows their parents, so they are purged while the
  // subtree still exists.
  std::erase_if(delayed_, [obj](const Delayed& d) { return Contains(obj, d.obj); });
  std::unique_ptr<GameObject> owned;
  if (obj->parent()) {
    owned = obj->parent()->DetachChild(obj);
  } else {
    auto it = std::find_if(roots_.begin(), roots_.end(), [obj](auto& p) { return p.get() == obj; });
    if (it != roots_.end()) {
      owned = std::move(*it);
      roots_.erase(it);
    }
  }
  owned.reset();
}

bool Scene::VisitUntil(const std::function<bool(GameObject&)>& fn) const {
  std::function<bool(GameObject&)> visit = [&](GameObject& o) {
    // Returning before the children are visited hides the whole subtree of a doomed object, not
    // just the object.
    if (o.pendingDestroy()) return false;
    if (fn(o)) return true;
    // The size is read again on each turn, so the callback may add children while the visit runs.
    for (std::size_t i = 0; i < o.children().size(); ++i)
      if (visit(*o.children()[i])) return true;
    return false;
  };
  for (std::size_t i = 0; i < roots_.size(); ++i)
    if (visit(*roots_[i])) return true;
  return false;
}

void Scene::ForEachObject(const std::function<void(GameObject&)>& fn) const {
  VisitUntil([&](GameObject& o) {
    fn(o);
    return false;
  });
}

GameObject* Scene::Find(const std::string& name) const {
  GameObject* found = nullptr;
  VisitUntil([&](GameObject& o) {
    if (o.activeInHierarchy() && o.name() == name) found = &o;
    return found != nullptr;
  });
  return found;
}

int Scene::LoadSceneAdditive(int /*buildIndex*/) { return ++loadedScenes_; }

void Scene::LoadScene(int /*buildIndex*/) {
  std::vector<GameObject*> gone;
  // The roots are gathered first because DestroyImmediate erases from roots_, which would
  // invalidate this loop.
  for (auto& r : roots_)
    if (!r->dontDestroyOnLoad()) gone.push_back(r.get());
  for (auto* g : gone) DestroyImmediate(g);
  loadedScenes_ = 1;
}

void Scene::Unregister(Component* c) {
  auto it = std::find(live_.begin(), live_.end(), c);
  if (it != live_.end()) live_.erase(it);
}

// The result is the shared scratch vector; callers move it out, so a nested collection cannot
// overwrite the list they are walking.
std::vector<std::pair<Component*, std::weak_ptr<char>>>& Scene::CollectComponents(bool startedOnly) {
  updateScratch_.clear();
  for (Component* c : live_) {
    if (!c->enabled_ || (startedOnly && !c->started_)) continue;
    if (c->owner_->pendingDestroy() || !c->owner_->activeInHierarchy()) continue;
    updateScratch_.emplace_back(c, c->alive_);
  }
  return updateScratch_;
}

void Scene::RunUpdate() {
  // Snapshot: components added during the pass start next frame; destroyed ones are skipped.
  auto snapshot = std::move(CollectComponents(false));
  for (auto& [c, alive] : snapshot) {
    if (alive.expired() || !c->isActiveAndEnabled()) continue;
    if (!c->started_) {
      // Set before the call, so Start is not run a second time even when it fails.
      c->started_ = true;
      c->Guarded("Start", [component = c] { component->Start(); });
      // Start may have destroyed or disabled its own component, which then gets no Update.
      if (alive.expired() || !c->isActiveAndEnabled()) continue;
    }
    c->Guarded("Update", [component = c] { component->Update(); });
  }
  snapshot.clear();
  updateScratch_ = std::move(snapshot);  // keep the capacity
}

void Scene::RunFixedUpdate() {
  // Only started components are taken, so FixedUpdate never comes before Start.
  auto snapshot = std::move(CollectComponents(true));
  for (auto& [c, alive] : snapshot)
    if (!alive.expired() && c->isActiveAndEnabled())
      c->Guarded("FixedUpdate", [component = c] { component->FixedUpdate(); });
  snapshot.clear();
  updateScratch_ = std::move(snapshot);
}

void Scene::BroadcastFocus(bool hasFocus) {
  auto snapshot = std::move(CollectComponents(false));
  // Only the token is checked here: a component disabled earlier in this pass still hears of the
  // focus change.
  for (auto& [c, alive] : snapshot)
    if (!alive.expired())
      c->Guarded("OnApplicationFocus", [component = c, hasFocus] { component->OnApplicationFocus(hasFocus); });
  snapshot.clear();
  updateScratch_ = std::move(snapshot);
}

void Scene::EndOfFrame(double gameTime) {
  std::vector<GameObject*> due;
  for (auto& d : delayed_)
    if (d.dueTime <= gameTime + 1e-9) due.push_back(d.obj);
  // Uses the same limit as the loop above, so exactly the requests copied to due are dropped. The
  // slack absorbs rounding: a due time of 2.0000000005 counts as reached at 2.0.
  std::erase_if(delayed_, [gameTime](const Delayed& d) { return d.dueTime <= gameTime + 1e-9; });
  for (auto* o : due) Destroy(o);
  // Takes the front afresh each time, because removing an object can drop other entries or its
  // callbacks can doom more objects, which then go in this same frame.
  while (!doomed_.empty()) {
    GameObject* obj = doomed_.front();
    doomed_.erase(doomed_.begin());
    obj->MarkDestroyed();
    Remove(obj);
  }
}

void Scene::DestroyAll() {
  while (!roots_.empty()) DestroyImmediate(roots_.back().get());
  doomed_.clear();
  delayed_.clear();
}

}  // namespace qor::platform
