#pragma once
// The transfer library's interface as the HTTP and SMTP clients use it, for the browser build,
// where there is no socket to carry it: every handle fails to be created, so each request ends
// on the next poll as the failure Other ("the transfer could not be set up") and each mail as
// not sent; the result queue keeps its packages, as on a phone without a network. Only the
// names the clients use are here. It is on the include path of the WebAssembly build alone.
// PENDING: HttpService.Fetch (requests through the browser's fetch to the page's own server)
#include <cstddef>
#include <cstdint>

using CURL = void;
using CURLM = void;
using curl_off_t = std::int64_t;

enum CURLcode {
  CURLE_OK = 0,
  CURLE_FAILED_INIT = 2,
  CURLE_COULDNT_RESOLVE_PROXY = 5,
  CURLE_COULDNT_RESOLVE_HOST = 6,
  CURLE_COULDNT_CONNECT = 7,
  CURLE_OPERATION_TIMEDOUT = 28,
  CURLE_SSL_CONNECT_ERROR = 35,
  CURLE_PEER_FAILED_VERIFICATION = 60,
  CURLE_FILESIZE_EXCEEDED = 63,
  CURLE_USE_SSL_FAILED = 64,
  CURLE_SSL_ENGINE_INITFAILED = 66,
  CURLE_SSL_CERTPROBLEM = 58,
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
enum CURLMcode { CURLM_OK = 0, CURLM_BAD_HANDLE = 1 };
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

inline CURLcode curl_global_init(long) { return CURLE_OK; }
inline CURLM* curl_multi_init() { return nullptr; }
inline CURLMcode curl_multi_cleanup(CURLM*) { return CURLM_OK; }
inline CURLMcode curl_multi_add_handle(CURLM*, CURL*) { return CURLM_BAD_HANDLE; }
inline CURLMcode curl_multi_remove_handle(CURLM*, CURL*) { return CURLM_OK; }
inline CURLMcode curl_multi_perform(CURLM*, int* running) {
  *running = 0;
  return CURLM_OK;
}
inline CURLMsg* curl_multi_info_read(CURLM*, int* left) {
  *left = 0;
  return nullptr;
}
inline CURL* curl_easy_init() { return nullptr; }
inline void curl_easy_cleanup(CURL*) {}
template <class... A>
CURLcode curl_easy_setopt(CURL*, CURLoption, A...) { return CURLE_FAILED_INIT; }
template <class... A>
CURLcode curl_easy_getinfo(CURL*, CURLINFO, A...) { return CURLE_FAILED_INIT; }
inline const char* curl_easy_strerror(CURLcode) { return "no network transfers in this build"; }
inline curl_slist* curl_slist_append(curl_slist* list, const char*) { return list; }
inline void curl_slist_free_all(curl_slist*) {}
