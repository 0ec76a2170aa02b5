/*
 * Reads a folder of site files into memory once and answers web requests from that table alone.
 * Load walks the folder, fills the map with each body, its type and its tags, and calls
 * CompressAll last, when the map no longer changes. From then on the site is shared as const, so
 * the handler threads read it without a lock. AddWebSite registers patterns that match every path,
 * and httplib takes the first route that matches, so it has to be called after the other routes
 * are in place.
 */
#include "WebSite.h"

#include "platform/net/HttpMessage.h"
#include "platform/services/Files.h"

#include <httplib.h>
#include <sodium.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <thread>
#include <vector>

namespace qor::server {

namespace fs = std::filesystem;

namespace {

// A site file larger than this is refused (the built page's content pack is a few MB; even
// one with uncompressed audio stays far under it).
constexpr std::size_t kLargestFile = std::size_t{1} << 30;

// The cast to unsigned char matters: std::tolower is undefined for a negative char, which a byte
// above 0x7F can be.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The comma-separated items of a header value, trimmed.
template <class F>
void ForEachItem(std::string_view value, F&& f) {
  // Empty items are skipped, so "a, ,b" gives "a" and "b". Without a comma, substr(0, npos) is the
  // whole rest and the loop ends after it.
  while (true) {
    const auto comma = value.find(',');
    if (const auto item = platform::TrimHeaderSpace(value.substr(0, comma)); !item.empty()) f(item);
    if (comma == std::string_view::npos) return;
    value.remove_prefix(comma + 1);
  }
}

// The gzip form of `data` (zlib's gzip wrapper); empty when it fails. The best compression
// for the app's code; zlib's default level for big files (the content), where the best takes
// five times as long for half a per cent.
std::string Gzip(const std::string& data) {
  constexpr std::size_t kBig = 16 * 1024 * 1024;
  const int level = data.size() > kBig ? Z_DEFAULT_COMPRESSION : Z_BEST_COMPRESSION;
  z_stream z{};
  // 15 is the largest window (32 KB), and adding 16 asks zlib for a gzip header and trailer
  // instead of its own.
  if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // deflateBound is the worst case for this stream, so a single deflate call with Z_FINISH has
  // room for everything and no loop is needed.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  // zlib counts input in a uInt. Load refuses files above kLargestFile (1 GiB), so the size fits.
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  // Cuts the buffer from the worst case to the bytes really written.
  out.resize(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END ? out : std::string();
}

// An unkeyed hash of 16 bytes written as 32 hex digits; the extra char in `hex` is for the NUL
// that sodium_bin2hex writes.
std::string HashHex(const std::string& data) {
  unsigned char hash[16];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
  char hex[sizeof hash * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  return hex;
}

// Looks at each part of the path, so both ".git/config" and "a/.b/c.js" are hidden. The path must
// be relative to the root, or a dot folder above the site would hide all of it.
bool Hidden(const fs::path& relative) {
  return std::any_of(relative.begin(), relative.end(), [](const fs::path& part) {
    const std::string name = part.string();
    return !name.empty() && name.front() == '.';
  });
}

// Compares part by part, not as text: with root /srv/web, /srv/web/a.js is inside but
// /srv/web2/a.js is not. Both paths must be canonical, since a ".." or a link would not be
// resolved here.
bool Inside(const fs::path& root, const fs::path& path) {
  const auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return r == root.end();
}

}  // namespace

std::string WebSite::ContentTypeOf(std::string_view name) {
  static const std::map<std::string, std::string, std::less<>> kTypes = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".wasm", "application/wasm"},
      {".data", "application/octet-stream"},
      {".webmanifest", "application/manifest+json"},
      {".json", "application/json"},
      {".css", "text/css; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".ogg", "audio/ogg"},
      {".opus", "audio/ogg"},
      {".wav", "audio/wav"},
      {".ttf", "font/ttf"},
      {".woff2", "font/woff2"},
  };
  // Only the last path part is searched for a dot, so the one in "v1.2/readme" is not taken for an
  // extension.
  const auto slash = name.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const auto dot = base.rfind('.');
  // A name with no dot, or with its only dot in front, has no extension. "app.min.js" is looked up
  // as ".js".
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  const auto it = kTypes.find(Lower(base.substr(dot)));
  return it == kTypes.end() ? "application/octet-stream" : it->second;
}

bool WebSite::AcceptsGzip(std::string_view acceptEncoding) {
  // Kept apart because a coding that is named outranks the wildcard, whatever their order:
  // "gzip;q=0, *" refuses gzip, "br, *" takes it. An empty header leaves both unset, which means
  // no.
  std::optional<bool> gzip, any;
  ForEachItem(acceptEncoding, [&](std::string_view item) {
    const auto semi = item.find(';');
    const std::string coding = Lower(platform::TrimHeaderSpace(item.substr(0, semi)));
    bool wanted = true;
    if (semi != std::string_view::npos) {
      std::string params = Lower(item.substr(semi + 1));
      // Blanks go first, so that "q = 0.5" is found as "q=0.5".
      params.erase(std::remove_if(params.begin(), params.end(), [](char c) { return c == ' ' || c == '\t'; }),
                   params.end());
      if (const auto q = params.find("q="); q != std::string::npos) {
        try {
          wanted = std::stod(params.substr(q + 2)) > 0;
        } catch (const std::exception&) {
          // A q that is not a number counts as a refusal; the plain form is then sent, which needs
          // no decoding.
          wanted = false;
        }
      }
    }
    if (coding == "gzip" || coding == "x-gzip") gzip = wanted;
    if (coding == "*") any = wanted;
  });
  return gzip.value_or(any.value_or(false));
}

bool WebSite::Matches(std::string_view ifNoneMatch, std::string_view etag) {
  auto strong = [](std::string_view tag) {
    if (tag.starts_with("W/")) tag.remove_prefix(2);
    return tag;
  };
  bool match = false;
  // An item must equal the whole tag, quotes included. Splitting at commas cannot cut one of the
  // site's own tags, which hold only hex digits and "-gz".
  ForEachItem(ifNoneMatch, [&](std::string_view item) { match = match || item == "*" || strong(item) == strong(etag); });
  return match;
}

std::optional<WebSite> WebSite::Load(const std::string& folder, std::string* error) {
  auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  std::error_code ec;
  // The root is resolved too, so that Inside compares two canonical paths even when the folder
  // itself is reached through a link.
  const fs::path root = fs::canonical(folder, ec);
  if (ec || !fs::is_directory(root)) return fail(folder + " is not a folder");
  WebSite site;
  // An error ends the loop just as the end of the folder does; the check of `ec` after the loop
  // tells them apart.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path relative = it->path().lexically_relative(root);
    if (Hidden(relative)) {
      // Keeps the walk out of a hidden folder altogether, instead of visiting and skipping each
      // file in it.
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    // A link counts by where it leads, which must be a regular file inside the folder.
    std::error_code linkEc;
    // Folders are dropped here as well, as not regular files, but the walk still goes down into
    // them. By default the iterator does not enter a folder through a link.
    const fs::path target = fs::canonical(it->path(), linkEc);
    if (linkEc || !Inside(root, target) || !fs::is_regular_file(target)) continue;
    std::string why;
    auto data = platform::Files::Read(target, &why, kLargestFile);
    // One file that cannot be read, or is too large, fails the whole load, so a site is never
    // served with that file silently left out.
    if (!data) return fail(why);
    File file;
    // The key is the name under the root with forward slashes, as in a URL. For a link it is the
    // link's own name, not its target's.
    const std::string name = relative.generic_string();
    file.contentType = ContentTypeOf(name);
    // Must be taken before `*data` is moved into the body below.
    const std::string hash = HashHex(*data);
    file.etag = "\"" + hash + "\"";
    file.gzipEtag = "\"" + hash + "-gz\"";
    file.body = std::make_shared<const std::string>(std::move(*data));
    file.entryPoint = name == "index.html" || name == "sw.js" || name == "manifest.webmanifest";
    site.files_.emplace(name, std::move(file));
  }
  if (ec) return fail("cannot list " + folder + ": " + ec.message());
  if (!site.files_.count("index.html")) return fail(folder + " holds no index.html");
  site.CompressAll();
  return site;
}

// The files are compressed side by side (a few worker threads, each taking the next file), so
// the start waits about as long as the biggest file takes.
void WebSite::CompressAll() {
  // A std::map does not move its values, so these pointers hold as long as no entry is removed
  // meanwhile.
  std::vector<File*> files;
  for (auto& [name, file] : files_) files.push_back(&file);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // `next++` gives each index to one thread alone, so no two threads write the same File and no
    // lock is needed.
    for (std::size_t i; (i = next++) < files.size();) {
      File& f = *files[i];
      if (std::string gz = Gzip(*f.body); !gz.empty() && gz.size() < f.body->size())
        f.gzipped = std::make_shared<const std::string>(std::move(gz));
    }
  };
  // hardware_concurrency may return 0, hence the max with 1. Three files on 16 cores take 3
  // threads, a hundred files take 8.
  const std::size_t n = std::min<std::size_t>({files.size(), std::max(1u, std::thread::hardware_concurrency()), 8});
  std::vector<std::thread> workers;
  for (std::size_t i = 1; i < n; ++i) workers.emplace_back(work);
  // The calling thread is one of the n, which is why the loop above starts at 1.
  work();
  for (auto& w : workers) w.join();
}

// An exact lookup with the leading slash removed: "/a/b.js" finds "a/b.js", while "/a/" finds
// nothing, as only the root stands for an index page.
const WebSite::File* WebSite::Find(std::string_view requestPath) const {
  if (!requestPath.starts_with("/")) return nullptr;
  requestPath.remove_prefix(1);
  const std::string key = requestPath.empty() ? "index.html" : std::string(requestPath);
  const auto it = files_.find(key);
  return it == files_.end() ? nullptr : &it->second;
}

void AddWebSite(httplib::Server& server, std::shared_ptr<const WebSite> site) {
  // httplib also sends HEAD requests to the Get handlers. The lambda's copy of `site` keeps the
  // table alive as long as the server holds the route.
  server.Get(".*", [site](const httplib::Request& q, httplib::Response& r) {
    const WebSite::File* file = site->Find(q.path);
    if (!file) {
      r.status = 404;
      return;
    }
    const bool gzip = file->gzipped && WebSite::AcceptsGzip(q.get_header_value("Accept-Encoding"));
    const std::string& etag = gzip ? file->gzipEtag : file->etag;
    r.set_header("ETag", etag);
    r.set_header("Cache-Control", file->entryPoint ? "no-cache" : "public, no-cache");
    r.set_header("X-Content-Type-Options", "nosniff");
    // Set on the plain answer too, or a cache could hand one form to a client that asked for the
    // other.
    if (file->gzipped) r.set_header("Vary", "Accept-Encoding");
    // Compared with the tag of the form this request would get. The headers set above go out with
    // the 304 as well.
    if (q.has_header("If-None-Match") && WebSite::Matches(q.get_header_value("If-None-Match"), etag)) {
      r.status = 304;
      return;
    }
    // The provider below captures this pointer, so the bytes stay alive until the answer has been
    // sent.
    std::shared_ptr<const std::string> body = gzip ? file->gzipped : file->body;
    if (gzip) r.set_header("Content-Encoding", "gzip");
    // Through a provider of known length, which the HTTP library sends as it is (it would
    // compress a text body of its own accord, on every request).
    r.set_content_provider(body->size(), file->contentType,
                           [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             sink.write(body->data() + offset, std::min(length, body->size() - offset));
                             return true;
                           });
  });
  // An unlisted path is 404 for these methods too; only a listed one gets 405, with the Allow
  // header naming what works.
  auto refuse = [site](const httplib::Request& q, httplib::Response& r) {
    if (!site->Find(q.path)) {
      r.status = 404;
      return;
    }
    r.status = 405;
    r.set_header("Allow", "GET, HEAD");
  };
  server.Post(".*", refuse);
  server.Put(".*", refuse);
  server.Patch(".*", refuse);
  server.Delete(".*", refuse);
}

}  // namespace qor::server
