#pragma once
// The one-shot commands of qor-server that change the database without serving: a teacher
// account (password read from the terminal without echo, or the first line of standard input),
// a class with a chosen code, and the leaderboard of a class as text.
#include <iosfwd>
#include <string>

#include "Store.h"

namespace qor::server {

constexpr std::size_t kMinPasswordLength = 8;

int AddTeacherCommand(Store& store, const std::string& name, std::istream& in, std::ostream& err);
int AddClassCommand(Store& store, const std::string& code, const std::string& teacher, const ClassDraft& draft,
                    std::ostream& out, std::ostream& err);
int LeaderboardCommand(Store& store, const std::string& code, std::ostream& out, std::ostream& err);
// "1. Ida  539 point  2 løb  3.2 km" lines, best first.
std::string LeaderboardText(const ClassRecord& c, const std::vector<LeaderRow>& rows);

}  // namespace qor::server
