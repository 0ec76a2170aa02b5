/*
 * Gathers readings through static setters and adders that write to the one registered instance,
 * and turns them into text with BuildBody. That text leaves in three ways: as a new local file, as
 * a mail sent through the mail member, or as a mailto link for the mail program. None of the three
 * clears the record, so a later save holds the earlier values again, as far as the list limit has
 * kept them.
 */
#include "system/DataCollection/DataCollection.h"

#include <chrono>
#include <ctime>

#include "platform/core/World.h"
#include "platform/net/HttpMessage.h"
#include "platform/scene/SingleInstance.h"
#include "platform/services/Files.h"
#include "platform/services/UrlOpener.h"
#include "platform/text/Format.h"
#include "system/ClassSystem/UtcClock.h"

namespace qor {

using platform::World;

namespace {

// Danish for "unknown"; takes the place of an empty participant id in the file name and in the
// mailto subject.
constexpr const char* kUnknown = "ukendt";

template <class T>
std::string Text(const T& v) {
  // The choice is made at compile time because a float does not convert to the returned string;
  // text passes through unchanged.
  if constexpr (std::is_same_v<T, float>) {
    return platform::ShortestFloat(v);
  } else {
    return v;
  }
}

template <class T>
std::string List(const std::vector<T>& values) {
  std::string out;
  // The comma follows each value, the last one too: "A" and "B" give "A,B,", and an empty list
  // gives an empty string.
  for (const auto& v : values) out += Text(v) + ",";
  return out;
}

std::string LocalTimeForFile() {
  const std::time_t t = std::chrono::system_clock::to_time_t(UtcClock::Now());
  std::tm local{};
  localtime_r(&t, &local);
  char buf[32];
  // The pattern has no colons or slashes, so the result can stand in a file name. It is 19
  // characters long and fits the buffer with its closing zero.
  std::strftime(buf, sizeof buf, "%Y-%m-%d_%H-%M-%S", &local);
  return buf;
}

// Characters, not bytes: a UTF-8 continuation byte does not count.
std::size_t CharacterCount(const std::string& text) {
  std::size_t n = 0;
  // Continuation bytes have the top bits 10. "Løb" is four bytes, and the second byte of "ø" (B8)
  // is skipped, which gives 3.
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace

DataCollection* DataCollection::Instance() { return platform::SingleInstance<DataCollection>::Get(); }

// Makes this component the one that Instance() returns; the static operations depend on this
// having run.
void DataCollection::Awake() { platform::SingleInstance<DataCollection>::Register(this); }

template <class T>
void DataCollection::Keep(std::vector<T>& list, T value) {
  list.push_back(std::move(value));
  // Trims after adding, so the newest value is always kept: a full list grows to 121 and loses its
  // first value. The count is computed, so a list that was already too long is cut back in one go.
  if (list.size() > MaxListValues) list.erase(list.begin(), list.begin() + (list.size() - MaxListValues));
}

// ---- static operations ----

void DataCollection::SetParticpantID(const std::string& id) {
  if (auto* d = Instance()) d->participantsID = id;
}
void DataCollection::SetBatteryLevelStart(float level) {
  if (auto* d = Instance()) d->batteryLevelStart = level;
}
void DataCollection::SetBatteryLevelEnd(float level) {
  if (auto* d = Instance()) d->batteryLevelEnd = level;
}
void DataCollection::SetMobileModel(const std::string& model) {
  if (auto* d = Instance()) d->mobileModel = model;
}
void DataCollection::SetMobileOS(const std::string& os) {
  if (auto* d = Instance()) d->mobileOS = os;
}
void DataCollection::AddCruisingSpeed(float speed) {
  if (auto* d = Instance()) Keep(d->CruisingSpeeds, speed);
}
// Stamps and speeds are separate lists, each trimmed by itself. They match by position only as
// long as callers add to both equally often.
void DataCollection::AddCruisingSpeedStamp(float stamp) {
  if (auto* d = Instance()) Keep(d->CruisingSpeedStamps, stamp);
}
void DataCollection::AddTimeSpeedOnHV(float seconds) {
  if (auto* d = Instance()) Keep(d->timeSpendOnHV, seconds);
}
void DataCollection::AddStoryPath(const std::string& path) {
  if (auto* d = Instance()) Keep(d->storyPath, path);
}
void DataCollection::AddCHChruisingSpeed(float speed) {
  if (auto* d = Instance()) Keep(d->CHCruisingSpeeds, speed);
}
void DataCollection::AddCHCruisingSpeedStamp(float stamp) {
  if (auto* d = Instance()) Keep(d->CHCruisingSpeedStamps, stamp);
}
// The values go through Keep one by one, so a batch of 200 leaves its last 120 in the list.
void DataCollection::AddCHSpeed(const std::vector<float>& speeds) {
  if (auto* d = Instance())
    for (float v : speeds) Keep(d->CHSpeeds, v);
}
void DataCollection::AddCHSpeedStamps(const std::vector<float>& stamps) {
  if (auto* d = Instance())
    for (float v : stamps) Keep(d->CHSpeedStamps, v);
}
void DataCollection::StopRegistered() {
  if (auto* d = Instance()) d->stops += 1;
}

void DataCollection::SaveRunToDisk() {
  if (auto* d = Instance()) return d->_SaveRunToDisk();
  auto& reported = World::Current().Static<Reported>();
  // The exchange sets the flag and returns its old value, so the first call goes on to the warning
  // and later ones stop here.
  if (std::exchange(reported.saveMissing, true)) return;
  World::Current().log().Warning("[DataCollection] SaveRunToDisk: ingen DataCollection-instans i scenen.");
}

void DataCollection::SendMail() {
  auto* d = Instance();
  if (!d) return;
  // The subject carries the id because BuildBody leaves it out. Subject and body must be filled in
  // before the mail is sent.
  d->mail.subject = "Participant ID: " + d->participantsID;
  d->mail.body = d->BuildBody();
  d->mail.SendMail();
}

std::string DataCollection::PrepareMailto() {
  if (auto* d = Instance()) return d->_PrepareMailto();
  // Uses its own flag, so an earlier warning about saving does not silence this one.
  auto& reported = World::Current().Static<Reported>();
  if (!std::exchange(reported.mailtoMissing, true))
    World::Current().log().Warning("[DataCollection] PrepareMailto: ingen DataCollection-instans i scenen.");
  return {};
}

// ---- the record ----

std::string DataCollection::BuildBody() const {
  // The participant id is not part of this text; the file puts it on a line above, and both mail
  // routes put it in the subject. Rows after the first start with " /".
  std::string out;
  out += "MobileDevice: " + mobileModel + "\n";
  out += " /MobileOS: " + mobileOS + "\n";
  out += " /BatteryStart: " + Text(batteryLevelStart) + "\n";
  out += " /BatteryEnd: " + Text(batteryLevelEnd) + "\n";
  out += " /Stops: " + std::to_string(stops) + "\n";
  out += " /CrusingSpeeds: " + List(CruisingSpeeds) + "\n";
  out += " /CruisingSpeedStamps: " + List(CruisingSpeedStamps) + "\n";
  out += " /TimeSpeendOnHV: " + List(timeSpendOnHV) + "\n";
  out += " /StoryPath: " + List(storyPath) + "\n";
  out += " /CHCrusingSpeeds: " + List(CHCruisingSpeeds) + "\n";
  out += " /CHCrusingSpeedStamps: " + List(CHCruisingSpeedStamps) + "\n";
  out += " /CHSpeeds: " + List(CHSpeeds) + "\n";
  out += " /CHSpeedStamps: " + List(CHSpeedStamps) + "\n";
  return out;
}

std::string DataCollection::IdForFileName(const std::string& participantId) {
  std::string out;
  for (const char c : participantId) {
    if (out.size() == MaxIdInFileName) break;
    // Works byte by byte, so a two-byte letter such as "ø" becomes two underscores: "Bo Sø" gives
    // "Bo_S__". Different ids can therefore end up with the same name part.
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    out += plain ? c : '_';
  }
  return out.empty() ? std::string(kUnknown) : out;
}

std::string DataCollection::FileName(const std::string& localTime, const std::string& participantId) {
  return "loeb_" + localTime + "_" + IdForFileName(participantId) + ".txt";
}

void DataCollection::_SaveRunToDisk() {
  auto& log = world().log();
  // A standard exception from any step below ends as a warning in the log, so a failed save does
  // not interrupt the caller.
  try {
    const auto& files = world().Service<platform::Files>();
    const platform::fs::path folder = files.Resolve(Folder);
    std::string error;
    // A failure reported by return value is turned into an exception, so that one handler logs
    // both kinds.
    if (!platform::Files::CreateFolder(folder, &error)) throw std::runtime_error(error);
    // A new file each time: a second save within the same second gets a number.
    const std::string stem = FileName(LocalTimeForFile(), participantsID);
    platform::fs::path path = folder / stem;
    // Cuts the four characters of ".txt" and puts the number before the extension; the first clash
    // gives "-2", the next "-3".
    for (int n = 2; platform::fs::exists(path); ++n)
      path = folder / (stem.substr(0, stem.size() - 4) + "-" + std::to_string(n) + ".txt");
    if (!platform::Files::WriteAtomic(path, "Participant ID: " + participantsID + "\n" + BuildBody(), &error))
      throw std::runtime_error(error);
    log.Info("[DataCollection] Løb gemt lokalt: " + path.string());
  } catch (const std::exception& e) {
    log.Warning(std::string("[DataCollection] Kunne ikke gemme løb lokalt: ") + e.what());
  }
}

// ---- the mail program ----

std::string DataCollection::EscapeData(const std::string& text, std::string_view keep) {
  return platform::PercentEncode(text, keep);
}

std::string DataCollection::MailtoLink(const std::string& recipient, const std::string& subject,
                                       const std::string& body) {
  // Line breaks in a mailto body are CR LF (RFC 6068).
  std::string crlf;
  // Leaves room for the added carriage returns: BuildBody ends thirteen rows, which fits in 16. A
  // text with more breaks still works, as the string grows.
  crlf.reserve(body.size() + 16);
  for (const char c : body) {
    // A break that already has its carriage return is left alone, so CR LF does not become CR CR
    // LF.
    if (c == '\n' && (crlf.empty() || crlf.back() != '\r')) crlf += '\r';
    crlf += c;
  }
  // Subject and body are encoded without exceptions, so an "&" or "?" in them cannot start a new
  // field of the link.
  return "mailto:" + EscapeData(recipient, "@") + "?subject=" + EscapeData(subject) + "&body=" + EscapeData(crlf);
}

std::string DataCollection::_PrepareMailto() {
  auto& log = world().log();
  const std::string id = participantsID.empty() ? std::string(kUnknown) : participantsID;
  const std::string body = BuildBody();
  const std::string link = MailtoLink(mail.RecipientAddress, "QOR-data – Participant " + id, body);
  // Measures the encoded link, where a space takes three characters ("%20"), so it can be far
  // longer than the body. Exactly 32000 still passes.
  if (link.size() > MaxMailtoLength) {
    log.Warning("[DataCollection] The mail link would be " + std::to_string(link.size()) +
                " characters long, more than mail programs take; the record stays in the file.");
    return {};
  }
  auto* opener = world().services().Find<platform::UrlOpener>();
  // The null test comes first, so a missing opener and a refused link both give the empty result
  // that tells the caller nothing was handed over.
  if (!opener || !opener->Open(link)) {
    log.Warning("[DataCollection] No mail program took the link; the record stays in the file.");
    return {};
  }
  // Counts the characters of the plain body, so the number differs from the link's length.
  log.Info("[DataCollection] Mail klargjort til " + mail.RecipientAddress + " (" +
           std::to_string(CharacterCount(body)) + " tegn)");
  return link;
}

}  // namespace qor
