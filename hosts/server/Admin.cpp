/*
 * Runs one-shot jobs against a Store and returns a process exit code: 0 for done, 2 for input that
 * is rejected, 1 when hashing or the store fails or refuses. Passwords and class codes are checked
 * before the database is asked to change anything. Messages for the operator go to `err`, so `out`
 * carries results only.
 */
#include "Admin.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>

#include "Secrets.h"
#include "ServerTime.h"
#include "platform/text/Format.h"

namespace qor::server {

namespace {

// A line from the terminal without echo (when standard input is one), else from the stream.
bool ReadSecretLine(std::istream& in, std::ostream& err, const char* prompt, std::string& out) {
  // The stream is compared as well, because a caller may pass another one while standard input is
  // still a terminal; the echo is then left alone.
  const bool terminal = &in == &std::cin && ::isatty(STDIN_FILENO);
  termios saved{};
  if (terminal) {
    err << prompt << std::flush;
    ::tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  // A last line without a newline still counts as read; false means that the stream ended or
  // failed before giving even an empty line.
  const bool ok = static_cast<bool>(std::getline(in, out));
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    // The Enter key was not echoed either, so the line break is written here.
    err << "\n";
  }
  // Input piped from a file with CRLF line ends would otherwise put the \r into the password.
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return ok;
}

}  // namespace

int AddTeacherCommand(Store& store, const std::string& name, std::istream& in, std::ostream& err) {
  std::string password, again;
  if (!ReadSecretLine(in, err, "Adgangskode: ", password)) {
    err << "qor-server: no password given\n";
    return 2;
  }
  // Only someone typing blind is asked twice; piped input needs just one line.
  if (&in == &std::cin && ::isatty(STDIN_FILENO)) {
    ReadSecretLine(in, err, "Gentag adgangskoden: ", again);
    if (again != password) {
      err << "qor-server: the two passwords differ\n";
      return 2;
    }
  }
  if (password.size() < kMinPasswordLength) {
    err << "qor-server: the password must have at least " << kMinPasswordLength << " characters\n";
    return 2;
  }
  const auto hash = Secrets::HashPassword(password);
  if (!hash) {
    err << "qor-server: the password could not be hashed (out of memory)\n";
    return 1;
  }
  switch (store.AddTeacher(name, *hash)) {
    case StoreStatus::Ok: err << "Teacher " << name << " created.\n"; return 0;
    case StoreStatus::Conflict: err << "qor-server: a teacher named " << name << " exists already\n"; return 1;
    default: err << "qor-server: the database failed\n"; return 1;
  }
}

int AddClassCommand(Store& store, const std::string& code, const std::string& teacher, const ClassDraft& draft,
                    std::ostream& out, std::ostream& err) {
  const std::string normal = Secrets::NormaliseCode(code);
  // Checked after normalising, so the code that is tested is the same text that gets stored.
  if (normal.size() < 4 || normal.find_first_not_of(Secrets::kCodeAlphabet) != std::string::npos) {
    err << "qor-server: a class code has 4 or more of the characters " << Secrets::kCodeAlphabet << "\n";
    return 2;
  }
  StoreStatus status = StoreStatus::Failed;
  const auto t = store.FindTeacher(teacher, &status);
  if (!t) {
    err << "qor-server: " << (status == StoreStatus::Failed ? "the database failed" : "no teacher named " + teacher)
        << "\n";
    return 1;
  }
  ClassDraft d = draft;
  if (d.name.empty()) d.name = normal;
  // The empty function is the code generator. The code has at least four characters here, so
  // PgStore::CreateClass makes a single attempt with it and does not call the generator.
  const auto made = store.CreateClass(t->id, d, normal, {}, NowMs(), &status);
  if (!made) {
    err << "qor-server: " << (status == StoreStatus::Conflict ? "the code " + normal + " is taken" : "the database failed")
        << "\n";
    return 1;
  }
  out << "Class " << made->name << " created with code " << made->code << "\n";
  return 0;
}

// Places count up from 1 in the order of `rows`, so the rows must arrive sorted, and pupils with
// equal points still get different places.
std::string LeaderboardText(const ClassRecord& c, const std::vector<LeaderRow>& rows) {
  std::ostringstream s;
  s << "Stilling for " << c.name << (c.school.empty() ? "" : ", " + c.school) << " (kode " << c.code << ")\n";
  int place = 0;
  for (const auto& r : rows)
    s << ++place << ". " << r.username << "  " << r.points << " point  " << r.runs << " løb  "
      << qor::platform::FixedPoint(r.distanceM / 1000.0, 1) << " km\n";
  if (rows.empty()) s << "(ingen elever endnu)\n";
  return s.str();
}

int LeaderboardCommand(Store& store, const std::string& code, std::ostream& out, std::ostream& err) {
  StoreStatus status = StoreStatus::Failed;
  const auto c = store.ClassByCode(Secrets::NormaliseCode(code), &status);
  if (!c) {
    err << "qor-server: " << (status == StoreStatus::Failed ? "the database failed" : "no class with code " + code)
        << "\n";
    return 1;
  }
  const auto rows = store.Leaderboard(c->id, &status);
  // An empty list is a valid answer for a class without pupils, so failure is read from the status
  // and not from the rows.
  if (status != StoreStatus::Ok) {
    err << "qor-server: the database failed\n";
    return 1;
  }
  out << LeaderboardText(*c, rows);
  return 0;
}

}  // namespace qor::server
