// The main of every test binary: tests run headless, with no display, no
// sound card and no real audio device, whoever starts them (CTest, a
// developer, a debugger). Settings already in the environment win.
//
// "--skipped_exit_code=N" (what CTest's registration passes, with the same
// N as the test's SKIP_RETURN_CODE) makes a run in which no case failed but
// some case skipped end with N, so CTest shows the run as skipped rather
// than passed. A failing case still ends the run with 1, whatever else
// skipped beside it. Without the option a skip ends with 0, as GoogleTest
// has it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char kSkippedExitCodeOption[] = "--skipped_exit_code=";

// Takes the option out of the arguments; -1 when it is not given.
int takeSkippedExitCode(int& argc, char** argv) {
  int code = -1;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kSkippedExitCodeOption, sizeof kSkippedExitCodeOption - 1) == 0) {
      code = std::atoi(argv[i] + sizeof kSkippedExitCodeOption - 1);
      continue;
    }
    argv[kept++] = argv[i];
  }
  argc = kept;
  argv[argc] = nullptr;
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  const int skippedExitCode = takeSkippedExitCode(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (result == 0 && skippedExitCode > 0 && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0)
    return skippedExitCode;
  return result;
}
