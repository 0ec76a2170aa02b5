/*
 * Chooses the storage engine from the prefix of the database setting, opens it and hands ownership
 * to the caller as a plain Store, so callers never depend on which engine runs.
 */
#include "Stores.h"

#include "PgStore.h"
#include "SqliteStore.h"

namespace qor::server {

bool IsPostgresUrl(const std::string& database) {
  return database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Store> OpenStore(const std::string& database, std::function<void(const std::string&)> onError,
                                 std::string* error, int sqliteBusyTimeoutMs) {
  if (IsPostgresUrl(database)) return PgStore::Open(database, std::move(onError), error);
  return SqliteStore::Open(database, std::move(onError), error, 4, sqliteBusyTimeoutMs);
}

}  // namespace qor::server
