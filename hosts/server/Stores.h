#pragma once
// Opens the store a --db value names: a PostgreSQL connection URI (postgresql:// or
// postgres://) opens PgStore, anything else is the path of a SQLite file.
#include <functional>
#include <memory>
#include <string>

#include "Store.h"

namespace qor::server {

bool IsPostgresUrl(const std::string& database);
// `sqliteBusyTimeoutMs`: how long a SQLite file locked by another process is waited for.
std::unique_ptr<Store> OpenStore(const std::string& database, std::function<void(const std::string&)> onError,
                                 std::string* error, int sqliteBusyTimeoutMs = 5000);

}  // namespace qor::server
