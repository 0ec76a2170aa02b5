#pragma once
// The page around the app: what the host asks of the browser and learns from it (page.js
// holds the JavaScript side). Everything here runs on the page's one thread; the browser's
// events are gathered by page.js between frames and read by the host in its frame.
#include <optional>
#include <string>
#include <vector>

#include "platform/sensors/DeviceMotion.h"

namespace qor::web {

// The address's search part ("?pupil=walk&fast=8") and origin ("http://host:port").
std::string PageSearch();
std::string PageOrigin();

// The data folder on IndexedDB: mounted, and filled from the browser's store in the
// background. State: 0 while filling, 1 ready, -1 failed (the app runs on what it has).
void MountDataFolder(const std::string& folder);
int DataFolderState();
// Copies the in-memory data folder to IndexedDB (a copy already under way is followed by
// one more). page.js copies it on its own when the page is hidden or left.
void PersistDataFolder();

// Whether the pupil has tapped the page yet (sound and motion need a gesture first).
bool PageTapped();
// The motion sensor's permission: 0 not settled yet, 1 granted, -1 refused or no sensor.
int MotionPermission();
// The motion events since the last call.
std::vector<platform::DeviceMotionReading> TakeMotion();
// Stops collecting motion events (a virtual pupil feeds the accelerometer instead).
void IgnoreMotion();

// The on-screen keyboard: the page's hidden text box focused while `open` (see PageKeyboard).
void OpenKeyboard(bool open);
// The next of the box's changes since the last call: "v" and the box's new contents, or "k"
// and a key the contents do not show ("kReturn", "kEscape", "kBackspace" in an empty box);
// none when there are no more.
std::optional<std::string> TakeTyping();

// Whether the page is visible (not a hidden tab, not a locked phone).
bool PageVisible();
// Keeps the screen on while `on` (a wake lock, taken again when the page is shown again).
void KeepScreenOn(bool on);

// The state object tests and measurements read (window.qorState).
void PublishState(bool ready, const std::string& screen, double firstFrameMs, double frameMs);
// A line of the app's log: kept in qorState.log (the last 300) and printed to the console.
void PublishLog(const std::string& line);
// The app cannot start: the page shows why, in Danish.
void ShowFailure(const std::string& why);
// Opens a link (a mailto: message) the way the browser does.
bool OpenLink(const std::string& url);

double NowMs();  // performance.now()

}  // namespace qor::web
