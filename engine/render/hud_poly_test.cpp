// HUD polygons on the recording device: corners from alignment, shear and
// rotation worked out by hand, what draws and what calls the device not at all, the
// blend codes of each mode and the alpha test of cut-out textures.

#include "render/hud_poly.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/renderer_table.h"
#include "render/mini3d_test_util.h"
#include "render/text_probe.h"
#include "render/text_probe_test_util.h"
#include "render/texture_cache.h"

namespace {

// One record shape serves all five recorders. A draw fills vertices and flags and puts its quad or
// triangle count in value; a state call leaves vertices empty and flags 0 and keeps its code or
// reference in value.
struct SCall {
  const char* kind;  // "quads", "triangles", "src", "dest", "alphaTest"
  std::vector<SHUDVertex> vertices;
  int32_t value;
  uint32_t flags;
};
// Global because the recorders are plain function pointers with no context argument. Tests clear
// it between steps so that counts and indices start from zero.
std::vector<SCall> g_calls;

// The count arrives in vertices, so value becomes count / 4: four vertices record one quad. The
// vertices are copied because buildCorners hands out a shared scratch that the next polygon
// overwrites.
int32_t recordQuads(const CVertexDescription*, const void* v, int32_t count, uint32_t flags) {
  const auto* p = static_cast<const SHUDVertex*>(v);
  g_calls.push_back({"quads", std::vector<SHUDVertex>(p, p + count), count / 4, flags});
  return 1;
}
// Resolves the indices while recording, so vertices holds three entries per triangle in drawing
// order: two triangles over four corners give six entries.
int32_t recordTriangles(const void* v, int32_t count, const uint16_t* indices, int32_t triangles,
                        uint32_t flags) {
  const auto* p = static_cast<const SHUDVertex*>(v);
  std::vector<SHUDVertex> ordered;
  for (int32_t i = 0; i < triangles * 3; ++i) ordered.push_back(p[indices[i]]);
  g_calls.push_back({"triangles", ordered, triangles, flags});
  return 1;
}
int32_t recordSrc(int32_t code) {
  g_calls.push_back({"src", {}, code, 0});
  return 1;
}
int32_t recordDest(int32_t code) {
  g_calls.push_back({"dest", {}, code, 0});
  return 1;
}
int32_t recordAlphaTest(int32_t reference) {
  g_calls.push_back({"alphaTest", {}, reference, 0});
  return 1;
}

// Starts graphics on the test device and swaps the draw, blend and alpha-test entries of the
// renderer table for the recorders above, so that each test reads g_calls after drawing.
class HUDPolyTest : public CMini3DTest {
 protected:
  void SetUp() override {
    CMini3DTest::SetUp();
    // The recovery hook and the cache are in place before the stock textures are requested below;
    // TearDown undoes both.
    setTextureRecoveryHook(makeMissingTexture);
    CMini3D::allocTextureCache(16);
    startGraphics();
    CMini3D::cacheStockTextures();
    // The tests rely on this size: x 640 is the first position wholly off the right edge, and a
    // colour clear is expected to report a 640 x 480 picture.
    CMini3D::setViewport(0, 0, 640, 480);
    // Just these five entries are replaced, and only after start-up. The list is then cleared, so
    // a test begins with no recorded calls.
    g_rendererTable.APIDLLquadList = recordQuads;
    g_rendererTable.APIDLLpolyListTL = recordTriangles;
    g_rendererTable.APIDLLsetSrcBlend = recordSrc;
    g_rendererTable.APIDLLsetDestBlend = recordDest;
    g_rendererTable.APIDLLsetAlphaTest = recordAlphaTest;
    g_calls.clear();
  }

  void TearDown() override {
    CMini3D::freeTextureCache();
    setTextureRecoveryHook(nullptr);
    CMini3DTest::TearDown();
  }

  // The calls other than the alpha-test reset that every texture-stage
  // reset makes.
  static std::vector<SCall> withoutResets() {
    // Drops only alpha-test calls with reference 0; a non-zero reference is a real setting and
    // stays. The result is a copy in call order, so a test may assign it back to g_calls.
    std::vector<SCall> out;
    for (const SCall& c : g_calls) {
      if (std::string(c.kind) != "alphaTest" || c.value != 0) out.push_back(c);
    }
    return out;
  }

  // The pointers lead into g_calls and hold only until it is cleared, reassigned or appended to.
  static std::vector<const SCall*> draws() {
    std::vector<const SCall*> out;
    for (const SCall& c : g_calls) {
      if (std::string(c.kind) == "quads" || std::string(c.kind) == "triangles") out.push_back(&c);
    }
    return out;
  }
};

TEST_F(HUDPolyTest, Defaults) {
  CHUDPoly poly;
  // Two fields are changed first so that reset itself is tested; the constructor has already run
  // it once.
  poly.width = 5;
  poly.hAlign = 3;
  poly.reset();
  EXPECT_EQ(poly.width, 0.0f);
  EXPECT_EQ(poly.hAlign, 1);
  EXPECT_EQ(poly.uRight, 1.0f);
  EXPECT_EQ(poly.vBottom, 1.0f);
  EXPECT_EQ(poly.depth, 1.0f);
  EXPECT_EQ(poly.colour, 0xFFFFFFFFu);
  EXPECT_EQ(poly.rotateAboutCentre, 1);
  EXPECT_EQ(poly.renderTexture, -1);
  EXPECT_EQ(poly.cornerColours[3], 0xFFFFFFFFu);
}

TEST_F(HUDPolyTest, AlignmentsPlaceTheRectangle) {
  struct SCase {
    int32_t hAlign, vAlign;
    float left, top;
  };
  // x 100, y 50, 20 x 10.
  const SCase cases[] = {{1, 1, 100, 50}, {2, 1, 80, 50}, {3, 1, 90, 50},
                         {1, 2, 100, 40}, {1, 3, 100, 45}, {3, 3, 90, 45}};
  // The anchor is the edge or centre that the alignment names. With hAlign 2 the left edge is 100
  // - 20 = 80, with 3 it is 100 - 10 = 90; vertically, 3 gives 50 - 5 = 45.
  for (const SCase& c : cases) {
    CHUDPoly poly;
    poly.x = 100;
    poly.y = 50;
    poly.width = 20;
    poly.height = 10;
    poly.hAlign = c.hAlign;
    poly.vAlign = c.vAlign;
    const SHUDVertex* v = poly.buildCorners();
    // Corner 0 is the top left and corner 2 the bottom right, so these checks fix the size as well
    // as the place.
    EXPECT_EQ(v[0].x, c.left) << c.hAlign << c.vAlign;
    EXPECT_EQ(v[0].y, c.top) << c.hAlign << c.vAlign;
    EXPECT_EQ(v[2].x, c.left + 20) << c.hAlign << c.vAlign;
    EXPECT_EQ(v[2].y, c.top + 10) << c.hAlign << c.vAlign;
  }
  CHUDPoly bad;
  bad.vAlign = 4;
  // The death test runs the call in a child process, so the fatal exit does not end the test run.
  EXPECT_DEATH(bad.buildCorners(), "Invalid alignment in your CHUDPoly");
}

TEST_F(HUDPolyTest, ShearsDepthCoordinatesAndColours) {
  CHUDPoly poly;
  poly.x = 10;
  poly.y = 20;
  poly.width = 30;
  poly.height = 40;
  poly.bottomShearX = 5;
  poly.rightShearY = -3;
  poly.depth = 4.0f;
  poly.uLeft = 0.1f;
  poly.vTop = 0.2f;
  poly.uRight = 0.3f;
  poly.vBottom = 0.4f;
  poly.colour = 0x80112233;
  const SHUDVertex* v = poly.buildCorners();
  // The bottom shear moves corners 2 and 3 by 5 in x, the right shear moves corners 1 and 2 by -3
  // in y. Corner 2 takes both: x is 10 + 30 + 5 = 45 and y is 20 + 40 - 3 = 57.
  const float expected[4][4] = {
      {10, 20, 0.1f, 0.2f}, {40, 17, 0.3f, 0.2f}, {45, 57, 0.3f, 0.4f}, {15, 60, 0.1f, 0.4f}};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].x, expected[i][0]) << i;
    EXPECT_EQ(v[i].y, expected[i][1]) << i;
    EXPECT_EQ(v[i].u, expected[i][2]) << i;
    EXPECT_EQ(v[i].v, expected[i][3]) << i;
    EXPECT_EQ(v[i].z, 4.0f);
    EXPECT_EQ(v[i].rhw, 0.25f);
    EXPECT_EQ(v[i].colour, 0x80112233u);
  }
  // Corner colours replace the plain colour, which is still set; the values 1 to 4 show that each
  // corner takes its own array entry.
  poly.useCornerColours = 1;
  poly.cornerColours[0] = 1;
  poly.cornerColours[1] = 2;
  poly.cornerColours[2] = 3;
  poly.cornerColours[3] = 4;
  v = poly.buildCorners();
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(v[i].colour, static_cast<uint32_t>(i + 1));
}

TEST_F(HUDPolyTest, RotationPivots) {
  // A quarter turn: (dx, dy) -> (-dy, dx) about the pivot.
  struct SCase {
    int32_t hAlign;
    uint8_t aboutCentre;
    uint32_t customPivot;
    float px, py;
  };
  // Rectangle x 100, y 50, 20 x 10; with hAlign 2 it spans 80-100.
  const SCase cases[] = {
      {1, 1, 0, 110, 55}, {2, 1, 0, 90, 55},  // its centre
      {1, 0, 1, 0, 0},    {2, 0, 1, 0, 0},    // the custom pivot (0, 0)
      {1, 0, 0, 100, 50}, {2, 0, 0, 100, 50}, {3, 0, 0, 100, 50},  // the anchor, whatever the alignment
  };
  for (const SCase& c : cases) {
    CHUDPoly poly;
    poly.x = 100;
    poly.y = 50;
    poly.width = 20;
    poly.height = 10;
    poly.hAlign = c.hAlign;
    poly.rotation = static_cast<float>(M_PI / 2);
    poly.setRotateAboutCentre(c.aboutCentre != 0);
    poly.useCustomPivot = c.customPivot;
    // The unrotated left edge, worked out separately from buildCorners so that the expected
    // corners do not depend on the code under test.
    const float left = c.hAlign == 1 ? 100.0f : c.hAlign == 2 ? 80.0f : 90.0f;
    const float corners[4][2] = {{left, 50}, {left + 20, 50}, {left + 20, 60}, {left, 60}};
    const SHUDVertex* v = poly.buildCorners();
    for (int32_t i = 0; i < 4; ++i) {
      // In the first case corner 0 is (100, 50) and the pivot (110, 55), so dx is -10 and dy is
      // -5. The turned corner is (110 + 5, 55 - 10) = (115, 45). The tolerance below covers the
      // rounding of the angle and its sine and cosine.
      const float dx = corners[i][0] - c.px;
      const float dy = corners[i][1] - c.py;
      EXPECT_NEAR(v[i].x, c.px - dy, 1e-4f) << c.hAlign << " corner " << i;
      EXPECT_NEAR(v[i].y, c.py + dx, 1e-4f) << c.hAlign << " corner " << i;
    }
  }
}

TEST_F(HUDPolyTest, WhatDrawsAndWhatCallsNothing) {
  CHUDPoly poly;
  poly.x = 10;
  poly.y = 10;
  poly.width = 20;
  poly.height = 20;
  // Marks for the two other traces a draw could leave, the device log and the count of texture
  // selections. Rejected polygons must change neither.
  const size_t logMark = g_recordingLog.calls.size();
  const uint32_t selections = g_mini3d.renderStats.textureSelections;
  struct SCase {
    float width, height, x;
    uint32_t colour;
    int32_t mode;
  };
  // Zero and negative sizes, zero alpha, positions off the viewport and unknown modes. Touching an
  // edge counts as outside: x -20 with width 20 ends exactly at 0, and x 640 starts exactly at the
  // right edge.
  const SCase nothing[] = {{0, 20, 10, 0xFFFFFFFF, 0},  {20, 0, 10, 0xFFFFFFFF, 0},
                           {-5, 20, 10, 0xFFFFFFFF, 0}, {20, 20, 10, 0x00FFFFFF, 0},
                           {20, 20, -20, 0xFFFFFFFF, 0}, {20, 20, -200, 0xFFFFFFFF, 0},
                           {20, 20, 640, 0xFFFFFFFF, 0}, {20, 20, 10, 0xFFFFFFFF, 7},
                           {20, 20, 10, 0xFFFFFFFF, -1}};
  for (const SCase& c : nothing) {
    poly.width = c.width;
    poly.height = c.height;
    poly.x = c.x;
    poly.colour = c.colour;
    poly.draw(c.mode);
  }
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(g_recordingLog.calls.size(), logMark) << logSince(logMark);
  EXPECT_EQ(g_mini3d.renderStats.textureSelections, selections);
  // One corner with some alpha is enough.
  poly.x = 10;
  // The plain colour now has alpha 0, so only corner 2, with alpha 1, can make the polygon
  // visible. The size is still the 20 x 20 of the last case.
  poly.colour = 0;
  poly.useCornerColours = 1;
  poly.cornerColours[0] = poly.cornerColours[1] = poly.cornerColours[3] = 0x00FFFFFF;
  poly.cornerColours[2] = 0x01000000;
  poly.draw(0);
  ASSERT_EQ(draws().size(), 1u);
  EXPECT_STREQ(draws()[0]->kind, "quads");
  // Rotated polygons go as two indexed triangles.
  g_calls.clear();
  poly.rotation = 0.5f;
  poly.draw(0);
  ASSERT_EQ(draws().size(), 1u);
  EXPECT_STREQ(draws()[0]->kind, "triangles");
  EXPECT_EQ(draws()[0]->value, 2);
  // The vector that draws() returns is gone after this line, but its pointers lead into g_calls,
  // so the reference stays valid until g_calls changes.
  const std::vector<SHUDVertex>& t = draws()[0]->vertices;
  ASSERT_EQ(t.size(), 6u);  // 0, 1, 2, 0, 2, 3
  // Entries 0 and 3 are both corner 0, entries 2 and 4 both corner 2. Corner 2 alone has the
  // colour 0x01000000, so finding it at 2 and 4 confirms the index order.
  EXPECT_EQ(t[0].colour, t[3].colour);
  EXPECT_EQ(t[2].colour, 0x01000000u);
  EXPECT_EQ(t[4].colour, 0x01000000u);
}

TEST_F(HUDPolyTest, BlendModesSetTheirCodesAndRestoreThem) {
  // The codes 6 and 7 occur in none of the cases below, so seeing them again after a draw proves
  // they were restored and not left over from a mode.
  CMini3D::setSrcBlend(6);
  CMini3D::setDestBlend(7);
  g_mini3d.blendEnabled = 0;
  CHUDPoly poly;
  poly.width = poly.height = 8;
  struct SCase {
    int32_t mode;
    int32_t src, dest;
  };
  const SCase cases[] = {{1, 0, 0}, {2, 1, 1}, {3, 1, 5}, {4, 2, 2}};
  for (const SCase& c : cases) {
    g_calls.clear();
    poly.draw(c.mode);
    g_calls = withoutResets();
    // The five calls are the mode's source and destination codes, the quad, then the old source
    // and destination codes. Blending is off beforehand, so the 0x20 bit in the draw's flags must
    // come from the mode.
    ASSERT_EQ(g_calls.size(), 5u) << c.mode;
    EXPECT_STREQ(g_calls[0].kind, "src");
    EXPECT_EQ(g_calls[0].value, c.src);
    EXPECT_EQ(g_calls[1].value, c.dest);
    EXPECT_STREQ(g_calls[2].kind, "quads");
    EXPECT_NE(g_calls[2].flags & 0x20, 0u) << c.mode;
    EXPECT_EQ(g_calls[3].value, 6);
    EXPECT_EQ(g_calls[4].value, 7);
    EXPECT_EQ(g_mini3d.blendEnabled, 0u);
    EXPECT_EQ(g_mini3d.srcBlend, 6u);
  }
  g_calls.clear();
  // The opposite start: blending is on, yet mode 0 must draw without the 0x20 bit, set no blend
  // codes and leave blending on afterwards.
  g_mini3d.blendEnabled = 1;
  poly.draw(0);
  g_calls = withoutResets();
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].flags & 0x20, 0u);
  EXPECT_EQ(g_mini3d.blendEnabled, 1u);
}

TEST_F(HUDPolyTest, CutOutTexturesSetTheAlphaTest) {
  STextureRef texture = {};
  texture.setName("cutout.tga");
  CMini3D::cacheTextureChecked(&texture);
  STextureEntry* entry = CMini3D::findTextureEntry(&texture);
  ASSERT_NE(entry, nullptr);
  // Set by hand on the cache entry, which is what makes draw treat the texture as a cut-out one.
  entry->transparency = 1;
  CHUDPoly poly;
  poly.width = poly.height = 8;
  poly.texture = &texture;
  poly.colour = 0xC8FFFFFF;  // alpha 200
  CMini3D::setColorARGB(0x80FFFFFF);  // drawing alpha 128 / 255
  g_calls.clear();
  poly.draw(0);
  g_calls = withoutResets();
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_STREQ(g_calls[0].kind, "alphaTest");
  // 128/255 x 248 x 200/255 = 97.6...
  EXPECT_EQ(g_calls[0].value, 97);
  // With the entry no longer marked, the same polygon sets no non-zero reference and the quad is
  // the only call left.
  entry->transparency = 0;
  g_calls.clear();
  poly.draw(0);
  g_calls = withoutResets();
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_STREQ(g_calls[0].kind, "quads");
  CMini3D::freeTexture(&texture);
}

}  // namespace

// Each polygon drawn is a picture to the text probe: named by its texture,
// its extent on the screen (turned, its corners'), its most opaque corner
// and its blend mode, and whether it is drawn over everything on purpose;
// what draws nothing and what a muted pass draws are not told. So is a
// flat rectangle of the drawing layer, and a clear of the colour.
TEST_F(HUDPolyTest, EachPolygonDrawnTellsTheTextProbeItsPicture) {
  STextureRef texture = {};
  texture.setName("ui\\hud_elements.tga");
  CMini3D::cacheTextureChecked(&texture);
  CRecordingTextProbe probe;
  // The probe is a local variable, so it has to be unset again before the test ends.
  setTextProbe(&probe);
  CHUDPoly bar;
  bar.x = 100;
  bar.y = 50;
  bar.width = 40;
  bar.height = 10;
  bar.texture = &texture;
  bar.draw(1);
  CHUDPoly turned;
  turned.x = 200;
  turned.y = 200;
  turned.width = 20;
  turned.height = 20;
  // Centred both ways, the square turns about (200, 200) itself, which the extent checks below use
  // as its middle.
  turned.hAlign = CHUDPoly::kAlignCentre;
  turned.vAlign = CHUDPoly::kAlignCentre;
  turned.rotation = 0.78539816f;
  turned.useCornerColours = 1;
  // Corner 0 carries the colour and corner 2 the highest alpha. The expected 0xC0102030 combines
  // the two, so the reported colour is not simply that of one corner.
  turned.cornerColours[0] = 0x20102030u;
  turned.cornerColours[2] = 0xC0000000u;
  turned.cornerColours[1] = turned.cornerColours[3] = 0x00000000u;
  turned.draw(0);
  CHUDPoly hidden = bar;
  hidden.colour = 0x00FFFFFFu;
  hidden.draw(1);
  {
    // Works by scope: bar is marked as an overlay only while this object lives. The mute below is
    // scoped in the same way.
    CTextProbeOverlay pointer;
    bar.draw(1);
  }
  {
    CTextProbeMute mute;
    bar.draw(1);
  }
  // A flat rectangle is a picture too, in the colour drawn; a clear of the
  // colour wipes everything drawn before it, on purpose (a clear of the
  // depth alone draws nothing).
  CMini3D::setColorARGB(0x80203040u);
  // The right and bottom arguments are inclusive pixels, so the reported rectangle ends one
  // further, at 30 and 25.
  CMini3D::drawRect(10, 20, 29, 24);
  CMini3D::clear(2);
  // The colour has alpha 0, but the picture is expected as 0xFF102030, because a clear covers what
  // is there whatever its alpha.
  CMini3D::clearWithColour(1, 0x00102030u);
  setTextProbe(nullptr);
  CMini3D::freeTexture(&texture);
  // In drawing order: bar, turned, the overlay bar, the flat rectangle and the colour clear. The
  // hidden bar, the muted bar and the depth clear add nothing. The assertion stops the test before
  // the indexing below could run past the end.
  ASSERT_EQ(probe.pictures.size(), 5u);
  EXPECT_TRUE(probe.pictures[4].overlay);
  EXPECT_EQ(probe.pictures[4].colour, 0xFF102030u);
  EXPECT_FLOAT_EQ(probe.pictures[4].rect.right, 640.0f);
  EXPECT_FLOAT_EQ(probe.pictures[4].rect.bottom, 480.0f);
  EXPECT_EQ(probe.pictures[3].name, "");
  EXPECT_FLOAT_EQ(probe.pictures[3].rect.left, 10.0f);
  EXPECT_FLOAT_EQ(probe.pictures[3].rect.right, 30.0f);
  EXPECT_FLOAT_EQ(probe.pictures[3].rect.bottom, 25.0f);
  EXPECT_EQ(probe.pictures[3].colour, 0x80203040u);
  EXPECT_FALSE(probe.pictures[0].overlay);
  EXPECT_FALSE(probe.pictures[1].overlay);
  EXPECT_TRUE(probe.pictures[2].overlay);
  EXPECT_EQ(probe.pictures[2].name, "ui\\hud_elements.tga");
  EXPECT_EQ(probe.pictures[0].name, "ui\\hud_elements.tga");
  EXPECT_FLOAT_EQ(probe.pictures[0].rect.left, 100.0f);
  EXPECT_FLOAT_EQ(probe.pictures[0].rect.top, 50.0f);
  EXPECT_FLOAT_EQ(probe.pictures[0].rect.right, 140.0f);
  EXPECT_FLOAT_EQ(probe.pictures[0].rect.bottom, 60.0f);
  EXPECT_EQ(probe.pictures[0].colour, 0xFFFFFFFFu);
  EXPECT_EQ(probe.pictures[0].blend, 1);
  EXPECT_EQ(probe.pictures[1].name, "");
  // A square of side 20 turned by 45 degrees reaches 10 * sqrt(2) from its centre.
  EXPECT_NEAR(probe.pictures[1].rect.left, 200.0f - 14.142136f, 1e-3f);
  EXPECT_NEAR(probe.pictures[1].rect.bottom, 200.0f + 14.142136f, 1e-3f);
  EXPECT_EQ(probe.pictures[1].colour, 0xC0102030u);
  EXPECT_EQ(probe.pictures[1].blend, 0);
}
