#pragma once
// A diagnostics trace batch as plain text for the teacher's page of a pupil: a head line (batch
// number, when it was sent, network, phone), the totals, then the events, the samples under
// their field names and the log lines, one a line. The text is not yet escaped for HTML.
// A batch that does not read as JSON is shown as it was received.
#include <string>
#include <string_view>

namespace qor::server {

std::string TraceText(std::string_view batchJson);

}  // namespace qor::server
