#pragma once
// The bare baseline the real server is measured against: the least a session ingest can do
// on the same libraries and database. cpp-httplib tuned as qor-server is, nlohmann-json to
// find the session id, and an upsert of (session id, body) by that id: on SQLite (WAL,
// synchronous FULL) through one writer thread that commits what has queued and answers each
// request after its commit, or on PostgreSQL with a pool of 16 connections, one transaction
// per post. No token, no validation, no scoring, no access log.
//
// With `checkpointer` (SQLite only) the WAL is copied into the database file by a thread on
// a connection of its own every 20 ms, as qor-server's store does, instead of by the writer
// inside its commits: the bar for what the real server's work per post costs.
#include <memory>
#include <string>

namespace qor::server::load {

class BareIngest {
 public:
  // `database`: a SQLite path or a postgresql:// URI. Serves POST /api/v1/sessions on
  // 127.0.0.1:port (0: any) with `threads` workers, until Stop.
  static std::unique_ptr<BareIngest> Start(const std::string& database, int port, int threads, std::string* error,
                                           bool checkpointer = false);
  virtual ~BareIngest() = default;
  virtual int port() const = 0;
  virtual void Stop() = 0;
};

}  // namespace qor::server::load
