/*
 * Gives each interface sound a fixed number, a place in a list to loop over and a name as text.
 * The enum, the array and the switch are kept in step by hand, so a new sound has to be added to
 * all three.
 */
#pragma once
// The twelve interface sounds; each value's name is also the name of its clip.
#include <array>
#include <cstdint>

namespace qor {

// The values run from 0 to 11 without gaps, in the array's order, so kAllAudioClipTypes[6] is
// Click.
enum class AudioClipTypes : std::int32_t {
  AutoPause = 0,
  AutoResume = 1,
  ChapterFinished = 2,
  ChapterSwipeLeft_End = 3,
  ChapterSwipeLeft_Start = 4,
  ChapterSwipeRight_Start = 5,
  Click = 6,
  PlayPause = 7,
  StorySwipeLeft_End = 8,
  StorySwipeLeft_Start = 9,
  StorySwipeRight_End = 10,
  StorySwipeRight_Start = 11,
};

// The size is explicit: a thirteenth entry fails to compile, but a missing one would be filled
// with 0, a second AutoPause.
inline constexpr std::array<AudioClipTypes, 12> kAllAudioClipTypes{
    AudioClipTypes::AutoPause,          AudioClipTypes::AutoResume,
    AudioClipTypes::ChapterFinished,    AudioClipTypes::ChapterSwipeLeft_End,
    AudioClipTypes::ChapterSwipeLeft_Start, AudioClipTypes::ChapterSwipeRight_Start,
    AudioClipTypes::Click,              AudioClipTypes::PlayPause,
    AudioClipTypes::StorySwipeLeft_End, AudioClipTypes::StorySwipeLeft_Start,
    AudioClipTypes::StorySwipeRight_End, AudioClipTypes::StorySwipeRight_Start,
};

inline const char* AudioClipTypeName(AudioClipTypes t) {
  switch (t) {
    case AudioClipTypes::AutoPause: return "AutoPause";
    case AudioClipTypes::AutoResume: return "AutoResume";
    case AudioClipTypes::ChapterFinished: return "ChapterFinished";
    case AudioClipTypes::ChapterSwipeLeft_End: return "ChapterSwipeLeft_End";
    case AudioClipTypes::ChapterSwipeLeft_Start: return "ChapterSwipeLeft_Start";
    case AudioClipTypes::ChapterSwipeRight_Start: return "ChapterSwipeRight_Start";
    case AudioClipTypes::Click: return "Click";
    case AudioClipTypes::PlayPause: return "PlayPause";
    case AudioClipTypes::StorySwipeLeft_End: return "StorySwipeLeft_End";
    case AudioClipTypes::StorySwipeLeft_Start: return "StorySwipeLeft_Start";
    case AudioClipTypes::StorySwipeRight_End: return "StorySwipeRight_End";
    case AudioClipTypes::StorySwipeRight_Start: return "StorySwipeRight_Start";
  }
  // Reached only by a number cast to the enum that matches no case.
  return "";
}

}  // namespace qor
