/*
 * Exercises the variable table by registering local variables, changing them through the table and
 * checking both the variables and the records it returns. Each test builds its own table, so no
 * test depends on records left by another. The text formats are compared byte for byte through
 * memory streams, and the last test repeats the tweak file and the dump with real files in a
 * temporary folder. Since the table stores only pointers, a test's locals must stay alive for as
 * long as it reads or writes through the table.
 */
#include "tools/var_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "base/io/memory_stream.h"
#include "base/io/temp_folder_test_util.h"

namespace {

// The table holds its 1280 records and 128 category strings inline, so allocating it on the heap
// keeps that block off the test's stack.
std::unique_ptr<CVarTable> makeTable() { return std::make_unique<CVarTable>(); }

// Copies by explicit length, so the stream's bytes need no terminator and a stray zero byte would
// show up in the comparison. Line ends appear here as a bare LF; the CR LF form is checked only
// with real files.
std::string writeTweaksText(const CVarTable& table, bool writeAll) {
  COutStreamMemory out;
  table.writeTweaks(&out, writeAll);
  return std::string(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getLength()));
}

// The stream is given the string's own bytes and length; the text outlives it because both are
// used only within this call.
void readTweaksText(CVarTable& table, const std::string& text) {
  CInStreamMemory in(text.data(), static_cast<int32_t>(text.size()));
  table.readTweaks(&in);
}

}  // namespace

TEST(VarTable, RegistrationCases) {
  auto table = makeTable();
  float first = 1.0f, second = 2.0f;
  SVarTableEntry* a = table->addFloat("Camera", "Distance", &first, 0.0f, 10.0f, 0.5f);
  // Same category and label with a different range and step, to show that only the pointer is
  // taken from a repeated registration.
  SVarTableEntry* b = table->addFloat("Camera", "Distance", &second, -5.0f, 50.0f, 2.0f);
  ASSERT_NE(a, nullptr);
  // Same record: the first range and step stay, the pointer moves on.
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->variable, &second);
  EXPECT_EQ(a->minimum, 0.0f);
  EXPECT_EQ(a->maximum, 10.0f);
  EXPECT_EQ(a->step, 0.5f);
  // The default also stays at 1, the value of the first variable at its registration, although the
  // record now points at a variable holding 2.
  EXPECT_EQ(a->defaultValue, 1.0f);

  // Category names keep their case for registration and lookup ...
  float other = 3.0f;
  // Differs from "Camera" only in case, so it takes a second category slot and a separate record
  // even though the label is the same.
  SVarTableEntry* c = table->addFloat("camera", "Distance", &other, 0.0f, 1.0f, 0.1f);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c, a);
  EXPECT_EQ(table->countCategories(), 2);
  EXPECT_EQ(table->find("camera", "Distance"), c);
  EXPECT_EQ(table->find("Camera", "Distance"), a);
  EXPECT_EQ(table->find("CAMERA", "Distance"), nullptr);
  // ... and findCategory ignores it: the first slot answers.
  EXPECT_EQ(table->findCategory("CAMERA"), 0);
  EXPECT_EQ(table->findCategory(nullptr), -1);
  EXPECT_EQ(table->findCategory("Nothing"), -1);

  // A null variable would read as a free record: refused.
  EXPECT_EQ(table->addFloat("Camera", "Null", nullptr, 0, 1, 1), nullptr);

  // Bools: range 0..1, step forced to 1, default from the variable.
  bool flag = true;
  // Passes a step of 0.25 through the general call to show that the bool type overrides the
  // caller's step.
  SVarTableEntry* d = table->addVariable("Debug", "Flag", &flag, kVarBool, 0.0f, 1.0f, 0.25f, false);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->step, 1.0f);
  EXPECT_EQ(d->defaultValue, 1.0f);
}

TEST(VarTable, CapacitiesRefuseTheNextOne) {
  auto table = makeTable();
  // One element more than the table can hold, so the refused registrations below still pass a
  // valid address and can fail only for lack of room.
  static int32_t values[CVarTable::kCapacity + 1];
  char name[32];
  // One record in each of 128 categories uses up the category slots but only 128 of the 1280
  // records.
  for (int32_t i = 0; i < CVarTable::kMaxCategories; ++i) {
    snprintf(name, sizeof name, "Cat%d", i);
    ASSERT_NE(table->addInt(name, "v", &values[i], 0, 10, 1), nullptr) << i;
  }
  // 1152 records are still free here, so this refusal comes from the category limit alone.
  EXPECT_EQ(table->addInt("Cat128", "v", &values[128], 0, 10, 1), nullptr);
  EXPECT_EQ(table->countCategories(), 128);
  // Fills the other 1152 records inside an existing category, which needs no new slot; Cat0 ends
  // with 1 + 1152 = 1153 records.
  for (int32_t i = 128; i < CVarTable::kCapacity; ++i) {
    snprintf(name, sizeof name, "v%d", i);
    ASSERT_NE(table->addInt("Cat0", name, &values[i], 0, 10, 1), nullptr) << i;
  }
  EXPECT_EQ(table->addInt("Cat0", "one too many", &values[CVarTable::kCapacity], 0, 10, 1), nullptr);
  EXPECT_EQ(table->countInCategory("Cat0"), 1 + CVarTable::kCapacity - 128);
  // With every record taken, a refused registration in a new category leaves
  // no empty category behind.
  table->removeCategory("Cat5");
  table->removeCategory("Cat6");
  ASSERT_NE(table->addInt("Cat0", "refill 1", &values[5], 0, 10, 1), nullptr);
  ASSERT_NE(table->addInt("Cat0", "refill 2", &values[6], 0, 10, 1), nullptr);
  EXPECT_EQ(table->addInt("New", "v", &values[7], 0, 10, 1), nullptr);
  EXPECT_EQ(table->countCategories(), 126);
  EXPECT_EQ(table->findCategory("New"), -1);
}

// The records land at index 0 (A), 1 (B) and 2 (A), so walking category A has to step over B's
// record in between.
TEST(VarTable, QueriesWalkCategoriesAndRecordsInOrder) {
  auto table = makeTable();
  int32_t i1 = 4;
  float f1 = 0.5f;
  bool b1 = false;
  table->addInt("A", "one", &i1, 0, 10, 2);
  table->addFloat("B", "two", &f1, 0, 1, 0.25f);
  table->addBool("A", "three", &b1);
  EXPECT_STREQ(table->getCategoryName(0), "A");
  EXPECT_STREQ(table->getCategoryName(1), "B");
  EXPECT_EQ(table->getCategoryName(2), nullptr);
  EXPECT_EQ(table->getCategoryName(128), nullptr);
  EXPECT_EQ(table->countInCategory("A"), 2);
  EXPECT_EQ(table->countInCategory(""), 0);
  EXPECT_STREQ(table->getLabel("A", 1), "three");
  EXPECT_STREQ(table->getLabel("A", 2), "No label match");
  EXPECT_EQ(table->findNextInCategory("A", -1), 0);
  EXPECT_EQ(table->findNextInCategory("A", 0), 2);
  EXPECT_EQ(table->findNextInCategory("A", 2), -1);
  // -1 is the only negative start accepted, and 1279 is refused because no record can follow the
  // last index.
  EXPECT_EQ(table->findNextInCategory("A", -2), -1);
  EXPECT_EQ(table->findNextInCategory("A", 1279), -1);
  EXPECT_EQ(table->getValue("A", "one"), 4.0f);
  EXPECT_EQ(table->getValue("A", "missing"), 0.0f);
  EXPECT_EQ(table->getStep("A", "one"), 2.0f);
  EXPECT_EQ(table->getMaximum("B", "two"), 1.0f);

  char text[16];
  EXPECT_TRUE(CVarTable::formatValue(text, sizeof text, table->find("A", "one")));
  EXPECT_STREQ(text, "4");
  EXPECT_TRUE(CVarTable::formatValue(text, sizeof text, table->find("B", "two")));
  EXPECT_STREQ(text, "0.50");
  EXPECT_TRUE(CVarTable::formatValue(text, sizeof text, table->find("A", "three")));
  EXPECT_STREQ(text, "Off");
  // A type outside the enum still fills the buffer with "Type?" while returning false, so a caller
  // that ignores the result has text to show.
  SVarTableEntry odd;
  odd.type = 7;
  EXPECT_FALSE(CVarTable::formatValue(text, sizeof text, &odd));
  EXPECT_STREQ(text, "Type?");
  EXPECT_FALSE(CVarTable::formatValue(nullptr, 16, &odd));
  EXPECT_FALSE(CVarTable::formatValue(text, sizeof text, nullptr));
}

// The steps build on each other: each expected value depends on what the previous change left in
// the variable.
TEST(VarTable, ChangesStepClampAndConvert) {
  auto table = makeTable();
  int32_t count = 8;
  float amount = 0.9f;
  bool on = false;
  table->addInt("T", "count", &count, 0, 10, 3);
  table->addFloat("T", "amount", &amount, 0.0f, 1.0f, 0.25f);
  table->addBool("T", "on", &on);

  table->increment("T", "count", 1.0f);
  EXPECT_EQ(count, 10);  // 11 clamped to the maximum
  // Three times four is 12, taken from the clamped 10, not from the 11 that was never stored.
  table->decrement("T", "count", 4.0f);
  EXPECT_EQ(count, 0);  // -2 clamped to the minimum
  // 0.9 + 0.25 = 1.15, clamped to 1.
  table->increment("T", "amount", 1.0f);
  EXPECT_EQ(amount, 1.0f);
  table->increment("T", "on", 5.0f);  // bools step by one whatever the multiplier
  EXPECT_TRUE(on);
  table->decrement("T", "on", 1.0f);
  EXPECT_FALSE(on);

  // Truncates toward zero to -3, not down to -4. The record's range of 0 to 10 is not applied by
  // setValue; only increment and decrement use it.
  table->setValue("T", "count", -3.9f, false);
  EXPECT_EQ(count, -3);
  table->setValue("T", "count", 1e20f, false);
  EXPECT_EQ(count, INT32_MAX);
  table->setValue("T", "count", NAN, false);
  EXPECT_EQ(count, 0);
  table->setValue("T", "on", NAN, false);
  EXPECT_TRUE(on);

  // The default takes the stored 7, not the 7.7 that was passed, so a later reset restores exactly
  // what the variable held.
  table->setValue("T", "count", 7.7f, true);
  EXPECT_EQ(table->find("T", "count")->defaultValue, 7.0f);
  table->setValue("T", "count", 2.0f, false);
  table->resetToDefault("T", "count");
  EXPECT_EQ(count, 7);

  EXPECT_FALSE(table->isPinned("T", "count"));
  table->togglePinned("T", "count");
  EXPECT_TRUE(table->isPinned("T", "count"));
  table->setValue("T", "missing", 1.0f, true);  // ignored
}

// An unforced clear frees "dropped" and "other". Camera survives because "kept" still names it,
// while Debug loses its last record and its slot goes too.
TEST(VarTable, ClearKeepsSavedRecordsUnlessForced) {
  auto table = makeTable();
  float kept = 1.0f, dropped = 2.0f, other = 3.0f;
  table->addSavedFloat("Camera", "kept", &kept, 0, 10, 1);
  table->addFloat("Camera", "dropped", &dropped, 0, 10, 1);
  table->addFloat("Debug", "other", &other, 0, 10, 1);
  table->clear(false);
  EXPECT_NE(table->find("Camera", "kept"), nullptr);
  EXPECT_EQ(table->find("Camera", "dropped"), nullptr);
  EXPECT_EQ(table->countCategories(), 1);
  EXPECT_EQ(table->findCategory("Debug"), -1);
  table->clearAll();
  EXPECT_EQ(table->countCategories(), 0);
  EXPECT_EQ(table->find("Camera", "kept"), nullptr);

  table->addFloat("One", "a", &kept, 0, 1, 1);
  table->addFloat("One", "b", &other, 0, 1, 1);
  // The category must outlast the first removal, as "b" still uses it, and vanish with the second.
  table->removeVariable("One", "a");
  EXPECT_EQ(table->countCategories(), 1);
  table->removeVariable("One", "b");
  EXPECT_EQ(table->countCategories(), 0);
}

// Section order follows registration, and the blank line stands only between sections, never after
// the last one.
TEST(VarTable, WriteTweaksIsByteExact) {
  auto table = makeTable();
  float pitch = 0.25f, distance = 12.5f, unsavedValue = 9.0f;
  int32_t level = 3;
  bool grain = true;
  EXPECT_EQ(writeTweaksText(*table, false), "");
  table->addFloat("Debug", "unsaved", &unsavedValue, 0, 10, 1);
  EXPECT_EQ(writeTweaksText(*table, false), "");  // nothing saved: empty
  table->addSavedFloat("Camera", "Standard Distance", &distance, 0, 100, 1);
  table->addSavedFloat("Camera", "Standard Pitch", &pitch, 0, 1, 0.1f);
  table->addSavedInt("Render", "Level", &level, 0, 9, 1);
  table->addSavedBool("Render", "Grain", &grain);
  EXPECT_EQ(writeTweaksText(*table, false),
            "[Camera]\nStandard Distance=12.5\nStandard Pitch=0.25\n\n[Render]\nLevel=3\nGrain=1\n");
  // With writeAll the unsaved record appears as well, and its Debug section comes first because it
  // was registered first.
  EXPECT_EQ(writeTweaksText(*table, true),
            "[Debug]\nunsaved=9\n\n[Camera]\nStandard Distance=12.5\nStandard Pitch=0.25\n\n[Render]\nLevel=3\n"
            "Grain=1\n");
}

// One text mixes valid assignments with lines the reader must skip, and a skipped line must not
// stop the ones after it.
TEST(VarTable, ReadTweaksAppliesSavedRecordsOnly) {
  auto table = makeTable();
  int32_t level = 0;
  bool flagA = true, flagB = false;
  float unsavedValue = 5.0f, distance = 1.0f;
  table->addSavedInt("Render", "Level", &level, 0, 9, 1);
  table->addSavedBool("Render", "A", &flagA);
  table->addSavedBool("Render", "B", &flagB);
  table->addFloat("Render", "Unsaved", &unsavedValue, 0, 10, 1);
  table->addSavedFloat("Camera", "Distance", &distance, 0, 100, 1);
  const std::string longName(70, 'x');
  const std::string longLine = "Distance=" + std::string(600, '7');
  // Level is set twice: 3.9 stores 3, then 4.2 stores 4 under the Render section that the broken
  // "[Camera" line left in force. The 70-character name exceeds the limit of 63, so 50 reaches no
  // record. The 609-character line exceeds 511 and is skipped, leaving 42 as the value that
  // counts.
  readTweaksText(*table,
                 "Distance=99\n"               // before any section: ignored
                 "  [ Render ]  \r\n"
                 "Level = 3.9\r\n"
                 "A=0.0\n"
                 "B=2\n"
                 "Unsaved=1\n"
                 "garbage line\n"
                 "=4\n"
                 "[Camera\n"                   // no ']': still Render
                 "Level=4.2\n"
                 "[" + longName + "]\n"        // too long: its lines are dropped
                 "Distance=50\n"
                 "[Camera]\n" +
                 longLine + "\n"               // too long: skipped
                 "Distance=42\n");
  EXPECT_EQ(level, 4);
  EXPECT_EQ(table->find("Render", "Level")->defaultValue, 4.0f);
  EXPECT_FALSE(flagA);
  EXPECT_TRUE(flagB);
  EXPECT_EQ(unsavedValue, 5.0f);
  EXPECT_EQ(distance, 42.0f);
  EXPECT_EQ(table->find("Camera", "Distance")->defaultValue, 42.0f);
}

// Cam's "c" is registered after Dbg's "b" yet printed before it, which shows that the dump groups
// records by category. Bools appear as 1 or 0 here, not as the "On" or "Off" of formatValue.
TEST(VarTable, DumpText) {
  auto table = makeTable();
  COutStreamMemory empty;
  table->dump(&empty);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(empty.getData()), static_cast<size_t>(empty.getLength())),
            "VarTable Output\n---------------\n---------------\n");
  float a = 1.5f;
  int32_t b = -2;
  bool c = true;
  table->addFloat("Cam", "a", &a, 0, 2, 1);
  table->addInt("Dbg", "b", &b, -5, 5, 1);
  table->addBool("Cam", "c", &c);
  COutStreamMemory out;
  table->dump(&out);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getLength())),
            "VarTable Output\n---------------\nCam : a : 1.5\nCam : c : 1\nDbg : b : -2\n---------------\n");
}

class VarTableFiles : public CTempFolderTest {};

// Loading and saving use different paths: the input sits in the data folder, the output beside it.
// The saved file is looked up under m_dir, so the test relies on m_dir being the working folder.
TEST_F(VarTableFiles, TweakFileReadFromDataWrittenToWorkingFolder) {
  auto table = makeTable();
  float distance = 1.0f;
  table->addSavedFloat("Camera", "Standard Distance", &distance, 0, 100, 1);
  table->loadTweakFile();  // no file: nothing happens
  EXPECT_EQ(distance, 1.0f);
  writeRaw(m_dir + "/data/tweak.txt", "");
  table->loadTweakFile();  // empty: nothing happens
  EXPECT_EQ(distance, 1.0f);
  writeRaw(m_dir + "/data/tweak.txt", "[Camera]\r\nStandard Distance=17.25\r\n");
  table->loadTweakFile();
  EXPECT_EQ(distance, 17.25f);

  ASSERT_TRUE(table->saveTweakFile(false));
  // The same text that ends lines with LF in a memory stream reaches the disk with CR LF.
  EXPECT_EQ(readRaw(m_dir + "/tweak.txt"), "[Camera]\r\nStandard Distance=17.25\r\n");
  ASSERT_TRUE(table->dumpToFile("dump.txt"));
  EXPECT_EQ(readRaw(m_dir + "/dump.txt"),
            "VarTable Output\r\n---------------\r\nCamera : Standard Distance : 17.25\r\n---------------\r\n");
}
