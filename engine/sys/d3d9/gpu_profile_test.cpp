/*
 * Draws quads into a small render target and the back buffer of an OpenGL device, then checks how
 * the profiler cut that work into sections. The fixture builds a system, a device and the objects
 * one draw needs, and releases them in reverse. A profiling test begins a profile, opens pass and
 * kind scopes around its device calls, ends the profile and only then reads the sections. The last
 * test runs with no profile and checks that tags are not kept then.
 */
#include "sys/d3d9/gpu_profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sys/d3d9/gl_device.h"

namespace {

struct SVertex {
  float x, y, z;
  uint32_t colour;
};
// The offsets must follow SVertex: three floats fill bytes 0 to 11, so the colour sits at 12 and
// the stride is 16.
constexpr SVertexElement kElements[] = {
    {0, 0, kDeclFloat3, 0, kUsagePosition, 0},
    {0, 12, kDeclColor, 0, kUsageColor, 0},
    kDeclEnd,
};
const char* const kVertexShader =
    "in vec3 inPosition;\n"
    "in vec4 inColor0;\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "  gl_Position = vec4(inPosition, 1.0);\n"
    "  colour = inColor0;\n"
    "}\n";
const char* const kPixelShader =
    "in vec4 colour;\n"
    "void main() { fragColor = colour; }\n";

// The sections that drew, cleared or copied (a section that did none is kept
// only for the time it took, the engine's own work between waits).
std::vector<SGpuProfileSection> worked(const SGpuProfile& profile) {
  std::vector<SGpuProfileSection> out;
  for (const SGpuProfileSection& s : profile.sections) {
    if (s.draws + s.clears + s.copies > 0) out.push_back(s);
  }
  return out;
}

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;

// Sections cut by pass, kind and target on the OpenGL device, each with its
// draws, triangles and the pixels its draws wrote.
class GpuProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument 0 leaves a driver already chosen in the environment in force.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    system = createGlRenderSystem(32);
    ASSERT_NE(system, nullptr);
    SPresentParams params = {};
    params.backBufferWidth = kWidth;
    params.backBufferHeight = kHeight;
    params.backBufferFormat = kFmtX8R8G8B8;
    params.windowed = 1;
    params.enableAutoDepthStencil = 1;
    params.autoDepthStencilFormat = kFmtD24S8;
    ASSERT_EQ(system->createDevice(0, nullptr, 0, &params, &device), kResultOk);
    ASSERT_EQ(device->createVertexShader(kVertexShader, std::strlen(kVertexShader), &vs), kResultOk);
    ASSERT_EQ(device->createPixelShader(kPixelShader, std::strlen(kPixelShader), &ps), kResultOk);
    ASSERT_EQ(device->createVertexDeclaration(kElements, &declaration), kResultOk);
    ASSERT_EQ(device->createTexture(16, 16, 1, kUsageRenderTarget, kFmtA8R8G8B8, kPoolDefault, &target),
              kResultOk);
    ASSERT_EQ(target->getSurfaceLevel(0, &targetSurface), kResultOk);
    ASSERT_EQ(device->getBackBuffer(0, &back), kResultOk);
  }
  void TearDown() override {
    // A fatal assertion can leave a test before its own endGpuProfile, so the profile is ended
    // here too; after a normal run this is a second call.
    endGpuProfile();
    for (IDeviceObject* object : {static_cast<IDeviceObject*>(back), static_cast<IDeviceObject*>(targetSurface),
                                  static_cast<IDeviceObject*>(target), static_cast<IDeviceObject*>(declaration),
                                  static_cast<IDeviceObject*>(ps), static_cast<IDeviceObject*>(vs)}) {
      // SetUp stops at its first failed assertion, so later pointers may still be null.
      if (object != nullptr) object->release();
    }
    if (device != nullptr) device->release();
    if (system != nullptr) system->release();
  }
  // A quad over the left half of the bound target (two triangles).
  void drawLeftHalf() {
    device->setVertexShader(vs);
    device->setPixelShader(ps);
    device->setVertexDeclaration(declaration);
    // Culling and depth are off so that neither winding nor an earlier quad can drop pixels; the
    // sample counts below depend on it.
    device->setRenderState(kRsCullMode, kCullNone);
    device->setRenderState(kRsZEnable, 0);
    const uint32_t c = 0xFFFF0000u;
    // In clip space x from -1 to 0 is the left half: 8 x 16 = 128 pixels of the small target, 32 x
    // 48 = 1536 of the back buffer.
    const SVertex quad[6] = {{-1, -1, 0, c}, {0, -1, 0, c}, {0, 1, 0, c},
                             {-1, -1, 0, c}, {0, 1, 0, c},  {-1, 1, 0, c}};
    ASSERT_EQ(device->drawPrimitiveUP(kPrimTriangleList, 2, quad, sizeof(SVertex)), kResultOk);
  }

  IRenderSystem* system = nullptr;
  IRenderDevice* device = nullptr;
  IRenderVertexShader* vs = nullptr;
  IRenderPixelShader* ps = nullptr;
  IRenderVertexDeclaration* declaration = nullptr;
  IRenderTexture* target = nullptr;
  IRenderSurface* targetSurface = nullptr;
  IRenderSurface* back = nullptr;
};

TEST_F(GpuProfileTest, SectionsFollowLabelsAndTargets) {
  const char* const kShadow = "shadow";
  const char* const kMain = "main";
  const char* const kTrees = "trees";
  const char* const kActor = "actor";
  int entry = 0;
  SGpuProfile profile;
  beginGpuProfile(&profile);
  ASSERT_TRUE(gpuProfileOn());
  gpuProfileTag(&entry, kActor, "CBoat");
  device->beginScene();
  {
    const CGpuProfilePass pass(kShadow);
    device->setRenderTarget(0, targetSurface);
    device->clear(0, nullptr, kClearTarget, 0, 1.0f, 0);
    // Opened after the clear, so the clear belongs to the pass with an empty kind and becomes a
    // section of its own.
    const CGpuProfileKind kind(kTrees);
    drawLeftHalf();
    drawLeftHalf();
  }
  {
    const CGpuProfilePass pass(kMain);
    device->setRenderTarget(0, back);
    const char* kind = nullptr;
    const char* detail = nullptr;
    ASSERT_TRUE(gpuProfileTagOf(&entry, &kind, &detail));
    const CGpuProfileKind tagged(kind, detail);
    drawLeftHalf();
  }
  device->endScene();
  endGpuProfile();
  EXPECT_FALSE(gpuProfileOn());
  EXPECT_FALSE(gpuProfileTagOf(&entry, nullptr, nullptr)) << "tags end with the profile";

  const std::vector<SGpuProfileSection> sections = worked(profile);
  ASSERT_EQ(sections.size(), 3u);
  const SGpuProfileSection& clear = sections[0];
  // EXPECT_EQ on two char pointers compares addresses, so the profile must hand back the very
  // label it was given; EXPECT_STREQ compares text.
  EXPECT_EQ(clear.pass, kShadow);
  EXPECT_STREQ(clear.kind, "");
  EXPECT_EQ(clear.clears, 1u);
  EXPECT_EQ(clear.draws, 0u);
  EXPECT_EQ(clear.targetWidth, 16);
  const SGpuProfileSection& trees = sections[1];
  EXPECT_EQ(trees.pass, kShadow);
  EXPECT_EQ(trees.kind, kTrees);
  EXPECT_EQ(trees.draws, 2u);
  EXPECT_EQ(trees.triangles, 4u);
  // With depth off the second quad overwrites the first and is counted again: 2 x 128 = 256.
  EXPECT_EQ(trees.samples, 2u * 8u * 16u) << "two quads over half of a 16 x 16 target";
  EXPECT_FALSE(trees.backBuffer);
  const SGpuProfileSection& boat = sections[2];
  EXPECT_EQ(boat.pass, kMain);
  EXPECT_EQ(boat.kind, kActor);
  EXPECT_STREQ(boat.detail, "CBoat");
  EXPECT_TRUE(boat.backBuffer);
  EXPECT_EQ(boat.targetWidth, static_cast<int32_t>(kWidth));
  EXPECT_EQ(boat.samples, kWidth / 2 * kHeight);
}

TEST_F(GpuProfileTest, PassesAloneLeaveKindsOut) {
  SGpuProfile profile;
  profile.byKind = false;
  beginGpuProfile(&profile);
  device->beginScene();
  device->setRenderTarget(0, back);
  {
    const CGpuProfilePass pass("main");
    const CGpuProfileKind sky("sky");
    drawLeftHalf();
    // The sky scope is still open here. With kinds counted, the change would split the pass; with
    // byKind false both draws land in one section.
    const CGpuProfileKind trees("trees");
    drawLeftHalf();
  }
  device->endScene();
  endGpuProfile();
  const std::vector<SGpuProfileSection> sections = worked(profile);
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_STREQ(sections[0].kind, "");
  EXPECT_EQ(sections[0].draws, 2u);
}

TEST_F(GpuProfileTest, OffCountsNothing) {
  const CGpuProfilePass pass("main");
  device->beginScene();
  drawLeftHalf();
  device->endScene();
  EXPECT_FALSE(gpuProfileOn());
  int entry = 0;
  // With no profile running the tag is dropped, so the lookup below finds nothing.
  gpuProfileTag(&entry, "actor", nullptr);
  const char* kind = nullptr;
  const char* detail = nullptr;
  EXPECT_FALSE(gpuProfileTagOf(&entry, &kind, &detail));
}

}  // namespace
