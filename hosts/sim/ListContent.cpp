/*
 * Builds a text listing of the story catalogue and prints it once the start sequence has
 * succeeded. ContentListing walks stories, then chapters, then media, and loads each level just
 * before it reads that level's list. ListContent subscribes to the log before it does anything
 * else, so problems from the start sequence and from loading during the walk both reach stderr and
 * stay out of the listing.
 */
#include "ListContent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "SimHost.h"
#include "platform/text/Format.h"
#include "system/ContentLoaderSystem/ContentLoaderSystem.h"

namespace qor::sim {

using platform::Format;

namespace {

std::string MinutesSeconds(float seconds) {
  // Rounding comes before the split, so 59.6 becomes 60 and prints as 1:00 rather than 0:60.
  const long s = std::lround(seconds);
  return Format("{0}:{1:D2}", s / 60, s % 60);
}

std::string AudioOrDash(const std::string& path) { return path.empty() ? "-" : path; }

}  // namespace

std::string ContentListing() {
  std::string out;
  // Copies: loading chapters and media must not disturb the lists being walked.
  const auto stories = ContentLoaderSystem::StoryList();
  out += Format("{0} stories in the catalogue\n", stories.size());
  for (size_t s = 0; s < stories.size(); ++s) {
    const auto& story = stories[s];
    out += Format("Story {0}: {1} [asset {2}, cue {3}, {4} chapter bars]\n", s, story.storyName, story.name,
                  story.cueID, story.chapterCount);
    out += "  theme " + AudioOrDash(story.GUITheme) + ", click " + AudioOrDash(story.GUIThemeClick) + "\n";
    // The loader is given 1-based numbers while the listing prints the 0-based index: "Story 0" is
    // loaded as 1.
    ContentLoaderSystem::LoadChapterAssets(static_cast<int>(s) + 1);
    const auto chapters = ContentLoaderSystem::ChapterList();
    for (size_t c = 0; c < chapters.size(); ++c) {
      const auto& chapter = chapters[c];
      out += Format("  Chapter {0}: {1} ({2}) [asset {3}, key \"{4}\"]\n", c, chapter.chapterTitle,
                    MinutesSeconds(chapter.chapterDuration), chapter.name, chapter.cueID);
      ContentLoaderSystem::LoadMediaAssets(static_cast<int>(s) + 1, static_cast<int>(c) + 1);
      // No copy is needed here, because nothing is loaded between this line and the last use of
      // the list.
      const auto& media = ContentLoaderSystem::MediaList();
      for (const auto& m : media) {
        std::string line = Format("    P{0} {1} {2}", m.cueID, MediaTypeName(m.type), m.name);
        // The count includes the entry itself, so 1 means its cue is unique and 2 or more marks
        // alternatives for the same cue.
        const auto sameCue = std::count_if(media.begin(), media.end(), [&](const NewMedia& o) { return o.cueID == m.cueID; });
        if (sameCue > 1)
          line += Format(" (alternative: challenge {0}, answer {1})", m.challengeOutcome ? "won" : "lost",
                         StoryChoiceIndicatorName(m.indicator));
        if (m.type == MediaType::Challenge)
          line += Format(" challenge {0} {1:F0} s", ChallengeTypeName(m.challengeData.type), m.challengeData.duration);
        if (m.type == MediaType::StoryChoice)
          line += Format(" \"{0}\" with {1} answers", m.storyChoiceData.question, m.storyChoiceData.answers.size());
        out += line + "\n";
      }
      if (media.empty()) out += "    (no media)\n";
    }
    if (chapters.empty()) out += "  (no chapters)\n";
  }
  ContentLoaderSystem::UnloadMediaAssets();
  ContentLoaderSystem::UnloadAllChapterAssets();
  return out;
}

int ListContent(SimHost& host) {
  // The listing goes to stdout; what went wrong while loading goes to stderr.
  auto problems = host.world().log().Subscribe([](const void*, const platform::LogMessage& m) {
    if (m.level != platform::LogLevel::Info) std::fprintf(stderr, "%s\n", m.text.c_str());
  });
  if (!host.RunStartup()) return 1;
  std::fputs(ContentListing().c_str(), stdout);
  return 0;
}

}  // namespace qor::sim
