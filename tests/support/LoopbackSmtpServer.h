/*
 * A single thread runs Serve, which accepts one client and sees its Session through to the end
 * before it takes the next, so sessions never overlap. Session is a loop over the lines that
 * Connection reads; Connection works on the plain socket until its ssl is set and through TLS from
 * then on. The test's thread reads the recorded lines and messages as copies made under mutex_,
 * while the stop flag and the connection count are atomics. Waits for a client or for input poll
 * in 50 ms slices, so that the destructor's stop flag is noticed soon.
 */
#pragma once
// A small SMTP submission server on 127.0.0.1 for tests, on an ephemeral port and a thread of
// its own: EHLO, STARTTLS (with the TestCertificates server certificate, or not offered at
// all), AUTH PLAIN (one user and password accepted; offered only after STARTTLS), MAIL,
// RCPT, DATA and QUIT. It records every command line as received (AUTH payloads included,
// so a test can tell whether a password ever crossed in clear) and every accepted message.
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackHttpServer.h"

namespace qor::test {

class LoopbackSmtpServer {
 public:
  struct Options {
    bool offerStartTls = true;
    std::string user = "forsker@example.org";
    std::string password = "hemmelig-kode-42";
  };
  struct Message {
    std::string from, to, data, user;
    bool overTls = false;
  };

  LoopbackSmtpServer() : LoopbackSmtpServer(Options{}) {}
  explicit LoopbackSmtpServer(Options options) : options_(std::move(options)) {
    const auto& certs = TestCertificates::Get();
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (!ctx_ || SSL_CTX_use_certificate_file(ctx_, certs.serverCertFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx_, certs.serverKeyFile.c_str(), SSL_FILETYPE_PEM) != 1)
      throw std::runtime_error("smtp test server: the TLS set-up failed");
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The address has port 0, so bind lets the kernel choose a port, and getsockname then reads
    // back which one it was.
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listen_, 4) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("smtp test server: no port");
    port_ = ntohs(addr.sin_port);
    // Started last, because Serve uses the listening socket and the TLS context at once. The
    // socket already listens, so a client may connect as soon as the constructor returns.
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackSmtpServer() {
    stopping_ = true;
    // The join comes before the close and the free, since the thread uses both the listening
    // socket and ctx_ until it ends.
    thread_.join();
    ::close(listen_);
    SSL_CTX_free(ctx_);
  }
  LoopbackSmtpServer(const LoopbackSmtpServer&) = delete;
  LoopbackSmtpServer& operator=(const LoopbackSmtpServer&) = delete;

  // "127.0.0.1:<port>".
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::vector<Message> Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  int Connections() const { return connections_; }

  static std::string DecodeBase64(const std::string& text) {
    std::string clean;
    for (char c : text)
      if (c != '\r' && c != '\n') clean += c;
    std::string out(clean.size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
    if (n < 0) return {};
    // EVP_DecodeBlock counts padding as decoded zero bytes, so one byte is cut for each trailing
    // '='. "AGEAYg==" decodes to n = 6 with pad = 2, which leaves the 4 bytes NUL, a, NUL, b.
    std::size_t pad = 0;
    while (pad < clean.size() && clean[clean.size() - 1 - pad] == '=') ++pad;
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
  }

 private:
  struct Connection {
    int fd = -1;
    SSL* ssl = nullptr;
    std::string buffer;
    ~Connection() {
      if (ssl) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
      }
      if (fd >= 0) ::close(fd);
    }
    bool Send(const std::string& text) {
      if (ssl) return SSL_write(ssl, text.data(), static_cast<int>(text.size())) > 0;
      // MSG_NOSIGNAL makes a send to a client that has gone return an error; without it SIGPIPE
      // could end the whole test process.
      return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    // One line without its CRLF; false when the peer went or 5 s passed.
    bool ReadLine(std::string& line, const std::atomic<bool>& stopping) {
      for (;;) {
        // One read can bring several lines or part of one. Whatever follows the first CRLF stays
        // in buffer for the next call.
        if (auto at = buffer.find("\r\n"); at != std::string::npos) {
          line = buffer.substr(0, at);
          buffer.erase(0, at + 2);
          return true;
        }
        // Bytes that OpenSSL has already decrypted no longer show on the socket, so polling for
        // them could wait in vain; they are read straight away.
        if (!ssl || SSL_pending(ssl) == 0) {
          pollfd p{fd, POLLIN, 0};
          int waited = 0;
          while (::poll(&p, 1, 50) == 0) {
            if (stopping || (waited += 50) > 5000) return false;
          }
        }
        char chunk[4096];
        const int n = ssl ? SSL_read(ssl, chunk, sizeof chunk) : static_cast<int>(::recv(fd, chunk, sizeof chunk, 0));
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
      }
    }
  };

  void Serve() {
    while (!stopping_) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      Connection c;
      c.fd = ::accept(listen_, nullptr, nullptr);
      if (c.fd < 0) continue;
      ++connections_;
      Session(c);
    }
  }

  void Record(const std::string& line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
  }

  // A prefix match in which only the line is upper-cased, so verb must be given in capitals: "mail
  // from:<a@b>" matches "MAIL FROM:".
  static bool Is(const std::string& line, const char* verb) {
    const std::string v(verb);
    if (line.size() < v.size()) return false;
    for (std::size_t i = 0; i < v.size(); ++i)
      if (std::toupper(static_cast<unsigned char>(line[i])) != v[i]) return false;
    return true;
  }

  // The decoded payload has three parts split by NUL bytes; the first is ignored, the second is
  // the user, the rest the password. With NUL, a, NUL, b the separators are at 0 and 2, giving
  // user "a" and password "b". m.user is set even when the password is wrong.
  bool CheckPlain(const std::string& payload, Message& m) {
    const std::string decoded = DecodeBase64(payload);
    const auto a = decoded.find('\0');
    const auto b = a == std::string::npos ? a : decoded.find('\0', a + 1);
    if (b == std::string::npos) return false;
    m.user = decoded.substr(a + 1, b - a - 1);
    return m.user == options_.user && decoded.substr(b + 1) == options_.password;
  }

  void Session(Connection& c) {
    // Lives for the whole session, so the user and overTls carry over to each message stored from
    // it.
    Message m;
    bool authed = false;
    c.Send("220 qor-test ESMTP\r\n");
    std::string line;
    while (c.ReadLine(line, stopping_)) {
      Record(line);
      if (Is(line, "EHLO") || Is(line, "HELO")) {
        std::string reply = "250-qor-test\r\n";
        if (!c.ssl && options_.offerStartTls) reply += "250-STARTTLS\r\n";
        if (c.ssl) reply += "250-AUTH PLAIN\r\n";
        reply += "250 8BITMIME\r\n";
        c.Send(reply);
      } else if (Is(line, "STARTTLS") && options_.offerStartTls && !c.ssl) {
        // Sent before c.ssl is set, so this reply still goes out in clear, as the client expects
        // before its handshake.
        c.Send("220 2.0.0 Ready to start TLS\r\n");
        c.ssl = SSL_new(ctx_);
        SSL_set_fd(c.ssl, c.fd);
        if (SSL_accept(c.ssl) != 1) return;
        // Clear text that arrived behind the STARTTLS line is dropped, so it cannot pass for
        // commands sent under TLS.
        c.buffer.clear();
        m.overTls = true;
      } else if (Is(line, "AUTH PLAIN")) {
        // "AUTH PLAIN " is 11 characters long. With nothing after it, the 334 reply asks for the
        // payload, which then comes as a line of its own.
        std::string payload = line.size() > 11 ? line.substr(11) : std::string();
        if (payload.empty()) {
          c.Send("334 \r\n");
          if (!c.ReadLine(payload, stopping_)) return;
          Record(payload);
        }
        // Without TLS the payload is not even decoded, and the answer is 535 whatever the
        // password.
        authed = c.ssl && CheckPlain(payload, m);
        c.Send(authed ? "235 2.7.0 Authentication successful\r\n" : "535 5.7.8 Authentication credentials invalid\r\n");
      } else if (Is(line, "MAIL FROM:")) {
        if (!authed) {
          c.Send("530 5.7.0 Authentication required\r\n");
          continue;
        }
        m.from = line.substr(10);
        c.Send("250 OK\r\n");
      } else if (Is(line, "RCPT TO:")) {
        m.to = line.substr(8);
        c.Send("250 OK\r\n");
      } else if (Is(line, "DATA")) {
        c.Send("354 End data with <CR><LF>.<CR><LF>\r\n");
        std::string data;
        while (c.ReadLine(line, stopping_) && line != ".") data += line + "\r\n";
        m.data = data;
        {
          // Stored before the 250 goes out, so a client that has its reply can count on finding
          // the message in Messages().
          std::lock_guard lock(mutex_);
          messages_.push_back(m);
        }
        c.Send("250 OK: queued\r\n");
      } else if (Is(line, "QUIT")) {
        c.Send("221 Bye\r\n");
        return;
      } else {
        c.Send("502 5.5.2 Command not recognised\r\n");
      }
    }
  }

  Options options_;
  SSL_CTX* ctx_ = nullptr;
  int listen_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<Message> messages_;
  std::vector<std::string> lines_;
};

}  // namespace qor::test
