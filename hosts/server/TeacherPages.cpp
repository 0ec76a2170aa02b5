// The teacher's pages (login, classes, leaderboard, export, quiz sets).
#include "Routes.h"

namespace qor::server {

void AddTeacherPages(httplib::Server&, Store&, const ServiceOptions&, AccessLog&) {}

}  // namespace qor::server
