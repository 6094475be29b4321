// A tackle-box card on the OpenGL device (SDL's offscreen driver on Mesa),
// drawn as the pause menu draws its tree: on the menu plane 15 units before
// the camera, the depth buffer cleared, the carousel's pedestal quad first.
// The placement puts a model a few feet long behind that plane (a figure of
// 3.2 x 7.2 x 1 stands 26.8 units away), so the card's model must still show
// over the pedestal where its projected bounds fall, and nowhere else.

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "anim/anim_cache.h"
#include "base/io/file_system.h"
#include "base/io/temp_folder_test_util.h"
#include "bfm_writer/sample_character.h"
#include "catalogue_writer.h"
#include "core/inventory.h"
#include "core/item.h"
#include "core/item_model_host.h"
#include "store/inventory_carousel.h"
#include "model_writer/model_writer.h"
#include "render/material_cache.h"
#include "render/material_select.h"
#include "render/mini3d.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/texture_cache.h"
#include "render_fixtures/stock_content.h"
#include "render_fixtures/texture_writer.h"
#include "skinned/deformable_model_cache.h"
#include "ui/ui_element.h"

namespace {

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;
constexpr float kPlane = 15.0f;  ///< the menu plane's distance before the camera
constexpr uint32_t kPedestalColour = 0xFF3C6C3Cu;

// A 16 x 16 texture of one colour.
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

class CardPixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_folder.ok());
    setTextureRecoveryHook(nullptr);
    startOffscreenDrawing(kWidth, kHeight);
    if (HasFatalFailure()) return;
    m_started = true;
    CMini3D::allocTextureCache(64);
    for (const render_fixtures::SContentFile& file : render_fixtures::stockTextureFiles()) {
      std::string path = file.name;
      for (char& c : path) c = c == '\\' ? '/' : c;
      ASSERT_TRUE(model_writer::writeBytesToFile(path, file.bytes));
    }
    for (const bfm_writer::SSampleFile& file : bfm_writer::sampleCharacterFiles()) {
      ASSERT_TRUE(model_writer::writeBytesToFile(file.path, file.bytes));
    }
    ASSERT_TRUE(model_writer::writeBytesToFile("art/pedestal.tex", flatTexture(kPedestalColour)));
    invalidateDiskPathCache();
    CMini3D::cacheStockTextures();
    activateAnimCaches();
    CDeformableModelCache::setActive(true);
    installGameItemModelHost();
    SCatalogueItemDef rod = makeCatalogueItem(1, "Figure Trigger Rod", 60.0);
    rod.modelName = "hero";
    rod.skinned = 1;
    CCatalogueWriter w;
    w.header(2, 1);
    w.item(rod);
    w.containers({{"Tackle Box", 0, {{"Rods", {{rod.name, 1, 1}}}}}});
    std::filesystem::create_directories("data");
    ASSERT_TRUE(writeCatalogueFile("data/tarvo.inb", w.bytes));
    invalidateDiskPathCache();
    m_inventory.emplace();
    ASSERT_TRUE(m_inventory->loadCatalogue("tarvo.inb", "data"));
    m_item = m_inventory->findCatalogueItem("Figure Trigger Rod");
    ASSERT_NE(m_item, nullptr);
    ASSERT_TRUE(m_item->bindModel(false));
  }

  void TearDown() override {
    setCardModelDrawer(nullptr);
    m_inventory.reset();
    CDeformableModelCache::reset();
    purgeAnimCaches();
    setItemModelHost(nullptr);
    if (m_started) {
      CMaterialCache::purge(0);
      CMini3D::freeTextureCache();
      stopOffscreenDrawing();
    }
  }

  // One frame of the menu: the carousel (pedestal, then its front card) on
  // the plane; the card's model only when drawer is set.
  SImage drawMenuFrame(ICardModelDrawer* drawer) {
    setCardModelDrawer(drawer);
    CMini3D::beginScene();
    CMini3D::clearWithColour(1 | 2, 0xFF000000);
    placeCameraAtOriginLookingDownZ(1.0f, 1000.0f);
    deselectMaterial();
    CMini3D::setShaderMode(0);
    CUIContainer root(nullptr);
    auto* carousel = new CommonInventoryCarousel(&root, 1);
    carousel->background.setName("pedestal");
    EXPECT_TRUE(CMini3D::cacheTexture(&carousel->background, nullptr, nullptr));
    new CommonInvCarouselItem(carousel, 2, 0, m_item, 1);
    carousel->open = 1;
    carousel->fade = 1.0f;
    const float angles[3] = {0.0f, 0.0f, 0.0f};
    const float point[3] = {0.0f, 0.0f, kPlane};
    CMini3D::pushAngles(angles, point);
    CMini3D::clear(2);
    carousel->draw(0.0f, 0.0f, 0.0f, 1.0f);
    CMini3D::popMatrix();
    CMini3D::endScene();
    setCardModelDrawer(nullptr);
    return readRenderTextureImage(g_renderer.masterBackBuffer, kWidth, kHeight);
  }

  // The screen rectangle of a box given in the camera's frame.
  static void project(const CVector& lo, const CVector& hi, float* left, float* top, float* right, float* bottom) {
    *left = *top = 1e9f;
    *right = *bottom = -1e9f;
    for (int32_t corner = 0; corner < 8; ++corner) {
      const float p[3] = {(corner & 1) != 0 ? hi.x : lo.x, (corner & 2) != 0 ? hi.y : lo.y,
                          (corner & 4) != 0 ? hi.z : lo.z};
      SProjectedPoint q;
      CMini3D::projectPoint(p, &q);
      *left = std::min(*left, q.screenX);
      *right = std::max(*right, q.screenX);
      *top = std::min(*top, q.screenY);
      *bottom = std::max(*bottom, q.screenY);
    }
  }

  CTestWorkingFolder m_folder{"vellicor_card_pixels"};
  bool m_started = false;
  std::optional<CInventory> m_inventory;
  CItem* m_item = nullptr;
};

TEST_F(CardPixelTest, ATackleBoxCardShowsItsModelOverThePedestal) {
  if (!m_started) return;
  const SImage bare = drawMenuFrame(nullptr);
  const SImage card = drawMenuFrame(&gameCardModelDrawer());

  // Where the placement puts the model, worked out from its bounds by hand:
  // size (3.2, 7.2, 1.0), diagonal d = 7.94; a tackle-box card stands at
  // (0.5 d, -0.02 d, -20 + 8 + 3 d) on the plane, moved back by its centre
  // and scaled by 0.8333 about that point. It turns about y, so its half
  // width on x and z is at most the half diagonal of the 3.2 x 1.0 base.
  CVector lo, hi;
  ASSERT_TRUE(gameCardModelDrawer().getBounds(*m_item, &lo, &hi));
  const float sx = hi.x - lo.x, sy = hi.y - lo.y, sz = hi.z - lo.z;
  const float d = std::sqrt(sx * sx + sy * sy + sz * sz);
  const CVector centre(0.5f * d, -0.02f * d, kPlane - 12.0f + 3.0f * d);
  EXPECT_NEAR(d, 7.94f, 0.01f);
  EXPECT_GT(centre.z, kPlane) << "the model stands behind the menu plane and its pedestal";
  const float halfBase = 0.8333333f * 0.5f * std::sqrt(sx * sx + sz * sz);
  const float halfHeight = 0.8333333f * 0.5f * sy;
  float left, top, right, bottom;
  CMini3D::beginScene();
  placeCameraAtOriginLookingDownZ(1.0f, 1000.0f);
  project(CVector(centre.x - halfBase, centre.y - halfHeight, centre.z - halfBase),
          CVector(centre.x + halfBase, centre.y + halfHeight, centre.z + halfBase), &left, &top, &right, &bottom);
  CMini3D::endScene();

  // The pixels the card changed: enough of them, gathered about the box's
  // middle, and none left of the screen's centre (the card stands at
  // x = 0.5 d to the right).
  int32_t changed = 0, leftOfCentre = 0;
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const size_t i = static_cast<size_t>(y) * kWidth + static_cast<size_t>(x);
      if (card[i] == bare[i]) continue;
      ++changed;
      leftOfCentre += x < kWidth / 2 ? 1 : 0;
      minX = std::min(minX, x + 0.5f);
      maxX = std::max(maxX, x + 0.5f);
      minY = std::min(minY, y + 0.5f);
      maxY = std::max(maxY, y + 0.5f);
    }
  }
  const float area = (right - left) * (bottom - top);
  EXPECT_GT(static_cast<float>(changed), area * 0.1f)
      << "the model shows within " << left << "," << top << " - " << right << "," << bottom;
  EXPECT_EQ(leftOfCentre, 0);
  if (changed > 0) {
    const float midX = 0.5f * (minX + maxX), midY = 0.5f * (minY + maxY);
    EXPECT_GT(midX, left);
    EXPECT_LT(midX, right);
    EXPECT_GT(midY, top);
    EXPECT_LT(midY, bottom);
  }
  // The pedestal itself: the bare picture is not black where the model
  // stands.
  const size_t middle = static_cast<size_t>((top + bottom) / 2) * kWidth + static_cast<size_t>((left + right) / 2);
  EXPECT_NE(bare[middle] & 0xFFFFFFu, 0u);
}

}  // namespace
