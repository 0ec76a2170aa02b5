/*
 * Loads each built-in set on first use and keeps it in the world's State. Story1807 and Story1943
 * pass their own slot and path to Get, which asks the asset store for a QuizContentSet; from_json
 * builds one from its JSON, and the callers receive copies of the kept list.
 */
#include "system/QuizSystem/QuizBuiltInQuestions.h"

#include <nlohmann/json.hpp>

#include "platform/assets/AssetStore.h"
#include "platform/core/World.h"
#include "system/ContentCreation/ContentJson.h"

namespace qor {

void from_json(const nlohmann::json& j, QuizContentSet& out) {
  content::Read(j, "story", out.story);
  auto it = j.find("questions");
  // A missing or null list is accepted and gives a set without questions; a value of another type
  // is an error and throws.
  if (it == j.end() || it->is_null()) return;
  if (!it->is_array()) throw std::runtime_error("field 'questions': not an array");
  for (const auto& item : *it) {
    std::string category, question;
    std::vector<std::string> answers;
    std::vector<int> chapters;
    content::Read(item, "category", category);
    content::Read(item, "question", question);
    content::Read(item, "answers", answers);
    content::Read(item, "chapters", chapters);
    out.questions.push_back(QuizQuestion(std::move(category), std::move(question), StoryChoiceIndicator::A, answers)
                                .After(std::move(chapters)));
  }
}

const std::vector<QuizQuestion>& QuizBuiltInQuestions::Get(Loaded& loaded, const char* path) {
  if (loaded.looked) return loaded.questions;
  // Set before the load, so a set that fails is neither read nor logged again in this world; the
  // empty list is returned from then on.
  loaded.looked = true;
  auto& w = platform::World::Current();
  std::optional<QuizContentSet> set;
  if (auto* assets = w.services().Find<platform::AssetStore>()) set = assets->Load<QuizContentSet>(path);
  if (set)
    loaded.questions = std::move(set->questions);
  else
    w.log().Error(std::string("[Quiz] The built-in questions at ") + path +
                  " could not be read; only a downloaded set can give a quiz.");
  return loaded.questions;
}

std::vector<QuizQuestion> QuizBuiltInQuestions::Story1807() {
  return Get(platform::World::Current().Static<State>().story1807, Story1807Path);
}

std::vector<QuizQuestion> QuizBuiltInQuestions::Story1943() {
  return Get(platform::World::Current().Static<State>().story1943, Story1943Path);
}

}  // namespace qor
