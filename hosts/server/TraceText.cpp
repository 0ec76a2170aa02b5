#include "TraceText.h"

#include <nlohmann/json.hpp>

namespace qor::server {

namespace {

using nlohmann::json;

// A batch is an object of lists of short lists; one nested deeper than this is not read as
// JSON (writing it out again would recurse once per level).
constexpr int kMaxDepth = 32;

// A value as the line shows it: a text without quotes (a control character in it, which JSON
// lets a text carry escaped, as a blank or U+FFFD, so that no NUL or line break slips in),
// anything else in its JSON form.
std::string Shown(const json& v) {
  if (!v.is_string()) return v.dump(-1, ' ', false, json::error_handler_t::replace);
  std::string out;
  for (const char ch : v.get_ref<const std::string&>()) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\t' || c == '\n' || c == '\r')
      out += ' ';
    else if (c < 0x20 || c == 0x7F)
      out += "\xEF\xBF\xBD";
    else
      out += ch;
  }
  return out;
}

std::string Text(const json& batch, const char* key) {
  const auto it = batch.find(key);
  return it == batch.end() ? std::string() : Shown(*it);
}

// "  12.5  kind  detail": each entry an array, its values spaced apart.
void Rows(std::string& out, const json& batch, const char* key, const std::string& title) {
  const auto it = batch.find(key);
  // A missing, non-array or empty list leaves out its title too. Otherwise the entry
  // [12.5,"a","b"] becomes "  12.5  a  b".
  if (it == batch.end() || !it->is_array() || it->empty()) return;
  out += title + " (" + std::to_string(it->size()) + "):\n";
  for (const auto& entry : *it) {
    out += "  ";
    if (!entry.is_array()) {
      out += Shown(entry) + "\n";
      continue;
    }
    bool first = true;
    for (const auto& v : entry) {
      if (!first) out += "  ";
      out += Shown(v);
      first = false;
    }
    out += '\n';
  }
}

}  // namespace

std::string TraceText(std::string_view batchJson) {
  bool tooDeep = false;
  const json batch = json::parse(
      batchJson,
      [&tooDeep](int depth, json::parse_event_t, json&) {
        tooDeep = tooDeep || depth > kMaxDepth;
        return !tooDeep;
      },
      false);
  if (tooDeep || batch.is_discarded() || !batch.is_object()) return std::string(batchJson) + "\n";
  std::string out(1, '#');
  out += Text(batch, "seq");
  if (const auto f = batch.find("final"); f != batch.end() && f->is_boolean() && f->get<bool>()) out += " (sidste)";
  struct Part {
    const char* key;
    const char* label;
  };
  static constexpr Part kHead[] = {{"sent_at", "sendt "}, {"net", "net "},       {"platform", ""},
                                   {"device", ""},        {"app_version", "app "}, {"sensor", "sensor: "}};
  for (const auto& [key, label] : kHead)
    if (const std::string v = Text(batch, key); !v.empty()) out += std::string(" · ") + label + v;
  out += '\n';
  if (const auto t = batch.find("totals"); t != batch.end() && t->is_object())
    out += "I alt: spor " + Text(*t, "trace_m") + " m / " + Text(*t, "trace_s") + " s, løb " + Text(*t, "run_m") +
           " m / " + Text(*t, "run_s") + " s\n";
  Rows(out, batch, "events", "Hændelser");
  std::string fields;
  if (const auto f = batch.find("fields"); f != batch.end() && f->is_array())
    for (const auto& name : *f) fields += (fields.empty() ? "" : "  ") + Shown(name);
  Rows(out, batch, "samples", fields.empty() ? "Målinger" : "Målinger [" + fields + "]");
  Rows(out, batch, "log", "Log");
  return out;
}

}  // namespace qor::server
