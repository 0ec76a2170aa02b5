#pragma once
// The headless script of qor: one command a line, '#' starts a comment.
//   tap X Y                  a finger down and up at window pixel (X, Y)
//   drag X1 Y1 X2 Y2 S       down at the first point, moved to the second over S seconds, up
//   wait S                   S seconds of frames
//   shot FILE.png            the current frame, rendered by the software back end
//   key K                    a key of the desktop window: up, down or space (the pupil's
//                            pace; quiet while a text field has the focus), BACKSPACE or
//                            RETURN (for the text field that has the focus)
//   type TEXT                the rest of the line typed into the text field that has the
//                            focus, as the keyboard's text input would
//   call NAME                a screen transition of GUIManager by its name, e.g.
//                            TransitionMainMenuToChapterSelect (until the screens' controls
//                            are wired)
#include <string>
#include <vector>

namespace qor::desktop {

struct ScriptCommand {
  enum class Kind { Tap, Drag, Wait, Shot, Key, Call, Type } kind = Kind::Wait;
  float args[5] = {0, 0, 0, 0, 0};
  std::string text;
  int line = 0;
};

// Parses a script; false with `error` naming the line when a command is unknown or malformed.
bool ParseScript(const std::string& source, std::vector<ScriptCommand>& out, std::string& error);
bool LoadScript(const std::string& path, std::vector<ScriptCommand>& out, std::string& error);

// Calls the GUIManager transition of that name; false when there is none.
bool CallTransition(const std::string& name);

}  // namespace qor::desktop
