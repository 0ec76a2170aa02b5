// The browser build's transfer library (curl/curl.h beside this file) over emscripten's fetch.
// Built into the WebAssembly build alone; see CurlOverFetch.h for the parts tested everywhere.
#include "platform/net/web/CurlOverFetch.h"

#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// Carries transfers driven through curl's easy and multi calls on emscripten's fetch. A handle's
// options are plain fields of an Easy until curl_multi_add_handle starts its fetch, so they must
// be set before that call. The fetch callbacks record how the request ended, curl_multi_perform
// turns that into callbacks and a queued CURLMsg, and curl_multi_info_read gives the messages out
// one at a time. An Easy and its Multi point at each other; Detach breaks both links, so either
// may be destroyed first.
struct Multi;

// One transfer: what the options set, and the fetch while it runs.
struct Easy {
  std::string url;
  bool post = false;
  bool mail = false;  // an SMTP transfer, which a page cannot carry
  // Borrowed, like the header list below: setopt keeps the pointer alone, so the bytes must still
  // exist when the transfer starts.
  const char* postFields = nullptr;
  // Negative means the body's length is measured with strlen; an explicit size lets a body hold
  // NUL bytes.
  curl_off_t postSize = -1;
  const curl_slist* headers = nullptr;
  void* priv = nullptr;
  char* errorBuffer = nullptr;
  long timeoutMs = 0;
  curl_off_t maxBytes = 0;
  curl_write_callback onBody = nullptr;
  void* bodyData = nullptr;
  curl_write_callback onHeader = nullptr;
  void* headerData = nullptr;

  // Set exactly while the handle is in a multi's list, which is how a second add is refused.
  Multi* multi = nullptr;
  // Null before the start and again after CloseFetch; OnFetchEnd compares against it to ignore an
  // event of any other fetch.
  emscripten_fetch_t* fetch = nullptr;
  double startMs = 0;
  double endMs = 0;
  bool ended = false;     // the browser has answered (or the transfer could not start)
  bool answered = false;  // fetch's success callback
  bool reported = false;  // handed over by curl_multi_perform
  long status = 0;
  CURLcode result = CURLE_OK;
};

// Holds its handles without owning them: cleanup detaches each one, and the caller still frees it
// with curl_easy_cleanup.
struct Multi {
  std::vector<Easy*> handles;
  std::deque<CURLMsg> messages;
  // A copy of the message last read, so the pointer curl_multi_info_read returns outlives the
  // queue entry; the next successful read overwrites it.
  CURLMsg current{};
};

// emscripten 3.1.6's emscripten_fetch_close leaves the browser's request running, and its
// events would then write into the freed fetch: the request is aborted first.
EM_JS(void, qor_fetch_abort, (unsigned id), {
  var xhr = Fetch.xhrs[id - 1];
  if (xhr) xhr.abort();
});
EM_JS(int, qor_fetch_available, (), { return typeof XMLHttpRequest !== 'undefined' ? 1 : 0; });

// The caller's buffer must hold CURL_ERROR_SIZE bytes. strncpy adds no terminator when the text
// fills its limit, so the last byte is set by hand and at most 255 characters remain.
void Note(Easy& e, const char* text) {
  if (e.errorBuffer) {
    std::strncpy(e.errorBuffer, text, CURL_ERROR_SIZE - 1);
    e.errorBuffer[CURL_ERROR_SIZE - 1] = '\0';
  }
}

// Ends a transfer that has no fetch. It only marks the handle, so the failure is reported by the
// next curl_multi_perform like any other ending, not from inside the add.
void EndNow(Easy& e, CURLcode result, const char* why) {
  e.ended = true;
  e.result = result;
  Note(e, why);
}

// Runs from the browser's event, so it calls none of the caller's callbacks; the answer stays in
// the fetch until curl_multi_perform reads it.
void OnFetchEnd(emscripten_fetch_t* f, bool answered) {
  auto* e = static_cast<Easy*>(f->userData);
  if (!e || e->fetch != f) return;
  e->ended = true;
  e->answered = answered;
  e->status = f->status;
  e->endMs = emscripten_get_now();
}
void OnFetchSuccess(emscripten_fetch_t* f) { OnFetchEnd(f, true); }
void OnFetchError(emscripten_fetch_t* f) { OnFetchEnd(f, false); }

// Does nothing when no fetch is held, so Detach can call it again after curl_multi_perform already
// has.
void CloseFetch(Easy& e) {
  if (!e.fetch) return;
  emscripten_fetch_t* f = e.fetch;
  e.fetch = nullptr;
  // No callback of a closed transfer reaches the handle, neither the abort's own.
  f->userData = nullptr;
  f->__attributes.onsuccess = nullptr;
  f->__attributes.onerror = nullptr;
  // Once the end has been recorded there is no running request left to abort.
  if (!e.ended) qor_fetch_abort(f->id);
  emscripten_fetch_close(f);
}

// Clears what an earlier run left behind, so a handle can be removed and added again with the same
// options.
void Start(Easy& e) {
  e.ended = e.answered = e.reported = false;
  e.status = 0;
  e.result = CURLE_OK;
  if (e.errorBuffer) e.errorBuffer[0] = '\0';
  if (e.mail) return EndNow(e, CURLE_UNSUPPORTED_PROTOCOL, "a web page sends no mail");
  if (!qor_fetch_available()) return EndNow(e, CURLE_COULDNT_CONNECT, "no HTTP requests in this JavaScript environment");

  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strcpy(attr.requestMethod, e.post ? "POST" : "GET");
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_REPLACE;
  // A negative time-out is raised to 0 before the cast, which would otherwise turn -1 into a huge
  // unsigned wait.
  attr.timeoutMSecs = static_cast<unsigned long>(std::max(0L, e.timeoutMs));
  attr.userData = &e;
  attr.onsuccess = &OnFetchSuccess;
  attr.onerror = &OnFetchError;
  // Name, value, name, value, ..., null; fetch copies them.
  std::vector<std::string> pairs;
  for (const curl_slist* h = e.headers; h; h = h->next) {
    if (auto header = qor::platform::fetch::RequestHeaderOf(h->data ? h->data : "")) {
      pairs.push_back(std::move(header->first));
      pairs.push_back(std::move(header->second));
    }
  }
  // The pointers are taken only once `pairs` is complete: a push_back that reallocates would move
  // the strings and leave earlier c_str() pointers dangling.
  std::vector<const char*> headerArray;
  for (const auto& s : pairs) headerArray.push_back(s.c_str());
  headerArray.push_back(nullptr);
  attr.requestHeaders = headerArray.data();
  if (e.post && e.postFields) {
    attr.requestData = e.postFields;
    attr.requestDataSize = e.postSize >= 0 ? static_cast<std::size_t>(e.postSize) : std::strlen(e.postFields);
  }
  e.startMs = emscripten_get_now();
  e.fetch = emscripten_fetch(&attr, e.url.c_str());
  if (!e.fetch) EndNow(e, CURLE_FAILED_INIT, "the browser refused the request");
}

// Hands the answer to the header and body callbacks; the transfer's result.
CURLcode Deliver(Easy& e) {
  // A result set by EndNow passes straight through, and its error text is kept.
  if (e.result != CURLE_OK || !e.fetch) return e.result != CURLE_OK ? e.result : CURLE_FAILED_INIT;
  emscripten_fetch_t* f = e.fetch;
  // With a 30000 ms time-out, an unanswered fetch that ended after 29996 ms counts as timed out; a
  // 404 after 200 ms gives CURLE_OK and goes on to the callbacks.
  const CURLcode rc = qor::platform::fetch::ResultOf(e.answered, static_cast<int>(e.status), e.endMs - e.startMs,
                                                     e.timeoutMs, f->numBytes, e.maxBytes);
  if (rc == CURLE_OPERATION_TIMEDOUT) Note(e, "the server did not answer in time");
  if (rc == CURLE_COULDNT_CONNECT) Note(e, "the browser could not reach the server");
  // On any failure neither the header nor the body callback runs.
  if (rc != CURLE_OK) return rc;
  if (e.onHeader) {
    std::string block;
    if (const std::size_t n = emscripten_fetch_get_response_headers_length(f); n > 0) {
      // One byte more than the reported length leaves room for the terminator; the string is then
      // cut at its first NUL so no padding reaches the line splitter.
      block.resize(n + 1);
      emscripten_fetch_get_response_headers(f, block.data(), block.size());
      block.resize(std::strlen(block.c_str()));
    }
    // Each line goes out in a call of its own. A callback that returns fewer bytes than it was
    // given ends the transfer, as with the real library.
    for (std::string& line : qor::platform::fetch::ResponseHeaderLines(static_cast<int>(e.status), f->statusText, block))
      if (e.onHeader(line.data(), 1, line.size(), e.headerData) != line.size()) return CURLE_WRITE_ERROR;
  }
  if (e.onBody && f->data) {
    // The body is passed on in pieces: 40000 bytes arrive as 16384, 16384 and 7232. An empty body
    // makes no call.
    constexpr std::size_t kChunk = 16 * 1024;
    const auto size = static_cast<std::size_t>(f->numBytes);
    for (std::size_t at = 0; at < size; at += kChunk) {
      const std::size_t n = std::min(kChunk, size - at);
      if (e.onBody(const_cast<char*>(f->data) + at, 1, n, e.bodyData) != n) return CURLE_WRITE_ERROR;
    }
  }
  return CURLE_OK;
}

// A queued message holds a bare handle pointer, which would dangle if the handle were freed before
// the message was read.
void DropMessages(Multi& m, const Easy* e) {
  std::erase_if(m.messages, [e](const CURLMsg& msg) { return msg.easy_handle == e; });
}

// Closes the fetch even when the handle is in no multi, then removes the handle and its unread
// messages from the multi.
void Detach(Easy& e) {
  CloseFetch(e);
  if (!e.multi) return;
  std::erase(e.multi->handles, &e);
  DropMessages(*e.multi, &e);
  e.multi = nullptr;
}

}  // namespace

CURLcode curl_global_init(long) { return CURLE_OK; }

CURLM* curl_multi_init() { return new Multi; }

CURLMcode curl_multi_cleanup(CURLM* multi) {
  auto* m = static_cast<Multi*>(multi);
  if (!m) return CURLM_BAD_HANDLE;
  // Walks a copy, because Detach erases from the list being walked.
  for (Easy* e : std::vector<Easy*>(m->handles)) Detach(*e);
  delete m;
  return CURLM_OK;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
  auto* m = static_cast<Multi*>(multi);
  auto* e = static_cast<Easy*>(easy);
  if (!m) return CURLM_BAD_HANDLE;
  if (!e) return CURLM_BAD_EASY_HANDLE;
  if (e->multi) return CURLM_ADDED_ALREADY;
  e->multi = m;
  m->handles.push_back(e);
  // A transfer that cannot start still returns CURLM_OK here; its failure arrives as a message.
  Start(*e);
  return CURLM_OK;
}

// Also the way to cancel: a running fetch is aborted, and no callback or message follows for it.
CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
  auto* m = static_cast<Multi*>(multi);
  auto* e = static_cast<Easy*>(easy);
  if (!m) return CURLM_BAD_HANDLE;
  if (!e || e->multi != m) return CURLM_BAD_EASY_HANDLE;
  Detach(*e);
  return CURLM_OK;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
  auto* m = static_cast<Multi*>(multi);
  if (!m) return CURLM_BAD_HANDLE;
  int stillRunning = 0;
  // A callback may not add or remove handles of this multi (as with the real library).
  for (Easy* e : std::vector<Easy*>(m->handles)) {
    if (!e->ended) {
      ++stillRunning;
      continue;
    }
    // A finished handle stays in the list until the caller removes it; this keeps it from being
    // delivered twice.
    if (e->reported) continue;
    e->reported = true;
    // Must come before CloseFetch, since the headers and body are read out of the fetch.
    e->result = Deliver(*e);
    CloseFetch(*e);
    CURLMsg msg{};
    msg.msg = CURLMSG_DONE;
    msg.easy_handle = e;
    msg.data.result = e->result;
    m->messages.push_back(msg);
  }
  if (running) *running = stillRunning;
  return CURLM_OK;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
  auto* m = static_cast<Multi*>(multi);
  if (!m || m->messages.empty()) {
    if (left) *left = 0;
    return nullptr;
  }
  m->current = m->messages.front();
  m->messages.pop_front();
  if (left) *left = static_cast<int>(m->messages.size());
  return &m->current;
}

CURL* curl_easy_init() { return new Easy; }

void curl_easy_cleanup(CURL* easy) {
  auto* e = static_cast<Easy*>(easy);
  if (!e) return;
  // Detaching first keeps the multi and any later fetch event from reaching the deleted handle.
  Detach(*e);
  delete e;
}

// Each case must read its argument with the exact type the caller passed; a mismatch, such as int
// for a long, is undefined behaviour. Ignored options still read theirs, and an option not listed
// returns CURLE_UNKNOWN_OPTION.
CURLcode qor_curl_easy_setopt(CURL* easy, int option, ...) {
  auto* e = static_cast<Easy*>(easy);
  if (!e) return CURLE_BAD_FUNCTION_ARGUMENT;
  std::va_list args;
  va_start(args, option);
  CURLcode rc = CURLE_OK;
  switch (static_cast<CURLoption>(option)) {
    case CURLOPT_URL: {
      const char* url = va_arg(args, const char*);
      e->url = url ? url : "";
      // The prefix matches both smtp and smtps addresses. No option clears the mark again.
      if (e->url.starts_with("smtp")) e->mail = true;
      break;
    }
    case CURLOPT_PROTOCOLS_STR: {
      const char* protocols = va_arg(args, const char*);
      if (protocols && std::strstr(protocols, "smtp")) e->mail = true;
      break;
    }
    case CURLOPT_PRIVATE: e->priv = va_arg(args, void*); break;
    case CURLOPT_ERRORBUFFER: e->errorBuffer = va_arg(args, char*); break;
    case CURLOPT_TIMEOUT_MS: e->timeoutMs = va_arg(args, long); break;
    case CURLOPT_MAXFILESIZE_LARGE: e->maxBytes = va_arg(args, curl_off_t); break;
    case CURLOPT_WRITEFUNCTION: e->onBody = va_arg(args, curl_write_callback); break;
    case CURLOPT_WRITEDATA: e->bodyData = va_arg(args, void*); break;
    case CURLOPT_HEADERFUNCTION: e->onHeader = va_arg(args, curl_write_callback); break;
    case CURLOPT_HEADERDATA: e->headerData = va_arg(args, void*); break;
    case CURLOPT_POST: e->post = va_arg(args, long) != 0; break;
    case CURLOPT_HTTPGET:
      if (va_arg(args, long) != 0) e->post = false;
      break;
    case CURLOPT_POSTFIELDSIZE_LARGE: e->postSize = va_arg(args, curl_off_t); break;
    // Setting a body also selects POST, so between this and CURLOPT_HTTPGET the later call decides
    // the method.
    case CURLOPT_POSTFIELDS:
      e->postFields = va_arg(args, const char*);
      e->post = true;
      break;
    case CURLOPT_HTTPHEADER: e->headers = va_arg(args, const curl_slist*); break;
    // The browser does these itself (or, for mail, nothing is sent): taken and left.
    case CURLOPT_NOSIGNAL:
    case CURLOPT_FOLLOWLOCATION:
    case CURLOPT_SSL_VERIFYPEER:
    case CURLOPT_SSL_VERIFYHOST:
    case CURLOPT_USE_SSL:
    case CURLOPT_UPLOAD: (void)va_arg(args, long); break;
    case CURLOPT_INFILESIZE_LARGE: (void)va_arg(args, curl_off_t); break;
    case CURLOPT_CAINFO:
    case CURLOPT_USERNAME:
    case CURLOPT_PASSWORD:
    case CURLOPT_MAIL_FROM:
    case CURLOPT_MAIL_RCPT:
    case CURLOPT_READFUNCTION:
    case CURLOPT_READDATA: (void)va_arg(args, void*); break;
    default: rc = CURLE_UNKNOWN_OPTION;
  }
  va_end(args);
  return rc;
}

// Writes through the pointer the caller passes, which must match the type read here. The response
// code is 0 until the fetch has ended, and stays 0 if no answer came.
CURLcode qor_curl_easy_getinfo(CURL* easy, int info, ...) {
  auto* e = static_cast<Easy*>(easy);
  if (!e) return CURLE_BAD_FUNCTION_ARGUMENT;
  std::va_list args;
  va_start(args, info);
  CURLcode rc = CURLE_OK;
  switch (static_cast<CURLINFO>(info)) {
    case CURLINFO_PRIVATE: *va_arg(args, void**) = e->priv; break;
    case CURLINFO_RESPONSE_CODE: *va_arg(args, long*) = e->status; break;
    default: rc = CURLE_UNKNOWN_OPTION;
  }
  va_end(args);
  return rc;
}

const char* curl_easy_strerror(CURLcode code) {
  switch (code) {
    case CURLE_OK: return "no error";
    case CURLE_UNSUPPORTED_PROTOCOL: return "a web page sends no mail";
    case CURLE_FAILED_INIT: return "the browser refused the request";
    case CURLE_COULDNT_CONNECT: return "the browser could not reach the server";
    case CURLE_OPERATION_TIMEDOUT: return "the server did not answer in time";
    case CURLE_FILESIZE_EXCEEDED: return "the answer is over the size limit";
    case CURLE_WRITE_ERROR: return "the answer was refused by its reader";
    default: return "the transfer failed";
  }
}

// Copies the text. When memory runs out it returns null and leaves the given list untouched, so
// the caller must keep the old head to free it.
curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  auto* node = static_cast<curl_slist*>(std::malloc(sizeof(curl_slist)));
  if (!node) return nullptr;
  node->data = strdup(text ? text : "");
  node->next = nullptr;
  if (!node->data) {
    std::free(node);
    return nullptr;
  }
  // A null list makes the new node the head; otherwise the node goes at the end, which keeps
  // headers in the order they were added.
  if (!list) return node;
  curl_slist* last = list;
  while (last->next) last = last->next;
  last->next = node;
  return list;
}

void curl_slist_free_all(curl_slist* list) {
  while (list) {
    // Read before the node is freed; a null list is simply no work.
    curl_slist* next = list->next;
    std::free(list->data);
    std::free(list);
    list = next;
  }
}
