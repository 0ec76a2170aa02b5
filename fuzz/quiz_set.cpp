// A quiz set of any bytes, as the server answers it and the quiz cache holds it: the cache's
// reader must read it exactly as the server API's reader does (the same set, or none with the
// same reason), and the questions the catalogue keeps of it must be ones a card can show.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "platform/core/World.h"
#include "system/ClassSystem/QorApiJson.h"
#include "system/QuizSystem/QuizCatalog.h"
#include "system/QuizSystem/QuizSetReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qor;
  const std::string_view text = fuzz::Bytes(data, size);
  std::string apiError, readerError;
  const auto api = QorApiJson::ReadQuizSet(text, &apiError);
  const auto read = QuizSetReader::Read(text, &readerError);
  fuzz::Check(read == api, "the cache reader and the API reader read the same set");
  fuzz::Check(readerError == apiError, "the cache reader and the API reader give the same reason");
  if (!read) return 0;
  platform::World world;
  for (const auto& q : QuizCatalog::Convert(*read)) {
    fuzz::Check(!q.question.empty() && q.question.size() <= QuizCatalog::MaxQuestionBytes,
                "a kept question has a text");
    fuzz::Check(q.answers.size() >= 2 && q.answers.size() <= 4, "a kept question has 2 to 4 answers");
    fuzz::Check(static_cast<std::size_t>(q.correct) < q.answers.size(), "the correct answer is one of them");
    for (std::size_t k = 0; k < q.answers.size(); ++k)
      fuzz::Check(static_cast<std::size_t>(q.answers[k].indicator) == k && !q.answers[k].answer.empty() &&
                      q.answers[k].answer.size() <= QuizCatalog::MaxAnswerBytes,
                  "answers are lettered in order and have a text");
  }
  return 0;
}
