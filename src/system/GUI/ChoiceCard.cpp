#include "system/GUI/ChoiceCard.h"

#include "platform/scene/GameObject.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/ViewLibrary.h"

namespace qor {

void ChoiceCard::Setup(StoryChoiceIndicator which, const std::string& answer) {
  indicator = which;
  auto& root = gameObject();
  if (auto* o = platform::FindByName(root, "AnswerCard_Letter"))
    if (auto* t = o->GetComponent<platform::Text>()) t->text = StoryChoiceIndicatorName(which);
  if (auto* o = platform::FindByName(root, "AnswerCard_Text"))
    if (auto* t = o->GetComponent<platform::Text>()) t->text = answer;
  if (auto* rt = root.GetComponent<platform::RectTransform>())
    rt->anchoredPosition.y = kSpacing * static_cast<float>(static_cast<int>(which));
  animatedObjs.assign(1, &root);
}

}  // namespace qor
