/*
 * Turns one JSON batch into readable text, built up in a single string from top to bottom. Keys
 * are looked up leniently: an absent one yields an empty text or drops its part, so a partial
 * batch still gives a page. Scalars go through one helper that settles how a value looks, and the
 * three lists share another that writes one line per entry.
 */
#include "TraceText.h"

#include <nlohmann/json.hpp>

namespace qor::server {

namespace {

using nlohmann::json;

// A value as the line shows it: a text without quotes, anything else in its JSON form.
std::string Shown(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  // The replace handler makes dump substitute invalid UTF-8 instead of throwing.
  return v.dump(-1, ' ', false, json::error_handler_t::replace);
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
  const json batch = json::parse(batchJson, nullptr, false);
  // With exceptions off, a failed parse comes back as a discarded value. Valid JSON that is no
  // object, such as a list, is also echoed unchanged.
  if (batch.is_discarded() || !batch.is_object()) return std::string(batchJson) + "\n";
  std::string out(1, '#');
  out += Text(batch, "seq");
  // The type is tested first because get<bool> throws on anything but a boolean.
  // {"seq":3,"final":true,"net":"x"} starts the text with "#3 (sidste) · net x".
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
  // Names are joined by two spaces, as the values in the rows are: ["t","v"] gives "Målinger [t
  // v]", to which Rows adds the count.
  Rows(out, batch, "samples", fields.empty() ? "Målinger" : "Målinger [" + fields + "]");
  Rows(out, batch, "log", "Log");
  return out;
}

}  // namespace qor::server
