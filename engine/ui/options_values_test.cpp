// The option values both options screens share, against the sound engine's
// categories and a game that records its brightness and invert-aim flag.

#include "ui/options_values.h"

#include <gtest/gtest.h>

#include "sound/sound_engine.h"
#include "ui/menu_game_hooks.h"

namespace {

// Keeps the two settings in plain fields, so a test can set what is read and look at what was
// written.
class CSettingsGame : public CDoNothingMenuGameHooks {
 public:
  float brightness() override { return bright; }
  void setBrightness(float value) override { bright = value; }
  bool invertAim() override { return invert; }
  void setInvertAim(bool on) override { invert = on; }
  float bright = 0.5f;
  bool invert = false;
};

class OptionValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_soundEngine.setCategoryCount(4);
    // The categories get 0.1, 0.2, 0.3 and 0.4. All differ, so a read from the wrong category
    // shows up as a wrong number.
    for (int32_t c = 0; c < 4; ++c) g_soundEngine.setCategoryVolume(c, 0.1f * static_cast<float>(c + 1));
    setMenuGameHooks(&game);
  }
  void TearDown() override {
    // The hooks point at the fixture's own member, so they are taken out before it is destroyed.
    setMenuGameHooks(nullptr);
    g_soundEngine.setCategoryCount(0);
  }
  CSettingsGame game;
};

TEST_F(OptionValuesTest, ReadsMusicFromCategoryTwoAndSoundFromCategoryZero) {
  game.bright = 1.25f;
  game.invert = true;
  const SOptionValues v = readOptionValues();
  EXPECT_FLOAT_EQ(v.musicVolume, 0.3f);
  EXPECT_FLOAT_EQ(v.soundVolume, 0.1f) << "category 0, not 1 or 3";
  EXPECT_FLOAT_EQ(v.brightness, 1.25f);
  EXPECT_TRUE(v.invertAim);
}

TEST_F(OptionValuesTest, EachWriterTouchesOnlyItsCategories) {
  const struct {
    void (*write)(float);
    float expected[4];
  } cases[] = {
      {writeSoundVolume, {0.9f, 0.9f, 0.3f, 0.9f}},
      {writeMusicVolume, {0.1f, 0.2f, 0.9f, 0.4f}},
  };
  for (const auto& c : cases) {
    // Set again for each row; otherwise the 0.9 left by the sound writer would spoil the values
    // the music row expects to find untouched.
    for (int32_t i = 0; i < 4; ++i) g_soundEngine.setCategoryVolume(i, 0.1f * static_cast<float>(i + 1));
    c.write(0.9f);
    for (int32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(g_soundEngine.getCategoryVolume(i), c.expected[i]) << i;
  }
  writeBrightness(1.5f);
  writeInvertAim(true);
  EXPECT_FLOAT_EQ(game.bright, 1.5f);
  EXPECT_TRUE(game.invert);
  // Written both ways, since a writer that ignored its argument would pass the first check.
  writeInvertAim(false);
  EXPECT_FALSE(game.invert);
}

}  // namespace
