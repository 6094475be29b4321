#include "core/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/entry.h"
#include "base/io/replacement_test_util.h"
#include "core/game_seams.h"
#include "core/game_test_support.h"
#include "core/startup.h"
#include "render/render_device.h"
#include "core/profile.h"
#include "base/core/time_scale.h"
#include "platform/main_window.h"
#include "render/texture_entry.h"
#include "gamebase/overlays.h"
#include "sound/sound_engine.h"
#include "sys/win32/window_system.h"

namespace {

class Settings : public CGameTest {
 protected:
  void SetUp() override {
    CGameTest::SetUp();
    const char* old = getenv("XDG_CONFIG_HOME");
    if (old != nullptr) savedConfig = old;
    setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
    g_gameSettings = SGameSettings();
    g_soundEngine.setCategoryCount(3);
  }
  void TearDown() override {
    if (savedConfig.empty()) {
      unsetenv("XDG_CONFIG_HOME");
    } else {
      setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    }
    CGameTest::TearDown();
  }
  std::string file() const { return m_dir + "/vellicor/settings.ini"; }
  // The file as the last write left it, once the settings writer's thread
  // has ended.
  std::string readFile() const {
    waitForSettingsWrite();
    std::ifstream in(file());
    std::stringstream text;
    text << in.rdbuf();
    // Lines end in CR LF, as the INI layer writes them.
    std::string lines = text.str();
    lines.erase(std::remove(lines.begin(), lines.end(), '\r'), lines.end());
    return lines;
  }
  std::string savedConfig;
};

TEST_F(Settings, LivesUnderTheConfigHome) {
  EXPECT_EQ(settingsFilePath(), m_dir + "/vellicor/settings.ini");
  setenv("XDG_CONFIG_HOME", "relative", 1);
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    EXPECT_EQ(settingsFilePath(), std::string(home) + "/.config/vellicor/settings.ini");
  }
}

TEST_F(Settings, AMissingFileKeepsTheDefaultsAndShutdownWritesEveryKey) {
  cgame->readOptions();
  EXPECT_EQ(g_gameSettings.gameWidth, 800);
  EXPECT_EQ(g_gameSettings.gameHeight, 600);
  EXPECT_EQ(gameResolutionWidth, 800);
  EXPECT_EQ(g_textureDetail, 0);
  EXPECT_EQ(cgame->controlScheme, 1);
  EXPECT_FLOAT_EQ(g_soundEngine.getCategoryVolume(0), 0.6f);
  EXPECT_FLOAT_EQ(g_soundEngine.getCategoryVolume(2), 0.5f);
  EXPECT_FLOAT_EQ(g_timeScaleManager->getMasterTimeFactor(), 1.0f);
  cgame->writeOptions();
  const std::string text = readFile();
  // Sections in write order, no [MainWindow] without a main window.
  const char* order[] = {"[Graphics]\ngamePIXX=800\ngamePIXY=600\nWindowedMode=0\nrendererDLLPath=qxodx8tl.dll\n",
                         "[Sound]\nSoundVolume=0.6\nMusicVolume=0.5\n",
                         "[Control]\ngameControl=1\ndefaultPort=0\nMenuOkName=2\n",
                         "RodYAxisName=-1\n",
                         "SteerRightName=-1\neInversionChannelCameraY=0\neInversionChannelCameraX=0\n",
                         "[Cheats]\nGodModeCheat=0\nUnlimitedAmmoCheat=0\nTimeFactor=1\n"};
  size_t at = 0;
  for (const char* piece : order) {
    const size_t found = text.find(piece, at);
    ASSERT_NE(found, std::string::npos) << piece << "\nin\n" << text;
    at = found;
  }
  EXPECT_EQ(text.find("[MainWindow]"), std::string::npos);
  EXPECT_EQ(text.find("language"), std::string::npos);
}

TEST_F(Settings, ReadValuesTakeEffectAndBumpMappingStaysOn) {
  writeRaw(file(),
           "[Graphics]\ngamePIXX=1024\ngamePIXY=768\nWindowedMode=1\nbumpMapFlag=0\ntextureDetail=1\n"
           "[Control]\ngameControl=2\neInversionChannelCameraY=5\nMenuOkName=7\n"
           "[game]\nlanguage=en\n"
           "[Cheats]\nGodModeCheat=1\nTimeFactor=0.5\n");
  g_windowedFlag = 0;
  cgame->readOptions();
  EXPECT_EQ(g_gameSettings.gameWidth, 1024);
  EXPECT_EQ(g_gameSettings.windowedMode, 1);
  EXPECT_EQ(displayMode, 1);
  EXPECT_EQ(g_windowedFlag, 0) << "only -windowed keeps a window after a video";
  EXPECT_EQ(g_gameSettings.bumpMapFlag, 1);
  EXPECT_EQ(g_textureDetail, 1);
  EXPECT_EQ(cgame->controlScheme, 2);
  EXPECT_EQ(cgame->playerControls[0].invert[0], 1);
  EXPECT_EQ(cgame->playerControls[0].invert[1], 0);
  // Stored bindings never take effect: the defaults stand.
  EXPECT_EQ(cgame->playerControls[0].entries[0].physical, 2);
  EXPECT_EQ(cgame->debugSwitches[0], 1);
  EXPECT_FLOAT_EQ(g_timeScaleManager->getMasterTimeFactor(), 0.5f);
  cgame->writeOptions();
  const std::string text = readFile();
  EXPECT_NE(text.find("bumpMapFlag=1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[game]\nlanguage=en\n"), std::string::npos);  // never written back, kept
  EXPECT_NE(text.find("TimeFactor=0.5\n"), std::string::npos);
  g_textureDetail = 1;
  g_timeScaleManager->setMasterTimeFactor(1.0f);
}

// The shadow maps' resolution is the player's once chosen (the video
// options or the file); until then the renderer decides, and nothing is
// written for it.
TEST_F(Settings, TheSoftwareRenderersReducedSettingsAreWrittenOnceChosen) {
  struct SCase {
    const char* file;
    int32_t read;
    const char* written;  // null: no key
  } cases[] = {{"[Graphics]\ngamePIXX=800\n", -1, nullptr},
               {"[Graphics]\nnormalShadowMaps=0\nwaterDetail=0\nexactPostProcessing=0\ntreeShadows=0\n"
                "floatBackBuffer=0\nwaterShader=0\nwholeGrassBlades=0\n",
                0,
                "normalShadowMaps=0\nwaterDetail=0\nexactPostProcessing=0\ntreeShadows=0\nfloatBackBuffer=0\n"
                "waterShader=0\nwholeGrassBlades=0\n"},
               {"[Graphics]\nnormalShadowMaps=1\nwaterDetail=1\nexactPostProcessing=1\ntreeShadows=1\n"
                "floatBackBuffer=1\nwaterShader=1\nwholeGrassBlades=1\n",
                1,
                "normalShadowMaps=1\nwaterDetail=1\nexactPostProcessing=1\ntreeShadows=1\nfloatBackBuffer=1\n"
                "waterShader=1\nwholeGrassBlades=1\n"},
               {"[Graphics]\nnormalShadowMaps=7\nwaterDetail=7\nexactPostProcessing=7\ntreeShadows=7\n"
                "floatBackBuffer=7\nwaterShader=7\nwholeGrassBlades=7\n",
                1,
                "normalShadowMaps=1\nwaterDetail=1\nexactPostProcessing=1\ntreeShadows=1\nfloatBackBuffer=1\n"
                "waterShader=1\nwholeGrassBlades=1\n"}};
  for (const SCase& c : cases) {
    writeRaw(file(), c.file);
    cgame->readOptions();
    EXPECT_EQ(g_gameSettings.normalShadowMaps, c.read) << c.file;
    EXPECT_EQ(g_gameSettings.waterDetail, c.read) << c.file;
    EXPECT_EQ(g_gameSettings.exactPostProcessing, c.read) << c.file;
    EXPECT_EQ(g_gameSettings.treeShadows, c.read) << c.file;
    EXPECT_EQ(g_gameSettings.floatBackBuffer, c.read) << c.file;
    EXPECT_EQ(g_renderer.floatMasterBackBuffer, c.read) << c.file;
    EXPECT_EQ(g_gameSettings.waterShader, c.read) << c.file;
    EXPECT_EQ(g_gameSettings.wholeGrassBlades, c.read) << c.file;
    const bool reduced = c.read >= 0 ? c.read == 0 : softwareRasteriserInUse();
    EXPECT_EQ(shadowMapsReduced(), reduced) << c.file;
    EXPECT_EQ(waterDetailReduced(), reduced) << c.file;
    EXPECT_EQ(postProcessCopiesLeftOut(), reduced) << c.file;
    EXPECT_EQ(treeShadowsLeftOut(), reduced) << c.file;
    EXPECT_EQ(plainWaterShader(), reduced) << c.file;
    EXPECT_EQ(grassBladesShortened(), reduced) << c.file;
    cgame->writeOptions();
    const std::string text = readFile();
    if (c.written == nullptr) {
      EXPECT_EQ(text.find("normalShadowMaps"), std::string::npos) << text;
      EXPECT_EQ(text.find("waterDetail"), std::string::npos) << text;
      EXPECT_EQ(text.find("exactPostProcessing"), std::string::npos) << text;
      EXPECT_EQ(text.find("treeShadows"), std::string::npos) << text;
      EXPECT_EQ(text.find("floatBackBuffer"), std::string::npos) << text;
      EXPECT_EQ(text.find("waterShader"), std::string::npos) << text;
      EXPECT_EQ(text.find("wholeGrassBlades"), std::string::npos) << text;
    } else {
      EXPECT_NE(text.find(c.written), std::string::npos) << text;
    }
  }
  g_gameSettings = SGameSettings();
  g_renderer.floatMasterBackBuffer = -1;
}

// The start-up's video options dialog shows the shadow maps in effect: the
// player's choice, else what the renderer draws (Hideous on a software
// renderer). Confirmed unchanged, the setting stays as it was, so one never
// chosen is still the renderer's and no key is written; a change is the
// player's choice from then on.
class COneCard : public IVideoCardSource {
 public:
  bool enumerateCards(SDisplayCardInfo* cards, int32_t* count, char* /*error*/) override {
    cards[0] = SDisplayCardInfo{};
    std::snprintf(cards[0].displayName, sizeof cards[0].displayName, "Card");
    cards[0].monitorWidth = 800;
    cards[0].monitorHeight = 600;
    cards[0].modes[0][0] = 800;
    cards[0].modes[0][1] = 600;
    cards[0].modeCount = 1;
    *count = 1;
    return true;
  }
  void selectBoard(int32_t) override {}
};

TEST_F(Settings, TheVideoOptionsShowTheShadowMapsInEffectAndKeepThemUnchosenUnlessChanged) {
  struct SCase {
    const char* file;  // after "[Graphics]\nshowDialog=1\n"
    int32_t click;     // the radio the player clicks; 0 none
    int32_t shownOnSoftware, shownOnCard;
    int32_t afterOnSoftware, afterOnCard;  // -1: not chosen
  } cases[] = {
      {"", 0, 0, 1, -1, -1},
      {"", kVideoShadowNormal, 0, 1, 1, -1},
      {"", kVideoShadowHideous, 0, 1, -1, 0},
      {"normalShadowMaps=1\n", 0, 1, 1, 1, 1},
      {"normalShadowMaps=0\n", kVideoShadowNormal, 0, 0, 1, 1},
      {"normalShadowMaps=1\n", kVideoShadowHideous, 1, 1, 0, 0},
  };
  const uint8_t quiet = g_toolQuietMode;
  g_toolQuietMode = 0;
  for (const SCase& c : cases) {
    writeRaw(file(), std::string("[Graphics]\nshowDialog=1\n") + c.file);
    cgame->readOptions();
    struct CPlayer : public CScriptedDialogHost {
      int32_t shown = -1;
      bool run(CDialog& dialog) override {
        shown = dialog.isDlgButtonChecked(kVideoShadowNormal) ? 1 : 0;
        EXPECT_NE(dialog.isDlgButtonChecked(kVideoShadowHideous), shown == 1);
        return CScriptedDialogHost::run(dialog);
      }
    } player;
    if (c.click != 0) player.click(c.click);
    player.click(kDialogIdOk);
    COneCard cards;
    ASSERT_TRUE(runGameVideoOptions(cards, player, false)) << c.file << c.click;
    // Known once the dialog has run: it names the renderer first.
    const bool software = softwareRasteriserInUse();
    EXPECT_EQ(player.shown, software ? c.shownOnSoftware : c.shownOnCard) << c.file << c.click;
    const int32_t after = software ? c.afterOnSoftware : c.afterOnCard;
    EXPECT_EQ(g_gameSettings.normalShadowMaps, after) << c.file << c.click;
    EXPECT_EQ(shadowMapsReduced(), after >= 0 ? after == 0 : software) << c.file << c.click;
    cgame->writeOptions();
    const std::string text = readFile();
    if (after < 0) {
      EXPECT_EQ(text.find("normalShadowMaps"), std::string::npos) << c.file << c.click << text;
    } else {
      EXPECT_NE(text.find("normalShadowMaps=" + std::to_string(after) + "\n"), std::string::npos) << text;
    }
  }
  g_toolQuietMode = quiet;
  g_gameSettings = SGameSettings();
}

// Shift held as the game starts opens the dialog with no "showDialog" in
// the settings, and only then; the quiet tool interface never opens it.
TEST_F(Settings, ShiftHeldAtTheStartOpensTheVideoOptions) {
  const uint8_t quiet = g_toolQuietMode;
  for (const bool shift : {false, true}) {
    for (const uint8_t quietMode : {uint8_t(0), uint8_t(1)}) {
      g_toolQuietMode = quietMode;
      writeRaw(file(), "[Graphics]\n");
      cgame->readOptions();
      struct CPlayer : public CScriptedDialogHost {
        int32_t runs = 0;
        bool run(CDialog& dialog) override {
          ++runs;
          return CScriptedDialogHost::run(dialog);
        }
      } player;
      player.click(kDialogIdOk);
      COneCard cards;
      ASSERT_TRUE(runGameVideoOptions(cards, player, shift));
      EXPECT_EQ(player.runs, shift && quietMode == 0 ? 1 : 0) << shift << int(quietMode);
    }
  }
  g_toolQuietMode = quiet;
  g_gameSettings = SGameSettings();
}

// Sizes no display shows fall back to 800 x 600 as a pair.
TEST_F(Settings, UnusableScreenSizesFallBackToTheDefaults) {
  struct SCase {
    const char* lines;
    int32_t width, height;
  } cases[] = {
      {"gamePIXX=1280\ngamePIXY=720\n", 1280, 720},
      {"gamePIXX=0\ngamePIXY=720\n", 800, 600},
      {"gamePIXX=1280\ngamePIXY=-5\n", 800, 600},
      {"gamePIXX=99999\ngamePIXY=720\n", 800, 600},
      {"gamePIXX=320\ngamePIXY=16384\n", 320, 16384},
  };
  for (const SCase& c : cases) {
    writeRaw(file(), std::string("[Graphics]\n") + c.lines);
    g_gameSettings = SGameSettings();
    cgame->readOptions();
    EXPECT_EQ(g_gameSettings.gameWidth, c.width) << c.lines;
    EXPECT_EQ(g_gameSettings.gameHeight, c.height) << c.lines;
    EXPECT_EQ(gameResolutionWidth, c.width) << c.lines;
  }
}

// A setting changed in play reaches the file once it has held still for
// half a second (a slider still moving is not written), and the options the
// profile keeps ask it for a progress save; the scripts' slow motion moves
// the time factor, which is never written in play.
TEST_F(Settings, AChangedSettingIsWrittenOnceItHoldsStill) {
  PlayerProfile profile;
  PlayerProfile* savedProfile = gPlayerProfile;
  gPlayerProfile = &profile;
  cgame->readOptions();
  cgame->writeOptions();
  cgame->clampedStep = 0.2f;
  cgame->saveChangedOptions();  // what the start set
  g_timeScaleManager->setMasterTimeFactor(0.5f);
  for (int32_t frame = 0; frame < 10; ++frame) {
    g_soundEngine.setCategoryVolume(0, 0.3f + 0.01f * static_cast<float>(frame));
    cgame->saveChangedOptions();
  }
  EXPECT_NE(readFile().find("SoundVolume=0.6\n"), std::string::npos) << readFile();
  EXPECT_EQ(profile.progressSaveNeeded, 0);
  std::vector<std::string> seen;
  for (int32_t frame = 0; frame < 4; ++frame) {
    cgame->saveChangedOptions();
    seen.push_back(readFile().find("SoundVolume=0.39\n") != std::string::npos ? "written" : "-");
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"-", "-", "written", "written"}));
  EXPECT_EQ(profile.progressSaveNeeded, 1);
  EXPECT_NE(readFile().find("TimeFactor=1\n"), std::string::npos);
  // A brightness change: the file's gameBrightness is the screen's.
  profile.progressSaveNeeded = 0;
  g_brightness = 1.25f;
  for (int32_t frame = 0; frame < 5; ++frame) cgame->saveChangedOptions();
  EXPECT_NE(readFile().find("gameBrightness=1.25\n"), std::string::npos) << readFile();
  EXPECT_EQ(profile.progressSaveNeeded, 1);
  // The program ending while a change still settles saves it at once.
  profile.progressSaveNeeded = 0;
  g_soundEngine.setCategoryVolume(2, 0.2f);
  cgame->saveChangedOptions();
  EXPECT_EQ(profile.progressSaveNeeded, 0);
  cgame->flushChangedOptions();
  EXPECT_EQ(profile.progressSaveNeeded, 1);
  g_soundEngine.setCategoryVolume(2, 0.5f);
  g_brightness = 1.0f;
  g_timeScaleManager->setMasterTimeFactor(1.0f);
  gPlayerProfile = savedProfile;
}

// The whole file is written in one replacement of it (through a temporary
// file and a rename), not one a key; and not at all when nothing changed.
TEST_F(Settings, TheWholeFileIsWrittenInOneReplacement) {
  cgame->readOptions();
  std::filesystem::create_directories(m_dir + "/vellicor");
  CReplacementCounter replacements(m_dir + "/vellicor");
  ASSERT_TRUE(replacements.ok());
  cgame->writeOptions();
  EXPECT_EQ(replacements.take("settings.ini"), 1);
  EXPECT_NE(readFile().find("[Cheats]\nGodModeCheat=0\nUnlimitedAmmoCheat=0\nTimeFactor=1\n"), std::string::npos);
  cgame->writeOptions();
  EXPECT_EQ(replacements.take("settings.ini"), 0);
  g_soundEngine.setCategoryVolume(0, 0.25f);
  g_brightness = 0.75f;
  cgame->writeOptionsInPlay();
  waitForSettingsWrite();
  EXPECT_EQ(replacements.take("settings.ini"), 1);
  EXPECT_NE(readFile().find("gameBrightness=0.75\n"), std::string::npos) << readFile();
  EXPECT_NE(readFile().find("SoundVolume=0.25\n"), std::string::npos) << readFile();
  g_soundEngine.setCategoryVolume(0, 0.6f);
  g_brightness = 1.0f;
}

// A setting changed in play, by the options menu's way out or held still,
// is written while the frames go on: a disk that holds another write (a
// profile's save on a busy disk) holds the settings' write back, not the
// frame. Once the disk takes it, the file has the change.
TEST_F(Settings, AFrameDoesNotWaitForTheDisk) {
  PlayerProfile profile;
  PlayerProfile* savedProfile = gPlayerProfile;
  gPlayerProfile = &profile;
  cgame->readOptions();
  cgame->writeOptions();
  cgame->clampedStep = 0.2f;
  cgame->saveChangedOptions();
  struct SCase {
    const char* how;
    std::function<void()> frames;
    const char* written;
  } cases[] = {
      {"held still",
       [this] {
         g_soundEngine.setCategoryVolume(0, 0.35f);
         for (int32_t frame = 0; frame < 5; ++frame) cgame->saveChangedOptions();
       },
       "SoundVolume=0.35\n"},
      {"the options' way out",
       [this] {
         g_soundEngine.setCategoryVolume(2, 0.45f);
         cgame->writeOptionsInPlay();
         cgame->saveChangedOptions();
       },
       "MusicVolume=0.45\n"},
  };
  for (const SCase& c : cases) {
    CHeldReplacement held(m_dir + "/held.bin");
    ASSERT_TRUE(held.held()) << c.how;
    // A frame that waited for the disk would wait until the hold is let go.
    std::future<void> frames = std::async(std::launch::async, c.frames);
    const bool returned = frames.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_TRUE(returned) << c.how << ": the frames waited for the disk";
    std::ifstream in(file());
    std::stringstream before;
    before << in.rdbuf();
    EXPECT_EQ(before.str().find(c.written), std::string::npos) << c.how;
    held.release();
    frames.wait();
    EXPECT_NE(readFile().find(c.written), std::string::npos) << c.how << "\n" << readFile();
  }
  g_soundEngine.setCategoryVolume(0, 0.6f);
  g_soundEngine.setCategoryVolume(2, 0.5f);
  gPlayerProfile = savedProfile;
}

// The "[section]key" of every key line of a settings file's text.
std::set<std::string> keysOf(const std::string& text) {
  std::set<std::string> keys;
  std::string section;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.front() == '[') {
      section = line;
    } else if (const size_t equals = line.find('='); equals != std::string::npos) {
      keys.insert(section + line.substr(0, equals));
    }
  }
  return keys;
}

// A write in play holds every key the shutdown writes but the developer's
// [Cheats]: a file written only in play (the program never reached its
// shutdown) has the player's whole settings, not the keys of one change.
TEST_F(Settings, AWriteInPlayHoldsAllThePlayersKeys) {
  cgame->readOptions();
  cgame->writeOptions();
  const std::set<std::string> all = keysOf(readFile());
  ASSERT_TRUE(all.count("[Cheats]TimeFactor") == 1 && all.count("[Graphics]gamePIXX") == 1) << readFile();
  std::set<std::string> players;
  for (const std::string& key : all)
    if (key.rfind("[Cheats]", 0) != 0) players.insert(key);
  std::filesystem::remove(file());
  cgame->writeOptionsInPlay();
  EXPECT_EQ(keysOf(readFile()), players) << readFile();
}

// The shutdown's write is made from the file that a write of play, still
// held by a busy disk, leaves: it waits for that write (no frame waits at
// the end), then writes the whole file. The player set the changed value
// back before the end, so the file the write of play started from already
// holds every value the end writes: made from that file, the end would
// write nothing and leave the write of play's older value behind.
TEST_F(Settings, TheShutdownWritesAfterAWriteOfPlayStillRunning) {
  cgame->readOptions();
  cgame->writeOptions();
  const std::string before = readFile();
  ASSERT_NE(before.find("SoundVolume=0.6\n"), std::string::npos) << before;
  CHeldReplacement held(m_dir + "/held.bin");
  ASSERT_TRUE(held.held());
  g_soundEngine.setCategoryVolume(0, 0.35f);
  cgame->writeOptionsInPlay();  // runs, held by the disk
  g_soundEngine.setCategoryVolume(2, 0.45f);
  cgame->writeOptionsInPlay();  // queued behind it
  g_soundEngine.setCategoryVolume(0, 0.6f);
  g_soundEngine.setCategoryVolume(2, 0.5f);
  std::future<bool> shutdown = std::async(std::launch::async, [this] { return cgame->writeOptions(); });
  held.release();
  EXPECT_TRUE(shutdown.get());
  const std::string text = readFile();
  EXPECT_EQ(text, before);
}

// Settings that cannot be written (a read-only file, a folder where the
// file should be, a disk that refuses the write) are the player's changes
// lost: a change in play is told on the screen, as a failed save is, once
// until a write succeeds again, and on the error stream; the end's write
// answers false, and a file that cannot be read is said as the game starts.
class SettingsNotWritten : public Settings {
 protected:
  struct CRecordingDialog : CDoNothingModalDialog {
    void show(int32_t kind, DialogAnswer answer, const char* title, const char* text,
              const SDialogFlags& flags) override {
      shown.push_back(std::to_string(kind) + " " + title + ": " + text);
    }
    std::vector<std::string> shown;
  };
  void SetUp() override {
    Settings::SetUp();
    SGameSeams seams;
    seams.dialog = &dialog;
    setGameSeams(seams);
    cgame->clampedStep = 0.2f;
  }
  void TearDown() override {
    setGameSeams(SGameSeams());
    Settings::TearDown();
  }
  // A change of the sound volume, held still until it is written, and the
  // frames that look at the write's end.
  void changeInPlay(float volume) {
    g_soundEngine.setCategoryVolume(0, volume);
    for (int32_t frame = 0; frame < 5; ++frame) cgame->saveChangedOptions();
    waitForSettingsWrite();
    cgame->saveChangedOptions();
  }
  CRecordingDialog dialog;
};

TEST_F(SettingsNotWritten, TheChangeLostIsToldOnTheScreenAndTheEndAnswersFalse) {
  const std::string temporary = file() + "." + std::to_string(getpid()) + ".tmp";
  struct SCase {
    const char* how;
    std::function<void(const std::string&)> block;
    std::function<void(const std::string&)> unblock;
    bool saidAtStart;
  } cases[] = {
      {"a read-only file", [](const std::string& f) { chmod(f.c_str(), 0444); },
       [](const std::string& f) { chmod(f.c_str(), 0644); }, false},
      {"a folder where the file should be",
       [](const std::string& f) {
         std::filesystem::remove(f);
         std::filesystem::create_directory(f);
       },
       [](const std::string& f) { std::filesystem::remove(f); }, true},
      {"a disk that refuses the write",
       [&temporary](const std::string&) { std::filesystem::create_directory(temporary); },
       [&temporary](const std::string&) { std::filesystem::remove(temporary); }, false},
  };
  const std::string told = "3 Settings Not Saved: The settings could not be written to\n" + file() +
                           "\nThe options you changed last only until the game ends.";
  for (const SCase& c : cases) {
    cgame->optionsWatch = SOptionsWatch();
    dialog.shown.clear();
    g_soundEngine.setCategoryVolume(0, 0.6f);
    cgame->readOptions();
    ASSERT_TRUE(cgame->writeOptions()) << c.how;
    c.block(file());
    ::testing::internal::CaptureStderr();
    cgame->readOptions();
    cgame->saveChangedOptions();
    changeInPlay(0.35f);
    const std::vector<std::string> afterOne = dialog.shown;
    changeInPlay(0.4f);
    EXPECT_FALSE(cgame->writeOptions()) << c.how;
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(afterOne, std::vector<std::string>{told}) << c.how;
    EXPECT_EQ(dialog.shown, std::vector<std::string>{told}) << c.how << ": told again before a write succeeded";
    EXPECT_NE(said.find("The settings could not be written to " + file() + "\n"), std::string::npos)
        << c.how << "\n" << said;
    EXPECT_EQ(said.find("The settings file " + file() + " cannot be read") != std::string::npos, c.saidAtStart)
        << c.how << "\n" << said;
    // Written again, then refused again: told again.
    c.unblock(file());
    changeInPlay(0.45f);
    EXPECT_EQ(dialog.shown.size(), 1u) << c.how;
    EXPECT_NE(readFile().find("SoundVolume=0.45\n"), std::string::npos) << c.how;
    c.block(file());
    ::testing::internal::CaptureStderr();
    changeInPlay(0.5f);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(dialog.shown.size(), 2u) << c.how;
    c.unblock(file());
  }
  g_soundEngine.setCategoryVolume(0, 0.6f);
}

// A program that ends without its shutdown (exit, as main returning early
// does) while a write of play waits on a busy disk: the end waits for the
// write, so the file has the change, whole.
TEST_F(Settings, AWriteOfPlayRunningAtAnEndWithoutTheShutdownReachesTheFile) {
  cgame->readOptions();
  cgame->writeOptions();
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Never let go by a destructor: the process ends holding it.
    auto* held = new CHeldReplacement(m_dir + "/held.bin");
    if (!held->held()) _exit(2);
    g_soundEngine.setCategoryVolume(0, 0.35f);
    cgame->writeOptionsInPlay();
    // The disk takes the write only once the end has begun.
    std::thread([held] {
      usleep(300 * 1000);
      held->release();
    }).detach();
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(readFile().find("SoundVolume=0.35\n"), std::string::npos) << readFile();
}

}  // namespace
