/*
 * Runs the folder lookup under chosen values of XDG_DATA_HOME and HOME, then once with a buffer
 * that is too small.
 */
#include "sys/win32/saved_games_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets or clears an environment variable for one scope.
class CScopedEnv {
 public:
  CScopedEnv(const char* name, const char* value) : m_name(name) {
    // The optional keeps "was not set" apart from "was set to an empty string", so the destructor
    // can restore either state.
    if (const char* old = getenv(name)) m_old = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~CScopedEnv() {
    if (m_old) {
      setenv(m_name.c_str(), m_old->c_str(), 1);
    } else {
      unsetenv(m_name.c_str());
    }
  }

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

}  // namespace

TEST(SavedGamesFolder, DataHomeThenHomeThenNothing) {
  struct Case {
    const char* dataHome;
    const char* home;
    bool found;
    const char* path;
  };
  const Case cases[] = {
      {"/data", "/home/u", true, "/data/KWD Vellicor"},
      {nullptr, "/home/u", true, "/home/u/.local/share/KWD Vellicor"},
      {"relative", "/home/u", true, "/home/u/.local/share/KWD Vellicor"},
      {nullptr, nullptr, false, ""},
      {"", "relative", false, ""},
  };
  for (const Case& c : cases) {
    // Both guards end with the loop body, so every row starts from the process's own environment.
    CScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
    CScopedEnv home("HOME", c.home);
    char path[260];
    EXPECT_EQ(getSavedGamesFolder(path, sizeof path), c.found);
    EXPECT_STREQ(path, c.path);
  }
  CScopedEnv dataHome("XDG_DATA_HOME", "/a/rather/long/folder");
  // The full path has 34 characters and needs 35 bytes, so it can't fit here.
  char small[10];
  EXPECT_FALSE(getSavedGamesFolder(small, sizeof small));
}
