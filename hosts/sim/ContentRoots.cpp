#include "ContentRoots.h"

#include "platform/services/InstalledData.h"

// Set by the build: the authored content, the generated audio, the installed data relative
// to the installed program, and the folder the program is built into.
#ifndef QOR_DEFAULT_CONTENT
#define QOR_DEFAULT_CONTENT "content"
#endif
#ifndef QOR_CONTENT_AUDIO
#define QOR_CONTENT_AUDIO "content-audio"
#endif
#ifndef QOR_INSTALLED_DATA
#define QOR_INSTALLED_DATA "../share/qorvana"
#endif
#ifndef QOR_BUILD_FOLDER
#define QOR_BUILD_FOLDER ""
#endif

namespace qor::sim {

std::optional<std::vector<std::filesystem::path>> FindContentRoots(const SimOptions& options, std::string* error) {
  const platform::InstalledData data(platform::InstalledData::RunningExecutable(), QOR_INSTALLED_DATA,
                                     QOR_BUILD_FOLDER);
  std::string why;
  const auto content = data.Find("content", options.contentDir, QOR_DEFAULT_CONTENT, &why);
  if (!content) {
    if (error) *error = why + " (choose one with --content)";
    return std::nullopt;
  }
  const auto audio = data.Find("content-audio", options.contentAudioDir, QOR_CONTENT_AUDIO, &why);
  if (!audio) {
    if (error) *error = why + " (choose one with --content-audio)";
    return std::nullopt;
  }
  return std::vector<std::filesystem::path>{*content, *audio};
}

}  // namespace qor::sim
