#pragma once
// A test world with a view built from a screen file given inline.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/scene/GameObject.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewLibrary.h"
#include "support/TestWorld.h"

namespace qor::test {

struct ViewFixture {
  TestWorld world;
  std::unique_ptr<platform::ViewLibrary> library;

  // Builds the canvases of `json`; fails the test when the file is refused.
  void Load(const std::string& json) {
    std::string error;
    library = platform::ViewLibrary::Parse(json, error);
    ASSERT_TRUE(library) << error;
    ASSERT_TRUE(library->BuildCanvases(*world, error)) << error;
  }
  platform::View& view() { return world->Static<platform::View>(); }
  platform::GameObject& Get(const std::string& name) {
    auto* o = platform::FindInScene(*world, name);
    EXPECT_TRUE(o) << name;
    return *o;
  }
  template <class T>
  T& Comp(const std::string& name) {
    auto* c = Get(name).GetComponent<T>();
    EXPECT_TRUE(c) << name;
    return *c;
  }
};

}  // namespace qor::test
