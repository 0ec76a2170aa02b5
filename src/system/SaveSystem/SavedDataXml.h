#pragma once
// The XML text of the saved record: UTF-16 declaration, root "SavedData" with the xsi/xsd
// namespace declarations, one element per field in declaration order, two-space indent,
// "\n" line ends. Texts without value are omitted; the participant token is never written.
// Reading is lenient: absent elements keep the defaults, unknown elements are ignored.
#include <optional>
#include <string>
#include <vector>

#include "system/SaveSystem/SavedData.h"

namespace qor {

class SavedDataXml {
 public:
  struct ReadResult {
    std::optional<SavedData> record;  // absent when the text is no saved record at all
    std::string error;                // why the text could not be read
    std::vector<std::string> badFields;  // elements whose value could not be read; defaults kept
    bool hadReadableToken = false;    // the text carried a participant token in the clear
  };

  // The participant token is left out unless `withToken` (only to keep an older record's
  // readable token where it was when the credential store cannot take it).
  static std::string Write(const SavedData& data, bool withToken = false);
  static ReadResult Read(const std::string& text);

  // The stored text with every participantToken element taken out (with any prefix,
  // attributes, CDATA or children), as the XML reader finds them; the rest is kept byte for
  // byte. The first such element's text goes to `token`. Where the text stops being XML, the
  // rest is kept only up to the first mention of the element's name, as no reader can tell
  // where a token there ends.
  static std::string WithoutToken(const std::string& text, std::string* token = nullptr);

  // Invariant, shortest round-trip form of a float, with an exponent ("1E-05") for very
  // small or large values, and "INF", "-INF", "NaN".
  static std::string FloatText(float value);
};

}  // namespace qor
