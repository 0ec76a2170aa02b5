#pragma once
// The transfer library's interface as the HTTP and SMTP clients use it, for the browser build:
// HTTP goes through the browser's fetch (emscripten's fetch API, to the page's own server),
// with the same multi interface the clients drive natively. A transfer starts when its handle
// is added to a multi handle; the browser's callbacks arrive on the main thread between
// frames and only note the outcome; the next curl_multi_perform hands the answer to the header
// and write callbacks and queues the transfer's CURLMsg. A network failure (or a JavaScript
// environment without XMLHttpRequest, such as node) ends as CURLE_COULDNT_CONNECT, a time-out
// as CURLE_OPERATION_TIMEDOUT, and every status is a completed transfer. Mail has no transport
// in a page: an SMTP transfer ends as CURLE_UNSUPPORTED_PROTOCOL, so each mail is not sent and
// the caller keeps it. Only the names the clients use are here (see CurlOverFetch.cpp); it is
// on the include path of the WebAssembly build alone.
#include <cstddef>
#include <cstdint>

using CURL = void;
using CURLM = void;
using curl_off_t = std::int64_t;

enum CURLcode {
  CURLE_OK = 0,
  CURLE_UNSUPPORTED_PROTOCOL = 1,
  CURLE_FAILED_INIT = 2,
  CURLE_COULDNT_RESOLVE_PROXY = 5,
  CURLE_COULDNT_RESOLVE_HOST = 6,
  CURLE_COULDNT_CONNECT = 7,
  CURLE_WRITE_ERROR = 23,
  CURLE_OUT_OF_MEMORY = 27,
  CURLE_OPERATION_TIMEDOUT = 28,
  CURLE_SSL_CONNECT_ERROR = 35,
  CURLE_BAD_FUNCTION_ARGUMENT = 43,
  CURLE_PEER_FAILED_VERIFICATION = 60,
  CURLE_FILESIZE_EXCEEDED = 63,
  CURLE_USE_SSL_FAILED = 64,
  CURLE_SSL_ENGINE_INITFAILED = 66,
  CURLE_SSL_CERTPROBLEM = 58,
  CURLE_UNKNOWN_OPTION = 48,
  CURLE_SSL_CIPHER = 59,
  CURLE_SSL_ENGINE_NOTFOUND = 53,
  CURLE_SSL_ENGINE_SETFAILED = 54,
  CURLE_SSL_CACERT_BADFILE = 77,
  CURLE_SSL_SHUTDOWN_FAILED = 80,
  CURLE_SSL_CRL_BADFILE = 82,
  CURLE_SSL_ISSUER_ERROR = 83,
  CURLE_SSL_PINNEDPUBKEYNOTMATCH = 90,
  CURLE_SSL_INVALIDCERTSTATUS = 91,
};
enum CURLMcode { CURLM_OK = 0, CURLM_BAD_HANDLE = 1, CURLM_BAD_EASY_HANDLE = 2, CURLM_ADDED_ALREADY = 7 };
enum CURLMSG { CURLMSG_NONE = 0, CURLMSG_DONE = 1 };
enum CURLoption {
  CURLOPT_URL, CURLOPT_PRIVATE, CURLOPT_ERRORBUFFER, CURLOPT_NOSIGNAL, CURLOPT_PROTOCOLS_STR,
  CURLOPT_FOLLOWLOCATION, CURLOPT_SSL_VERIFYPEER, CURLOPT_SSL_VERIFYHOST, CURLOPT_CAINFO, CURLOPT_TIMEOUT_MS,
  CURLOPT_MAXFILESIZE_LARGE, CURLOPT_WRITEFUNCTION, CURLOPT_WRITEDATA, CURLOPT_HEADERFUNCTION, CURLOPT_HEADERDATA,
  CURLOPT_POST, CURLOPT_POSTFIELDSIZE_LARGE, CURLOPT_POSTFIELDS, CURLOPT_HTTPGET, CURLOPT_HTTPHEADER,
  CURLOPT_USE_SSL, CURLOPT_USERNAME, CURLOPT_PASSWORD, CURLOPT_MAIL_FROM, CURLOPT_MAIL_RCPT, CURLOPT_UPLOAD,
  CURLOPT_READFUNCTION, CURLOPT_READDATA, CURLOPT_INFILESIZE_LARGE,
};
enum CURLINFO { CURLINFO_PRIVATE, CURLINFO_RESPONSE_CODE };
enum curl_usessl { CURLUSESSL_NONE, CURLUSESSL_ALL = 3 };
constexpr long CURL_GLOBAL_DEFAULT = 3;
constexpr std::size_t CURL_ERROR_SIZE = 256;

struct curl_slist {
  char* data;
  curl_slist* next;
};
struct CURLMsg {
  CURLMSG msg;
  CURL* easy_handle;
  union {
    void* whatever;
    CURLcode result;
  } data;
};

using curl_write_callback = std::size_t (*)(char* data, std::size_t size, std::size_t count, void* user);

CURLcode curl_global_init(long flags);
CURLM* curl_multi_init();
CURLMcode curl_multi_cleanup(CURLM* multi);
CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy);
CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy);
CURLMcode curl_multi_perform(CURLM* multi, int* running);
CURLMsg* curl_multi_info_read(CURLM* multi, int* left);
CURL* curl_easy_init();
void curl_easy_cleanup(CURL* easy);
// The option's value goes on as the one argument of a C variadic call (as with the real
// library), after the option as a plain int, which a variadic call may follow.
CURLcode qor_curl_easy_setopt(CURL* easy, int option, ...);
CURLcode qor_curl_easy_getinfo(CURL* easy, int info, ...);
template <class T>
CURLcode curl_easy_setopt(CURL* easy, CURLoption option, T value) {
  return qor_curl_easy_setopt(easy, static_cast<int>(option), value);
}
template <class T>
CURLcode curl_easy_getinfo(CURL* easy, CURLINFO info, T out) {
  return qor_curl_easy_getinfo(easy, static_cast<int>(info), out);
}
const char* curl_easy_strerror(CURLcode code);
curl_slist* curl_slist_append(curl_slist* list, const char* text);
void curl_slist_free_all(curl_slist* list);
