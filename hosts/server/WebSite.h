#pragma once
// The pupils' web app as qor-server serves it at / (--web DIR): the files of the built site
// folder, read once at start into a table keyed by their path under the folder. Only regular
// files inside the folder are taken: no name that starts with a dot (nor anything in such a
// folder), no symbolic link that leads out of it. A request can therefore reach nothing but
// a table entry, whatever dots or escapes its path holds. Rebuilding the site needs a restart.
//
// Each file carries its content type, an ETag from a hash of its content, and, when gzip makes
// it smaller, its gzip form (made once, at load, the files side by side). Answers:
//   - GET and HEAD of a listed path; "/" is index.html; anything else is not found;
//   - gzip when the request accepts it (Accept-Encoding), with `Vary: Accept-Encoding`;
//   - If-None-Match naming the ETag → 304 without a body;
//   - Cache-Control "no-cache" everywhere (stored, but revalidated before each use: the file
//     names carry no hash, and qor.js and qor.wasm must come from one build), with the app's
//     entry points (index.html, sw.js, the manifest) also never reused by an old tab.
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace httplib {
class Server;
}

namespace qor::server {

class WebSite {
 public:
  struct File {
    std::string contentType;
    std::string etag;      // quoted, as sent
    std::string gzipEtag;  // the gzip form's: another representation, so a tag of its own
    std::shared_ptr<const std::string> body;
    std::shared_ptr<const std::string> gzipped;  // null when gzip would not make it smaller
    bool entryPoint = false;                     // index.html, sw.js, the manifest
  };

  // Reads the folder; none with the reason when it is not a folder or holds no index.html.
  static std::optional<WebSite> Load(const std::string& folder, std::string* error);

  // The file a request path names ("/" is index.html), or null.
  const File* Find(std::string_view requestPath) const;
  const std::map<std::string, File>& files() const { return files_; }

  // The content type of a file name, by its extension.
  static std::string ContentTypeOf(std::string_view name);
  // Whether an Accept-Encoding value takes gzip ("gzip", "x-gzip" or "*", with q above 0).
  static bool AcceptsGzip(std::string_view acceptEncoding);
  // Whether an If-None-Match value names this ETag (or is "*"); weak tags compare as strong.
  static bool Matches(std::string_view ifNoneMatch, std::string_view etag);

 private:
  void CompressAll();
  std::map<std::string, File> files_;
};

// Serves the site at / after every other route (the pupil API and the teacher's pages keep
// theirs); methods other than GET and HEAD on a site file are answered 405.
void AddWebSite(httplib::Server& server, std::shared_ptr<const WebSite> site);

}  // namespace qor::server
