// The qor-server program itself: its one-shot commands on a database file, and a server
// process that stops cleanly on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "ServerFixture.h"

using namespace qor;
using namespace qor::test;

namespace {

// Runs the built program as a process of its own and judges it by exit code, output and the
// database it leaves behind. One-shot commands go through a shell with files for input and output,
// and the caller waits until they end. They share nothing but the database file, so their order
// matters: the teacher must exist before the class, and the class before its leaderboard. The
// server test forks instead, because it has to talk to the process while it runs and then signal
// it.
struct Ran {
  int exit = -1;
  std::string out;
};

// Runs qor-server with these arguments and `input` on its standard input.
Ran RunServer(const std::string& args, const std::string& input = {}) {
  const auto folder = MakeTempFolder("cli");
  const auto in = folder / "in", out = folder / "out";
  // The unnamed stream is closed at the end of this statement, so the input is on disk before the
  // command reads it.
  std::ofstream(in) << input;
  // A shell parses this line: quotes inside args work, but the paths stand unquoted and must hold
  // no spaces. Errors go to the same file as the output.
  const std::string cmd = std::string(QOR_SERVER_BIN) + " " + args + " <" + in.string() + " >" + out.string() + " 2>&1";
  Ran r;
  const int status = std::system(cmd.c_str());
  // An exit code exists only after a normal exit; a process ended by a signal gives -1.
  r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream o(out);
  std::ostringstream s;
  s << o.rdbuf();
  r.out = s.str();
  std::filesystem::remove_all(folder);
  return r;
}

}  // namespace

TEST(CommandLineTest, TeachersClassesAndTheLeaderboardFromTheCommandLine) {
  const auto folder = MakeTempFolder("cli-db");
  const std::string db = "--db " + (folder / "qor.sqlite3").string();

  // Exit code 2 stands for input that is refused as such, 1 for a request that the database's
  // contents rule out. The refused attempt leaves no teacher behind, or the next command could not
  // succeed.
  EXPECT_EQ(RunServer(db + " --add-teacher Hansen", "kort\n").exit, 2) << "a password under 8 characters";
  const Ran made = RunServer(db + " --add-teacher Hansen", "hemmelig-kode\n");
  EXPECT_EQ(made.exit, 0) << made.out;
  EXPECT_EQ(made.out.find("hemmelig"), std::string::npos) << "the password is not echoed";
  EXPECT_EQ(RunServer(db + " --add-teacher Hansen", "hemmelig-kode\n").exit, 1) << "a second Hansen";

  EXPECT_EQ(RunServer(db + " --add-class M0R4 --teacher Hansen").exit, 2) << "0 is not in the alphabet";
  EXPECT_EQ(RunServer(db + " --add-class MP4R --teacher Nobody").exit, 1);
  // The code is given in small letters and comes back as MP4R, which is why the same code in
  // capitals is taken below. The shell removes the quotes around the school.
  const Ran cls = RunServer(db + " --add-class mp4r --teacher Hansen --class-name 7.a --school 'Kløverdalskolen'");
  EXPECT_EQ(cls.exit, 0) << cls.out;
  EXPECT_NE(cls.out.find("code MP4R"), std::string::npos) << cls.out;
  EXPECT_EQ(RunServer(db + " --add-class MP4R --teacher Hansen").exit, 1) << "the code is taken";

  const Ran board = RunServer(db + " --leaderboard mp4r");
  EXPECT_EQ(board.exit, 0);
  EXPECT_EQ(board.out, "Stilling for 7.a, Kløverdalskolen (kode MP4R)\n(ingen elever endnu)\n");

  std::string error;
  // Opens the same file in the test process to see what the commands stored, beyond what they
  // printed.
  auto store = server::OpenStore((folder / "qor.sqlite3").string(), {}, &error);
  ASSERT_TRUE(store) << error;
  const auto t = store->FindTeacher("Hansen", nullptr);
  ASSERT_TRUE(t);
  // rfind with position 0 looks at the start only, so this is a prefix test.
  EXPECT_EQ(t->passwordHash.rfind("$argon2id$", 0), 0u);
  EXPECT_TRUE(server::Secrets::VerifyPassword(t->passwordHash, "hemmelig-kode"));
  std::filesystem::remove_all(folder);
}

TEST(CommandLineTest, HelpAndBadOptions) {
  const Ran help = RunServer("--help");
  EXPECT_EQ(help.exit, 0);
  for (const char* option : {"--db", "--listen", "--add-teacher", "--tls-cert", "--tls-key", "--trusted-proxy", "--web"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  // RunServer waits for the program to end, so these bad options must make it exit; a server that
  // started would hold the test here.
  EXPECT_EQ(RunServer("--listen nowhere").exit, 2);
  EXPECT_EQ(RunServer("--tls-cert only.pem").exit, 2);
  const Ran proxy = RunServer("--trusted-proxy proxy.example");
  EXPECT_EQ(proxy.exit, 2) << "a proxy is trusted by its address only";
  EXPECT_NE(proxy.out.find("--trusted-proxy wants an IP address"), std::string::npos) << proxy.out;
  const Ran web = RunServer("--web /nonexistent/qor-site");
  EXPECT_EQ(web.exit, 2) << "a server without its site does not start";
  EXPECT_NE(web.out.find("--web: /nonexistent/qor-site is not a folder"), std::string::npos) << web.out;
}

TEST(CommandLineTest, AServerProcessStopsCleanlyOnSigterm) {
  const auto folder = MakeTempFolder("cli-run");
  const auto out = folder / "out";
  // The child becomes the server, while the parent keeps its pid for the signal and the wait.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Output is redirected before execl, which keeps the open descriptor, so the server writes to
    // the file the parent reads.
    std::freopen(out.c_str(), "w", stdout);
    const std::string db = (folder / "qor.sqlite3").string();
    ::execl(QOR_SERVER_BIN, QOR_SERVER_BIN, "--db", db.c_str(), "--listen", "127.0.0.1:0", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Port 0 in --listen lets the system choose, so the real port must be read from the server's
  // output. Here 0 means not found yet; the loop rereads the whole file for about five seconds at
  // most.
  int port = 0;
  for (int i = 0; i < 500 && port == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::ostringstream s;
    s << in.rdbuf();
    std::smatch m;
    const std::string text = s.str();
    if (std::regex_search(text, m, std::regex("listening on http://127\\.0\\.0\\.1:(\\d+)"))) port = std::stoi(m[1]);
  }
  ASSERT_GT(port, 0);
  httplib::Client c("127.0.0.1", port);
  const auto health = c.Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // WIFEXITED is false for a process that the signal itself killed, so this passes only if the
  // server handled SIGTERM and returned 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Read after waitpid, when the process has ended and can write nothing more.
  std::ifstream in(out);
  std::ostringstream s;
  s << in.rdbuf();
  EXPECT_NE(s.str().find(R"("method":"GET","path":"/health","status":200)"), std::string::npos) << s.str();
  EXPECT_NE(s.str().find("[QOR] Stopped."), std::string::npos) << s.str();
  std::filesystem::remove_all(folder);
}
