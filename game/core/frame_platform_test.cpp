#include "core/frame_platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/game_test_support.h"
#include "render/mini3d.h"
#include "render/texture_cache.h"

// Every heap allocation of the core's test program is counted here, so a
// test can check that a per-frame path allocates nothing. The count only
// adds to what malloc does: no other test sees a difference.
namespace {
std::atomic<int64_t> g_allocations{0};
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

class FramePlatform : public CGameTest {
 protected:
  void SetUp() override {
    CGameTest::SetUp();
    // The textures: the placeholder, without a device.
    setTextureRecoveryHook(makeMissingTexture);
    CMini3D::allocTextureCache(64);
  }
  void TearDown() override {
    CMini3D::freeTextureCache();
    setTextureRecoveryHook(nullptr);
    CGameTest::TearDown();
  }
};

// A HUD frame draws its textured polygons again every frame: once the
// platform knows their textures, finding one by its name allocates nothing,
// however many it knows and however long their names (the HUD's run past
// any string's inline room).
TEST_F(FramePlatform, AKnownHudTextureIsFoundWithoutAllocating) {
  CWindowFramePlatform window;
  const char* const names[] = {"hud\\frame_platform_test_compass_ring.tex", "hud\\frame_platform_test_depth_gauge.tex",
                               "hud\\frame_platform_test_line_tension_bar.tex"};
  const float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  // Fully transparent: the polygon itself is not drawn, its texture is
  // still looked up and cached.
  constexpr uint32_t kClear = 0x00FFFFFFu;
  for (const char* name : names) window.drawHudPoly(0, 0, 16, 16, uv, kClear, name);
  const int64_t before = g_allocations.load();
  for (int32_t frame = 0; frame < 3; ++frame)
    for (const char* name : names) window.drawHudPoly(0, 0, 16, 16, uv, kClear, name);
  EXPECT_EQ(g_allocations.load() - before, 0);
}

}  // namespace
