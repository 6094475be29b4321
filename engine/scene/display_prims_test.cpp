/*
 * Checks how primitives are sized, recorded, boxed and drawn through a display list. The recording
 * tests hand a record to CDisplayList and inspect what it then holds: bytes used, the entry's box
 * and flags, the transform stack depth. The drawing tests go on to call the recorded draw
 * functions themselves, world entries through a context whose currentItem is the entry and screen
 * callbacks through a call record, and catch the output in a recording function or object. Those
 * tests change process-wide state (renderer table, device-ready word, default font, shape
 * routines) and put it back or clear it at their end, because other tests run in the same process.
 */
#include "scene/display_prims.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include <filesystem>

#include "base/io/temp_folder_test_util.h"
#include "font_writer.h"
#include "platform/renderer_table.h"
#include "render/bit_font.h"
#include "render/mini3d.h"
#include "scene/display_list.h"

namespace {

template <typename T>
int32_t recorded(CDisplayList& list, const T& record) {
  const uint32_t before = list.userDataUsed;
  list.addPrim(&record);
  return static_cast<int32_t>(list.userDataUsed - before);
}

TEST(DisplayPrims, RecordedSizesPerType) {
  auto list = std::make_unique<CDisplayList>();
  struct Case {
    std::vector<uint8_t> record;
    int32_t size;
  };
  // Flattens a record to its bytes so that one table can hold every record type. The full struct
  // is kept, including the unused tail of a text buffer, so the size must come from the type word
  // and the text, not from the vector's length.
  auto bytes = [](const auto& r) {
    std::vector<uint8_t> v(sizeof(r));
    std::memcpy(v.data(), &r, sizeof(r));
    return v;
  };
  // An empty text still counts its NUL: 24 bytes of fields + 1 = 25 for screen text, 40 + 1 = 41
  // for world text. "hello" adds 5 to each, giving 30 and 46.
  CDisplayListPrim_Text text;
  CDisplayListPrim_Text hello;
  std::strcpy(hello.text, "hello");
  CDisplayListPrim_WorldText worldText;
  CDisplayListPrim_WorldText worldHello;
  std::strcpy(worldHello.text, "hello");
  const Case cases[] = {
      {bytes(CDisplayListPrim_ScreenMarker{}), 20}, {bytes(CDisplayListPrim_WorldMarker{}), 24},
      {bytes(text), 25},                           {bytes(hello), 30},
      {bytes(worldText), 41},                      {bytes(worldHello), 46},
      {bytes(CDisplayListPrim_RectOutline{}), 24}, {bytes(CDisplayListPrim_Bar{}), 48},
      {bytes(CDisplayListPrim_Axes{}), 64},        {bytes(CDisplayListPrim_ArrowAxes{}), 60},
      {bytes(CDisplayListPrim_Sphere{}), 36},      {bytes(CDisplayListPrim_Box{}), 88},
      {bytes(CDisplayListPrim_Cross{}), 28},       {bytes(CDisplayListPrim_Line{}), 36},
      {bytes(CDisplayListPrim_Arrow{}), 44},       {bytes(CDisplayListPrim_CornerBox{}), 84},
      {bytes(CDisplayListPrim_Cylinder{}), 52},    {bytes(CDisplayListPrim_Cone{}), 56},
      {bytes(CDisplayListPrim_SimpleMesh{}), 2828},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(getPrimRecordSize(c.record.data()), c.size);
    // Each case starts from an emptied list, so earlier records cannot use up its space.
    list->reset();
    const uint32_t before = list->userDataUsed;
    ASSERT_NE(list->addPrim(c.record.data()), nullptr) << c.size;
    // The list's data area grows in steps of 8 bytes: a 25-byte text takes 32, a 20-byte marker
    // 24, while a 48-byte bar takes exactly 48.
    EXPECT_EQ(list->userDataUsed - before, static_cast<uint32_t>((c.size + 7) & ~7)) << c.size;
  }
  // One past the last type, kPrimSimpleMesh (16). Only the type word exists behind this pointer,
  // so the refusal has to come before any other field is read; the same holds for the two bare
  // words below.
  uint32_t bad = 17;
  EXPECT_EQ(list->addPrim(&bad), nullptr);
  EXPECT_EQ(getPrimRecordSize(&bad), 0);
  // Types 5 and 6 sit on either side of the border between screen and world primitives, so a range
  // check that is off by one fails here.
  uint32_t screenAsWorld = kPrimBar;
  EXPECT_EQ(list->addWorldPrim(&screenAsWorld), nullptr);
  uint32_t worldAsScreen = kPrimAxes;
  EXPECT_EQ(list->addScreenPrim(&worldAsScreen), nullptr);
}

TEST(DisplayPrims, WorldBoxesAndFlags) {
  auto list = std::make_unique<CDisplayList>();
  CDisplayListPrim_Axes axes;
  axes.size = 2;
  axes.position.set(10, 0, 0);
  CDisplayListPrim_Sphere litSphere;
  litSphere.radius = 3;
  litSphere.unlit = 0;
  litSphere.position.set(0, 5, 0);
  // The box spans both end points and grows by the larger radius on every side, also along the
  // axis: y runs from 0 - 2 to 4 + 2, which gives centre 2 and half extent 4.
  CDisplayListPrim_Cone cone;
  cone.start.set(0, 0, 0);
  cone.end.set(0, 4, 0);
  cone.startRadius = 1;
  cone.endRadius = 2;
  CDisplayListPrim_Cylinder cylinder;
  cylinder.start.set(1, 1, 1);
  cylinder.end.set(3, 1, 1);
  cylinder.radius = 0.5f;
  // A cross reaches size to each side of its position, so size is the half extent here, while for
  // axes it is the whole edge and the half extent is size / 2.
  CDisplayListPrim_Cross cross;
  cross.position.set(1, 2, 3);
  cross.size = 2;
  // The box comes from the used vertices: minimum (0, 0, 0) and maximum (4, 2, 6), so centre and
  // half extents are both (2, 1, 3).
  CDisplayListPrim_SimpleMesh mesh;
  mesh.vertexCount = 3;
  mesh.vertices[0].set(0, 0, 0);
  mesh.vertices[1].set(4, 0, 0);
  mesh.vertices[2].set(0, 2, 6);
  struct Case {
    const void* record;
    CVector centre;
    CVector half;
    uint32_t flags;
  };
  const Case cases[] = {
      // Axes: box from the origin to (size, size, size), moved by the position.
      {&axes, CVector(11, 1, 1), CVector(1, 1, 1), 0x942},
      {&litSphere, CVector(0, 5, 0), CVector(3, 3, 3), 0x902},
      // The larger radius grows the cone's box.
      {&cone, CVector(0, 2, 0), CVector(2, 4, 2), 0x942 | 0x8},
      {&cylinder, CVector(2, 1, 1), CVector(1.5f, 0.5f, 0.5f), 0x942 | 0x8},
      {&cross, CVector(1, 2, 3), CVector(2, 2, 2), 0x942 | 0x8},
      {&mesh, CVector(2, 1, 3), CVector(2, 1, 3), 0x942 | 0x8},
  };
  for (const Case& c : cases) {
    list->reset();
    // The cast holds because every record in this table is a world primitive, for which addPrim
    // returns the entry.
    auto* e = static_cast<SDisplayListEntry*>(list->addPrim(c.record));
    ASSERT_NE(e, nullptr);
    EXPECT_NEAR(e->centre.x, c.centre.x, 1e-5f);
    EXPECT_NEAR(e->centre.y, c.centre.y, 1e-5f);
    EXPECT_NEAR(e->centre.z, c.centre.z, 1e-5f);
    EXPECT_NEAR(e->halfExtents.x, c.half.x, 1e-5f);
    EXPECT_NEAR(e->halfExtents.y, c.half.y, 1e-5f);
    EXPECT_NEAR(e->halfExtents.z, c.half.z, 1e-5f);
    EXPECT_EQ(e->flags, c.flags);
    EXPECT_EQ(e->draw, drawPrimWorld);
    EXPECT_EQ(list->depth, 0u);
  }
}

TEST(DisplayPrims, StackDepthRestoredAlsoWhenRefused) {
  auto list = std::make_unique<CDisplayList>();
  // Starts from depth 1 rather than 0, so that a recording that pops once too often shows as well
  // as one that forgets to pop.
  list->pushTranslation(CVector(1, 0, 0));
  CDisplayListPrim_Box box;
  box.boxMax.set(1, 1, 1);
  EXPECT_NE(list->addWorldPrim(&box), nullptr);
  EXPECT_EQ(list->depth, 1u);
  // Outside the scene volume a primitive keeps its projector-caster bit
  // (0x800), so it is still recorded, without 0x1 and 0x2.
  list->sceneVolume.count = 1;
  // The slab covers 100 to 200 along x. The unit box, moved by the pushed translation, lies at x 1
  // to 2 and so falls outside it.
  list->sceneVolume.slabs[0] = {CVector(1, 0, 0), 100, 200};
  SDisplayListEntry* outside = list->addWorldPrim(&box);
  ASSERT_NE(outside, nullptr);
  EXPECT_EQ(outside->flags, 0x940u);
  EXPECT_EQ(list->depth, 1u);
  // Has to be cleared before the fill below: that loop ends only when entryCount reaches
  // kDisplayListEntries, and a refused entry would not advance it.
  list->sceneVolume.count = 0;
  // A full table refuses too.
  while (list->entryCount < kDisplayListEntries) list->addPrimitive(CBoundingBox(), nullptr, 1, 0, nullptr);
  CDisplayListPrim_Axes axes;
  EXPECT_EQ(list->addWorldPrim(&axes), nullptr);
  EXPECT_EQ(list->depth, 1u);
}

TEST(DisplayPrims, BarFillArithmetic) {
  struct Case {
    float value;
    uint32_t vertical;
    int32_t extent;
  };
  // Horizontal: left 10, right 111 -> span (110 - 11) = 99. Vertical: top 0,
  // bottom 21 -> span 20 - 1 = 19.
  const Case cases[] = {
      {0.0f, 0, 0}, {-1.0f, 0, 0}, {0.5f, 0, 50}, {1.0f, 0, 99}, {2.0f, 0, 99},
      {0.25f, 1, 5}, {0.5f, 1, 10}, {0.01f, 1, 0},
  };
  // The extent is rounded, not truncated: 0.5 * 99 = 49.5 gives 50, 0.25 * 19 = 4.75 gives 5 and
  // 0.01 * 19 = 0.19 gives 0. Values outside the range are clamped, so -1 fills nothing and 2
  // fills the full 99.
  for (const Case& c : cases) {
    CDisplayListPrim_Bar bar;
    bar.left = 10;
    bar.right = 111;
    bar.top = 0;
    bar.bottom = 21;
    bar.value = c.value;
    bar.vertical = c.vertical;
    EXPECT_EQ(getBarFillExtent(bar), c.extent) << c.value << " " << c.vertical;
  }
  // The rectangle keeps its zero defaults, so this covers a value at its minimum on an empty bar.
  CDisplayListPrim_Bar ranged;
  ranged.minimum = 2.0f;
  ranged.maximum = 4.0f;
  ranged.value = 2.0f;
  EXPECT_EQ(getBarFillExtent(ranged), 0);
}

// recordPolyList is a free function with no object to write to, so it leaves its results in these
// two globals.
std::vector<uint16_t> g_indices;
std::vector<float> g_positions;
int32_t recordPolyList(const void* vertices, int32_t vertexCount, const uint16_t* indices,
                       int32_t triangleCount, uint32_t) {
  // assign replaces what an earlier call left, so only the last call's indices remain. The twelve
  // indices expected below therefore also show that both polygons go out in a single call.
  g_indices.assign(indices, indices + 3 * triangleCount);
  const auto* v = static_cast<const float*>(vertices);
  g_positions.clear();
  for (int32_t i = 0; i < vertexCount; ++i) {
    // A vertex is 8 floats apart from the next, with x first; only x is kept.
    g_positions.push_back(v[8 * i]);
  }
  return 0;
}

TEST(DisplayPrims, SimpleMeshFansEachPolygon) {
  const SRendererTable savedTable = g_rendererTable;
  const uint32_t savedReady = g_mini3d.deviceReady;
  g_rendererTable = {};
  g_rendererTable.APIDLLpolyListLit = recordPolyList;
  g_mini3d.deviceReady = 1;
  CDisplayListPrim_SimpleMesh mesh;
  mesh.vertexCount = 7;
  // Each vertex has its own index as x, so a recorded position tells which vertex it came from.
  for (uint32_t i = 0; i < 7; ++i) mesh.vertices[i].set(static_cast<float>(i), 0, 0);
  // A pentagon 0 1 2 3 4 and a triangle 4 5 6.
  const uint32_t polys[] = {5, 0, 1, 2, 3, 4, 3, 4, 5, 6};
  mesh.polygonCount = 2;
  std::memcpy(mesh.polygons, polys, sizeof(polys));
  auto list = std::make_unique<CDisplayList>();
  auto* e = static_cast<SDisplayListEntry*>(list->addPrim(&mesh));
  ASSERT_NE(e, nullptr);
  SRenderContext ctx{};
  // drawPrimWorld finds its record through the context's current entry, so this must be set before
  // draw is called.
  ctx.currentItem = e;
  g_indices.clear();
  const uint32_t flagsBefore = g_mini3d.renderFlags;
  e->draw(&ctx);
  // A polygon of n vertices becomes n - 2 triangles that share its first vertex: three for the
  // pentagon around 0, one for the triangle, 12 indices in all.
  const std::vector<uint16_t> expected = {0, 1, 2, 0, 2, 3, 0, 3, 4, 4, 5, 6};
  EXPECT_EQ(g_indices, expected);
  ASSERT_EQ(g_positions.size(), 7u);
  EXPECT_EQ(g_positions[6], 6.0f);
  // The record's drawFlags apply only while it draws; the global flags must come back unchanged.
  EXPECT_EQ(g_mini3d.renderFlags, flagsBefore);
  g_rendererTable = savedTable;
  g_mini3d.deviceReady = savedReady;
}

// Logs each call as text in the order it arrives, with just the arguments the test compares, such
// as the segment count and the wireframe choice of a cylinder.
struct SRecordingRoutines final : IDisplayPrimRoutines {
  std::vector<std::string> calls;
  void screenMarker(int32_t x, int32_t y, int32_t size) override {
    calls.push_back("marker " + std::to_string(x) + " " + std::to_string(size));
  }
  void axes(float, uint32_t) override { calls.push_back("axes"); }
  void arrowAxes(float) override { calls.push_back("arrowAxes"); }
  void sphere(float, uint32_t) override { calls.push_back("sphere"); }
  void box(const CVector&, const CVector&) override { calls.push_back("box"); }
  void cornerBox(const CVector&, const CVector&) override { calls.push_back("cornerBox"); }
  void cross(const CVector&, float) override { calls.push_back("cross"); }
  void arrow(const CVector&, const CVector&, float, float) override { calls.push_back("arrow"); }
  void cylinder(const CVector&, const CVector&, float, bool, bool, int32_t segments, bool wire) override {
    calls.push_back("cylinder " + std::to_string(segments) + (wire ? " wire" : ""));
  }
  void cone(const CVector&, const CVector&, float, float, bool, bool, int32_t segments, bool) override {
    calls.push_back("cone " + std::to_string(segments));
  }
};

TEST(DisplayPrims, DrawingThroughTheRoutines) {
  SRecordingRoutines routines;
  setDisplayPrimRoutines(&routines);
  auto list = std::make_unique<CDisplayList>();
  CDisplayListPrim_Cylinder cylinder;
  // With solid 0 the routine is asked for a wireframe, and segments left at 0 falls below 3 and
  // becomes 12, hence "cylinder 12 wire". The cone's 5 is passed on as it is.
  cylinder.solid = 0;
  CDisplayListPrim_Cone cone;
  cone.segments = 5;
  CDisplayListPrim_ScreenMarker marker;
  marker.x = 17;
  marker.size = 4;
  marker.colour = 0xFF112233;
  // Text prints with the font its handle names: here the default font, a
  // fixture of four glyphs 5 wide.
  CTestWorkingFolder folder("vellicor_display_prims");
  std::filesystem::create_directories("data");
  std::vector<font_writer::SGlyphLine> glyphs;
  for (const char* c : {"f", "h", "i", "s"}) glyphs.push_back(font_writer::glyphFor(c, 0, 0, 5, 8));
  ASSERT_TRUE(font_writer::writeFontFile("data/prims.fnt", font_writer::fontVersion3({}, glyphs)));
  // Comes after the font file is written and before the load, so that no path cached earlier
  // decides whether the file is found.
  invalidateDiskPathCache();
  CBitFont font;
  ASSERT_TRUE(font.load("prims.fnt"));
  CBitFont::setDefaultFont(&font);
  const uint32_t savedReady = g_mini3d.deviceReady;
  g_mini3d.deviceReady = 1;  // print queues; nothing here flushes
  CDisplayListPrim_Text text;
  std::strcpy(text.text, "fish");
  text.x = 3;
  list->addPrim(&cylinder);
  list->addPrim(&cone);
  list->addPrim(&marker);
  list->addPrim(&text);
  SRenderContext ctx{};
  for (uint32_t i = 0; i < list->entryCount; ++i) {
    ctx.currentItem = &list->entries[i];
    list->entries[i].draw(&ctx);
  }
  // Taken after the world entries have drawn, so the check covers the queued callbacks alone: the
  // marker draws in its own colour and must leave the packed colour as it found it.
  const uint32_t colourBefore = g_mini3d.colourPacked;
  // Run as the views run the queue: each with a call record whose first
  // word points to the callback.
  for (uint32_t i = 0; i < list->callbackCount; ++i) {
    void* call[3] = {&list->callbacks[i], list.get(), nullptr};
    list->callbacks[i].draw(call);
  }
  EXPECT_EQ(g_mini3d.colourPacked, colourBefore);
  const std::vector<std::string> expected = {"cylinder 12 wire", "cone 5", "marker 17 4"};
  EXPECT_EQ(routines.calls, expected);
  // The text does not go through the shape routines, so its trace is in the font: four glyphs of
  // "fish" at 4 vertices each make 16.
  EXPECT_EQ(font.queuedVertices(), 16);
  g_mini3d.deviceReady = savedReady;
  // The font and the routines are locals installed by pointer, so both are taken out before they
  // go out of scope.
  CBitFont::setDefaultFont(nullptr);
  setDisplayPrimRoutines(nullptr);
}

}  // namespace
