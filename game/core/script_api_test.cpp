#include "render/mini3d.h"
#include "render/texture_cache.h"
#include "core/script_api.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <algorithm>

#include "base/jobs/chunk_list.h"
#include "base/core/str_list.h"
#include "core/career.h"
#include "core/game_font.h"
#include "core/game_seams.h"
#include "core/game_test_support.h"
#include "core/hud_hooks.h"
#include "core/inventory.h"
#include "core/profile.h"
#include "core/startup.h"
#include "frontend/frontend_flags.h"
#include "base/core/time_scale.h"
#include "script/event_command.h"
#include "script/script_test_support.h"
#include "world/light_list.h"
#include "tools/var_table.h"

namespace {

// The script machine's test helpers, used from the game fixture.
struct CScriptRunner : CScriptTest {
  // GoogleTest leaves TestBody pure virtual, so this empty one is what lets the runner be created
  // as a plain member of another fixture. The using lines then make the inherited helpers callable
  // from outside the class.
  void TestBody() override {}
  using CScriptTest::dataWord;
  using CScriptTest::load;
  using CScriptTest::run;
};

// The hero angler and its boat as the natives see them.
struct CRecordingAngler : CDoNothingHeroAngler {
  bool present() override { return isPresent; }
  void requestGiftCard(float yDepthPercent) override { giftCards.push_back(yDepthPercent); }
  void startCastingScoreEffect(int32_t points) override { scoreEffects.push_back(points); }
  void disableHumanBoatControls() override { ++boatControlsDisabled; }
  bool hasBoat() override { return boat; }
  float boatSignedSpeed() override { return speed; }
  int32_t state() override { return anglerState; }
  // The defaults describe a hero that is present, in state 1, with a boat at rest. A test changes
  // these members before a call; the vectors and the counter below only grow, so expectations on
  // them cover all the calls made so far in the test.
  bool isPresent = true;
  int32_t anglerState = 1;
  bool boat = true;
  float speed = 0.0f;
  std::vector<float> giftCards;
  std::vector<int32_t> scoreEffects;
  int32_t boatControlsDisabled = 0;
};

// A profile that never writes its file.
struct CFakeScriptProfile : PlayerProfile {
  bool save() override { return true; }
};

// Keeps the actors in the order the cancel requests arrive. An actor cancelled twice would appear
// twice, so the list's size also tells of repeats.
struct CRecordingWalks : CDoNothingCharacterWalk {
  void cancelWalkTo(CActorBase* actor) override { actors.push_back(actor); }
  std::vector<CActorBase*> actors;
};

// Gives each test a game with loaded fonts, cleared script lights, registered natives and
// recording seams. GoogleTest builds a new fixture object per test, so the recorders and the
// program counter start afresh, while the globals have to be reset by hand.
class ScriptApi : public CGameTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because the steps below already use cgame. The texture hook and
    // the texture cache in turn have to be in place before the fonts load, since that loading
    // caches a texture.
    CGameTest::SetUp();
    // Loading the fonts caches the menu font texture, as at start-up.
    setTextureRecoveryHook(makeMissingTexture);
    CMini3D::allocTextureCache(64);
    cgame->loadFonts();
    cgame->resetMessages();
    registerGameNatives();
    // The fixture's list stands in for the program's while a test runs; the
    // program's comes back afterwards, so no later test (or a game forked
    // from this process) reaches a list that no longer exists.
    programLights = gLightList;
    // The program's list has to be saved before this call, because from here on the fixture's own
    // list is the current one that updateScriptLights fills.
    lights.init();
    clearScriptLights();
    resetFrontEndFlags();
    gLevelExitRequested = false;
    gLevelRestartRequested = false;
    SGameSeams seams;
    // The seams hold the addresses of fixture members, so they may not outlive this object;
    // teardown installs an empty set before anything else.
    seams.heroAngler = &angler;
    seams.characterWalk = &walks;
    setGameSeams(seams);
  }
  void TearDown() override {
    // The fixture's list dies with it: the program's list comes back, so a
    // later game run in this process never reads a dead one.
    setGameSeams(SGameSeams());
    resetFrontEndFlags();
    clearScriptLights();
    gLightList = programLights;
    gLevelExitRequested = false;
    gLevelRestartRequested = false;
    // Undoes the set-up in reverse: fonts, then the texture cache they used, then the recovery
    // hook. The base teardown runs last because unloading the fonts still needs cgame.
    cgame->unloadFonts();
    CMini3D::freeTextureCache();
    setTextureRecoveryHook(nullptr);
    CGameTest::TearDown();
  }

  // Runs a program that fills the native's frame from operands (assembler
  // operands such as "%3" or "%1.5", or "$text" for a string) and calls it
  // through the machine; answers the frame's first word afterwards.
  uint32_t call(const std::string& signature, const std::vector<std::string>& operands) {
    // A new number per call gives the program, its exported function and its data symbol names of
    // their own: the first call makes program t1 with "void f1()" and the symbol "__t1_data".
    const std::string name = "t" + std::to_string(++programs);
    const std::string function = "void f" + std::to_string(programs) + "()";
    std::string strings;
    std::string body;
    int32_t stringCount = 0;
    for (size_t i = 0; i < operands.size(); ++i) {
      std::string operand = operands[i];
      // A string can't be written as an immediate, so its text goes into the program's data and
      // the operand becomes the address of its entry. The text is pasted between quotes unescaped,
      // so it must not contain a quote itself.
      if (!operand.empty() && operand[0] == '$') {
        strings += ".string \"" + operand.substr(1) + "\"\n";
        // The entries lie four bytes apart from the start of the data block, in operand order. For
        // displayWeight the first text is at +0 and the second at +4, whatever numbers stand
        // between them in the operand list.
        operand = "@D\"__" + name + "_data\"+" + std::to_string(4 * stringCount++);
      }
      // The native's frame starts at offset 8, one 32-bit word per operand. Operand 0 goes to [8]
      // and operand 3 to [20]; a vector is therefore passed as three separate operands.
      body += " MOV [" + std::to_string(8 + 4 * i) + "], " + operand + "\n";
    }
    // The result word sits at byte 128 of the 256-byte data block, clear of the string entries as
    // long as a call has at most 32 of them.
    const std::string result = "@D\"__" + name + "_data\"+128";
    // The function fills the frame, calls the native with its frame at offset 8 and copies word
    // [8] into the data block, where it can still be read once the function has returned. A native
    // without a result leaves nothing meaningful there.
    const std::string source = ".data 256\n" + strings + ".export C \"" + function + "\" f\nf:\n" + body +
                               " CALL %N\"" + signature + "\", z, #8\n MOV " + result + ", [8]\n RET\n";
    MirtoProgram* program = runner.load(name.c_str(), source);
    // A program that doesn't load answers 0, the same as a native that returned 0, so a test
    // expecting 0 has to rely on the loader's own report to tell the two apart.
    if (program == nullptr) return 0;
    FastString error;
    EXPECT_EQ(runner.run(function.c_str(), {}, error), kMirtoResultFinished) << signature << ": " << error.c_str();
    const uint32_t word = CScriptRunner::dataWord(program, 128);
    // The word has to be read before the unload, because it lives in the data of the program being
    // dropped.
    MirtoVirtualMachine::unloadProgramByName(name.c_str());
    return word;
  }
  // Reinterprets the result word as a float by copying its bits; a numeric conversion would turn
  // the bit pattern into a huge number instead.
  float callFloat(const std::string& signature, const std::vector<std::string>& operands) {
    const uint32_t bits = call(signature, operands);
    float value;
    memcpy(&value, &bits, 4);
    return value;
  }

  CScriptRunner runner;
  int32_t programs = 0;
  CLightList lights;
  CLightList* programLights = nullptr;
  CRecordingAngler angler;
  CRecordingWalks walks;
};

// Every function in registration order, as the machine lists it.
TEST_F(ScriptApi, RegistrationGolden) {
  MirtoVirtualMachine::initVM();
  // The count is taken after the machine is initialised and before the natives are added again, so
  // whatever it already lists is left out and the index before + i belongs to the i-th game
  // function.
  const int32_t before = MirtoVirtualMachine::getNativeCount();
  registerGameNatives();
  const char* const expected[] = {
      "void animation()",
      "void goal()",
      "void channels()",
      "void team()",
      "void clearDebug()",
      "void display(string,float,int)",
      "void displayDialog(string,float,int,float)",
      "void displayWeight(string,float,string,float,int)",
      "bool checkIfPC()",
      "void setDisplayColor(int,float,float,float)",
      "void setDisplayPosition(int,int,int,ETextAlignX)",
      "void setDisplaySize(int,float)",
      "void setDisplayBoxed(int,bool)",
      "void setDisplayMaxWidth(int,float)",
      "void ResetMessages()",
      "void awardAchievement(int)",
      "void enableHUD(int)",
      "void quitLevel()",
      "void restartLevel()",
      "void chainToLevel(String,String)",
      "void cancelWalkToOnAllCharacters()",
      "void saveCheckpoint()",
      "void defineCheckpoint(string,string)",
      "void loadCheckpoint(string)",
      "void addLight(vector,float,vector,float,float,float,float)",
      "void setGravity(vector)",
      "void resetGravity()",
      "void fade(float,float,float,float,float)",
      "void slowTime(float,float)",
      "void gotoMainMenuOutDoor()",
      "void addCash(float)",
      "void addGiftCash(float)",
      "void addGiftCashNoText(float)",
      "void unlockItem(string)",
      "void winItem(string,bool)",
      "void setOkToSave()",
      "void setNeedToSave()",
      "void displayGiftCard()",
      "void displayGiftCard2(float)",
      "void setBuoyStruckEvent((void(@CBuoy)))",
      "void setSpotChallengeEvent((void()))",
      "void setSpotCastingEvent((void()))",
      "void getCastingDataEvent((void()))",
      "void enableFishingIndicators(bool)",
      "void finishCountDown(bool)",
      "void enableFishing(bool)",
      "void endKWDChallenges()",
      "void setWindDirRange(float,float)",
      "void setWindSpeedRange(float,float)",
      "void setWindInstability(float)",
      "void resetChallengeType(int)",
      "int whichTypeOfChallenge()",
      "int whichGoalOfChallenge()",
      "void challengeStarted(bool)",
      "void setCastingChallengeOver(bool)",
      "void setTournamentOver(bool)",
      "int castingDistance()",
      "bool perfectCast()",
      "int castingTimes()",
      "void setTutorialFinished(bool)",
      "bool tutorialFinished()",
      "void setBoatGarageTutorialFinished(bool)",
      "bool getBoatGarageTutorialFinished()",
      "void setCastingAllowed(bool)",
      "void SetGameContext(int,int)",
      "void setupGrass(int,string,int,int,bool,bool)",
      "void startCastingScoreEffect(int)",
      "void disableHumanBoatControls()",
      "void ignorePlayerInput(bool)",
      "float getBoatSpeed()",
      "int getAnglerState()",
      "void setProcessingTutorial(bool)",
      "bool usingDefaultController()",
  };
  const int32_t count = static_cast<int32_t>(sizeof expected / sizeof expected[0]);
  // The sizes must agree before the loop below, which would otherwise ask for signatures past the
  // end of the machine's list.
  ASSERT_EQ(MirtoVirtualMachine::getNativeCount() - before, count);
  for (int32_t i = 0; i < count; ++i) {
    EXPECT_STREQ(MirtoVirtualMachine::getNativeSignature(before + i), expected[i]) << i;
  }
  // Frames of 32-bit words: a function value is one word, a vector three.
  const struct {
    const char* signature;
    int32_t bytes;
  } frames[] = {
      {"void setBuoyStruckEvent((void(@CBuoy)))", 4},
      {"void addLight(vector,float,vector,float,float,float,float)", 44},
      {"float getBoatSpeed()", 4},
      {"void displayWeight(string,float,string,float,int)", 20},
  };
  // The sizes follow from the words: addLight takes 3 + 1 + 3 + 4 = 11 words, or 44 bytes, and
  // displayWeight five, or 20. getBoatSpeed has no parameter but still needs 4 bytes for its
  // result.
  for (const auto& frame : frames) {
    const SMirtoExport* native = MirtoVirtualMachine::findExport(frame.signature);
    ASSERT_NE(native, nullptr) << frame.signature;
    // For a native, the export's value is its index in the native table, which is what the block
    // size is looked up by.
    EXPECT_EQ(MirtoVirtualMachine::getNativeBlockSize(static_cast<uint32_t>(native->value)), frame.bytes);
  }
  const char* const slots[] = {"eMessageSlotCenter",      "eMessageSlotTopLeft",     "eMessageSlotTopCenter",
                               "eMessageSlotTopRight",    "eMessageSlotBottomLeft",  "eMessageSlotBottomCenter",
                               "eMessageSlotBottomRight", "eMessageSlotCustom",      "eMessageSlotCustom2",
                               "eMessageSlotCustom3",     "eMessageSlotDebug",       "eMessageSlotCount"};
  // Scripts pass these values as plain slot numbers, so the order is part of the contract: the ten
  // stored slots are 0 to 9, followed by Debug at 10 and Count at 11.
  for (int32_t i = 0; i < 12; ++i) {
    const SMirtoExport* value = MirtoVirtualMachine::findExport((std::string("EMessageSlot ") + slots[i]).c_str());
    ASSERT_NE(value, nullptr) << slots[i];
    EXPECT_EQ(value->kind, kMirtoExportInt);
    EXPECT_EQ(value->value, i);
  }
}

TEST_F(ScriptApi, DisplayMapsOutOfRangeSlotsToTheCentreAndEmptyTextsHide) {
  call("void display(string,float,int)", {"$Hello there", "%4.0", "%10"});
  // A reference into the slot array, not a copy, so the checks after the later calls see the
  // slot's current state.
  const SMessageSlot& centre = cgame->messageSlots[0];
  EXPECT_STREQ(centre.text, "Hello there");
  EXPECT_FLOAT_EQ(centre.remaining, 4.0f);
  EXPECT_TRUE(centre.boxed);
  EXPECT_EQ(centre.font, gMessageFont);
  EXPECT_FLOAT_EQ(centre.size, 0.5f);
  // The default duration: 11 characters / 20 + 1 = 1 s.
  call("void display(string,float,int)", {"$Hello there", "%-1.0", "%2"});
  EXPECT_FLOAT_EQ(cgame->messageSlots[2].remaining, 1.0f);
  call("void display(string,float,int)", {"$", "%4.0", "%0"});
  // Hiding a message only sets its remaining time to zero. The old text stays in the slot, so the
  // time, not the text, tells whether a message is showing.
  EXPECT_EQ(centre.remaining, 0.0f);
  EXPECT_STREQ(centre.text, "Hello there");
}

TEST_F(ScriptApi, SlotSettersIgnoreSlotsOutsideTheTen) {
  SMessageSlot before[kGameMessageSlots];
  // A byte copy of the whole slot array lets one comparison at the end catch a write to any field
  // of any slot, including a neighbour hit by a bad index.
  memcpy(before, cgame->messageSlots, sizeof before);
  // The values lie just outside both ends of the valid range 0 to 9. Unlike display, which sends
  // slot 10 to the centre, the setters drop the call.
  for (const char* slot : {"%10", "%-1", "%11"}) {
    call("void setDisplaySize(int,float)", {slot, "%2.0"});
    call("void setDisplayColor(int,float,float,float)", {slot, "%1.0", "%0.0", "%0.0"});
    call("void setDisplayPosition(int,int,int,ETextAlignX)", {slot, "%10", "%20", "%2"});
    call("void setDisplayBoxed(int,bool)", {slot, "%1"});
    call("void setDisplayMaxWidth(int,float)", {slot, "%100.0"});
  }
  EXPECT_EQ(memcmp(before, cgame->messageSlots, sizeof before), 0);

  call("void setDisplayColor(int,float,float,float)", {"%9", "%1.0", "%0.5", "%0.0"});
  EXPECT_EQ(cgame->messageSlots[9].color, 0x00FF7F00u);  // 0.5 x 255 = 127.5, truncated
  call("void setDisplayPosition(int,int,int,ETextAlignX)", {"%8", "%10", "%20", "%2"});
  EXPECT_EQ(cgame->messageSlots[8].x, 10.0f);
  EXPECT_EQ(cgame->messageSlots[8].y, 20.0f);
  EXPECT_EQ(cgame->messageSlots[8].alignment, 2);
  call("void setDisplaySize(int,float)", {"%9", "%0.75"});
  EXPECT_EQ(cgame->messageSlots[9].size, 0.75f);
}

TEST_F(ScriptApi, AScriptsColourIsDrawnOpaque) {
  call("void display(string,float,int)", {"$Red alert", "%5.0", "%9"});
  call("void setDisplayColor(int,float,float,float)", {"%9", "%1.0", "%0.0", "%0.0"});
  // The stored colour has a zero top byte; the opaque alpha is added when the overlay is drawn,
  // which is why the drawn value below differs from this one.
  ASSERT_EQ(cgame->messageSlots[9].color, 0x00FF0000u);
  // Emptied so that entry 0 after drawOverlay is a text drawn by this test and not one recorded
  // earlier.
  drawnTexts(gMessageFont).clear();
  cgame->drawOverlay();
  ASSERT_FALSE(drawnTexts(gMessageFont).empty());
  EXPECT_EQ(drawnTexts(gMessageFont)[0].color, 0xFFFF0000u);
}

TEST_F(ScriptApi, DisplayDialogAlwaysWritesSlotSevenAtItsDepth) {
  // The third argument asks for slot 3, yet the text goes to slot 7. The last argument is a
  // percentage of a 480-unit screen height, and the fraction of the resulting y is dropped.
  call("void displayDialog(string,float,int,float)", {"$Pick a spot", "%3.0", "%3", "%15.0"});
  const SMessageSlot& dialog = cgame->messageSlots[7];
  EXPECT_STREQ(dialog.text, "Pick a spot");
  EXPECT_EQ(dialog.x, -1.0f);
  EXPECT_EQ(dialog.y, 72.0f);  // 15 % of 480
  EXPECT_TRUE(dialog.boxed);
  EXPECT_EQ(cgame->messageSlots[3].remaining, 0.0f);
  call("void displayDialog(string,float,int,float)", {"$Lower", "%3.0", "%7", "%33.3"});
  EXPECT_EQ(dialog.y, 159.0f);  // 159.84 truncated
}

TEST_F(ScriptApi, DisplayWeightUsesSlotSevenOrDuringAChallengeSlotFive) {
  // The weight is rounded to one decimal, so 3.46 reads 3.5. The slot argument is 0 here, and the
  // check on slot 0 below shows that it has no effect.
  call("void displayWeight(string,float,string,float,int)", {"$You caught a", "%3.46", "$Walleye", "%2.0", "%0"});
  const SMessageSlot& custom = cgame->messageSlots[7];
  EXPECT_STREQ(custom.text, "You caught a 3.5 pound Walleye.");
  EXPECT_EQ(custom.y, 64.0f);  // below the reputation meter, whatever the screen's size
  EXPECT_EQ(cgame->messageSlots[0].remaining, 0.0f);

  // With a challenge running the same native writes slot 5 instead, so the slot depends on the
  // game's state at the time of the call.
  cgame->setChallengeStarted(true);
  call("void displayWeight(string,float,string,float,int)", {"$Biggest", "%12.0", "$Bass", "%-1.0", "%0"});
  const SMessageSlot& bottom = cgame->messageSlots[5];
  EXPECT_STREQ(bottom.text, "Biggest 12.0 pound Bass.");
  EXPECT_FLOAT_EQ(bottom.remaining, 2.0f);  // 24 characters: 24 / 20 + 1
  EXPECT_EQ(bottom.alignment, 1);  // centred

  // Longer than the slot: formatted within bounds and cut at 255 characters.
  const std::string longText(300, 'x');
  // The 300 characters fill the slot on their own, so the weight and the fish's name that follow
  // are lost, leaving 255 characters and the terminator.
  call("void displayWeight(string,float,string,float,int)", {"$" + longText, "%1.0", "$Bass", "%2.0", "%0"});
  EXPECT_EQ(std::string(bottom.text), std::string(255, 'x'));
}

TEST_F(ScriptApi, FadeOutOfRangeDoesNothing) {
  const SScreenFade before = cgame->screenFade;
  // One bad argument per call: a component above 255, a negative duration, then a negative
  // component. A single one is enough to reject the whole fade, so neither the target nor the time
  // left changes.
  call("void fade(float,float,float,float,float)", {"%300.0", "%0.0", "%0.0", "%0.0", "%1.0"});
  call("void fade(float,float,float,float,float)", {"%255.0", "%0.0", "%0.0", "%0.0", "%-1.0"});
  call("void fade(float,float,float,float,float)", {"%255.0", "%-1.0", "%0.0", "%0.0", "%1.0"});
  EXPECT_EQ(cgame->screenFade.targetColor, before.targetColor);
  EXPECT_EQ(cgame->screenFade.timeLeft, before.timeLeft);

  // Set by hand so that the next fade has something to clear; a flag that was already false would
  // prove nothing.
  cgame->screenFade.finished = true;
  call("void fade(float,float,float,float,float)", {"%0.5", "%16.9", "%32.0", "%255.0", "%2.0"});
  // The components are packed in argument order, alpha in the top byte, each truncated: 0.5 gives
  // 00, 16.9 gives 10, 32 gives 20 and 255 gives FF.
  EXPECT_EQ(cgame->screenFade.targetColor, 0x001020FFu);
  EXPECT_EQ(cgame->screenFade.timeLeft, 2.0f);
  EXPECT_FALSE(cgame->screenFade.finished);
  cgame->screenFade.finished = true;
  call("void fade(float,float,float,float,float)", {"%255.0", "%0.0", "%0.0", "%0.0", "%1.0"});
  EXPECT_EQ(cgame->screenFade.targetColor, 0xFF000000u);
  EXPECT_TRUE(cgame->screenFade.finished);  // an opaque target keeps the flag
}

TEST_F(ScriptApi, AddLightRulesAndTheNinthIsDropped) {
  const std::string add = "void addLight(vector,float,vector,float,float,float,float)";
  // Ramps longer than the light: nothing.
  call(add, {"%1.0", "%2.0", "%3.0", "%4.0", "%255.0", "%128.9", "%0.0", "%1.0", "%1.0", "%0.6", "%0.6"});
  // The ramps add up to 1.2 seconds for a light of 1 second, so the request is dropped and all the
  // slots stay free.
  for (const SScriptLight& light : gScriptLights) EXPECT_LE(light.remaining, 0.0f);
  for (int32_t i = 0; i < kScriptLightSlots; ++i) {
    call(add, {"%1.0", "%2.0", "%3.0", "%4.0", "%255.0", "%128.9", "%0.0", "%1.0", "%5.0", "%0.0", "%0.0"});
  }
  // Radius 4 is stored as an extent of 8, twice the radius. Colours here run from 0 to 255, unlike
  // setDisplayColor's 0 to 1, so 128.9 becomes byte 80 in hexadecimal.
  const SScriptLight& first = gScriptLights[0];
  EXPECT_EQ(first.kind, 1);
  EXPECT_EQ(first.extents.x, 8.0f);
  EXPECT_EQ(first.color, 0x00FF8000u);  // bytes, not scaled
  EXPECT_EQ(first.remaining, 5.0f);
  // With all the slots taken, the ninth light is refused and no running light is replaced; -1 is
  // the only sign of it, and a script never sees that value.
  EXPECT_EQ(addScriptLight(CVector(0, 0, 0), 1.0f, CVector(1, 1, 1), 1.0f, 5.0f, 0.0f, 0.0f), -1);
  // The environment step takes its time from this global, so each light goes from 5.0 to 4.5
  // seconds in the one update below.
  g_frameStep = 0.5f;
  cgame->updateEnvironment();
  EXPECT_EQ(lights.count, kScriptLightSlots);
  EXPECT_EQ(gScriptLights[7].remaining, 4.5f);
  EXPECT_EQ(lights.entries[0].size.x, 8.0f);
  EXPECT_EQ(lights.entries[0].color, 0x00FF8000u);
}

TEST_F(ScriptApi, LightRampsScaleTheIntensity) {
  ASSERT_EQ(addScriptLight(CVector(0, 0, 0), 3.0f, CVector(255, 255, 255), 2.0f, 2.0f, 0.5f, 0.5f), 0);
  // Elapsed 0.25 of a 0.5 ramp-up; 1 s in; 0.25 s left of a 0.5 ramp-down.
  const struct {
    float dt;
    float factor;
  } steps[] = {{0.25f, 0.5f}, {0.75f, 1.0f}, {0.75f, 0.5f}};
  for (const auto& step : steps) {
    // updateScriptLights appends to the list and leaves clearing to its caller; without this the
    // count would grow with each step.
    lights.clear();
    updateScriptLights(step.dt);
    ASSERT_EQ(lights.count, 1);
    // The factor uses the time after the step has been counted down. The three steps leave 1.75,
    // 1.0 and 0.25 of the 2 seconds, which gives intensities of 1, 2 and 1.
    EXPECT_FLOAT_EQ(lights.entries[0].intensity, 2.0f * step.factor);
  }
  lights.clear();
  // The step uses up the last quarter second exactly. A light that reaches zero is not handed on
  // for that frame, and its slot can be taken again.
  updateScriptLights(0.25f);
  EXPECT_EQ(lights.count, 0);
  EXPECT_EQ(gScriptLights[0].remaining, 0.0f);  // free again
}

TEST_F(ScriptApi, BoatSpeedIsSignedMilesPerHour) {
  angler.speed = -22.0f;  // feet per second, backwards
  // 22 feet per second is 15 miles per hour, and the sign survives the conversion, so a script can
  // tell reversing from going forward.
  EXPECT_FLOAT_EQ(callFloat("float getBoatSpeed()", {}), -22.0f * 0.6818181872367859f);
  angler.boat = false;
  EXPECT_EQ(callFloat("float getBoatSpeed()", {}), 0.0f);
  // The boat is put back before the hero is removed, so the second zero comes from the missing
  // hero alone.
  angler.boat = true;
  angler.isPresent = false;
  EXPECT_EQ(callFloat("float getBoatSpeed()", {}), 0.0f);
}

TEST_F(ScriptApi, AnglerStateIsTheHeroAnglersOrMinusOne) {
  for (int32_t state : {1, 2, 7, 8, 10}) {
    angler.anglerState = state;
    EXPECT_EQ(static_cast<int32_t>(call("int getAnglerState()", {})), state);
  }
  angler.isPresent = false;
  // Zero would be ambiguous as a state number, so a missing hero answers -1, where getBoatSpeed
  // answers 0.
  EXPECT_EQ(static_cast<int32_t>(call("int getAnglerState()", {})), -1);
}

TEST_F(ScriptApi, HeroAnglerRequestsNeedAnAngler) {
  call("void displayGiftCard()", {});
  call("void displayGiftCard2(float)", {"%12.5"});
  call("void startCastingScoreEffect(int)", {"%40"});
  call("void disableHumanBoatControls()", {});
  // displayGiftCard takes no argument and passes a depth of 5 percent itself; displayGiftCard2
  // hands on the script's value. Both end in the same angler request.
  EXPECT_EQ(angler.giftCards, (std::vector<float>{5.0f, 12.5f}));
  EXPECT_EQ(angler.scoreEffects, (std::vector<int32_t>{40}));
  EXPECT_EQ(angler.boatControlsDisabled, 1);
  angler.isPresent = false;
  call("void displayGiftCard()", {});
  call("void disableHumanBoatControls()", {});
  // The sizes are unchanged from before, so without a hero the requests are dropped and not kept
  // for later.
  EXPECT_EQ(angler.giftCards.size(), 2u);
  EXPECT_EQ(angler.boatControlsDisabled, 1);
}

TEST_F(ScriptApi, SlowTimeGuardsItsScale) {
  call("void slowTime(float,float)", {"%2.0", "%1.0"});
  // The master factor is the reciprocal of the script's scale: a scale of 2 runs time at half
  // speed.
  EXPECT_FLOAT_EQ(g_timeScaleManager->getMasterTimeFactor(), 0.5f);
  // Zero has no reciprocal and a negative scale would give a negative factor. Both calls are
  // ignored, so the factor of the earlier valid call stays in force.
  for (const char* scale : {"%0.0", "%-2.0"}) {
    call("void slowTime(float,float)", {scale, "%1.0"});
    EXPECT_FLOAT_EQ(g_timeScaleManager->getMasterTimeFactor(), 0.5f) << scale;
  }
  const float infinity = std::numeric_limits<float>::infinity();
  // Infinity can't be written as a decimal float operand, so its bit pattern is passed as an
  // integer; the frame word is the same either way. Its reciprocal would be 0, which would stop
  // time.
  uint32_t bits;
  memcpy(&bits, &infinity, 4);
  call("void slowTime(float,float)", {"%" + std::to_string(bits), "%1.0"});
  EXPECT_FLOAT_EQ(g_timeScaleManager->getMasterTimeFactor(), 0.5f);
}

TEST_F(ScriptApi, LevelChangesAndFrontEndRequests) {
  call("void chainToLevel(String,String)", {"$LAKE_B.lvl", "$anything"});
  EXPECT_STREQ(g_nextLevelName, "LAKE_B.lvl");
  EXPECT_TRUE(gLevelExitRequested);
  // The request flag stays set until something clears it, so it is lowered by hand between the
  // steps.
  gLevelExitRequested = false;

  // Set first so that the check after the call shows gotoMainMenuOutDoor clearing it, not merely
  // finding it false.
  cgame->setTournamentOver(true);
  call("void gotoMainMenuOutDoor()", {});
  EXPECT_FALSE(cgame->isTournamentOver());
  EXPECT_EQ(gReturnToFrontEnd, 1);
  EXPECT_EQ(gReturnToLevelSelect, 1);
  EXPECT_EQ(gChallengesEnded, 0);
  EXPECT_STREQ(g_nextLevelName, "MAINMENU_OUTDOOR.lvl");
  gLevelExitRequested = false;

  // Needed because the previous call raised gReturnToLevelSelect. Ending the challenges also
  // returns to the front end but must leave that flag alone, and only a cleared flag can show it.
  resetFrontEndFlags();
  call("void endKWDChallenges()", {});
  EXPECT_EQ(gReturnToFrontEnd, 1);
  EXPECT_EQ(gChallengesEnded, 1);
  EXPECT_EQ(gReturnToLevelSelect, 0);

  call("void loadCheckpoint(string)", {"$nowhere"});
  // A checkpoint name that was never defined makes the call do nothing, so no restart is
  // requested.
  EXPECT_FALSE(gLevelRestartRequested);
  call("void quitLevel()", {});
  EXPECT_TRUE(gLevelExitRequested);
  EXPECT_STREQ(g_nextLevelName, "");
  gLevelExitRequested = false;
}

TEST_F(ScriptApi, FlagsAndDebugWord) {
  call("void animation()", {});
  call("void team()", {});
  // The debug functions each add their own bit to the word, so animation and team together give C0
  // in hexadecimal, and clearDebug drops them all at once.
  EXPECT_EQ(cgame->debugDisplay, 0xC0u);
  call("void clearDebug()", {});
  EXPECT_EQ(cgame->debugDisplay, 0u);
  call("void enableHUD(int)", {"%0"});
  // The game stores the opposite of what the script says: 0 switches the HUD off, and a nonzero
  // value such as 5 clears the flag to 0.
  EXPECT_EQ(cgame->hudOff, 1);
  call("void enableHUD(int)", {"%5"});
  EXPECT_EQ(cgame->hudOff, 0);
  call("void resetChallengeType(int)", {"%3"});
  EXPECT_EQ(call("int whichTypeOfChallenge()", {}), 3u);
  cgame->setCastingDistance(87);
  EXPECT_EQ(call("int castingDistance()", {}), 87u);
  // A bool result is compared by its low byte alone, so the upper bytes of the frame word don't
  // matter.
  EXPECT_EQ(call("bool checkIfPC()", {}) & 0xFF, 1u);
  call("void ignorePlayerInput(bool)", {"%1"});
  EXPECT_EQ(cgame->getPlayerControls().disabled, 1);
  call("void ignorePlayerInput(bool)", {"%0"});
  EXPECT_EQ(cgame->getPlayerControls().disabled, 0);
}

TEST_F(ScriptApi, EventBindingsCallTheScriptsHandler) {
  MirtoProgram* handler = runner.load("h", R"asm(
.data 16
.export C "void onSpot()" onSpot
.export C "void onBuoy(@CBuoy)" onBuoy
onSpot:
  ADDI @D"__h_data"+0, @D"__h_data"+0, one
  RET
onBuoy:
  MOV @D"__h_data"+8, [-4]
  RET
)asm");
  ASSERT_NE(handler, nullptr);
  // The operand names a script function by its signature, which the machine resolves to a one-word
  // function value. The handler program must already be loaded for the name to be found.
  call("void setSpotChallengeEvent((void()))", {"%C\"void onSpot()\""});
  FastString error;
  EXPECT_TRUE(cgame->spotChallenge->invoke(&error)) << error.c_str();
  EXPECT_TRUE(cgame->spotChallenge->invoke(&error)) << error.c_str();
  // onSpot adds one to the first data word per run, so the two invokes above leave 2.
  EXPECT_EQ(CScriptRunner::dataWord(handler, 0), 2u);
  EXPECT_EQ(CScriptRunner::dataWord(handler, 4), 0u);  // the other events stay unbound

  // The buoy handler takes its one-word frame: the buoy reference.
  call("void setBuoyStruckEvent((void(@CBuoy)))", {"%C\"void onBuoy(@CBuoy)\""});
  ASSERT_EQ(cgame->buoyStruck->getFrameSize(), 4);
  uint32_t buoy = 0x1234;
  EXPECT_TRUE(cgame->buoyStruck->call(&buoy, 4, &error)) << error.c_str();
  // onBuoy reads its argument from [-4], just below its own frame, and stores it at byte 8.
  // Finding 1234 there shows that the caller's word reached the script unchanged.
  EXPECT_EQ(CScriptRunner::dataWord(handler, 8), 0x1234u);

  // The next level's script load drops both handlers.
  CStrList errors;
  CStrList warnings;
  cgame->loadLevelScript(errors, warnings);
  // A different value, so that a handler still bound would overwrite the 1234 stored earlier. The
  // results of the two calls are not looked at; the unchanged data words are the proof.
  buoy = 0x5678;
  cgame->buoyStruck->call(&buoy, 4, nullptr);
  cgame->spotChallenge->invoke(nullptr);
  EXPECT_EQ(CScriptRunner::dataWord(handler, 0), 2u);
  EXPECT_EQ(CScriptRunner::dataWord(handler, 8), 0x1234u);
  // Dropping the handler keeps the event's parameter layout, so the game can go on passing its
  // one-word frame while nothing is bound.
  EXPECT_EQ(cgame->buoyStruck->getFrameSize(), 4);
}

TEST_F(ScriptApi, ProfileFunctions) {
  CFakeScriptProfile profile;
  PlayerProfile* saved = gPlayerProfile;
  // The natives reach the profile through this global, so it points at a local object for the
  // length of the test and has to be put back before that object goes out of scope.
  gPlayerProfile = &profile;
  call("void addCash(float)", {"%25.5"});
  // A new profile starts with 100, so adding 25.5 gives 125.5, and the gift cash below brings it
  // to 135.5.
  EXPECT_FLOAT_EQ(profile.money, 125.5f);
  call("void addGiftCashNoText(float)", {"%10.0"});
  EXPECT_FLOAT_EQ(profile.money, 135.5f);
  call("void setOkToSave()", {});
  EXPECT_EQ(profile.okToSave, 1);
  call("void setNeedToSave()", {});
  // Asking for a save also starts a message time of 3 seconds, besides raising the flag.
  EXPECT_EQ(profile.saveNeeded, 1);
  EXPECT_EQ(profile.messageTime, 3.0f);
  call("void setTutorialFinished(bool)", {"%1"});
  EXPECT_EQ(call("bool tutorialFinished()", {}) & 0xFF, 1u);
  EXPECT_EQ(call("bool getBoatGarageTutorialFinished()", {}) & 0xFF, 0u);
  call("void endKWDChallenges()", {});
  // The same native that sends the player back to the front end also marks the events as ended in
  // the profile.
  EXPECT_EQ(profile.kwdEventsEnded, 1);
  gPlayerProfile = saved;
}

TEST_F(ScriptApi, ItemsUnlockInTheShopAndAreWonIntoTheTackleBoxOrGarage) {
  CInventory inventory;
  // Builds one container holding one category with one item. The calls below fix the indices used
  // in the checks: 0 is the shop, 1 the tackle box and 2 the garage.
  const auto addCategory = [&](const char* containerName, const char* item, int32_t equipped, int32_t quantity) {
    CInventoryContainer* container = new CInventoryContainer;
    snprintf(container->name, sizeof container->name, "%s", containerName);
    CInventoryCategory* category = new CInventoryCategory;
    snprintf(category->name, sizeof category->name, "Things");
    CItem* entryItem = new CItem;
    snprintf(entryItem->name, sizeof entryItem->name, "%s", item);
    inventory.catalogue.add(entryItem);
    // An equipped value of -1 means locked, while 0 or more means unlocked. The tackle box and the
    // garage also start with a quantity of 0, as nothing has been won yet.
    category->entries.add(SInventoryEntry{entryItem, equipped, quantity, equipped, quantity});
    container->categories.add(category);
    inventory.containers.add(container);
  };
  addCategory("Shop", "Gold Spoon", -1, 1);
  addCategory("Tackle Box", "Gold Spoon", -1, 0);
  addCategory("Garage", "Bass Boat", -1, 0);
  CInventory* saved = gInventory;
  gInventory = &inventory;
  // The name is matched without regard to case. Unlocking reaches the shop's entry alone; the
  // entry of the same name in the tackle box stays at -1.
  call("void unlockItem(string)", {"$GOLD SPOON"});
  EXPECT_EQ(inventory.containers[0]->categories[0]->entries[0].equipped, 0);
  EXPECT_EQ(inventory.containers[1]->categories[0]->entries[0].equipped, -1);
  call("void winItem(string,bool)", {"$Gold Spoon", "%0"});
  // Unlocked (and, alone in its category, equipped).
  EXPECT_GE(inventory.containers[1]->categories[0]->entries[0].equipped, 0);
  EXPECT_EQ(inventory.containers[1]->categories[0]->entries[0].quantity, 1);
  EXPECT_EQ(inventory.containers[2]->categories[0]->entries[0].equipped, -1);
  // The flag picks the container: 0 put the spoon into the tackle box above, and 1 sends the boat
  // to the garage.
  call("void winItem(string,bool)", {"$Bass Boat", "%1"});
  EXPECT_GE(inventory.containers[2]->categories[0]->entries[0].equipped, 0);
  gInventory = saved;
}

TEST_F(ScriptApi, CancelWalkToReachesEveryActor) {
  CActorBase* a = addGameCharacter("walker1", CVector(0, 0, 0));
  CActorBase* b = addGameCharacter("walker2", CVector(5, 0, 0));
  call("void cancelWalkToOnAllCharacters()", {});
  // Checked before the searches, so that together they prove both actors were reached once each.
  // The order is left open on purpose, as the searches accept either one.
  ASSERT_EQ(walks.actors.size(), 2u);
  EXPECT_NE(std::find(walks.actors.begin(), walks.actors.end(), a), walks.actors.end());
  EXPECT_NE(std::find(walks.actors.begin(), walks.actors.end(), b), walks.actors.end());
}

// The level's setupLevel runs in the base refresh as the level starts; the
// HUD is reset before it, so what the level sets up on the HUD stays.
const MirtoProgram* s_levelProgram = nullptr;
// The reset hook below captures nothing, so what it reads and what it records both live at
// namespace scope.
std::vector<uint32_t> s_setupSeenAtHudReset;

TEST_F(ScriptApi, TheHudIsResetBeforeTheLevelsSetupRuns) {
  // setupLevel does nothing but write 1 into the program's first data word, which turns that word
  // into a marker of whether it has run.
  s_levelProgram = runner.load("lvl", R"asm(
.data 4
.export C "void setupLevel()" setup
setup:
  MOV @D"__lvl_data"+0, #1
  RET
)asm");
  ASSERT_NE(s_levelProgram, nullptr);
  s_setupSeenAtHudReset.clear();
  SHudHooks hooks;
  // Notes the marker at the moment of the reset: 0 means that setupLevel is still to come, 1 would
  // mean that it ran too early.
  hooks.reset = [] { s_setupSeenAtHudReset.push_back(CScriptRunner::dataWord(s_levelProgram, 0)); };
  setHudHooks(hooks);
  cgame->setHero(addGameCharacter("Hero", CVector(0, 0, 0)), 0);
  cgame->requireHero = true;
  String error;
  const bool started = cgame->refreshActiveSet(error);
  // The hook is removed before the assertion, which leaves the test on failure and would otherwise
  // leave it installed for later tests.
  setHudHooks({});
  ASSERT_TRUE(started) << error.c_str();
  // Comparing the whole vector checks two things at once: the reset happened exactly once, and it
  // saw the marker still at 0.
  EXPECT_EQ(s_setupSeenAtHudReset, std::vector<uint32_t>{0u});
  EXPECT_EQ(CScriptRunner::dataWord(s_levelProgram, 0), 1u);
  cgame->leaveLevel();
  MirtoVirtualMachine::unloadProgramByName("lvl");
}

}  // namespace

namespace {

// Finds the first native whose signature contains the given part, so the part has to be specific
// enough not to match an earlier one. Answers -1 when there is none.
int32_t nativeIndex(const std::string& part) {
  for (int32_t i = 0; i < MirtoVirtualMachine::getNativeCount(); ++i) {
    if (std::string(MirtoVirtualMachine::getNativeSignature(i)).find(part) != std::string::npos) return i;
  }
  return -1;
}

}  // namespace

// Start-up declares the mini-game types, then the global game functions, then
// the career's functions.
TEST(ScriptApiStartup, TheGameFunctionsSitBetweenTheMiniGamesAndTheCareer) {
  MirtoVirtualMachine::initVM();
  CChunkList::setSpawnHook(nullptr);
  int32_t count = 0;
  const SStartupRegistration* table = getStartupRegistrations(count);
  // Runs the registrations in table order, as that order decides the native indices compared
  // below.
  for (int32_t i = 0; i < count; ++i) table[i].registerFunction();
  const int32_t miniGames = nativeIndex("BoatRace::Initialize");
  const int32_t game = nativeIndex("void animation()");
  const int32_t career = nativeIndex("void setupBoatRace()");
  // This one check covers all three lookups: with miniGames at 0 or more, a missing game or career
  // function would be -1 and fail the comparisons that follow.
  ASSERT_GE(miniGames, 0);
  EXPECT_LT(miniGames, game);
  EXPECT_LT(game, career);
  // The editor tools' script class, its global and its tunable.
  EXPECT_NE(MirtoVirtualMachine::findExport("CEditorTools editorTools"), nullptr);
  EXPECT_NE(gVarTable.find("Debug", "Render Queued Render Calls"), nullptr);
  EXPECT_NE(getCareerHooks().startKeepFishingCountdown, nullptr);
  // The registrations leave hooks behind in globals, and this test has no fixture to restore them,
  // so it resets them itself before unloading the programs.
  setCareerHooks(SCareerHooks{});
  CChunkList::setSpawnHook(nullptr);
  CChunkList::setReleaseHook(nullptr);
  MirtoVirtualMachine::unloadAll();
}
