#pragma once
// The simulator's asset roots: the authored content and the audio generated from it, each
// taken from its option (`--content`, `--content-audio`), else from the installed tree beside
// the program (`<prefix>/share/qorvana/content`, `.../content-audio`), else, for a program
// still in its build folder, from where the build put them.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "SimHost.h"

namespace qor::sim {

// The content root first, then the audio root; nullopt, with a message naming the missing
// folder, when one is not found.
std::optional<std::vector<std::filesystem::path>> FindContentRoots(const SimOptions& options, std::string* error);

}  // namespace qor::sim
