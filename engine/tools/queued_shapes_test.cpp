/*
 * Checks the debug shape queue through its direct calls first and then through the natives that
 * scripts use. The queue is shared by the whole process, so both fixtures empty it before and
 * after each test and counts can be compared as absolute numbers. Shapes are queued, found again
 * by name or index, and their records read back through as<T>(), where T has to match the kind
 * that was stored. The script tests pass each native its raw 32-bit argument words, the object
 * coming first.
 */
#include "tools/queued_shapes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "scene/display_list.h"
#include "script/script_test_support.h"
#include "script/script_value.h"
#include "tools/editor_tools.h"
#include "tools/var_table.h"

namespace {

class QueuedShapes : public ::testing::Test {
 protected:
  void SetUp() override { CEditorTools::clearQueuedShapes(); }
  void TearDown() override { CEditorTools::clearQueuedShapes(); }
};

// Gives -1 for a missing name, so a failed lookup shows as a failed comparison instead of a null
// dereference.
int32_t framesOf(const char* name) {
  const SQueuedShape* shape = findQueuedShape(name);
  return shape != nullptr ? shape->framesLeft : -1;
}

}  // namespace

TEST_F(QueuedShapes, ANameReplacesInPlace) {
  CEditorTools::queueLine(CVector(0, 0, 0), CVector(1, 0, 0), 0xFF0000FF, 10, "first");
  CEditorTools::queueLine(CVector(0, 0, 0), CVector(2, 0, 0), 0xFF00FF00, 20, "target");
  CEditorTools::queueLine(CVector(0, 0, 0), CVector(3, 0, 0), 0xFFFF0000, 30, "last");
  // This name differs from the second one in case only, so the call takes over that entry: the
  // count stays 3 and index 1 turns from a line into a sphere, with the new frames and the new
  // spelling of the name.
  CEditorTools::queueSphere(CVector(5, 6, 7), 2.0f, 0, 0xFFFFFFFF, 40, "TARGET");
  ASSERT_EQ(getQueuedShapeCount(), 3);
  const SQueuedShape* middle = getQueuedShapeAt(1);
  EXPECT_EQ(middle->kind, static_cast<int32_t>(kPrimSphere));
  EXPECT_EQ(middle->framesLeft, 40);
  EXPECT_STREQ(middle->name, "TARGET");
  EXPECT_EQ(middle->as<CDisplayListPrim_Sphere>().position, CVector(5, 6, 7));
  EXPECT_EQ(middle->as<CDisplayListPrim_Sphere>().unlit, 1u);

  // Names count over 32 characters: these differ only after the 32nd.
  const std::string base(32, 'n');
  CEditorTools::queueLine(CVector(0, 0, 0), CVector(1, 1, 1), 0, 5, (base + "a").c_str());
  // Both names shorten to the same 32 characters, so this call replaces the one before it: the
  // count goes from 3 to 4, not 5, and the later 6 frames are what remains.
  CEditorTools::queueLine(CVector(0, 0, 0), CVector(1, 1, 1), 0, 6, (base + "b").c_str());
  EXPECT_EQ(getQueuedShapeCount(), 4);
  EXPECT_EQ(framesOf(base.c_str()), 6);

  // Unnamed shapes always take a new entry.
  queueJack(CVector(0, 0, 0), 1.0f, 0, 5, nullptr);
  queueJack(CVector(0, 0, 0), 1.0f, 0, 5, "");
  EXPECT_EQ(getQueuedShapeCount(), 6);
}

TEST_F(QueuedShapes, TheQueueHolds250AndReplacingStillWorksWhenFull) {
  // The loop makes 251 calls, i = 0 to 250. The last one finds the queue full and is dropped, so
  // the entry at index 249 still has x = 249.
  for (int32_t i = 0; i < 251; ++i) queueCross2D(i, i, 2, 0xFFFFFFFF, 10, nullptr);
  EXPECT_EQ(getQueuedShapeCount(), 250);
  EXPECT_EQ(getQueuedShapeAt(249)->as<CDisplayListPrim_ScreenMarker>().x, 249);
  CEditorTools::clearQueuedShapes();
  queueCross2D(0, 0, 2, 0, 10, "named");
  // With the named entry already in place, 249 of these fit and the other 11 are dropped.
  for (int32_t i = 0; i < 260; ++i) queueCross2D(i, i, 2, 0, 10, nullptr);
  // A replacement needs no free entry, so it works on a full queue: entry 0 changes from a screen
  // marker to a rectangle outline and keeps its position.
  queueRect2D(1, 2, 3, 4, 0xFF123456, 77, "NAMED");
  EXPECT_EQ(getQueuedShapeCount(), 250);
  EXPECT_EQ(getQueuedShapeAt(0)->kind, static_cast<int32_t>(kPrimRectOutline));
  EXPECT_EQ(getQueuedShapeAt(0)->framesLeft, 77);
}

TEST_F(QueuedShapes, AgeingDropsExpiredEntriesAndKeepsTheOrder) {
  const int32_t frames[] = {3, 1, 2, 1, 5};
  const char* names[] = {"a", "b", "c", "d", "e"};
  for (int32_t i = 0; i < 5; ++i) queueJack(CVector(0, 0, 0), 1.0f, 0, frames[i], names[i]);
  // One update turns the counts 3, 1, 2, 1, 5 into 2, 0, 1, 0, 4. The entries at 0 leave and the
  // others close up, so a, c and e move to indexes 0, 1 and 2.
  CEditorTools::ageQueuedShapes();  // the 1-frame shapes go at the next update
  ASSERT_EQ(getQueuedShapeCount(), 3);
  EXPECT_STREQ(getQueuedShapeAt(0)->name, "a");
  EXPECT_STREQ(getQueuedShapeAt(1)->name, "c");
  EXPECT_STREQ(getQueuedShapeAt(2)->name, "e");
  EXPECT_EQ(getQueuedShapeAt(0)->framesLeft, 2);
  // The second update brings c from 1 to 0 and removes it, which leaves a with 1 and e with 3.
  CEditorTools::ageQueuedShapes();
  ASSERT_EQ(getQueuedShapeCount(), 2);
  EXPECT_STREQ(getQueuedShapeAt(1)->name, "e");
  EXPECT_EQ(getQueuedShapeAt(1)->framesLeft, 3);
}

TEST_F(QueuedShapes, EachKindFillsItsRecordOverTheDefaults) {
  queueCross3D(CVector(1, 2, 3), 4, 0xFF00FF00, 1, "cross");
  queueText3D("hello", CVector(4, 5, 6), 0xFF0000FF, 1, "text");
  queueAxes(2.0f, CVector(1, 0, 0), CEulerAngles(0, 1.5707964f, 0), 0xFFFF00FF, 1, "axes");
  queueBox(CVector(-1, -1, -1), CVector(1, 1, 1), 0xFF00FFFF, 1, "box");
  // The normal has length 2 on purpose of the check below: the points must still lie at radius 3,
  // a squared distance of 9, so the normal may give only a direction and not scale the circle.
  queueCircle(CVector(0, 0, 0), CVector(0, 2, 0), 3.0f, 4.0f, 0xFF808080, 1, "circle");
  queueSphereLit(CVector(0, 0, 0), 1.0f, 6, 0xFFFFFFFF, 1, "lit");
  EXPECT_EQ(findQueuedShape("cross")->as<CDisplayListPrim_WorldMarker>().size, 4);
  EXPECT_STREQ(findQueuedShape("text")->as<CDisplayListPrim_WorldText>().text, "hello");
  const CDisplayListPrim_Axes& axes = findQueuedShape("axes")->as<CDisplayListPrim_Axes>();
  // queueAxes() takes no draw flags, so the record has to keep the default ones.
  EXPECT_EQ(axes.drawFlags, kPrimDefaultDrawFlags);
  EXPECT_EQ(findQueuedShape("box")->as<CDisplayListPrim_Box>().unlit, 1u);
  const CDisplayListPrim_SimpleMesh& circle = findQueuedShape("circle")->as<CDisplayListPrim_SimpleMesh>();
  ASSERT_EQ(circle.vertexCount, 32u);
  for (uint32_t i = 0; i < circle.vertexCount; ++i) {
    const CVector& v = circle.vertices[i];
    EXPECT_NEAR(v.y, 0.0f, 1e-5f);  // in the plane across the normal
    EXPECT_NEAR(v.x * v.x + v.z * v.z, 9.0f, 1e-3f);
  }
  EXPECT_EQ(findQueuedShape("lit")->as<CDisplayListPrim_Sphere>().unlit, 0u);
  EXPECT_EQ(findQueuedShape("lit")->as<CDisplayListPrim_Sphere>().detail, 6u);

  const std::string longText(2000, 't');
  // The text is cut to one less than the capacity, which leaves room for the terminator that
  // strlen() relies on.
  queueText2D(longText.c_str(), 1, 2, 0, 1, "long");
  EXPECT_EQ(strlen(findQueuedShape("long")->as<CDisplayListPrim_Text>().text),
            static_cast<size_t>(kPrimTextCapacity - 1));
}

TEST_F(QueuedShapes, CollectingAddsEveryEntryToTheList) {
  auto list = std::make_unique<CDisplayList>();
  list->reset();
  queueCross2D(10, 10, 2, 0xFFFFFFFF, 5, "screen");
  queueText2D("hi", 10, 10, 0xFFFFFFFF, 5, "screen text");
  CEditorTools::queueLine(CVector(0, 0, 0), CVector(1, 0, 0), 0xFFFFFFFF, 5, "line");
  CEditorTools::queueSphere(CVector(0, 0, 10), 1.0f, 0, 0xFFFFFFFF, 5, "sphere");
  // Both counters are compared as differences, so the test does not depend on what the list holds
  // after reset().
  const uint32_t entries = list->entryCount;
  const uint32_t callbacks = list->callbackCount;
  CEditorTools::collectQueuedShapes(*list);
  // The four shapes split evenly between the two counters, so neither one alone gives the number
  // collected.
  EXPECT_EQ(list->callbackCount - callbacks, 2u);
  EXPECT_EQ(list->entryCount - entries, 2u);
  EXPECT_EQ(getQueuedShapeCount(), 4);  // collecting does not consume
}

// CScriptTest::SetUp() runs first and its TearDown() last, so registration and clean-up both
// happen between the two.
class QueuedShapesScript : public CScriptTest {
 protected:
  void SetUp() override {
    CScriptTest::SetUp();
    CEditorTools::clearQueuedShapes();
    registerEditorToolsScriptType();
    const SMirtoExport* global = MirtoVirtualMachine::findExport("CEditorTools editorTools");
    // This is the object word that the natives receive first. Zero stands for a missing export,
    // and the defaults test stops on it before making a call.
    m_object = global != nullptr ? static_cast<uint32_t>(global->value) : 0;
  }
  void TearDown() override {
    CEditorTools::clearQueuedShapes();
    // Registration adds a tunable to the global table, which outlives the fixture, so its category
    // is removed again.
    gVarTable.removeCategory("Debug");
    CScriptTest::TearDown();
  }
  uint32_t m_object = 0;
};

TEST_F(QueuedShapesScript, DefaultsAreOpaqueWhiteFor60UpdatesUnderTheScriptName) {
  ASSERT_NE(m_object, 0u);
  EXPECT_NE(gVarTable.find("Debug", "Render Queued Render Calls"), nullptr);
  const CMirtoString name(String("marker"));
  // The words are passed as they stand, so the defaults in the declaration are written out here. A
  // Vector takes three words, which makes eleven in all with the object.
  callNativeWords("CEditorTools",
                  "void queueSphere(Vector point, float radius, String name, int howManyFrames = 60, int a = 255, "
                  "int b = 255, int r = 255, int g = 255)",
                  {m_object, floatBits(1), floatBits(2), floatBits(3), floatBits(0.5f), name.value(), 60, 255, 255,
                   255, 255});
  const SQueuedShape* shape = findQueuedShape("marker from script");
  ASSERT_NE(shape, nullptr);
  // The plain name must find nothing, which shows that a script cannot replace a shape the game
  // queued as "marker".
  EXPECT_EQ(findQueuedShape("marker"), nullptr);
  EXPECT_EQ(shape->framesLeft, 60);
  EXPECT_EQ(shape->as<CDisplayListPrim_Sphere>().colour, 0xFFFFFFFFu);
  EXPECT_EQ(shape->as<CDisplayListPrim_Sphere>().radius, 0.5f);
  EXPECT_EQ(shape->as<CDisplayListPrim_Sphere>().detail, 0u);
  EXPECT_EQ(shape->as<CDisplayListPrim_Sphere>().position, CVector(1, 2, 3));

  // Components are masked to a byte: a = 0x1FF, b = 0x10, r = -1, g = 0x20.
  const CMirtoString text(String("label"));
  callNativeWords("CEditorTools",
                  "void queueText3D(String text, Vector worldPosition, String name, int howManyFrames = 60, int a = "
                  "255, int b = 255, int r = 255, int g = 255)",
                  {m_object, text.value(), floatBits(4), floatBits(5), floatBits(6), name.value(), 3, 0x1FF, 0x10,
                   0xFFFFFFFFu, 0x20});
  const SQueuedShape* label = findQueuedShape("marker from script");
  EXPECT_EQ(label->kind, static_cast<int32_t>(kPrimWorldText));
  // The arguments come as a, b, r, g but are packed as a, r, g, b: FF, FF, 20, 10.
  EXPECT_EQ(label->as<CDisplayListPrim_WorldText>().colour, 0xFFFF2010u);
  EXPECT_STREQ(label->as<CDisplayListPrim_WorldText>().text, "label");

  callNativeWords("CEditorTools",
                  "void queueLine(Vector point1, Vector point2, String name, int howManyFrames = 60, int a = 255, "
                  "int b = 255, int r = 255, int g = 255)",
                  {m_object, floatBits(0), floatBits(0), floatBits(0), floatBits(1), floatBits(1), floatBits(1),
                   text.value(), 9, 128, 1, 2, 3});
  const SQueuedShape* line = findQueuedShape("label from script");
  ASSERT_NE(line, nullptr);
  // Four different components (a = 128, b = 1, r = 2, g = 3) would reveal any two that were
  // swapped.
  EXPECT_EQ(line->as<CDisplayListPrim_Line>().colour, 0x80020301u);
  EXPECT_EQ(line->as<CDisplayListPrim_Line>().end, CVector(1, 1, 1));
}

TEST_F(QueuedShapesScript, ANullObjectIsReportedAndQueuesNothing) {
  const CMirtoString name(String("x"));
  struct Case {
    const char* declaration;
    const char* text;
  };
  const Case cases[] = {
      {"void queueSphere(Vector point, float radius, String name, int howManyFrames = 60, int a = 255, int b = 255, "
       "int r = 255, int g = 255)",
       "CEditorTools::mirto_queueSphere - called on NULL object"},
      {"void queueLine(Vector point1, Vector point2, String name, int howManyFrames = 60, int a = 255, int b = 255, "
       "int r = 255, int g = 255)",
       "CEditorTools::mirto_queueLine - called on NULL object"},
      {"void queueText3D(String text, Vector worldPosition, String name, int howManyFrames = 60, int a = 255, "
       "int b = 255, int r = 255, int g = 255)",
       "CEditorTools::mirto_queueText3D - called on NULL object"},
  };
  for (const Case& c : cases) {
    bool called = false;
    // Fourteen words cover the longest call, queueLine with 13. Word 0 is the object and stays
    // zero, which makes it the null object.
    std::vector<uint32_t> block(14, 0);
    block[5] = name.value();
    callNativeWords("CEditorTools", c.declaration, block, &called);
    EXPECT_EQ(takeNativeErrorText(), c.text);
  }
  // Checked once after the loop, so a shape queued by any of the three calls fails the test.
  EXPECT_EQ(getQueuedShapeCount(), 0);
}
