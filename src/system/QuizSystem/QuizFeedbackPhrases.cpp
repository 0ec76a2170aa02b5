/*
 * Picks a random feedback line for a right or wrong answer, avoiding the line used just before
 * from the same pool.
 */
#include "system/QuizSystem/QuizFeedbackPhrases.h"

#include "platform/core/World.h"
#include "system/QuizSystem/QuizCatalog.h"

namespace qor {

QuizFeedbackPhrases::State& QuizFeedbackPhrases::state() { return platform::World::Current().Static<State>(); }

std::string QuizFeedbackPhrases::RandomCorrect() { return Pick(Correct, state().lastCorrect); }

std::string QuizFeedbackPhrases::RandomWrong() { return Pick(Wrong, state().lastWrong); }

std::string QuizFeedbackPhrases::Pick(std::span<const std::string_view> pool, int& lastIndex) {
  if (pool.empty()) return {};
  // A single phrase has to return here, because the redraw loop below would never end once
  // lastIndex is 0.
  if (pool.size() == 1) return std::string(pool.front());
  const int size = static_cast<int>(pool.size());
  int index = QuizCatalog::RandomIndex(size);
  while (index == lastIndex) index = QuizCatalog::RandomIndex(size);
  lastIndex = index;
  return std::string(pool[static_cast<std::size_t>(index)]);
}

}  // namespace qor
