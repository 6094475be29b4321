/*
 * Checks what CGame::registerMirtoTypes leaves behind and that a toggle changed through the table
 * reaches the game. The first test spoils the state beforehand, registers once, then looks up
 * script exports by name and table entries by group and label. The second turns the frame limit
 * off through the table and measures one frame on the test clock. Both work on the fixture's cgame
 * and on process-wide globals, so leftovers from other tests matter.
 */
#include <gtest/gtest.h>

#include <string>

#include "characters/character_info.h"
#include "core/controls.h"
#include "core/dev_toggles.h"
#include "core/game_test_support.h"
#include "gamebase/game_services.h"
#include "script/script_vm.h"
#include "services/engine_services.h"
#include "tools/var_table.h"

namespace {

TEST_F(CGameTest, ScriptEnumerationsAndDeveloperToggles) {
  // These flags and the package handler are set to the opposite of what is expected, so the checks
  // below fail if the registration does not touch them.
  gLevelExitRequested = true;
  cgame->screenFade.finished = true;
  setGamePackageHandler("_cib", nullptr);
  // The engine's start of the variable tables, which the recording services
  // only record: the table then holds what this start registers, whatever
  // registrations ran before it in the process.
  CEngineOnlyServices().runStep(EEngineStep::VariableTablesStart);
  cgame->registerMirtoTypes();
  EXPECT_EQ(getGamePackageHandler("_cib"), &CCharacterInfoManager::handlePackageChunk);
  EXPECT_FALSE(gLevelExitRequested);
  EXPECT_FALSE(cgame->screenFade.finished);
  EXPECT_TRUE(cgame->screenFade.starting);
  // An export is found under the enum name and the value name joined by a space.
  const SMirtoExport* last = MirtoVirtualMachine::findExport("ELogicalControl eControlSteerRight");
  // An assert rather than an expect, because the next line reads through the pointer.
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->value, 40);
  EXPECT_EQ(MirtoVirtualMachine::findExport("ELogicalControl eControlMenuOK")->value, 0);
  EXPECT_EQ(MirtoVirtualMachine::findExport("ELogicalControl eControlCastTrigger")->value, 21);
  // 41 is the first number past eControlSteerRight at 40, so it tests the upper bound of the
  // lookup.
  EXPECT_EQ(getLogicalControlName(41), nullptr);
  EXPECT_EQ(MirtoVirtualMachine::findExport("ETextAlignX eTextAlignX_Right")->value, 2);
  // registerMirtoTypes does not declare these three enums in its own body. The last one also shows
  // that a negative value comes back unchanged.
  EXPECT_EQ(MirtoVirtualMachine::findExport("EControllerButton eButtonC")->value, 6);
  EXPECT_EQ(MirtoVirtualMachine::findExport("EDamageType eDamageSilent")->value, 108);
  EXPECT_EQ(MirtoVirtualMachine::findExport("EAmmoType eAmmoNone")->value, -1);

  const char* labels[] = {"Limit FPS",
                          "Render diffuse maps",
                          "Render spec maps",
                          "Render bump maps",
                          "Render set",
                          "Render actors",
                          "Render opaque set",
                          "Render transparent set",
                          "Render light mapped set",
                          "Render vertex lit set",
                          "Render dynamic lights on set",
                          "Render set shadows",
                          "Render actor shadows",
                          "Render ambient only",
                          "Frame rate spike mode",
                          "Render performance meters"};
  // The exact counts rely on the table having been started afresh above. They are asserted because
  // the loop below reads labels by index within each group.
  ASSERT_EQ(gVarTable.countInCategory("Rendering"), 14);
  ASSERT_EQ(gVarTable.countInCategory("Profile"), 2);
  for (int32_t i = 0; i < 16; ++i) {
    const char* group = i < 14 ? "Rendering" : "Profile";
    // The 16 labels cover two groups, and the index starts again at the second: i = 13 is the last
    // of Rendering, i = 14 is Profile 0 and i = 15 is Profile 1.
    EXPECT_STREQ(gVarTable.getLabel(group, i < 14 ? i : i - 14), labels[i]);
  }
  // The entry has to point into this fixture's game object, not at a copy of the flag.
  EXPECT_EQ(gVarTable.find("Rendering", "Limit FPS")->variable, &cgame->frameLimitEnabled);
  // The bounds display's one switch, apart from the rendering and profile
  // groups.
  ASSERT_EQ(gVarTable.countInCategory("Debug"), 1);
  ASSERT_NE(gVarTable.find("Debug", "Show actor bounds"), nullptr);
  EXPECT_EQ(gVarTable.find("Debug", "Show actor bounds")->variable, static_cast<void*>(&g_developerBoundsDisplay));
  // Values are set as floats even for a bool, so 1.0 and 0.0 are written in turn to see both
  // states arrive in the variable.
  gVarTable.setValue("Debug", "Show actor bounds", 1.0f, false);
  EXPECT_EQ(g_developerBoundsDisplay, 1);
  gVarTable.setValue("Debug", "Show actor bounds", 0.0f, false);
  EXPECT_EQ(g_developerBoundsDisplay, 0);
  // Bump maps have the range 0 to 1 like the bools, but the variable behind them is an int and the
  // entry must say so.
  EXPECT_EQ(gVarTable.find("Rendering", "Render bump maps")->type, kVarInt);
  // The frame statistics switch from the developer menu or the tweak file.
  SVarTableEntry* meters = gVarTable.find("Profile", "Render performance meters");
  ASSERT_NE(meters, nullptr);
  EXPECT_EQ(meters->variable, &gShowFrameStats);
  // The starting state is not assumed: the test flips whatever it finds and puts it back at the
  // end, as the global outlives this test.
  const bool shown = gShowFrameStats;
  gVarTable.setValue("Profile", "Render performance meters", shown ? 0.0f : 1.0f, false);
  EXPECT_NE(gShowFrameStats, shown);
  gShowFrameStats = shown;
}

// "Limit FPS" off: the loop paces to its cap of 1024 frames per second.
TEST_F(CGameTest, LimitFpsOffPacesToTheCap) {
  // Registration comes first because setValue reaches frameLimitEnabled through its table entry.
  cgame->registerMirtoTypes();
  gVarTable.setValue("Rendering", "Limit FPS", 0.0f, false);
  cgame->resetFrameTiming();
  g_testClockTicks = 0;
  g_testClockStep = 1;
  cgame->waitAndMeasureFrame(1024.0f);
  // 1,179,648 / 1024 = 1152 ticks: one frame of 1152 / 18 = 64 fixed steps.
  EXPECT_EQ(g_frameStepFixed, 64);
}

}  // namespace
