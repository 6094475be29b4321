#include "how_to_play.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// The README's "How to play" table is the game's own: a binding changed in
// the game shows here with the table to put in its place.
TEST(HowToPlay, TheReadmeShowsTheGamesBindings) {
  std::ifstream file(std::string(VELLICOR_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(file.good());
  std::stringstream readme;
  readme << file.rdbuf();
  const std::string table = howToPlayTable();
  EXPECT_NE(readme.str().find("## How to play\n"), std::string::npos);
  EXPECT_NE(readme.str().find(table), std::string::npos)
      << "The README's How to play table differs from the game's bindings; the game binds:\n"
      << table;
}

// Every key the table names has its name, and every pad binding a name of
// the pad's buttons or axes.
TEST(HowToPlay, EveryRowNamesItsKeysAndPad) {
  const std::string table = howToPlayTable();
  EXPECT_EQ(table.find("?"), std::string::npos) << table;
  for (const char* unnamed : {"| button ", "/ button ", "| axis ", "/ axis "})
    EXPECT_EQ(table.find(unnamed), std::string::npos) << table;
  EXPECT_NE(table.find("| Reel | hold the left button | right trigger |"), std::string::npos) << table;
}

}  // namespace
