#pragma once
// Where a server test keeps its data: a SQLite file in a temporary folder, or, when the
// environment says QOR_SERVER_STORE=postgresql, a fresh database in a throwaway PostgreSQL
// cluster. The cluster is made once per test process with Debian's PostgreSQL 15 binaries
// (initdb into a temporary folder, a server on a unix socket there and a free port), and it
// is stopped and removed when the process ends. As root, the cluster runs as the user
// "postgres", since PostgreSQL refuses to run as root.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <pqxx/pqxx>
#include <stdexcept>
#include <string>

#include "support/LoopbackHttpServer.h"
#include "support/TestWorld.h"

namespace qor::test {

inline bool OnPostgres() {
  const char* v = std::getenv("QOR_SERVER_STORE");
  return v && std::string(v) == "postgresql";
}

class PostgresCluster {
 public:
  static constexpr const char* kBin = "/usr/lib/postgresql/15/bin";

  static bool Available() { return std::filesystem::exists(std::string(kBin) + "/initdb"); }
  static PostgresCluster& Get() {
    static PostgresCluster cluster;
    return cluster;
  }
  // A connection URI of the database `name` in this cluster.
  std::string Url(const std::string& name) const {
    return "postgresql:///" + name + "?host=" + folder_.string() + "&port=" + std::to_string(port_) + "&user=postgres";
  }
  void Sql(const std::string& sql) {
    pqxx::connection c(Url("postgres"));
    pqxx::nontransaction w(c);
    w.exec(sql);
  }

  ~PostgresCluster() {
    Run(Bin("pg_ctl") + " -D " + (folder_ / "data").string() + " -m immediate -w stop");
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

 private:
  PostgresCluster() : folder_(MakeTempFolder("pg")), port_(ClosedPort()) {
    if (::geteuid() == 0) {
      const passwd* pg = ::getpwnam("postgres");
      if (!pg) throw std::runtime_error("postgres cluster: running as root and there is no user postgres");
      if (::chown(folder_.c_str(), pg->pw_uid, pg->pw_gid) != 0) throw std::runtime_error("postgres cluster: chown");
      asUser_ = "runuser -u postgres -- ";
    }
    const std::string data = (folder_ / "data").string();
    Check(Bin("initdb") + " -D " + data + " -U postgres --auth=trust -E UTF8 --no-sync --no-instructions");
    Check(Bin("pg_ctl") + " -D " + data + " -l " + (folder_ / "log").string() + " -w -o \"-k " + folder_.string() +
          " -p " + std::to_string(port_) + " -c listen_addresses='' -c max_connections=300\" start");
  }
  std::string Bin(const std::string& tool) const { return asUser_ + kBin + "/" + tool; }
  static int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }
  static void Check(const std::string& command) {
    if (Run(command) != 0) throw std::runtime_error("postgres cluster: failed: " + command);
  }
  std::filesystem::path folder_;
  int port_;
  std::string asUser_;
};

// The database of one test: made on construction, removed on destruction.
class TestDatabase {
 public:
  TestDatabase() {
    if (OnPostgres() && !PostgresCluster::Available()) missingPostgres = true;
    if (OnPostgres() && !missingPostgres) {
      static std::atomic<int> counter{0};
      name_ = "t" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
      PostgresCluster::Get().Sql("CREATE DATABASE " + name_);
      location = PostgresCluster::Get().Url(name_);
    } else {
      folder_ = MakeTempFolder("server");
      location = (folder_ / "qor.sqlite3").string();
    }
  }
  ~TestDatabase() {
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    if (!name_.empty()) {
      try {
        PostgresCluster::Get().Sql("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
      } catch (const std::exception&) {
        // the cluster goes at exit anyway
      }
    }
  }
  bool isFile() const { return !folder_.empty(); }
  std::string location;  // a file path or a postgresql:// URI
  // PostgreSQL was asked for and its binaries are missing: the test skips (on a SQLite file).
  bool missingPostgres = false;

 private:
  std::filesystem::path folder_;
  std::string name_;
};

}  // namespace qor::test
