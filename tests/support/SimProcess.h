#pragma once
// Runs the built qor-sim as a separate process and collects what it prints.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace qor::test {

// Test binaries live in <build>/tests, the simulator in <build>/hosts/sim.
inline std::filesystem::path SimBinary() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "hosts/sim/qor-sim";
}

// Runs `qor-sim <args>` with its error output dropped; returns its exit code (-1 when it did
// not run or end normally) and appends what it printed to `out`.
inline int RunSim(const std::string& args, std::string& out) {
  const std::string command = SimBinary().string() + " " + args + " 2>/dev/null";
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = ::pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

}  // namespace qor::test
