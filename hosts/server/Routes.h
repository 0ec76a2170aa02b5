#pragma once
// The request handlers of qor-server, grouped by who calls them: the pupil API of the app
// (PupilApi.cpp) and the teacher's pages (TeacherPages.cpp). Each adds its routes to the
// server; every handler answers from the store and never throws.
#include "Service.h"

namespace httplib {
class Server;
}

namespace qor::server {

void AddPupilApi(httplib::Server& server, Store& store, const ServiceOptions& options, AccessLog& log);
void AddTeacherPages(httplib::Server& server, Store& store, const ServiceOptions& options, AccessLog& log);

}  // namespace qor::server
