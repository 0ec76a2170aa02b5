// The quiz catalogue's two costs that grow with a downloaded set: drawing ten questions from
// a pool of 1,000 (by category, shuffled, answers shuffled), and reading and validating a
// cached set of 1,000 questions from the data folder (the file read, the JSON, the checks).
// The questions have texts of the length the built-in ones have.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/core/World.h"
#include "platform/services/Files.h"
#include "platform/services/Random.h"
#include "system/QuizSystem/QuizCatalog.h"

using namespace qor;
namespace fs = std::filesystem;

namespace {

constexpr int kQuestions = 1000;
const char* const kCategories[] = {"story", "context", "timeline"};

struct QuizWorld {
  fs::path folder = fs::temp_directory_path() / ("qor-bench-quiz-" + std::to_string(::getpid()));
  platform::World world;
  QuizWorld() {
    fs::remove_all(folder);
    world.services().Emplace<platform::Files>(folder);
    world.services().Emplace<platform::Random>(1);
  }
  ~QuizWorld() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

QuizSetDto ThousandQuestions() {
  QuizSetDto set{"qor-1807", 12, {}};
  for (int i = 0; i < kQuestions; ++i) {
    QuizQuestionDto q;
    q.id = 'q' + std::to_string(i);
    q.text = "Hvad skete der i København den ";
    q.text += std::to_string(i % 28 + 1);
    q.text += ". september 1807, da englænderne kom?";
    q.category = kCategories[i % 3];
    q.chapters = {i % 3 + 1};
    for (int a = 0; a < 4; ++a)
      q.answers.push_back({q.id + '-' + std::to_string(a), "Svar nummer " + std::to_string(a) + " om byen og flåden",
                           a == i % 4});
    set.questions.push_back(std::move(q));
  }
  return set;
}

}  // namespace

static void BM_QuizDrawTenOfAThousand(benchmark::State& state) {
  QuizWorld q;
  const std::vector<QuizQuestion> pool = QuizCatalog::Convert(ThousandQuestions());
  for (auto _ : state) {
    auto drawn = QuizCatalog::TakeTen(pool);
    if (drawn.size() != 10) state.SkipWithError("did not draw ten");
    benchmark::DoNotOptimize(drawn);
  }
}
BENCHMARK(BM_QuizDrawTenOfAThousand)->Unit(benchmark::kMicrosecond);

static void BM_QuizReadAndValidateACachedThousand(benchmark::State& state) {
  QuizWorld q;
  if (!QuizCatalog::Store("qor-1807", ThousandQuestions())) state.SkipWithError("store failed");
  for (auto _ : state) {
    auto set = QuizCatalog::ReadCache("qor-1807");
    if (!set) state.SkipWithError("read failed");
    auto usable = QuizCatalog::Convert(*set);
    if (usable.size() != kQuestions) state.SkipWithError("questions lost");
    benchmark::DoNotOptimize(usable);
  }
}
BENCHMARK(BM_QuizReadAndValidateACachedThousand)->Unit(benchmark::kMillisecond);
