#pragma once

// Runs one test of this test program again in a fresh process whose
// environment is set before the program starts: what a program decides as
// it starts (before main, before any thread) can only be seen that way. The
// test finds itself in the fresh process by inFreshProcess and does its
// part there; the caller reads what it printed.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace fresh_process {

constexpr const char* kMarker = "VELLICOR_FRESH_PROCESS";

/// True in the process runTest started.
inline bool inFreshProcess() { return std::getenv(kMarker) != nullptr; }

struct SResult {
  int exitCode = -1;
  std::string output;  ///< standard output and error together
};

/// Runs this program on the one test "Suite.Name" with this process's
/// environment but for the changes (name, value; a null value removes the
/// variable) and the marker; waits for it.
inline SResult runTest(const std::string& test, const std::vector<std::pair<std::string, const char*>>& changes) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool changed = name == kMarker || name == "GTEST_FILTER";
    for (const auto& change : changes) changed = changed || change.first == name;
    if (!changed) entries.push_back(entry);
  }
  for (const auto& change : changes)
    if (change.second != nullptr) entries.push_back(change.first + "=" + change.second);
  entries.push_back(std::string(kMarker) + "=1");
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  std::string filter = "--gtest_filter=" + test;
  char* argv[] = {self.data(), filter.data(), nullptr};

  SResult result;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (spawned == 0) {
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, size_t(got));
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  }
  close(pipeEnds[0]);
  return result;
}

/// The name of the running test, "Suite.Name".
inline std::string currentTest() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

}  // namespace fresh_process
