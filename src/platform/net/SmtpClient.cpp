/*
 * Sends one mail through libcurl's multi interface from inside a routine. Send checks the
 * addresses and the server string, composes the wire text, configures an easy handle and steps it
 * between NextFrame awaits until the library reports the end. Configure and ReadPayload work on
 * the Transfer held in the routine's frame, so its address stays put across the awaits, and its
 * payload must be composed before Configure measures it.
 */
#include "platform/net/SmtpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace qor::platform {

namespace {

void InitLibraryOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Bytes from 0x80 up fail whether char is signed (they are negative) or unsigned (they exceed
// 0x7e). Empty text passes.
bool PlainPrintable(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// One transfer with everything it points at; gone with the routine's frame, also when the
// routine is cancelled halfway.
struct Transfer {
  CURLM* multi = curl_multi_init();
  CURL* easy = curl_easy_init();
  curl_slist* recipients = nullptr;
  std::string payload;
  std::size_t sent = 0;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  bool added = false;

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  // The easy handle leaves the multi handle before either is cleaned up, as libcurl requires. The
  // recipient list goes last because the easy handle holds only a pointer to it.
  ~Transfer() {
    if (added) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    if (recipients) curl_slist_free_all(recipients);
  }
};

std::size_t ReadPayload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  // Once the payload is used up this is 0, which libcurl reads as the end of the upload.
  const std::size_t n = std::min(size * count, t.payload.size() - t.sent);
  std::memcpy(buffer, t.payload.data() + t.sent, n);
  t.sent += n;
  return n;
}

// NaN, infinities, zero and negatives become 30 seconds. The result is at least 1 because libcurl
// takes 0 as no timeout: 0.0004 s gives 1 ms, 2.5 s gives 2500. The cap of one day, 86,400,000 ms,
// fits a 32-bit long.
long TimeoutMs(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) seconds = 30;
  return static_cast<long>(std::clamp(std::ceil(seconds * 1000), 1.0, 24.0 * 3600 * 1000));
}

bool Configure(Transfer& t, const SmtpSettings& s, const MailMessage& m, const std::string& url,
               const std::string& from) {
  CURL* e = t.easy;
  bool ok = true;
  // Remembers a failure while the later options are still set, so the return value covers them
  // all.
  auto set = [&ok](CURLcode rc) { ok = ok && rc == CURLE_OK; };
  set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer));
  set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(e, CURLOPT_URL, url.c_str()));
  set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "smtp"));
  set(curl_easy_setopt(e, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL)));
  set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L));
  set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L));
  if (!s.extraCaFile.empty()) set(curl_easy_setopt(e, CURLOPT_CAINFO, s.extraCaFile.c_str()));
  set(curl_easy_setopt(e, CURLOPT_USERNAME, s.username.c_str()));
  set(curl_easy_setopt(e, CURLOPT_PASSWORD, s.password.c_str()));
  set(curl_easy_setopt(e, CURLOPT_MAIL_FROM, from.c_str()));
  t.recipients = curl_slist_append(nullptr, ("<" + m.to + ">").c_str());
  set(curl_easy_setopt(e, CURLOPT_MAIL_RCPT, t.recipients));
  set(curl_easy_setopt(e, CURLOPT_UPLOAD, 1L));
  set(curl_easy_setopt(e, CURLOPT_READFUNCTION, &ReadPayload));
  set(curl_easy_setopt(e, CURLOPT_READDATA, &t));
  set(curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(t.payload.size())));
  set(curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, TimeoutMs(s.timeoutSeconds)));
  return ok && t.recipients;
}

std::string DateNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &utc);
  return buf;
}

}  // namespace

// Up to three bytes fill v from the top; missing ones stay zero and print as '='. "M" (0x4D) gives
// v = 0x4D0000, the indexes 19 and 16, and so "TQ==". The unsigned char casts stop bytes from 0x80
// up from sign-extending over the higher bits.
std::string SmtpClient::Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (n > 1) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (n > 2) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    out += n > 2 ? kAlphabet[v & 63] : '=';
  }
  return out;
}

std::string SmtpClient::AddressProblem(std::string_view address) {
  if (address.empty()) return "the address is empty";
  if (address.find_first_of("\r\n<>") != std::string_view::npos || !PlainPrintable(address))
    return "the address holds a line break, an angle bracket or a character that is not plain ASCII";
  if (address.find('@') == std::string_view::npos) return "the address has no @";
  return {};
}

// From and To go in as given, so Send passes both through AddressProblem first. A 60-byte body
// becomes 80 characters, split into lines of 76 and 4; an empty body ends the text at the blank
// line.
std::string SmtpClient::Compose(const MailMessage& m, const std::string& date) {
  const std::string subject =
      PlainPrintable(m.subject) ? m.subject : "=?UTF-8?B?" + Base64(m.subject) + "?=";
  std::string out = "From: <" + m.from + ">\r\nTo: <" + m.to + ">\r\nSubject: " + subject + "\r\nDate: " + date +
                    "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
                    "Content-Transfer-Encoding: base64\r\n\r\n";
  const std::string body = Base64(m.body);
  for (std::size_t i = 0; i < body.size(); i += 76) {
    out.append(body, i, 76);
    out += "\r\n";
  }
  return out;
}

Routine SmtpClient::Send(SmtpSettings settings, MailMessage message, Done onDone) {
  auto finish = [&onDone](bool ok, std::string error) {
    if (onDone) onDone(SmtpResult{ok, std::move(error)});
  };
  for (const std::string* address : {&message.from, &message.to}) {
    if (std::string problem = AddressProblem(*address); !problem.empty()) {
      finish(false, "refused: " + problem);
      co_return;
    }
  }
  if (settings.server.empty() || settings.server.find_first_of("/\r\n@ ") != std::string::npos) {
    finish(false, "refused: the server is not a host:port");
    co_return;
  }
  InitLibraryOnce();
  Transfer t;
  t.payload = Compose(message, DateNow());
  if (!t.multi || !t.easy ||
      !Configure(t, settings, message, "smtp://" + settings.server, "<" + message.from + ">") ||
      curl_multi_add_handle(t.multi, t.easy) != CURLM_OK) {
    finish(false, "the transfer could not be set up");
    co_return;
  }
  t.added = true;
  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    curl_multi_perform(t.multi, &running);
    int left = 0;
    bool done = false;
    // The multi handle carries this one transfer, so a DONE message can only be its own.
    while (CURLMsg* msg = curl_multi_info_read(t.multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      result = msg->data.result;
      done = true;
    }
    if (done) break;
    // A routine cancelled here loses its frame: ~Transfer stops the transfer and onDone is not
    // called.
    co_await NextFrame();
  }
  if (result == CURLE_OK) {
    finish(true, {});
  } else {
    finish(false, t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(result));
  }
}

}  // namespace qor::platform
