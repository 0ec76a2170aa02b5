/*
 * Turns script text into a list of commands and holds the table of screen transitions that a
 * script may call by name. LoadScript reads the file and ParseScript walks its lines, leaving each
 * one that is not blank to ParseLine, which checks the arguments before anything runs. An error
 * gains its context on the way out: the reason from ParseLine, the line number from ParseScript,
 * the path from LoadScript. The same table serves the check while parsing and the call itself.
 */
#include "Script.h"

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "system/GUI/GUIManager.h"

namespace qor::desktop {

namespace {

// Wants exactly n finite numbers and nothing after them: for n = 2, "10 20" passes, "10" and "10
// 20 30" fail.
bool Numbers(std::istringstream& in, float* out, int n) {
  for (int i = 0; i < n; ++i)
    if (!(in >> out[i]) || !std::isfinite(out[i])) return false;
  std::string rest;
  return !(in >> rest);
}

using TransitionTable = std::map<std::string, void (*)()>;
// Declared ahead because ParseLine checks names against the table, which is defined further down.
const TransitionTable& Transitions();

// The reason doubles as the result: why must come in empty, and if it is still empty at the end
// the line is good. After a failure c may be partly filled.
bool ParseLine(const std::string& line, ScriptCommand& c, std::string& why) {
  std::istringstream in(line);
  std::string word;
  in >> word;
  using K = ScriptCommand::Kind;
  if (word == "tap") {
    c.kind = K::Tap;
    if (!Numbers(in, c.args, 2)) why = "tap X Y";
  } else if (word == "drag") {
    c.kind = K::Drag;
    if (!Numbers(in, c.args, 5) || c.args[4] < 0) why = "drag X1 Y1 X2 Y2 S (S 0 or more)";
  } else if (word == "wait") {
    c.kind = K::Wait;
    if (!Numbers(in, c.args, 1) || c.args[0] < 0 || c.args[0] > 3600) why = "wait S (0 to 3600)";
  } else if (word == "shot" || word == "key" || word == "call") {
    // The three share one form, a single word, so a file name cannot hold spaces. A shot's name
    // needs five characters, one more than ".png" alone; the ending itself is not checked.
    c.kind = word == "shot" ? K::Shot : word == "key" ? K::Key : K::Call;
    std::string rest;
    if (!(in >> c.text) || (in >> rest)) why = word + " takes one word";
    else if (c.kind == K::Key && c.text != "up" && c.text != "down" && c.text != "space" && c.text != "BACKSPACE" &&
             c.text != "RETURN")
      why = "key up, down, space, BACKSPACE or RETURN";
    else if (c.kind == K::Shot && c.text.size() < 5) why = "shot FILE.png";
    else if (c.kind == K::Call && !Transitions().count(c.text)) why = "no transition '" + c.text + "'";
  } else if (word == "type") {
    c.kind = K::Type;
    // Takes the rest of the line with its spaces. Only the one space after the command is dropped,
    // so a second one is typed; a carriage return from a Windows line ending is removed.
    std::getline(in, c.text);
    if (!c.text.empty() && c.text.front() == ' ') c.text.erase(0, 1);
    if (!c.text.empty() && c.text.back() == '\r') c.text.pop_back();
    if (c.text.empty()) why = "type TEXT";
  } else {
    why = "unknown command '" + word + "'";
  }
  return why.empty();
}

}  // namespace

// Stops at the first bad line; out then still holds the commands before it.
bool ParseScript(const std::string& source, std::vector<ScriptCommand>& out, std::string& error) {
  out.clear();
  std::istringstream in(source);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // Cuts at the first # wherever it stands, so typed text cannot contain one.
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    ScriptCommand c;
    c.line = number;
    std::string why;
    if (!ParseLine(line, c, why)) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
    out.push_back(c);
  }
  return true;
}

bool LoadScript(const std::string& path, std::vector<ScriptCommand>& out, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  if (!ParseScript(ss.str(), out, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

namespace {

// Built on the first call and kept, so the reference stays valid for the rest of the run.
const TransitionTable& Transitions() {
  static const TransitionTable kTransitions{
      {"TransitionMainMenuToChapterSelect", GUIManager::TransitionMainMenuToChapterSelect},
      {"TransitionChapterSelectToMainMenu", GUIManager::TransitionChapterSelectToMainMenu},
      {"TransitionChapterSelectToPlaymode", GUIManager::TransitionChapterSelectToPlaymode},
      {"TransitionPlaymodeToChapterSelect", GUIManager::TransitionPlaymodeToChapterSelect},
      {"TransitionPlaymodeToStoryChoicePrompt", GUIManager::TransitionPlaymodeToStoryChoicePrompt},
      {"TransitionStoryChoicePromptToStoryChoice", GUIManager::TransitionStoryChoicePromptToStoryChoice},
      {"TransitionStorychoiceToPlaymode", GUIManager::TransitionStorychoiceToPlaymode},
      {"TransitionToOptionsMenu", GUIManager::TransitionToOptionsMenu},
      {"TransitionFromOptionsMenu", GUIManager::TransitionFromOptionsMenu},
      {"TransitionFromChapterSelectToTimeline", GUIManager::TransitionFromChapterSelectToTimeline},
      {"TransitionFromTimelineToChapterSelect", GUIManager::TransitionFromTimelineToChapterSelect},
      {"StartStoryChoice", [] {
         // A fixed question with three answers, so a script can open a story choice without
         // playing up to one.
         GUIManager::StartStoryChoice({{"Løb ned til havnen og se skibene", StoryChoiceIndicator::A},
                                       {"Bliv hjemme og hjælp mor", StoryChoiceIndicator::B},
                                       {"Følg efter Jens til volden", StoryChoiceIndicator::C}},
                                      "Kanonerne tordner over byen. Hvad gør Maren nu?");
       }},
  };
  return kTransitions;
}

}  // namespace

// Runs the transition at once, in the caller's frame; false means the name is not in the table and
// nothing was called.
bool CallTransition(const std::string& name) {
  auto it = Transitions().find(name);
  if (it == Transitions().end()) return false;
  it->second();
  return true;
}

}  // namespace qor::desktop
