#pragma once
// The research record of the app's use: device, operating system and battery at the start,
// the cruising speeds over time, the time spent on story choices, and the cruising speed,
// speed samples and their times of every challenge. After every challenge the whole record
// is written as a new text file in the data folder's "QOR-resultater"; it can also be mailed
// (MonoGmail, on the same object) or handed to the mail program as a prefilled mailto link.
// The record is independent of the class results.
//
// Each list keeps its newest MaxListValues values (the oldest go first), so the mailto link
// of a long session stays within what mail programs take (about 12 kB with every list full;
// see MaxMailtoLength). The participant id is typed by a person: it stands unchanged in the
// content, and only its letters, digits, '-' and '_' go into the file name, so no name can
// leave the folder.
//
// One in the scene; the static operations act on Instance() and do nothing without one
// (saving and the mail link say so once per world).
#include <string>
#include <vector>

#include "platform/scene/Component.h"
#include "system/DataCollection/MonoGmail.h"

namespace qor {

class DataCollection : public platform::Component {
 public:
  static constexpr const char* Folder = "QOR-resultater";
  static constexpr std::size_t MaxListValues = 120;
  static constexpr std::size_t MaxIdInFileName = 40;
  // Longest mailto link handed over; a longer one is refused with a warning (the file stays).
  static constexpr std::size_t MaxMailtoLength = 32000;

  std::string participantsID;
  std::string mobileModel, mobileOS;
  float batteryLevelStart = 0;
  float batteryLevelEnd = 0;
  int stops = 0;
  std::vector<float> CruisingSpeeds, CruisingSpeedStamps;
  std::vector<float> timeSpendOnHV;
  std::vector<std::string> storyPath;
  std::vector<float> CHCruisingSpeeds, CHCruisingSpeedStamps;
  std::vector<float> CHSpeeds, CHSpeedStamps;

  static DataCollection* Instance();
  void Awake() override;

  static void SetParticpantID(const std::string& id);
  static void SetBatteryLevelStart(float level);
  static void SetBatteryLevelEnd(float level);
  static void SetMobileModel(const std::string& model);
  static void SetMobileOS(const std::string& os);
  static void AddCruisingSpeed(float speed);
  static void AddCruisingSpeedStamp(float stamp);
  static void AddTimeSpeedOnHV(float seconds);
  static void AddStoryPath(const std::string& path);
  static void AddCHChruisingSpeed(float speed);
  static void AddCHCruisingSpeedStamp(float stamp);
  static void AddCHSpeed(const std::vector<float>& speeds);
  static void AddCHSpeedStamps(const std::vector<float>& stamps);
  static void StopRegistered();
  static void SaveRunToDisk();
  static void SendMail();
  // The link handed to the mail program; empty when none was handed over.
  static std::string PrepareMailto();

  // The thirteen lines of the record.
  std::string BuildBody() const;
  // "loeb_<yyyy-MM-dd_HH-mm-ss>_<id for the file name>.txt".
  static std::string FileName(const std::string& localTime, const std::string& participantId);
  static std::string IdForFileName(const std::string& participantId);
  // The mailto link (RFC 6068) to `recipient` with the subject and body as URI data.
  static std::string MailtoLink(const std::string& recipient, const std::string& subject, const std::string& body);
  // Percent-encoding of every byte but A-Z a-z 0-9 - . _ ~ (and the ones in `keep`).
  static std::string EscapeData(const std::string& text, std::string_view keep = {});

  MonoGmail mail;

 private:
  struct Reported {
    bool saveMissing = false;
    bool mailtoMissing = false;
  };
  void _SaveRunToDisk();
  std::string _PrepareMailto();
  template <class T>
  static void Keep(std::vector<T>& list, T value);
};

}  // namespace qor
