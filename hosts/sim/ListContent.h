#pragma once
// `qor-sim --list-content`: the story catalogue as the app loads it at start, with every
// chapter's media by cue and type.
#include <string>

namespace qor::sim {

class SimHost;

// The listing of the currently loaded catalogue; loads each story's chapters and each
// chapter's media on the way (as the chapter-select screen and a chapter start would).
std::string ContentListing();
// Runs the start sequence and prints the listing; returns the process exit code.
int ListContent(SimHost& host);

}  // namespace qor::sim
