/*
 * Passes log lines on to the trace with tokens masked. Forward asks QorTrace whether the line
 * would be kept before doing any text work; then TraceText adds the level's mark and Redacted
 * masks in two passes, first the class's own token wherever it stands, then what follows "Bearer
 * ".
 */
#include "system/ClassSystem/QorTraceLogFeed.h"

#include "platform/core/World.h"
#include "platform/scene/SingleInstance.h"
#include "system/ClassSystem/QorTrace.h"
#include "system/SaveSystem/SaveGameManager.h"

namespace qor {

using platform::LogLevel;
using platform::LogMessage;
using platform::World;

namespace {

// Starts with a bracket, which TokenChar refuses, so the second pass of Redacted leaves an
// existing mask alone.
constexpr std::string_view kMask = "[token]";
constexpr std::string_view kBearer = "Bearer ";

bool TokenChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '+' || c == '/' || c == '=';
}

// The token of the class the pupil is in; found without creating a save manager.
std::string ParticipantToken() {
  const auto* manager = platform::SingleInstance<SaveGameManager>::Get();
  if (!manager) return {};
  const auto& c = manager->savedData.savedClassData;
  return c.participantToken;
}

}  // namespace

void QorTraceLogFeed::Forward(const LogMessage& message) {
  if (!QorTrace::Enabled() || !QorTrace::Running() || !QorTrace::IsDebugDevice()) return;
  auto& s = World::Current().Static<State>();
  if (s.forwarding) return;
  // Stops a line logged inside the call below from entering again. The catch swallows exceptions,
  // so the reset after it is reached.
  s.forwarding = true;
  try {
    QorTrace::LogLine(TraceText(message, ParticipantToken()));
  } catch (...) {
    // The trace is a bystander of the log: a failure there never reaches the line's writer.
  }
  s.forwarding = false;
}

std::string QorTraceLogFeed::TraceText(const LogMessage& message, std::string_view participantToken) {
  const char* mark = message.level == LogLevel::Error ? "[E] " : message.level == LogLevel::Warning ? "[W] " : "";
  return mark + Redacted(message.text, participantToken);
}

std::string QorTraceLogFeed::Redacted(std::string text, std::string_view participantToken) {
  // An empty token would match at every position and the loop would never end.
  if (!participantToken.empty())
    for (auto at = text.find(participantToken); at != std::string::npos; at = text.find(participantToken, at + kMask.size()))
      text.replace(at, participantToken.size(), kMask);
  for (auto at = text.find(kBearer); at != std::string::npos; at = text.find(kBearer, at + 1)) {
    // "Bearer ab.c, retry" becomes "Bearer [token], retry", as the comma is no TokenChar.
    const std::size_t from = at + kBearer.size();
    std::size_t to = from;
    while (to < text.size() && TokenChar(text[to])) ++to;
    if (to == from) continue;  // nothing, or a mask already
    text.replace(from, to - from, kMask);
  }
  return text;
}

}  // namespace qor
