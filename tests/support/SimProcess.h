#pragma once
// Runs the built qor-sim or qor as a separate process and collects what it prints.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace qor::test {

// Test binaries live in <build>/tests, the simulator in <build>/hosts/sim.
inline std::filesystem::path SimBinary() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "hosts/sim/qor-sim";
}

// Test binaries live in <build>/tests, the desktop app in <build>/hosts/qor.
inline std::filesystem::path QorBinary() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "hosts/qor/qor";
}

// Runs a shell command; its exit code (-1 when it did not run or end normally), with what it
// printed appended to `out`.
inline int RunCommand(const std::string& command, std::string& out) {
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = ::pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs qor with `args` in the folder `cwd`; its exit code, and what it printed (both streams).
inline int RunQor(const std::string& args, std::string& out, const std::filesystem::path& cwd) {
  return RunCommand("cd " + cwd.string() + " && " + QorBinary().string() + " " + args + " 2>&1", out);
}

// Which of qor-sim's output streams a run keeps.
enum class SimOutput { Normal, Errors, Both };

// Runs `qor-sim <args>`; returns its exit code (-1 when it did not run or end normally) and
// appends what it printed on the kept streams to `out` (by default its normal output only).
inline int RunSim(const std::string& args, std::string& out, SimOutput keep = SimOutput::Normal) {
  const char* redirect = keep == SimOutput::Normal ? " 2>/dev/null" : keep == SimOutput::Errors ? " 2>&1 >/dev/null" : " 2>&1";
  return RunCommand(SimBinary().string() + " " + args + redirect, out);
}

inline bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

}  // namespace qor::test
