// Pixel checks of the front end's screens on the OpenGL device (SDL's
// offscreen driver on Mesa): the level select's front lake picture where
// the projection puts it with "Locked" in black below it, a statistics
// heading's bar under its row, the lake scores' two column heads over their
// columns, a text window's scroll arrows pointing the way it scrolls, a
// credits line half faded at the top of the roll, and the garage card's
// figures and status on their plates. The pictures, the frame and the menu
// fonts are the content builder's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/io/file_system.h"
#include "base/io/temp_folder_test_util.h"
#include "core/profile.h"
#include "core/statistics.h"
#include "drawn_art.h"
#include "font_content.h"
#include "front_end_content.h"
#include "boat_content.h"
#include "frontend/boat_garage.h"
#include "frontend/boat_shop.h"
#include "frontend/png_writer_test_support.h"
#include "frontend/boat_store_hooks.h"
#include "menus/level_select.h"
#include "menus/main_menu_windows.h"
#include "menu_content.h"
#include "render/bit_font.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/text_probe.h"
#include "render/text_probe_test_util.h"
#include "render/texture_cache.h"
#include "render_fixtures/stock_content.h"
#include "render_fixtures/texture_writer.h"
#include "ui/menu_text.h"
#include "ui/textured_ui.h"

namespace {

int32_t red(uint32_t c) { return static_cast<int32_t>((c >> 16) & 0xFF); }
int32_t green(uint32_t c) { return static_cast<int32_t>((c >> 8) & 0xFF); }
int32_t blue(uint32_t c) { return static_cast<int32_t>(c & 0xFF); }
bool near(uint32_t c, uint32_t argb, int32_t tolerance = 3) {
  return std::abs(red(c) - red(argb)) <= tolerance && std::abs(green(c) - green(argb)) <= tolerance &&
         std::abs(blue(c) - blue(argb)) <= tolerance;
}

void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = name;
  for (char& c : path) c = c == '\\' ? '/' : c;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

// A texture of one colour, no mark.
std::vector<uint8_t> flatTexture(uint32_t colour) {
  std::vector<uint8_t> texels;
  for (int32_t i = 0; i < 16 * 16; ++i) {
    for (int32_t shift = 0; shift < 32; shift += 8) texels.push_back(static_cast<uint8_t>(colour >> shift));
  }
  render_fixtures::STextureHeader header;
  header.format = 3;
  header.width = 16;
  header.height = 16;
  render_fixtures::CTextureWriter writer;
  writer.file(header, texels);
  return writer.bytes;
}

class FrontEndScreensPixelTest : public ::testing::Test {
 protected:
  void start(int32_t width, int32_t height) {
    // A test may name its own kit pictures; the next test finds the kit's own.
    m_kit = GenericTexturedUI::kitTemplates();
    m_width = width;
    m_height = height;
    m_folder.emplace("vellicor_front_end_pixels");
    ASSERT_TRUE(m_folder->ok());
    setTextureRecoveryHook(nullptr);
    startOffscreenDrawing(width, height);
    if (HasFatalFailure()) return;
    m_started = true;
    CMini3D::allocTextureCache(64);
    for (const render_fixtures::SContentFile& file : render_fixtures::stockTextureFiles()) {
      writeFile(file.name, file.bytes);
    }
    std::vector<SBuiltFont> fonts;
    std::string error;
    ASSERT_TRUE(buildMenuFonts(&fonts, error)) << error;
    for (const SBuiltFont& font : fonts) {
      writeFile(font.file, std::vector<uint8_t>(font.description.begin(), font.description.end()));
      for (const SBuiltFontPage& page : font.pages) writeFile(page.file, page.bytes);
    }
    for (const SMenuTexture& texture : menuTextures()) writeFile(texture.file, menuTextureFile(texture));
    invalidateDiskPathCache();
    CMini3D::cacheStockTextures();
    String loadError;
    ASSERT_TRUE(loadMenuFonts(&loadError)) << loadError.c_str();
    CMini3D::beginScene();
    CMini3D::clearWithColour(1 | 2, 0xFF000000);
    placeCameraAtOriginLookingDownZ(1.0f, 1000.0f);
  }

  void TearDown() override {
    if (m_started) {
      unloadMenuFonts();
      CMini3D::freeTextureCache();
      stopOffscreenDrawing();
    }
    if (m_kit) GenericTexturedUI::kitTemplates() = *m_kit;
    m_folder.reset();
  }

  SImage finish() {
    CBitFont::flushAll();
    CMini3D::endScene();
    return readRenderTextureImage(g_renderer.masterBackBuffer, m_width, m_height);
  }
  uint32_t at(const SImage& image, int32_t x, int32_t y) const {
    return image[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)];
  }
  struct SRect {
    float left, top, right, bottom;
  };
  static SRect project(float x0, float y0, float x1, float y1, float z) {
    SRect r = {1e9f, 1e9f, -1e9f, -1e9f};
    for (float x : {x0, x1}) {
      for (float y : {y0, y1}) {
        const float p[3] = {x, y, z};
        SProjectedPoint q;
        CMini3D::projectPoint(p, &q);
        r.left = std::min(r.left, q.screenX);
        r.right = std::max(r.right, q.screenX);
        r.top = std::min(r.top, q.screenY);
        r.bottom = std::max(r.bottom, q.screenY);
      }
    }
    return r;
  }
  // Counts the pixels more than a pixel inside r that pass test.
  template <typename Test>
  int32_t countInside(const SImage& image, const SRect& r, Test test, int32_t* total = nullptr) const {
    int32_t n = 0, all = 0;
    for (int32_t y = 0; y < m_height; ++y) {
      for (int32_t x = 0; x < m_width; ++x) {
        const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
        if (cx > r.left + 1 && cx < r.right - 1 && cy > r.top + 1 && cy < r.bottom - 1) {
          ++all;
          n += test(at(image, x, y)) ? 1 : 0;
        }
      }
    }
    if (total != nullptr) *total = all;
    return n;
  }

  int32_t m_width = 0;
  int32_t m_height = 0;
  bool m_started = false;
  std::optional<CTestWorkingFolder> m_folder;
  std::optional<GenericTexturedUI::SKitTemplates> m_kit;
};

TEST_F(FrontEndScreensPixelTest, TheFrontLakePictureWhereTheProjectionPutsItAndLockedInBlack) {
  start(320, 240);
  if (HasFatalFailure()) return;
  const SMenuTexture picture = lakePictures()[0];
  writeFile(picture.file, menuTextureFile(picture));
  writeFile(levelSelectFrame().file, levelSelectFrameFile());
  invalidateDiskPathCache();

  getStaticProfile().lakeFlags[0][0] = 0;
  CMS_BLevelSelect station;
  station.carouselRadius = 40.0f;
  station.itemLook.setName(kLevelSelectLook);
  ASSERT_TRUE(CMini3D::cacheTexture(&station.itemLook, nullptr, nullptr));
  station.lakePictures[0].setName(picture.name.c_str());
  ASSERT_TRUE(CMini3D::cacheTexture(&station.lakePictures[0], nullptr, nullptr));
  CUIContainer root(&station);
  auto* carousel = new LevelSelectContainer(&root, &station);
  auto* item = new LevelSelectItem(carousel, "", 0);
  carousel->open = 1;
  carousel->carousel.fade = 1.0f;
  item->fade = 1.0f;
  const float plane = 24.0f;
  carousel->draw(0.0f, 0.0f, plane, 1.0f);
  const SImage image = finish();

  // The picture: 0.57 x 16 by 0.28 x 16 centred on the item, its colour
  // to its top-left corner (no white mark there).
  const SRect r = project(-4.56f, -2.24f, 4.56f, 2.24f, plane);
  int32_t total = 0;
  const int32_t coloured = countInside(image, r, [&](uint32_t c) { return near(c, picture.colour); }, &total);
  const int32_t white = countInside(image, r, [](uint32_t c) { return near(c, 0xFFFFFFFFu); });
  EXPECT_GT(total, 300);
  EXPECT_GT(coloured, total * 8 / 10);
  EXPECT_EQ(white, 0) << "no marked corner";
  EXPECT_EQ(coloured + total / 8 >= total, true) << "only the picture shows there";
  // Just outside the picture, the frame's colour.
  const SRect above = project(-4.0f, 3.0f, 4.0f, 4.0f, plane);
  EXPECT_GT(countInside(image, above, [](uint32_t c) { return near(c, levelSelectFrame().colour); }), 0);

  // "Locked" at scale 1.8, centred 52/16 below the centre: black glyph
  // pixels over the frame.
  const float scale = 1.8f;
  const float w = measureTextWidth("Locked", 0, 1) * scale;
  const float h = countTextLines("Locked") * scale;
  const float y0 = -52.0f / 16.0f - 0.5f * h;
  const SRect text = project(-0.5f * w, y0, 0.5f * w, y0 + 0.5f * scale, plane);
  int32_t textPixels = 0;
  const int32_t black = countInside(image, text, [](uint32_t c) { return (c & 0xFFFFFFu) < 0x101010u; }, &textPixels);
  const int32_t frame = countInside(image, text, [](uint32_t c) { return near(c, levelSelectFrame().colour, 8); });
  EXPECT_GT(black, textPixels / 10) << "glyphs drawn in black";
  EXPECT_GT(frame, textPixels / 10) << "between the glyphs the frame";
}

TEST_F(FrontEndScreensPixelTest, AHeadingsBarLiesUnderItsRow) {
  start(320, 240);
  if (HasFatalFailure()) return;
  GenericTexturedUI::SKitTemplates& kit = GenericTexturedUI::kitTemplates();
  writeFile("art/ui/bar_fixture.tex", flatTexture(0xFF00FFFFu));
  invalidateDiskPathCache();
  kit.headerLine.setName("ui\\bar_fixture.tga");
  ASSERT_TRUE(CMini3D::cacheTexture(&kit.headerLine, nullptr, nullptr));
  kit.scrollArrow = kit.headerLine;
  CStatistics stats;
  CUIContainer root(nullptr);
  auto* window = new MainMenuUI::StatisticsWindow(&root, kit.panel);
  window->drawBackground = 0;
  window->fade = 1.0f;
  window->statistics = &stats;
  const float plane = 10.0f;
  window->draw(0.0f, 0.0f, plane, 1.0f);
  const SImage image = finish();

  // The first row, "Casts", starts at y 2.125 in 0xFFF6EB73 at scale 0.75;
  // its bar, 9 by 0.125, runs from x -3.8125 just below it.
  const SRect bar = project(-3.8125f, 2.0f, -3.8125f + 9.0f, 2.125f, plane);
  const int32_t barY = static_cast<int32_t>(0.5f * (bar.top + bar.bottom));
  int32_t barPixels = 0;
  for (int32_t x = static_cast<int32_t>(bar.left) + 2; x < static_cast<int32_t>(bar.right) - 2; ++x) {
    barPixels += near(at(image, x, barY), 0xFF00FFFFu) ? 1 : 0;
  }
  EXPECT_GT(barPixels, static_cast<int32_t>(bar.right - bar.left) - 8);
  // The heading's glyphs above the bar, none below it.
  const float w = measureTextWidth("Casts", 0, 1) * 0.75f;
  const SRect row = project(-3.8125f, 2.125f, -3.8125f + w, 2.125f + 0.5f * 0.75f, plane);
  auto yellow = [](uint32_t c) { return red(c) > 60 && green(c) > 50 && blue(c) < red(c) * 3 / 4; };
  const SRect below = project(-3.8125f, 2.0f - 0.5f * 0.75f, -3.8125f + w, 1.95f, plane);
  EXPECT_GT(countInside(image, row, yellow), 3);
  EXPECT_EQ(countInside(image, below, yellow), 0);
  EXPECT_LT(row.bottom, bar.bottom);
}

TEST_F(FrontEndScreensPixelTest, TheLakeScoresColumnHeadsStandOverTheirColumns) {
  start(640, 480);
  if (HasFatalFailure()) return;
  GenericTexturedUI::SKitTemplates& kit = GenericTexturedUI::kitTemplates();
  ASSERT_TRUE(CMini3D::cacheTexture(&kit.scrollArrow, nullptr, nullptr));
  ASSERT_TRUE(CMini3D::cacheTexture(&kit.headerLine, nullptr, nullptr));
  CStatistics stats;
  CUIContainer root(nullptr);
  auto* window = new MainMenuUI::StatisticsWindow(&root, kit.panel);
  window->drawBackground = 0;
  window->fade = 1.0f;
  window->statistics = &stats;
  // The report scrolled so that the column heads are its first shown row.
  MainMenuUI::buildStatisticsReport(stats, stats.lines);
  int32_t heads = -1;
  for (uint32_t i = 0; i < stats.lines.rowCount; ++i) {
    if (std::strcmp(stats.lines.rows[i].label, "Lake name") == 0) heads = static_cast<int32_t>(i);
  }
  ASSERT_GE(heads, 0);
  window->firstShownRow = heads;
  const float plane = 10.0f;
  window->draw(0.0f, 0.0f, plane, 1.0f);
  const SImage image = finish();

  // "Lake name" from the label column at x -3.8125, "Total Weight" from the
  // value column (0.85 of the row's width further right), both in the heading
  // yellow on the row's line, with nothing between them.
  const float scale = 0.75f;
  const float left = -3.8125f;
  const float valueX = left + 2.0f * 3.8125f * 0.85f;
  const float leftWidth = measureTextWidth("Lake name", 0, 1) * scale;
  const float rightWidth = measureTextWidth("Total Weight", 0, 1) * scale;
  ASSERT_LT(left + leftWidth, valueX);
  auto yellow = [](uint32_t c) { return red(c) > 60 && green(c) > 50 && blue(c) < red(c) * 3 / 4; };
  const float top = 2.125f + 0.5f * scale;
  const SRect leftText = project(left, 2.125f, left + leftWidth, top, plane);
  const SRect rightText = project(valueX, 2.125f, valueX + rightWidth, top, plane);
  const SRect between = project(left + leftWidth + 0.1f, 2.125f, valueX - 0.1f, top, plane);
  EXPECT_GT(countInside(image, leftText, yellow), 10);
  EXPECT_GT(countInside(image, rightText, yellow), 10) << "\"Total Weight\" over the weights";
  EXPECT_EQ(countInside(image, between, yellow), 0) << "the two heads drawn apart";
}

// The builder's scroll arrow drawn by a text window (the fishing tips):
// the arrow above the text points up, its tip in its upper part, the one
// below points down.
TEST_F(FrontEndScreensPixelTest, ATextWindowsArrowsPointTheWayItScrolls) {
  start(640, 480);
  if (HasFatalFailure()) return;
  writeFile("art/ui/kwd_scrollArrow.tex", drawn_art::textureFile(drawn_art::scrollArrow()));
  invalidateDiskPathCache();
  GenericTexturedUI::SKitTemplates& kit = GenericTexturedUI::kitTemplates();
  ASSERT_TRUE(CMini3D::cacheTexture(&kit.scrollArrow, nullptr, nullptr));
  ASSERT_TRUE(CMini3D::cacheTexture(&kit.panel, nullptr, nullptr));
  CUIContainer root(nullptr);
  auto* window = new GenericTexturedUI::TextWindow(&root, 2);
  window->drawBackground = 0;
  window->fade = 1.0f;
  // Empty lines, more than the window shows, one line scrolled: both
  // arrows and no glyphs.
  window->setText(std::string(40, '\n').c_str());
  ASSERT_GT(window->totalLines, window->visibleLines + 2);
  window->firstLine = 1;
  ASSERT_TRUE(window->canScrollUp());
  ASSERT_TRUE(window->canScrollDown());
  const float plane = 10.0f;
  window->draw(0.0f, 0.0f, plane, 1.0f);
  const SImage image = finish();

  // The arrow's light fill: how much of it lies in the upper and in the
  // lower third of each arrow's quad (0.86 by 1.0 from x 0.1 * width - 0.43).
  const float x0 = 0.1f * window->width - 0.43f;
  auto fill = [](uint32_t c) { return red(c) > 150 && green(c) > 150 && blue(c) > 110; };
  auto thirds = [&](float bottom, int32_t* upper, int32_t* lower) {
    *upper = countInside(image, project(x0, bottom + 2.0f / 3.0f, x0 + 0.86f, bottom + 1.0f, plane), fill);
    *lower = countInside(image, project(x0, bottom, x0 + 0.86f, bottom + 1.0f / 3.0f, plane), fill);
  };
  int32_t upUpper = 0, upLower = 0, downUpper = 0, downLower = 0;
  thirds(2.5f, &upUpper, &upLower);
  thirds(-5.15625f, &downUpper, &downLower);
  EXPECT_GT(upLower + upUpper, 20) << "the up arrow drawn";
  EXPECT_GT(downLower + downUpper, 20) << "the down arrow drawn";
  // An arrow is narrow at its tip and wide across its shaft's end.
  EXPECT_LT(upUpper, upLower) << "the up arrow's tip at its top";
  EXPECT_GT(downUpper, downLower) << "the down arrow's tip at its bottom";
}

TEST_F(FrontEndScreensPixelTest, ACreditsLineHalfFadedAtTheTopOfTheRoll) {
  start(640, 480);
  if (HasFatalFailure()) return;
  std::filesystem::create_directories("data");
  {
    FILE* out = std::fopen("data/Credits.txt", "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("MMMMMMMM\nMMMMMMMM\n", out);
    std::fclose(out);
  }
  invalidateDiskPathCache();
  CUIContainer root(nullptr);
  auto* credits = new MainMenuUI::CreditsWindow(&root, GenericTexturedUI::kitTemplates().panel);
  credits->drawBackground = 0;
  credits->fade = 1.0f;
  // The title far away and small; the roll is drawn on the screen.
  credits->draw(0.0f, 0.0f, 900.0f, 1.0f);
  ASSERT_EQ(credits->lines.size(), 2u);
  const float step = 64.0f * countTextLines("X");
  const float top = static_cast<float>(credits->rollTop);
  credits->lines[0].y = 0.5f * step;  // half faded, from the band's top
  credits->lines[1].y = 128.0f;       // the middle: full
  credits->draw(0.0f, 0.0f, 900.0f, 1.0f);
  const SImage image = finish();

  // The brightest pixel of each line's band of rows near x = 384.
  auto brightest = [&](float y) {
    int32_t best = 0;
    for (int32_t py = static_cast<int32_t>(y) - 24; py < static_cast<int32_t>(y) + 24; ++py) {
      for (int32_t px = 250; px < 520; ++px) {
        if (py < 0 || py >= m_height) continue;
        best = std::max(best, red(at(image, px, py)));
      }
    }
    return best;
  };
  const int32_t faded = brightest(top + 0.5f * step);
  const int32_t full = brightest(top + 128.0f);
  EXPECT_GT(full, 200);
  EXPECT_GT(faded, full / 8);
  EXPECT_LT(faded, full * 6 / 10);
  // Nothing above the roll's top.
  EXPECT_EQ(brightest(top - 30.0f) < full / 8 || top < 30.0f, true);
}

// Two boats in the garage, the first owned and in use; their figures the
// widest the catalogue gives.
class CTwoGarageBoats : public CDoNothingBoatStoreHooks {
 public:
  bool hasBoats() override { return true; }
  int32_t boatCount() override { return 2; }
  bool boat(int32_t index, SBoatEntry* out) override {
    if (index < 0 || index > 1) return false;
    out->name = index == 0 ? "Jon Boat" : "Vasko R8";
    out->description = "A boat.";
    out->price = index == 0 ? 0.0 : 30000.0;
    out->quantity = index == 0 ? 1 : 0;
    out->isBoat = true;
    out->topSpeed = 65.0f;
    out->acceleration = 15.0f;
    return true;
  }
  int32_t equippedBoat() override { return 0; }
  int32_t currentBoat() override { return 0; }
};


// The garage's card at 800 x 600 with the builder's card picture: the
// figures ("Top Speed:", "Acceleration:" and their values) stand on the
// picture's figures plate and the status on its status plate, each inside
// the plate the card tells its text probe of, and none of their letters
// on the card's dark ground around the plates (a value that runs past the
// plate's end stands on it).
TEST_F(FrontEndScreensPixelTest, TheGaragesFiguresAndStatusStandOnTheirPlates) {
  start(800, 600);
  if (HasFatalFailure()) return;
  writeFile("art/ui/kwd_boatGarage.tex", drawn_art::textureFile(drawn_art::garageCard()));
  invalidateDiskPathCache();
  garageCardTexture() = STextureRef{};
  garageCardTexture().setName("ui\\kwd_boatGarage.tga");
  ASSERT_TRUE(CMini3D::cacheTexture(&garageCardTexture(), nullptr, nullptr));
  CTwoGarageBoats boats;
  setBoatStoreHooks(&boats);
  CRecordingTextProbe recorder;
  setTextProbe(&recorder);
  CUIContainer root(nullptr);
  auto* window = new GarageUI::MainWindow(&root, nullptr);
  // The boat not owned in the middle: "Not Available", the widest status.
  window->row.current = 1;
  window->row.scroll = 1.0f;
  window->fade = 1.0f;
  const float plane = 7.0f;
  const float angles[3] = {0.0f, 0.0f, 0.0f};
  const float point[3] = {0.0f, 0.0f, plane};
  CMini3D::pushAngles(angles, point);
  window->draw(0.0f, 0.0f, 0.0f, 1.0f);
  CBitFont::flushAll();
  CMini3D::popMatrix();
  setTextProbe(nullptr);
  setBoatStoreHooks(nullptr);
  const SImage image = finish();

  const uint32_t ground = drawn_art::garageCard().at(40, 40);
  const struct {
    const char* words;
    const char* plate;
  } words[] = {{"Top Speed: ", "garage figures plate"},
               {"65.0", "garage figures plate"},
               {"Acceleration: ", "garage figures plate"},
               {"15.0", "garage figures plate"},
               {"Not Available", "garage status plate"}};
  for (const auto& w : words) {
    const CRecordingTextProbe::SText* d = recorder.find(w.words);
    ASSERT_NE(d, nullptr) << w.words;
    EXPECT_EQ(d->box, w.plate) << w.words;
    EXPECT_GE(d->rect.left, d->boxRect.left) << w.words;
    EXPECT_LE(d->rect.right, d->boxRect.right) << w.words;
    EXPECT_GE(d->rect.top, d->boxRect.top) << w.words;
    EXPECT_LE(d->rect.bottom, d->boxRect.bottom) << w.words;
    // The card's ground neither around the letters nor anywhere inside the
    // plate told (its rounded corners, a twentieth of its width, left out).
    const SRect around = {d->rect.left - 2.0f, d->rect.top - 2.0f, d->rect.right + 2.0f, d->rect.bottom + 2.0f};
    const float corner = 0.05f * (d->boxRect.right - d->boxRect.left);
    const SRect plate = {d->boxRect.left + corner, d->boxRect.top + corner, d->boxRect.right - corner,
                         d->boxRect.bottom - corner};
    int32_t total = 0;
    EXPECT_EQ(countInside(image, around, [&](uint32_t c) { return near(c, ground, 6); }, &total), 0) << w.words;
    EXPECT_GT(total, 20) << w.words;
    EXPECT_EQ(countInside(image, plate, [&](uint32_t c) { return near(c, ground, 6); }), 0) << w.words;
  }
}

// The boat shop's row at 800 x 600 with the builder's window textures: the
// middle card's name and "Already bought" (or its price) stand on the
// card's own colour, the title "Boats" on the selection arm's dark plate;
// a card sliding in under the frame or standing past the window's edge
// shows no words (they would lie on the frame or the world behind).
TEST_F(FrontEndScreensPixelTest, TheBoatShopsWordsStandOnTheirCardsReadable) {
  start(800, 600);
  if (HasFatalFailure()) return;
  for (const SMenuTexture& texture : boatMenuTextures()) writeFile(texture.file, boatMenuTextureFile(texture));
  invalidateDiskPathCache();
  SBoatShopTextures& t = boatShopTextures();
  STextureRef* shared[] = {&t.background, &t.highlights[0], &t.highlights[1], &t.highlights[2], &t.selectionArm};
  for (int32_t i = 0; i < 5; ++i) {
    *shared[i] = STextureRef{};
    shared[i]->setName(kShopTextureNames[i]);
    ASSERT_TRUE(CMini3D::cacheTexture(shared[i], nullptr, nullptr)) << kShopTextureNames[i];
  }
  CTwoGarageBoats boats;
  setBoatStoreHooks(&boats);
  CRecordingTextProbe recorder;
  setTextProbe(&recorder);
  CUIContainer root(nullptr);
  auto* window = new BoatMotorsUI::MainWindow(&root, nullptr);
  window->fade = 1.0f;
  const float plane = 7.0f;
  const float angles[3] = {0.0f, 0.0f, 0.0f};
  const float point[3] = {0.0f, 0.0f, plane};
  // The row at rest on the boat owned, then half way to the next.
  for (float scroll : {0.0f, 0.5f}) {
    window->row.scroll = scroll;
    recorder.texts.clear();
    CMini3D::beginScene();
    CMini3D::clearWithColour(1 | 2, 0xFF000000);
    CMini3D::pushAngles(angles, point);
    window->draw(0.0f, 0.0f, 0.0f, 1.0f);
    CBitFont::flushAll();
    CMini3D::popMatrix();
    if (scroll == 0.0f) {
      const SImage image = finish();
      if (const char* shot = std::getenv("BOAT_SHOP_SHOT")) writePng(shot, 800, 600, image);
      // The next boat stands past the window's right edge, over the world:
      // its words wait until it comes into the window.
      EXPECT_EQ(recorder.find("Vasko R8"), nullptr);
      for (const char* words : {"Jon Boat", "Already bought", "Boats"}) {
        const CRecordingTextProbe::SText* d = recorder.find(words);
        ASSERT_NE(d, nullptr) << words;
        // The middle of the ground a line above and below the words.
        const int32_t x = static_cast<int32_t>((d->rect.left + d->rect.right) / 2.0f);
        const uint32_t above = at(image, x, static_cast<int32_t>(d->rect.top) - 2);
        const uint32_t below = at(image, x, static_cast<int32_t>(d->rect.bottom) + 2);
        // On a card (or the arm's plate), neither on the frame nor beside
        // the window: the card's tan under the owned boat's dark red, grey
        // under the white words of one for sale, the plate's dark under
        // the title.
        const bool owned = std::string(words) == "Jon Boat" || std::string(words) == "Already bought";
        const bool title = std::string(words) == "Boats";
        for (uint32_t ground : {above, below}) {
          const int32_t red = static_cast<int32_t>((ground >> 16) & 0xFF);
          EXPECT_FALSE(near(ground, 0xFF203040u, 6)) << words << " on the frame";
          if (owned) {
            EXPECT_GT(red, 0x80) << words;
          } else if (title) {
            EXPECT_LT(red, 0x40) << words;
          } else {
            EXPECT_TRUE(red > 0x20 && red < 0xB0) << words << std::hex << " " << ground;
          }
        }
      }
    } else {
      // The owned card slides in under the frame: its words are not drawn
      // on the frame.
      EXPECT_EQ(recorder.find("Jon Boat"), nullptr);
      EXPECT_EQ(recorder.find("Already bought"), nullptr);
      CMini3D::endScene();
    }
  }
  setTextProbe(nullptr);
  setBoatStoreHooks(nullptr);
}

}  // namespace
