// The saved record's XML reader over any text. A text that reads as a record must write back
// to a text that reads again without a bad field and writes the same text once more: what
// the app reads, it keeps as it read it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "system/SaveSystem/SavedDataXml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using qor::SavedDataXml;
  using qor::fuzz::Check;
  const auto first = SavedDataXml::Read(std::string(qor::fuzz::Bytes(data, size)));
  Check(first.record.has_value() || !first.error.empty(), "a text that is no record says why");
  if (!first.record) return 0;
  const std::string written = SavedDataXml::Write(*first.record, /*withToken=*/true);
  const auto second = SavedDataXml::Read(written);
  Check(second.record.has_value(), "a written record reads back");
  Check(second.badFields.empty(), "a written record has no unreadable field");
  Check(SavedDataXml::Write(*second.record, true) == written, "a written record reads back unchanged");
  const auto withoutToken = SavedDataXml::Read(SavedDataXml::Write(*first.record));
  Check(withoutToken.record && withoutToken.record->savedClassData.participantToken.empty() &&
            !withoutToken.hadReadableToken,
        "the token is left out unless asked for");
  return 0;
}
