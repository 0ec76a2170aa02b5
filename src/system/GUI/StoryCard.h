#pragma once
// A story card of the main-menu carousel, made from the story card template: the elements
// the screens animate (button, title, description, model picture, background, chapter
// bars) and the set-up from a story record. `StoryCardButton` marks the card's button, which
// stays non-interactable while a story beyond the available ones is in focus.
#include <string>
#include <vector>

#include "platform/scene/Component.h"
#include "system/GUI/TapGatedButtons.h"

namespace qor::platform {
class GameObject;
class ViewLibrary;
}

namespace qor {

struct StoryData;

// The card's button: a counted press opens the story's chapter select.
class StoryCardButton : public TapGatedButton {
 protected:
  void OnPress() override;
};

class LowPolyAnimationEvents;

class StoryCard : public platform::Component {
 public:
  int storyID = 0;
  platform::GameObject* storyCardButton = nullptr;
  platform::GameObject* storyTitle = nullptr;
  platform::GameObject* storyDescription = nullptr;
  platform::GameObject* lowPolyModel = nullptr;
  platform::GameObject* backgroundImage = nullptr;
  std::vector<platform::GameObject*> chapterBarImages;
  LowPolyAnimationEvents* lowPolyAnimationEvents = nullptr;

  // Finds the card's elements among its descendants by their template names.
  void Bind();
  // Texts, colours, the model picture (the story's render texture, or the story colour with
  // the stand-in emblem when it has none) and one chapter bar per chapter (made from `barTemplate` under
  // `barParent`, 50 units apart); finished chapters' bars at full alpha.
  void SetupStoryCard(const StoryData& story, platform::ViewLibrary& library, const std::string& barTemplate,
                      platform::GameObject* barParent);
  // Button (unless `withoutButton`), title, description, model, background, then the bars.
  std::vector<platform::GameObject*> GetStoryObjects(bool withoutButton) const;
  LowPolyAnimationEvents* GetLowPolyAnimationEvents() const { return lowPolyAnimationEvents; }
  void ActivateChapterBar(int chapterID);
  void DeactivateChapterBar(int chapterID);
  void DeactivateChapterBars();

 private:
  void SetBarAlpha(int chapterID, float alpha);
};

}  // namespace qor
