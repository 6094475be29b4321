// The menu panel actor: copied placements, states that follow a parent,
// blends (shapes, interruption, zero time), bounds per alignment, refused
// states, the fatal alignment and circular-attach texts, and registration.

#include "frontend/menu_actor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/io/temp_folder_test_util.h"
#include "entity/entity_class.h"
#include "font_writer.h"
#include "render/bit_font.h"

namespace {

// Default slack for float rounding. The blend and text checks, which compare scaled values, pass
// the wider 1e-3 themselves.
constexpr float kTol = 1e-4f;

void expectNear(const CVector& a, const CVector& b) {
  EXPECT_NEAR(a.x, b.x, kTol);
  EXPECT_NEAR(a.y, b.y, kTol);
  EXPECT_NEAR(a.z, b.z, kTol);
}

// Returns the result as well as recording it. An ASSERT in here would leave only this helper, so
// callers wrap the call in ASSERT_TRUE to stop their own test.
bool setUp(MenuActor& actor) {
  String error;
  const bool ok = actor.setup(error, nullptr);
  EXPECT_TRUE(ok) << error.c_str();
  return ok;
}

// Only state 2 is flagged, so set-up must write the actor's placement into slot 2, reset the flag
// to 0 and leave slot 0 at its zero default.
TEST(MenuActor, CopyFlagsTakeThePlacementAtSetUpAndClear) {
  MenuActor actor;
  actor.setPosition(CVector(5, 6, 7));
  actor.setOrient(CEulerAngles(0.0f, 0.5f, 0.0f));
  actor.cpyState2 = 1;
  actor.state = 2;
  ASSERT_TRUE(setUp(actor));
  EXPECT_EQ(actor.cpyState2, 0);
  expectNear(actor.getStatePosition(2), CVector(5, 6, 7));
  EXPECT_NEAR(actor.getStateDirection(2).y, 0.5f, kTol);
  expectNear(actor.getPosition(), CVector(5, 6, 7));  // state 2 is current
  expectNear(actor.getStatePosition(0), CVector(0, 0, 0));
  EXPECT_TRUE(actor.isSetUpOnce());
}

// Without a copy flag the data flows the other way: the stored pos1 replaces the actor's own (3,
// 3, 3) at set-up.
TEST(MenuActor, SetUpMovesToTheCurrentStateAndMovesStoreIntoIt) {
  MenuActor actor;
  actor.pos1 = CVector(10, 0, 0);
  actor.state = 1;
  actor.setPosition(CVector(3, 3, 3));
  ASSERT_TRUE(setUp(actor));
  expectNear(actor.getPosition(), CVector(10, 0, 0));
  CMatrix identity;
  identity.identity();
  const CVector p(1, 2, 3);
  // State 1 is current, so the move must also end up in pos1. setStatePlacement names its slot
  // instead, and writing slot 3 must leave state 1 current.
  actor.moveTo(&p, &identity);
  expectNear(actor.pos1, p);
  actor.setStatePlacement(3, CVector(4, 4, 4), identity);
  expectNear(actor.pos3, CVector(4, 4, 4));
  EXPECT_EQ(actor.getState(), 1);
}

// Set-up fails on a bad index and names the actor in its error, while setState with a bad index,
// above or below the range, starts no blend and reports nothing.
TEST(MenuActor, AStateOutsideTheTableRefusesThePanelAndIsIgnoredBySetState) {
  MenuActor actor;
  actor.setName("panel");
  actor.state = 5;
  String error;
  EXPECT_FALSE(actor.setup(error, nullptr));
  EXPECT_NE(std::string(error.c_str()).find("panel"), std::string::npos);
  actor.state = 0;
  actor.setState(7, 1.0f, 0);
  actor.setState(-1, 1.0f, 0);
  EXPECT_FALSE(actor.isBlending());
}

TEST(MenuActor, BlendShapesAtAQuarterAndAHalf) {
  struct SCase {
    int32_t mode;
    float quarter, half;
  };
  // With t the elapsed share of the time, mode 0 gives t, mode 1 a cosine ease, mode 2 t * t and
  // mode 3 1 - (1 - t) * (1 - t). At t = 0.25 over 100 units that is 25, about 14.64, 6.25 and
  // 43.75.
  const SCase cases[] = {
      {0, 25.0f, 50.0f},
      {1, 100.0f * (1.0f - std::cos(3.14159265f * 0.25f)) / 2.0f, 50.0f},
      {2, 6.25f, 25.0f},
      {3, 43.75f, 75.0f},
      {9, 25.0f, 50.0f},  // an unknown shape blends linearly
  };
  for (const SCase& c : cases) {
    MenuActor actor;
    actor.pos1 = CVector(100, 0, 0);
    ASSERT_TRUE(setUp(actor));
    actor.setState(1, 1.0f, c.mode);
    // updateBlend places the actor for the time elapsed so far and only then adds its argument, so
    // each check sees the time passed by the calls before it.
    actor.updateBlend(0.25f);  // t = 0, then a quarter has passed
    expectNear(actor.getPosition(), CVector(0, 0, 0));
    actor.updateBlend(0.25f);
    EXPECT_NEAR(actor.getPosition().x, c.quarter, 1e-3f) << c.mode;
    actor.updateBlend(0.25f);
    EXPECT_NEAR(actor.getPosition().x, c.half, 1e-3f) << c.mode;
    // The stored states are not touched by the blend's in-between moves.
    expectNear(actor.pos0, CVector(0, 0, 0));
    // The three calls above add up to 0.75. This one still places the actor at 0.75 and raises the
    // time to 1.05, so it takes one more call, even with 0.0, to notice the end and arrive.
    actor.updateBlend(0.3f);
    actor.updateBlend(0.0f);  // past the time: arrived
    EXPECT_FALSE(actor.isBlending());
    EXPECT_EQ(actor.getState(), 1);
    EXPECT_EQ(actor.getPreviousState(), 1);
    expectNear(actor.getPosition(), CVector(100, 0, 0));
  }
  // Mode 3 starts fast, mode 2 slow.
  EXPECT_GT(MenuActor::shapeBlend(3, 0.1f), 0.1f);
  // Checked at t = 0.1, where the two curves lie on opposite sides of the straight line: 0.19 for
  // mode 3 and 0.01 for mode 2.
  EXPECT_LT(MenuActor::shapeBlend(2, 0.1f), 0.1f);
}

TEST(MenuActor, SetStateDuringABlendFirstLandsOnTheOldTarget) {
  MenuActor actor;
  actor.pos1 = CVector(100, 0, 0);
  actor.pos2 = CVector(100, 50, 0);
  ASSERT_TRUE(setUp(actor));
  actor.setState(1, 1.0f, 0);
  actor.updateBlend(0.5f);
  actor.updateBlend(0.1f);
  // The first blend is at 0.6 of its time here. The new request must complete it, making state 1
  // both current and previous, before state 2 becomes the target.
  actor.setState(2, 1.0f, 0);
  EXPECT_EQ(actor.getState(), 1);
  EXPECT_EQ(actor.getPreviousState(), 1);
  EXPECT_EQ(actor.getTargetState(), 2);
  actor.updateBlend(0.5f);  // t = 0: the blend starts from state 1
  expectNear(actor.getPosition(), CVector(100, 0, 0));
  // Half of the second blend has elapsed by now, so y is halfway from 0 to 50 while x stays at
  // 100, which both states share.
  actor.updateBlend(0.0f);
  expectNear(actor.getPosition(), CVector(100, 25, 0));
}

TEST(MenuActor, ABlendTimeOfZeroArrivesAtOnce) {
  // Dividing an elapsed time of 0 by a blend time of 0 would give NaN, hence the isnan check
  // below. A negative time must behave like zero.
  for (float time : {0.0f, -1.0f}) {
    MenuActor actor;
    actor.pos3 = CVector(0, 9, 0);
    ASSERT_TRUE(setUp(actor));
    actor.setState(3, time, 1);
    actor.updateBlend(0.0f);
    EXPECT_FALSE(actor.isBlending());
    expectNear(actor.getPosition(), CVector(0, 9, 0));
    EXPECT_FALSE(std::isnan(actor.getPosition().x));
  }
}

TEST(MenuActor, StatesFollowAnAttachedParent) {
  MenuActor parent;
  parent.setName("parent");
  parent.pos0 = CVector(10, 0, 0);
  ASSERT_TRUE(setUp(parent));
  MenuActor child;
  child.setName("child");
  child.pos0 = CVector(11, 0, 0);
  child.pos1 = CVector(12, 0, 0);
  // Set-up turns this handle into a real attachment. The parent is set up first and so already
  // stands at x = 10, which makes the child's offsets 11 - 10 = 1 and 12 - 10 = 2.
  child.parentActorHandle = SEntityHandle(&parent);
  ASSERT_TRUE(setUp(child));
  EXPECT_EQ(child.parented, 1);
  EXPECT_EQ(child.getAttachParent(), &parent);
  // The parent moves 10 along x and turns a quarter about y.
  CMatrix turn;
  turn.setEulerAngles(CEulerAngles(0.0f, 1.5707964f, 0.0f));
  const CVector moved(20, 0, 0);
  parent.moveTo(&moved, &turn);
  // Each state keeps its offset in the parent's frame: (1, 0, 0) and
  // (2, 0, 0) rotated like the parent's x axis.
  const CVector axis = turn.getColumn(0);
  // The expected value uses the matrix's own first column, so the test does not depend on which
  // way a positive turn about y goes.
  expectNear(child.getStatePosition(0), moved + axis * 1.0f);
  expectNear(child.getStatePosition(1), moved + axis * 2.0f);
  expectNear(child.getPosition(), child.getStatePosition(0));
  child.detachMe();
}

TEST(MenuActor, ImageBoundsFollowTheAlignments) {
  struct SCase {
    int32_t h, v;
    float x0, x1, y0, y1;
  };
  // The columns are h, v, x0, x1, y0, y1 for an 8 by 4 image. Alignment 0 puts x at 0 to 8 and y
  // at -4 to 0, 1 mirrors both, and 2 centres them on the origin.
  const SCase cases[] = {
      {0, 0, 0, 8, -4, 0}, {1, 1, -8, 0, 0, 4}, {2, 2, -4, 4, -2, 2}, {0, 2, 0, 8, -2, 2},
  };
  for (const SCase& c : cases) {
    MenuActor actor;
    actor.imageEnabled = 1;
    actor.imgWidth = 8.0f;
    actor.imgHeight = 4.0f;
    actor.imgHAlign = c.h;
    actor.imgVAlign = c.v;
    actor.setMenuBounds();
    const CBoundingBox& b = actor.getBounds();
    EXPECT_FLOAT_EQ(b.min.x, c.x0) << c.h << c.v;
    EXPECT_FLOAT_EQ(b.max.x, c.x1) << c.h << c.v;
    EXPECT_FLOAT_EQ(b.min.y, c.y0) << c.h << c.v;
    EXPECT_FLOAT_EQ(b.max.y, c.y1) << c.h << c.v;
    EXPECT_FLOAT_EQ(b.min.z, -0.01f);
    EXPECT_FLOAT_EQ(b.max.z, 0.01f);
  }
}

// Gives each text test a measurable font, written to disk and loaded back, so no installed font
// file is needed.
class MenuActorTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder.emplace("vellicor_menu_actor");
    ASSERT_TRUE(m_folder->ok());
    std::vector<font_writer::SGlyphLine> glyphs;
    // Codes 33 to 126 are the printable ASCII characters without the space. They are laid out 16
    // to a row in cells of 8 by 10: 'P' is 80, so i = 47 and it goes to x = 120, y = 20.
    for (int32_t c = 33; c < 127; ++c) {
      const char text[2] = {static_cast<char>(c), '\0'};
      const int32_t i = c - 33;
      glyphs.push_back(font_writer::glyphFor(text, (i % 16) * 8, (i / 16) * 10, 6, 8));
    }
    font_writer::SFontHeader header;
    std::filesystem::create_directories("data");
    ASSERT_TRUE(font_writer::writeFontFile("data/blocks.fnt", font_writer::fontVersion3(header, glyphs)));
    ASSERT_TRUE(m_font.load("blocks.fnt"));
  }
  void TearDown() override { m_folder.reset(); }
  std::optional<CTestWorkingFolder> m_folder;
  CBitFont m_font;
};

TEST_F(MenuActorTextTest, TextBoundsFollowTheAlignmentAndScale) {
  const float w = m_font.getStringWidth("PANEL");
  const float h = static_cast<float>(m_font.getStringHeight("PANEL"));
  // With a zero width or height the first three alignments could not be told apart and the test
  // would pass without proving anything.
  ASSERT_GT(w, 0.0f);
  ASSERT_GT(h, 0.0f);
  struct SCase {
    int32_t align;
    float x0, x1, y0, y1;
  };
  const float s = 2.0f;
  // Text measures 0.1 times the font's size times the scale: a width of 30 at scale 2 gives 6, so
  // x runs 0 to 6, -6 to 0 or -3 to 3. An unknown alignment gives a box of 1 either way, whatever
  // the text.
  const SCase cases[] = {
      {0, 0.0f, 0.1f * w * s, 0.0f, 0.1f * h * s},
      {1, -0.1f * w * s, 0.0f, 0.0f, 0.1f * h * s},
      {2, -0.05f * w * s, 0.05f * w * s, 0.0f, 0.1f * h * s},
      {7, -1.0f, 1.0f, -1.0f, 1.0f},
  };
  for (const SCase& c : cases) {
    MenuActor actor;
    actor.setMeasureFont(&m_font);
    std::snprintf(actor.menuText, sizeof actor.menuText, "PANEL");
    actor.textScale = s;
    actor.textHAlign = c.align;
    actor.setMenuBounds();
    const CBoundingBox& b = actor.getBounds();
    EXPECT_NEAR(b.min.x, c.x0, 1e-3f) << c.align;
    EXPECT_NEAR(b.max.x, c.x1, 1e-3f) << c.align;
    EXPECT_NEAR(b.min.y, c.y0, 1e-3f) << c.align;
    EXPECT_NEAR(b.max.y, c.y1, 1e-3f) << c.align;
    EXPECT_FLOAT_EQ(b.max.z, 0.02f);
  }
}

TEST(MenuActorDeathTest, InvalidImageAlignmentsAreFatal) {
  // The threadsafe style runs the test binary again for the child process instead of continuing
  // from a plain fork, which matters when other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MenuActor horizontal;
  horizontal.imageEnabled = 1;
  // 3 and -1 are the nearest values outside the valid 0 to 2, one on each side. Each call dies in
  // its own child process, so the second check still runs.
  horizontal.imgHAlign = 3;
  EXPECT_DEATH(horizontal.setMenuBounds(), "MenuActor - Invalid Horizontal Alignment");
  MenuActor vertical;
  vertical.imageEnabled = 1;
  vertical.imgVAlign = -1;
  EXPECT_DEATH(vertical.setMenuBounds(), "MenuActor - Invalid Vertical Alignment");
}

// The first attachment is legal and the second closes the loop. The message names the actor being
// called first and its argument second, so both need their names beforehand.
TEST(MenuActorDeathTest, CircularAttachmentIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        MenuActor a;
        MenuActor b;
        a.setName("top");
        b.setName("below");
        a.attachActor(&b);
        b.attachActor(&a);
      },
      "CActorBase::attachActor - circular involving 'below' and 'top'");
}

TEST(MenuActor, RegistersItsPropertiesWithAFactory) {
  MenuActor::registerClass();
  CEntityClassType& entry = MenuActor::s_classType;
  for (const char* key : {"State", "CpyState0", "Pos0", "Dir4", "ParentActor", "MenuText", "TextHAlign",
                          "ImageTex", "ImageMaterialName", "ImgVAlign", "TwoSided"}) {
    EXPECT_NE(entry.findMember(key), nullptr) << key;
  }
  String error;
  // The new instance belongs to the test, which deletes it through the base pointer. Its text
  // shows that a created actor starts with the class's default.
  CEntity* entity = CEntityClassType::createInstance(&entry, error);
  ASSERT_NE(entity, nullptr) << error.c_str();
  EXPECT_STREQ(static_cast<MenuActor*>(entity)->menuText, "Text Here");
  delete entity;
}

}  // namespace
