#include "AccessLog.h"

#include <nlohmann/json.hpp>

#include "ServerTime.h"

namespace qor::server {

std::string AccessLog::Line(std::string_view method, std::string_view path, int status, double ms,
                            std::string_view address, std::string_view atIso) {
  nlohmann::ordered_json j;
  j["at"] = atIso;
  j["method"] = method;
  j["path"] = path.substr(0, path.find('?'));
  j["status"] = status;
  j["ms"] = static_cast<double>(static_cast<long long>(ms * 100 + 0.5)) / 100;
  j["addr"] = address;
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void AccessLog::Write(std::string_view method, std::string_view path, int status, double ms,
                      std::string_view address) {
  if (!out_) return;
  std::string line = Line(method, path, status, ms, address, Iso8601OfMs(NowMs()));
  line += '\n';
  std::lock_guard lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fflush(out_);
}

void AccessLog::Note(const std::string& text) {
  if (!out_) return;
  std::lock_guard lock(mutex_);
  std::fprintf(out_, "%s\n", text.c_str());
  std::fflush(out_);
}

}  // namespace qor::server
