// qor-server serving the pupils' web app (--web): the right content type and caching headers
// per file, gzip made once and only when asked for, revalidation by ETag, nothing outside the
// listed files (no parent folders, dotfiles or links that lead out), and every other route of
// the server unchanged beside it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "TeacherFixture.h"
#include "TestDatabases.h"
#include "WebSite.h"

using namespace qor;
using namespace qor::test;
namespace fs = std::filesystem;

namespace {

// Failures come back as marker text rather than an exception, so a comparison with the plain body
// fails and prints what went wrong.
std::string Inflate(const std::string& gz) {
  z_stream z{};
  // 15 is the largest window size, and the added 16 makes zlib expect a gzip header and trailer. A
  // stream in zlib's own wrapper is rejected here.
  if (inflateInit2(&z, 15 + 16) != Z_OK) return "<inflateInit2 failed>";
  std::string out;
  char buffer[16384];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  z.avail_in = static_cast<uInt>(gz.size());
  int rc = Z_OK;
  // Each pass offers the whole buffer again and keeps just the part that was filled, so 40000
  // bytes come out as 16384 + 16384 + 7232. Input that breaks off early ends the loop too: inflate
  // can make no progress and returns something other than Z_OK.
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  inflateEnd(&z);
  // For gzip, Z_STREAM_END is reached after the trailer's checksum and length have matched, so
  // damaged data cannot pass as a good result.
  return rc == Z_STREAM_END ? out : "<not a whole gzip stream>";
}

// The parent folders are made first, which lets callers name files in icons/ or .git/ directly.
// The temporary stream closes at the end of its statement, so the data is in the file before the
// next step reads it.
void Write(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}

std::string Repeated(const std::string& piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

// Bytes gzip cannot shrink, as in an already compressed picture.
std::string Noise(std::size_t n) {
  // A fixed seed gives the same bytes on every run, since the standard defines this generator's
  // sequence.
  std::mt19937 random(4);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(random());
  return s;
}

// A built site as the web build leaves it, with things beside it that must not be served:
// a file next to the folder, dotfiles, and links into and out of it.
class WebSiteTest : public ::testing::Test {
 protected:
  // Files and links must be in place before Load, and options.web must be set before the server
  // starts with those options.
  WebSiteTest() : folder(MakeTempFolder("web")), site(folder / "site") {
    // The repeated link lines give gzip something to shrink: a test below expects the compressed
    // page to be smaller than the plain one.
    Write(site / "index.html", "<!doctype html><html lang=\"da\"><title>Qorvana</title>" +
                                   Repeated("<link rel=\"icon\" href=\"icons/icon-192.png\">\n", 6) +
                                   "<canvas id=\"canvas\"></canvas><script src=\"qor.js\"></script></html>");
    Write(site / "qor.js", Repeated("function f(){return Module.ccall('qor_frame','number',[],[]);}\n", 400));
    // The lengths 8 and 5 are spelled out because both pieces contain zero bytes; without them the
    // string would stop at the first zero, leaving the header empty. The file is 8 + 3000 * 5 =
    // 15008 bytes.
    Write(site / "qor.wasm", std::string("\0asm\1\0\0\0", 8) + Repeated(std::string("\x20\x00\x41\x01\x6a", 5), 3000));
    Write(site / "qor.data", Repeated("RIFF....WAVEfmt ", 2000));
    Write(site / "sw.js", "self.addEventListener('fetch', e => {});\n");
    Write(site / "manifest.webmanifest", R"({"name":"Qorvana","start_url":"/","display":"standalone"})");
    Write(site / "icons" / "icon-192.png", "\x89PNG\r\n\x1a\n" + Noise(4000));
    Write(site / "stories.json", R"({"stories":["qor-1807"]})");
    Write(site / ".env", "SECRET=1");
    Write(site / ".git" / "config", "[core]");
    Write(folder / "secret.txt", "outside the site");
    fs::create_symlink(folder / "secret.txt", site / "leak.txt");
    fs::create_symlink(site / "qor.js", site / "inner.js");
    // This link leads to the folder that holds the site, so up/site is the site again. Following
    // it would expose secret.txt and could go round without end.
    fs::create_directory_symlink(folder, site / "up");

    std::string error;
    auto loaded = server::WebSite::Load(site.string(), &error);
    // An ASSERT cannot stand in a constructor, because it returns a value. A failed load is
    // therefore recorded here, and the check below keeps the empty result from being dereferenced.
    EXPECT_TRUE(loaded) << error;
    if (loaded) options.web = std::make_shared<const server::WebSite>(std::move(*loaded));
    running = std::make_unique<RunningServer>(database.location, options);
  }
  // Members are destroyed after this body, so the server is ended by hand first; otherwise it
  // would still be running while its folder is removed.
  ~WebSiteTest() override {
    running.reset();
    fs::remove_all(folder);
  }

  std::string Read(const std::string& relative) const {
    std::ifstream in(site / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // A client that shows the bytes as sent (no decompression of its own).
  httplib::Client Client() const {
    httplib::Client c("127.0.0.1", running->port());
    c.set_decompress(false);
    return c;
  }

  // The default asks for the unencoded form, so bodies can be compared with the files byte for
  // byte. Headers given by a caller replace the default instead of adding to it.
  httplib::Result Get(const std::string& path, httplib::Headers headers = {{"Accept-Encoding", "identity"}}) const {
    return Client().Get(path, headers);
  }

  // The order matters: folder is initialised first, and site is built from it.
  fs::path folder, site;
  TestDatabase database;
  server::ServiceOptions options = RunningServer::Defaults();
  std::unique_ptr<RunningServer> running;
};

// Each case names the file whose bytes the path must give, which differs from the path itself for
// "/" and for the link. Every cache value holds no-cache, which lets a copy be stored but makes
// the client ask again before using it.
TEST_F(WebSiteTest, EachFileHasItsContentTypeAndTheEntryPointsAreAlwaysRevalidated) {
  struct Case {
    const char* path;
    const char* file;
    const char* type;
    const char* cache;
  };
  const Case cases[] = {
      {"/", "index.html", "text/html; charset=utf-8", "no-cache"},
      {"/index.html", "index.html", "text/html; charset=utf-8", "no-cache"},
      {"/qor.js", "qor.js", "text/javascript", "public, no-cache"},
      {"/qor.wasm", "qor.wasm", "application/wasm", "public, no-cache"},
      {"/qor.data", "qor.data", "application/octet-stream", "public, no-cache"},
      {"/sw.js", "sw.js", "text/javascript", "no-cache"},
      {"/manifest.webmanifest", "manifest.webmanifest", "application/manifest+json", "no-cache"},
      {"/icons/icon-192.png", "icons/icon-192.png", "image/png", "public, no-cache"},
      {"/stories.json", "stories.json", "application/json", "public, no-cache"},
      {"/inner.js", "qor.js", "text/javascript", "public, no-cache"},  // a link inside the folder
  };
  for (const auto& c : cases) {
    const auto r = Get(c.path);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, 200) << c.path;
    EXPECT_EQ(r->get_header_value("Content-Type"), c.type) << c.path;
    EXPECT_EQ(r->get_header_value("Cache-Control"), c.cache) << c.path;
    EXPECT_FALSE(r->has_header("Content-Encoding")) << c.path;
    EXPECT_EQ(r->body, Read(c.file)) << c.path;
  }
}

TEST_F(WebSiteTest, GzipIsSentWhenAcceptedAndInflatesToTheFile) {
  for (const char* path : {"/qor.js", "/qor.wasm", "/qor.data", "/index.html"}) {
    const auto plain = Get(path);
    // deflate and br carry the default weight 1, above gzip's 0.8, yet gzip is expected: a weight
    // above zero is enough.
    const auto gz = Get(path, {{"Accept-Encoding", "deflate, gzip;q=0.8, br"}});
    ASSERT_TRUE(plain && gz) << path;
    EXPECT_EQ(gz->status, 200) << path;
    EXPECT_EQ(gz->get_header_value("Content-Encoding"), "gzip") << path;
    // Without Vary, a cache could hand the gzip bytes to a client that does not accept them.
    EXPECT_EQ(gz->get_header_value("Vary"), "Accept-Encoding") << path;
    EXPECT_EQ(gz->get_header_value("Content-Type"), plain->get_header_value("Content-Type")) << path;
    EXPECT_EQ(Inflate(gz->body), plain->body) << path;
    EXPECT_LT(gz->body.size(), plain->body.size()) << path;
    // With one shared tag, a client holding one form could have it confirmed as current when it
    // asked for the other.
    EXPECT_NE(gz->get_header_value("ETag"), plain->get_header_value("ETag")) << "two forms, two tags: " << path;
  }
  // Refused by q=0, or not worth it for bytes that do not shrink.
  const auto refused = Get("/qor.js", {{"Accept-Encoding", "gzip;q=0, *"}});
  // The explicit q=0 outweighs the * after it, although * alone would accept gzip.
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->has_header("Content-Encoding"));
  EXPECT_EQ(refused->body, Read("qor.js"));
  const auto png = Get("/icons/icon-192.png", {{"Accept-Encoding", "gzip"}});
  ASSERT_TRUE(png);
  EXPECT_FALSE(png->has_header("Content-Encoding"));
  EXPECT_EQ(png->body, Read("icons/icon-192.png"));
}

TEST_F(WebSiteTest, AHeadGivesTheHeadersAndLengthWithoutTheBody) {
  const auto r = Client().Head("/qor.wasm", {{"Accept-Encoding", "identity"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "application/wasm");
  // The length is that of the unencoded file, 15008 bytes, since the request asked for identity.
  EXPECT_EQ(r->get_header_value("Content-Length"), std::to_string(Read("qor.wasm").size()));
  EXPECT_EQ(r->body, "");
}

TEST_F(WebSiteTest, TheETagComesFromTheContentAndAMatchingOneGetsA304) {
  const auto first = Get("/qor.js");
  ASSERT_TRUE(first);
  const std::string tag = first->get_header_value("ETag");
  // Two quotes and at least one character between them; front(), back() and the shortened tag
  // below rely on this.
  ASSERT_GE(tag.size(), 3u);
  EXPECT_EQ(tag.front(), '"');
  EXPECT_EQ(tag.back(), '"');
  // The same content through a link has the same tag; other content another.
  EXPECT_EQ(Get("/inner.js")->get_header_value("ETag"), tag);
  EXPECT_NE(Get("/sw.js")->get_header_value("ETag"), tag);

  struct Case {
    std::string ifNoneMatch;
    int status;
  };
  // One matching tag in a list is enough, a W/ prefix does not prevent a match, and * matches
  // whatever the file holds. The last case cuts the final digit and the quote, then puts the quote
  // back: "abcd" becomes "abc". It would be accepted if tags were compared by their beginning.
  const Case cases[] = {
      {tag, 304},
      {"W/" + tag, 304},
      {"\"other\", " + tag, 304},
      {"*", 304},
      {"\"other\"", 200},
      {tag.substr(0, tag.size() - 2) + "\"", 200},  // one digit short
  };
  for (const auto& c : cases) {
    // identity is repeated because these headers replace Get's default; without it the request
    // would no longer ask explicitly for the form that tag belongs to.
    const auto r = Get("/qor.js", {{"Accept-Encoding", "identity"}, {"If-None-Match", c.ifNoneMatch}});
    ASSERT_TRUE(r) << c.ifNoneMatch;
    EXPECT_EQ(r->status, c.status) << c.ifNoneMatch;
    EXPECT_EQ(r->get_header_value("ETag"), tag) << c.ifNoneMatch;
    EXPECT_EQ(r->body, c.status == 304 ? "" : Read("qor.js")) << c.ifNoneMatch;
  }
  // The gzip form is revalidated by its own tag.
  const auto gz = Get("/qor.js", {{"Accept-Encoding", "gzip"}});
  ASSERT_TRUE(gz);
  // Both requests accept gzip, so the tag sent back is the compressed form's, not the one used in
  // the loop above.
  const auto again = Get("/qor.js", {{"Accept-Encoding", "gzip"}, {"If-None-Match", gz->get_header_value("ETag")}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 304);
}

// The paths climb out plainly and percent-encoded, go through links, name dotfiles and a folder,
// or differ from a listed path by a slash or by case. All get the same 404, so the status does not
// tell an existing hidden file from a missing one.
TEST_F(WebSiteTest, NothingButTheListedFilesIsServed) {
  for (const char* path : {"/../secret.txt", "/%2e%2e/secret.txt", "/icons/../../secret.txt", "/..%2Fsecret.txt",
                           "/leak.txt", "/up/secret.txt", "/up/site/index.html", "/.env", "/.git/config",
                           "/icons/", "/missing.js", "/index.html/", "//index.html", "/INDEX.HTML"}) {
    const auto r = Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 404) << path;
    // These two texts are the contents of secret.txt and .env, so a leak inside an error page is
    // caught as well.
    EXPECT_EQ(r->body.find("outside the site"), std::string::npos) << path;
    EXPECT_EQ(r->body.find("SECRET"), std::string::npos) << path;
  }
  // The raw bytes of a request line, unencoded and unnormalised by a client.
  httplib::Client c = Client();
  // A listed path answers a write with 405 and names the methods it takes. The request is filled
  // in by hand so that the method can come from the loop.
  for (const char* method : {"POST", "PUT", "DELETE"}) {
    httplib::Request q;
    q.method = method;
    q.path = "/qor.js";
    q.body = "x";
    const auto r = c.send(q);
    ASSERT_TRUE(r) << method;
    EXPECT_EQ(r->status, 405) << method;
    EXPECT_EQ(r->get_header_value("Allow"), "GET, HEAD") << method;
    EXPECT_EQ(Read("qor.js").substr(0, 8), "function") << "the file is unchanged";
  }
  // The 405 belongs to listed files alone; a post to an unknown path stays a 404.
  const auto elsewhere = c.Post("/nothing-here", "x", "text/plain");
  ASSERT_TRUE(elsewhere);
  EXPECT_EQ(elsewhere->status, 404);
}

TEST_F(WebSiteTest, TheRestOfTheServerKeepsItsRoutesAndSlashLeadsToTheTeachersWithoutTheApp) {
  RunningServer without(TestDatabase().location);  // no --web
  httplib::Client plain("127.0.0.1", without.port());
  const auto slash = plain.Get("/");
  ASSERT_TRUE(slash);
  EXPECT_EQ(slash->status, 303);
  EXPECT_EQ(slash->get_header_value("Location"), "/klasser");
  EXPECT_EQ(plain.Get("/qor.js")->status, 404);

  httplib::Client withApp = Client();
  EXPECT_EQ(withApp.Get("/")->body, Read("index.html"));
  for (const char* path : {"/health", "/login", "/style.css", "/klasser", "/api/v1/quiz/none"}) {
    // The server without the app sets the expected values, so this loop checks that the app
    // changes nothing, not what each route answers.
    const auto a = withApp.Get(path);
    const auto b = plain.Get(path);
    ASSERT_TRUE(a && b) << path;
    EXPECT_EQ(a->status, b->status) << path;
    EXPECT_EQ(a->get_header_value("Content-Type"), b->get_header_value("Content-Type")) << path;
  }
  // The pupil API's posts are its own, not refused as a write to a file.
  const auto join = withApp.Post("/api/v1/join", "{}", "application/json");
  const auto joinPlain = plain.Post("/api/v1/join", "{}", "application/json");
  ASSERT_TRUE(join && joinPlain);
  EXPECT_EQ(join->status, joinPlain->status);
  // Equal statuses would also hold if both servers refused with 405, so that is ruled out
  // separately.
  EXPECT_NE(join->status, 405);
}

// A teacher's list of classes names the pupils' app when the server serves it.
class TeacherWithTheAppTest : public TeacherTest {
 protected:
  // WithSite() runs before the base class is constructed, so it and siteFolder() are static and
  // touch no members.
  TeacherWithTheAppTest() : TeacherTest(WithSite()) {}
  ~TeacherWithTheAppTest() override { fs::remove_all(siteFolder()); }

  // The path is chosen once per process. The destructor deletes the folder, and Write creates it
  // again for the next fixture object.
  static const fs::path& siteFolder() {
    static const fs::path folder = MakeTempFolder("web-teacher");
    return folder;
  }
  static server::ServiceOptions WithSite() {
    // The page must exist before Load, which refuses a folder without index.html.
    Write(siteFolder() / "index.html", "<!doctype html>");
    server::ServiceOptions o = RunningServer::Defaults();
    o.web = std::make_shared<const server::WebSite>(*server::WebSite::Load(siteFolder().string(), nullptr));
    return o;
  }
};

TEST_F(TeacherWithTheAppTest, TheClassListLinksToThePupilsAppAtTheAddressTheTeacherUsed) {
  ASSERT_TRUE(LogIn());
  const auto page = Get("/klasser");
  ASSERT_TRUE(page);
  // The visible address comes from the request's host and port, while the link itself stays the
  // relative "/".
  EXPECT_NE(page->body.find("Elevernes app: <a href=\"/\">http://127.0.0.1:" + std::to_string(server.port()) + "/</a>"),
            std::string::npos)
      << page->body;
  // A made-up Host is shown as text, not as markup.
  auto c = Raw();
  // Put in unescaped, this Host would close the tag and open a <b> element. The expected text has
  // the quote and both kinds of angle bracket replaced by entities.
  const auto odd = c.Get("/klasser", {{"Cookie", cookie}, {"Host", "x\"><b>y"}});
  ASSERT_TRUE(odd);
  EXPECT_NE(odd->body.find("Elevernes app: <a href=\"/\">http://x&quot;&gt;&lt;b&gt;y/</a>"), std::string::npos)
      << odd->body;
  // The check above covers the link's text; this one covers the rest of the page.
  EXPECT_EQ(odd->body.find("<b>y"), std::string::npos) << odd->body;
}

TEST_F(TeacherTest, WithoutTheAppTheClassListNamesNone) {
  ASSERT_TRUE(LogIn());
  const auto page = Get("/klasser");
  ASSERT_TRUE(page);
  // An error page would lack the text too, so the status is checked first.
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->body.find("Elevernes app"), std::string::npos);
}

// One folder goes through three states: missing, present without index.html, then complete. The
// error text is read after each refusal, before the next call can change it.
TEST(WebSiteLoadTest, AFolderThatIsNotASiteIsRefusedWithTheReason) {
  const auto folder = MakeTempFolder("web-load");
  std::string error;
  EXPECT_FALSE(server::WebSite::Load((folder / "missing").string(), &error));
  EXPECT_NE(error.find("is not a folder"), std::string::npos) << error;
  Write(folder / "qor.js", "x");
  EXPECT_FALSE(server::WebSite::Load(folder.string(), &error));
  EXPECT_NE(error.find("holds no index.html"), std::string::npos) << error;
  Write(folder / "index.html", "<!doctype html>");
  EXPECT_TRUE(server::WebSite::Load(folder.string(), &error)) << error;
  fs::remove_all(folder);
}

// Names are compared as whole words without regard to case, so GZIP counts and gzipper does not.
// An entry for gzip itself decides over *, and 0.000 refuses while 0.001 accepts.
TEST(WebSiteHeadersTest, AcceptEncodingTakesGzipOnlyWhenItsWeightIsAboveZero) {
  const std::pair<const char*, bool> cases[] = {
      {"gzip", true},           {"gzip, deflate, br", true}, {"br;q=1.0, gzip;q=0.5", true},
      {"GZIP", true},           {"x-gzip", true},            {"*", true},
      {"gzip;q=0", false},      {"gzip; q=0.000", false},    {"*;q=0", false},
      {"gzip;q=0, *", false},   {"identity", false},         {"", false},
      {"deflate, br", false},   {"gzipper", false},          {"gzip;q=0.001", true},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(server::WebSite::AcceptsGzip(value), expected) << value;
}

// Case is ignored, and only the last part of the path counts: dir.png/file has its dot in the
// folder name and gets the general binary type, as does a name with no extension.
TEST(WebSiteHeadersTest, ContentTypesGoByTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"qor.wasm", "application/wasm"},     {"a/b/qor.JS", "text/javascript"},
      {"x.webmanifest", "application/manifest+json"}, {"index.html", "text/html; charset=utf-8"},
      {"qor.data", "application/octet-stream"},      {"no-extension", "application/octet-stream"},
      {"dir.png/file", "application/octet-stream"},  {"icon.png", "image/png"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(server::WebSite::ContentTypeOf(name), type) << name;
}

}  // namespace
