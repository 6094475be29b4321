// Token-stream shaders drawn on the OpenGL device (SDL's offscreen driver on
// Mesa) into a float target and read back: each instruction case is one
// full-screen pass whose result lands in the target, compared with the value
// the instruction reference documents (edge values included).

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "sm3_assembler/sm3_assembler.h"
#include "sys/d3d9/gl_device.h"

namespace {

// Side in pixels of the back buffer, the target and the depth surface. The quad's texture
// coordinates run from 0 to 1 across it, so a 4x4 texture is read at one texel a pixel; the biased
// read further down relies on that.
constexpr uint32_t kSize = 4;
constexpr float kInf = std::numeric_limits<float>::infinity();

// Full-screen triangles, clockwise on screen (front-facing): clip position,
// then a texture coordinate.
struct SVertex {
  float x, y, z, w;
  // Fed to the shader as one four-component texcoord0. Every vertex of kQuad has s = 0 and t = 1,
  // so a pixel shader sees v0.w = 1, which texldb takes as its level bias.
  float u, v, s, t;
};
// Two triangles that share the diagonal from top right to bottom left. Keep the winding of both
// when editing: the vFace case expects a positive value. u grows to the right and v downwards, and
// z = 0.5 is the depth the last test compares against 0.25.
constexpr SVertex kQuad[6] = {
    {-1, 1, 0.5f, 1, 0, 0, 0, 1}, {1, 1, 0.5f, 1, 1, 0, 0, 1},  {-1, -1, 0.5f, 1, 0, 1, 0, 1},
    {1, 1, 0.5f, 1, 1, 0, 0, 1},  {1, -1, 0.5f, 1, 1, 1, 0, 1}, {-1, -1, 0.5f, 1, 0, 1, 0, 1},
};
// The offsets mirror SVertex: the position takes bytes 0 to 15 and the texture coordinate starts
// at 16, after four floats. A change to SVertex has to be made here too, since draw passes
// sizeof(SVertex) as the stride.
constexpr SVertexElement kElements[] = {
    {0, 0, kDeclFloat4, 0, kUsagePosition, 0},
    {0, 16, kDeclFloat4, 0, kUsageTexCoord, 0},
    kDeclEnd,
};

const char* const kPassVertex =
    "vs_3_0\n"
    "dcl_position v0\n"
    "dcl_texcoord0 v1\n"
    "dcl_position o0\n"
    "dcl_texcoord0 o1\n"
    "mov o0, v0\n"
    "mov o1, v1\n";

// A plain aggregate of 16 bytes, so the tables can fill it with braces and readPixel can copy one
// float pixel straight into it.
struct SVec4 {
  float v[4];
};

// Builds a fresh device and float target for each test, so render states, constants and bound
// textures do not carry over from one test to the next. Tests create shaders through the helpers,
// call draw, then compare readPixel with sameVec4.
class Sm3PixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument 0 leaves a driver already chosen in the environment in place. It has to
    // run before the render system is created to have an effect on it.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    system = createGlRenderSystem(32);
    ASSERT_NE(system, nullptr);
    SPresentParams params = {};
    params.backBufferWidth = kSize;
    params.backBufferHeight = kSize;
    params.backBufferFormat = kFmtX8R8G8B8;
    params.windowed = 1;
    ASSERT_EQ(system->createDevice(0, nullptr, 0, &params, &device), kResultOk);
    // Tests draw into this texture and not into the 8-bit back buffer, because expected values
    // include negatives, 1001, -FLT_MAX and infinity, which an 8-bit format would clamp.
    ASSERT_EQ(device->createTexture(kSize, kSize, 1, kUsageRenderTarget, kFmtA32B32G32R32F,
                                    kPoolDefault, &targetTexture),
              kResultOk);
    ASSERT_EQ(targetTexture->getSurfaceLevel(0, &target), kResultOk);
    ASSERT_EQ(device->createDepthStencilSurface(kSize, kSize, kFmtD24S8, 0, false, &depth),
              kResultOk);
    device->setRenderTarget(0, target);
    device->setDepthStencilSurface(depth);
    // Depth testing and culling start switched off so that neither can hide an instruction's
    // result. The depth test at the end switches the first back on for itself.
    device->setRenderState(kRsZEnable, 0);
    device->setRenderState(kRsCullMode, kCullNone);
    ASSERT_EQ(device->createVertexDeclaration(kElements, &declaration), kResultOk);
    device->setVertexDeclaration(declaration);
  }
  void TearDown() override {
    // Releases run from dependents to owners: shaders and textures made by the test, then the
    // fixture's own resources, the surface before the texture it came from, and the device and
    // system last.
    for (IDeviceObject* object : objects) {
      object->release();
    }
    declaration->release();
    depth->release();
    target->release();
    targetTexture->release();
    device->release();
    system->release();
  }

  // Assembles the text to a token stream and creates the shader from it. The expectations are
  // non-fatal, so a failure is recorded and the method still returns, with null if the device
  // stored no shader. The fixture keeps the reference and releases it in TearDown, so callers must
  // not release it.
  IRenderVertexShader* vertexShader(const std::string& text) {
    std::string error;
    const std::string bytes = sm3_assembler::assembleBytes(text, &error);
    EXPECT_FALSE(bytes.empty()) << error;
    IRenderVertexShader* shader = nullptr;
    EXPECT_EQ(device->createVertexShader(bytes.data(), bytes.size(), &shader), kResultOk)
        << glShaderLog();
    if (shader != nullptr) {
      objects.push_back(shader);
    }
    return shader;
  }
  // The pixel counterpart of vertexShader, with the same ownership and the same null result on
  // failure. Tests that create many shaders in a loop keep them all alive until TearDown.
  IRenderPixelShader* pixelShader(const std::string& text) {
    std::string error;
    const std::string bytes = sm3_assembler::assembleBytes(text, &error);
    EXPECT_FALSE(bytes.empty()) << error;
    IRenderPixelShader* shader = nullptr;
    EXPECT_EQ(device->createPixelShader(bytes.data(), bytes.size(), &shader), kResultOk)
        << glShaderLog();
    if (shader != nullptr) {
      objects.push_back(shader);
    }
    return shader;
  }

  // Clears the target to (0, 0, 0, 1), draws the pair over it.
  void draw(IRenderVertexShader* vs, IRenderPixelShader* ps, const SVertex* vertices = kQuad) {
    // Clearing depth to 1.0 lets the first draw pass a less-than test. The clear also means that a
    // second call to draw wipes the first, so a test that layers two quads must issue the second
    // draw itself.
    device->clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
    device->setVertexShader(vs);
    device->setPixelShader(ps);
    EXPECT_EQ(device->drawPrimitiveUP(kPrimTriangleList, 2, vertices, sizeof(SVertex)), kResultOk);
  }

  // Locks the whole surface read-only and copies out one pixel, with row 0 at the top as vPos
  // counts it: the vPos case reads (1, 2) and expects 1, 2.
  SVec4 readPixel(uint32_t x, uint32_t y) {
    SVec4 out = {};
    SLockedRect locked;
    EXPECT_EQ(target->lockRect(&locked, nullptr, kLockReadOnly), kResultOk);
    // Rows are stepped by the pitch the lock reports, which may exceed the 64 bytes of four
    // pixels; a pixel is four floats, hence 16. With a pitch of 64, pixel (1, 2) starts at byte 2
    // * 64 + 16 = 144.
    std::memcpy(out.v, static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * 16, 16);
    target->unlockRect();
    return out;
  }

  IRenderSystem* system = nullptr;
  IRenderDevice* device = nullptr;
  IRenderTexture* targetTexture = nullptr;
  IRenderSurface* target = nullptr;
  IRenderSurface* depth = nullptr;
  IRenderVertexDeclaration* declaration = nullptr;
  // Everything a test creates beyond the fixture's own objects; each entry stands for one
  // reference that TearDown releases.
  std::vector<IDeviceObject*> objects;
};

bool near(float got, float want) {
  // Infinities must match exactly, sign included. Without this branch, infinity minus infinity
  // would give NaN and a correct rcp of 0 would fail; it also keeps -infinity from passing where
  // -FLT_MAX is wanted.
  if (std::isinf(want) || std::isinf(got)) {
    return got == want;
  }
  return std::fabs(got - want) <= 1e-4f * std::max(1.0f, std::fabs(want));
}

::testing::AssertionResult sameVec4(const SVec4& got, const SVec4& want) {
  // Stops at the first component that differs but prints all four of both vectors, since the
  // others often show which swizzle or mask went wrong.
  for (int32_t i = 0; i < 4; ++i) {
    if (!near(got.v[i], want.v[i])) {
      return ::testing::AssertionFailure()
             << "got (" << got.v[0] << ", " << got.v[1] << ", " << got.v[2] << ", " << got.v[3]
             << "), want (" << want.v[0] << ", " << want.v[1] << ", " << want.v[2] << ", "
             << want.v[3] << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

// One instruction case: pixel shader lines after "ps_3_0" (or vertex lines
// writing o1 when vertex is set; the pixel shader then shows texcoord0),
// the float constants c0..c4 of that stage, and the documented result.
struct SCase {
  const char* name;
  // Selects the stage under test, and with it which shader receives the code and which constant
  // registers are loaded.
  bool vertex;
  const char* code;
  // Rows and components left out of an initializer are zero, and all five rows are uploaded, so a
  // case can count on unlisted constants up to c4 reading zero.
  float constants[5][4];
  SVec4 want;
};

// Cases often preload r0 so that components an instruction must leave alone show up in the result.
// In "predicates", c0 > c1 is true for x alone, so the masked mov turns (7, 7, 7, 7) into (1, 7,
// 7, 7), and the add under !p0.x is skipped, leaving w at 7. In "subroutines", l0 runs once
// directly and once from l1, which only the negated call enters, so x and y both end at 2.
const SCase kCases[] = {
    {"mov and a full swizzle", false, "mov oC0, c0.wzyx\n", {{1, 2, 3, 4}}, {{4, 3, 2, 1}}},
    {"add with a negated source", false, "add oC0, c0, -c1\n", {{1, 2, 3, 4}, {0.5f, 1, 1, 1}},
     {{0.5f, 1, 2, 3}}},
    {"sub", false, "sub oC0, c0, c1\n", {{1, 2, 3, 4}, {4, 3, 2, 1}}, {{-3, -1, 1, 3}}},
    {"mul with a replicate swizzle", false, "mul oC0, c0, c1.y\n", {{1, 2, 3, 4}, {0, 3, 0, 0}},
     {{3, 6, 9, 12}}},
    {"mad", false, "mad oC0, c0, c1, c2\n", {{1, 2, 3, 4}, {2, 2, 2, 2}, {1, 0, -1, 0}},
     {{3, 4, 5, 8}}},
    {"rcp of 0, 1 and 4, one write mask each", false,
     "rcp r0.x, c0.x\nrcp r0.y, c0.y\nrcp r0.z, c0.z\nmov r0.w, c0.w\nmov oC0, r0\n",
     {{0, 1, 4, 7}}, {{kInf, 1, 0.25f, 7}}},
    {"rsq of 0, -4 (sign ignored), 1 and 16", false,
     "rsq r0.x, c0.x\nrsq r0.y, c0.y\nrsq r0.z, c0.z\nrsq r0.w, c0.w\nmov oC0, r0\n",
     {{0, -4, 1, 16}}, {{kInf, 0.5f, 1, 0.25f}}},
    {"log of 0 is -FLT_MAX, of a negative its magnitude's", false,
     "log r0.x, c0.x\nlog r0.y, c0.y\nlogp r0.z, c0.z\nlog r0.w, c0.w\nmov oC0, r0\n",
     {{0, 8, -4, 1}}, {{-FLT_MAX, 3, 2, 0}}},
    {"exp and expp", false, "exp r0.xy, c0.x\nexpp r0.zw, c0.y\nmov oC0, r0\n", {{3, -1}},
     {{8, 8, 0.5f, 0.5f}}},
    {"pow of a negative base uses its magnitude", false,
     "pow r0.x, c0.x, c0.y\npow r0.y, c0.z, c0.w\npow r0.z, c1.x, c1.y\nmov r0.w, c1.w\nmov oC0, r0\n",
     {{-2, 2, -8, 1.0f / 3}, {3, 0, 0, 5}}, {{4, 2, 1, 5}}},
    {"frc of negatives", false, "frc oC0, c0\n", {{-0.25f, 1.5f, -2, -1.75f}},
     {{0.75f, 0.5f, 0, 0.25f}}},
    {"cmp takes src1 where src0 >= 0, -0 included", false, "cmp oC0, c0, c1, c2\n",
     {{-1, 0, 1, -0.0f}, {1, 1, 1, 1}, {2, 2, 2, 2}}, {{2, 1, 1, 1}}},
    {"min and max", false, "min r0.xy, c0, c1\nmax r0.zw, c0, c1\nmov oC0, r0\n",
     {{1, 5, 1, 5}, {2, 3, 2, 3}}, {{1, 3, 2, 5}}},
    {"slt and sge", false, "slt r0.xy, c0, c1\nsge r0.zw, c0, c1\nmov oC0, r0\n",
     {{1, 2, 1, 2}, {2, 2, 2, 2}}, {{1, 0, 0, 1}}},
    {"dp3, dp4 and dp2add", false,
     "dp3 r0.x, c0, c1\ndp4 r0.y, c0, c1\ndp2add r0.z, c0, c1, c2.w\nmov r0.w, c2.x\nmov oC0, r0\n",
     {{1, 2, 3, 4}, {1, 1, 1, 1}, {9, 0, 0, 10}}, {{6, 10, 13, 9}}},
    {"abs modifier and abs instruction", false, "mov r0.xy, c0_abs\nabs r0.zw, c0\nmov oC0, r0\n",
     {{-1, 2, -3, -4}}, {{1, 2, 3, 4}}},
    {"negated abs modifier", false, "mov oC0, -c0_abs\n", {{-1, 2, -3, 0}}, {{-1, -2, -3, 0}}},
    {"saturate", false, "mov_sat oC0, c0\n", {{-1, 0.5f, 2, 1}}, {{0, 0.5f, 1, 1}}},
    {"lrp", false, "lrp oC0, c0, c1, c2\n", {{0.25f, 0, 1, 0.5f}, {4, 4, 4, 4}, {0, 1, 2, 2}},
     {{1, 1, 4, 3}}},
    {"nrm, and nrm of zero", false, "nrm r0, c0\nnrm r1, c1\nmov r0.z, r1.x\nmov oC0, r0\n",
     {{3, 4, 0, 2}, {0, 0, 0, 0}}, {{0.6f, 0.8f, 0, 0.4f}}},
    {"crs", false, "mov r0, c2\ncrs r0.xyz, c0, c1\nmov oC0, r0\n",
     {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 7}}, {{0, 0, 1, 7}}},
    {"sincos", false, "mov r0, c1\nsincos r0.xy, c0.x\nmov oC0, r0\n", {{0, 0, 0, 0}, {5, 5, 5, 5}},
     {{1, 0, 5, 5}}},
    {"m4x4", false, "m4x4 oC0, c0, c1\n",
     {{1, 2, 3, 1}, {1, 0, 0, 10}, {0, 1, 0, 20}, {0, 0, 1, 30}, {1, 1, 1, 1}}, {{11, 22, 33, 7}}},
    {"m4x3, m3x3, m3x2 and m3x4", false,
     "mov r0, c0.w\nm4x3 r1.xyz, c0, c1\nm3x2 r0.xy, c0, c1\nm3x3 r2.xyz, c0, c1\n"
     "m3x4 r3, c0, c1\nmov r0.z, r1.z\nadd r0.w, r2.z, r3.w\nmov oC0, r0\n",
     {{1, 2, 3, 1}, {1, 0, 0, 10}, {0, 1, 0, 20}, {0, 0, 1, 30}, {1, 1, 1, 1}},
     {{1, 2, 33, 9}}},
    {"vertex sgn", true, "sgn o1, c0, r1, r2\n", {{-3, 0, 2, -0.5f}}, {{-1, 0, 1, -1}}},
    {"vertex mova and relative constants", true, "mova a0.xy, c0\nmov o1, c[a0.y + 1]\n",
     {{0.4f, 1.6f, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {7, 8, 9, 10}}, {{7, 8, 9, 10}}},
    {"def overrides the register", false, "def c1, 1.5, -2, 0, 1e3\nadd oC0, c0, c1\n",
     {{1, 1, 1, 1}, {9, 9, 9, 9}}, {{2.5f, -1, 1, 1001}}},
    {"rep sums", false, "defi i0, 3, 0, 0, 0\nmov r0, c1\nrep i0\nadd r0, r0, c0\nendrep\nmov oC0, r0\n",
     {{1, 2, 0, 0}, {0, 0, 5, 5}}, {{3, 6, 5, 5}}},
    {"loop counts aL and reads relatively", false,
     "defi i1, 3, 1, 1, 0\nmov r0, c0.x\nloop aL, i1\nadd r0, r0, c[aL + 0]\nendloop\nmov oC0, r0\n",
     {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 4, 0}}, {{1, 2, 4, 0}}},
    {"break and breakc leave the loop", false,
     "defi i0, 10, 0, 0, 0\nmov r0, c1\nrep i0\nadd r0.x, r0.x, c0.x\nbreak_ge r0.x, c0.y\n"
     "endrep\nrep i0\nadd r0.y, r0.y, c0.x\nif_ne c0.x, c0.z\nbreak\nendif\nendrep\nmov oC0, r0\n",
     {{1, 4, 2, 0}, {0, 0, 3, 3}}, {{4, 1, 3, 3}}},
    {"if and else on bools", false,
     "defb b0, true\ndefb b1, false\nmov r0, c1\nif b0\nmov r0.x, c0.x\nelse\nmov r0.x, c0.y\nendif\n"
     "if b1\nmov r0.y, c0.x\nelse\nmov r0.y, c0.y\nendif\nif !b1\nmov r0.z, c0.z\nendif\nmov oC0, r0\n",
     {{1, 2, 3, 0}, {0, 0, 0, 9}}, {{1, 2, 3, 9}}},
    {"predicates", false,
     "setp_gt p0, c0, c1\nmov r0, c2\n(p0) mov r0, c3\n(!p0.x) add r0.w, r0.w, c0.w\nmov oC0, r0\n",
     {{1, 0, 3, 0}, {0, 0, 5, 5}, {7, 7, 7, 7}, {1, 2, 3, 4}}, {{1, 7, 7, 7}}},
    {"predicated flow: if p0 and breakp", false,
     "defi i0, 8, 0, 0, 0\nmov r0, c1\nrep i0\nadd r0.x, r0.x, c0.x\nsetp_ge p0.x, r0.x, c0.y\n"
     "breakp p0.x\nendrep\nif p0.x\nmov r0.y, c0.z\nendif\nmov oC0, r0\n",
     {{1, 3, 5, 0}, {0, 0, 0, 2}}, {{3, 5, 0, 2}}},
    {"subroutines", false,
     "defb b2, false\nmov r0, c1\ncall l0\ncallnz l1, b2\ncallnz l1, !b2\nmov oC0, r0\nret\n"
     "label l0\nadd r0.x, r0.x, c0.x\nret\nlabel l1\nadd r0.y, r0.y, c0.y\ncall l0\nret\n",
     {{1, 2, 0, 0}, {0, 0, 0, 0}}, {{2, 2, 0, 0}}},
    {"vPos holds the pixel's integer position", false, "dcl vPos.xy\nmov r0, c0\nmov r0.xy, vPos\nmov oC0, r0\n",
     {{0, 0, 0, 1}}, {{1, 2, 0, 1}}},
    {"vFace is positive for clockwise triangles", false, "dcl vFace\nmov oC0, vFace\n", {},
     {{1, 1, 1, 1}}},
    {"dsx and dsy of vPos", false, "dcl vPos.xy\ndsx r0, vPos\ndsy r1, vPos\nmov r0.zw, r1.xxxy\nmov oC0, r0\n",
     {}, {{1, 0, 0, 1}}},
    {"texkill keeps a pixel whose xyz are not negative", false,
     "mov r0, c0\ntexkill r0\nmov oC0, c1\n", {{0, 1, 2, -1}, {5, 6, 7, 8}}, {{5, 6, 7, 8}}},
    {"texkill discards a pixel with a negative component", false,
     "mov r0, c0\ntexkill r0\nmov oC0, c1\n", {{0, -1, 2, 1}, {5, 6, 7, 8}}, {{0, 0, 0, 1}}},
};

// Joins the device fixture to the table, so every case runs SetUp and TearDown of its own.
class Sm3InstructionTest : public Sm3PixelTest, public ::testing::WithParamInterface<SCase> {};

TEST_P(Sm3InstructionTest, GivesTheDocumentedValue) {
  const SCase& c = GetParam();
  std::string vs = kPassVertex;
  // v0 is declared for both kinds of case, though a pixel case need not read it; in a vertex case
  // it brings in what the vertex shader wrote to o1.
  std::string ps = "ps_3_0\ndcl_texcoord0 v0\n";
  if (c.vertex) {
    // Position is passed through first so the quad still covers the target; the case's lines then
    // write o1. They work from constants, so all six vertices agree and interpolation does not
    // alter the value.
    vs = std::string("vs_3_0\ndcl_position v0\ndcl_position o0\ndcl_texcoord0 o1\nmov o0, v0\n") +
         c.code;
    ps += "mov oC0, v0\n";
    // Constants go to the stage under test alone. The rows lie one after another in memory, so a
    // pointer to the first serves for all five registers.
    device->setVertexShaderConstantF(0, c.constants[0], 5);
  } else {
    ps += c.code;
    device->setPixelShaderConstantF(0, c.constants[0], 5);
  }
  IRenderVertexShader* vertex = vertexShader(vs);
  IRenderPixelShader* pixel = pixelShader(ps);
  ASSERT_NE(vertex, nullptr);
  ASSERT_NE(pixel, nullptr);
  draw(vertex, pixel);
  // Column and row differ on purpose for the vPos case: swapped axes would give 2, 1, and a row
  // counted from the bottom of the four would give 1 where 2 is wanted.
  EXPECT_TRUE(sameVec4(readPixel(1, 2), c.want)) << c.name;
}

// Makes one test per table row. The generated test names carry an index by default, which is why
// the assertion prints the case's own name.
INSTANTIATE_TEST_SUITE_P(Cases, Sm3InstructionTest, ::testing::ValuesIn(kCases));

// Integer and bool registers set on the device, not defined in the shader.
TEST_F(Sm3PixelTest, IntegerAndBoolRegistersComeFromTheDevice) {
  IRenderVertexShader* vertex = vertexShader(kPassVertex);
  IRenderPixelShader* pixel = pixelShader(
      "ps_3_0\nmov r0, c1\nloop aL, i3\nadd r0.x, r0.x, c0.x\nendloop\n"
      "if b5\nmov r0.y, c0.y\nendif\nif b6\nmov r0.z, c0.y\nendif\nmov oC0, r0\n");
  const float constants[2][4] = {{1, 2, 0, 0}, {0, 0, 0, 0}};
  device->setPixelShaderConstantF(0, constants[0], 2);
  // Five passes, aL starting at 0 and stepping by 1. Each pass adds c0.x = 1, so r0.x ends at 5.
  const int32_t loop[4] = {5, 0, 1, 0};
  ASSERT_EQ(device->setPixelShaderConstantI(3, loop, 1), kResultOk);
  // Sets b5 true and b6 false in one call. The first if copies c0.y = 2 into y, and the second is
  // skipped, so z keeps the 0 it got from c1.
  const int32_t bools[2] = {1, 0};
  ASSERT_EQ(device->setPixelShaderConstantB(5, bools, 2), kResultOk);
  // Two bools from register 15 would reach b16, and i16 lies just past the last integer register;
  // both calls must be refused. The draw afterwards uses the values set before them.
  EXPECT_EQ(device->setPixelShaderConstantB(15, bools, 2), kErrInvalidCall);
  EXPECT_EQ(device->setPixelShaderConstantI(16, loop, 1), kErrInvalidCall);
  draw(vertex, pixel);
  EXPECT_TRUE(sameVec4(readPixel(0, 0), {{5, 2, 0, 0}}));
}

// A vertex and pixel pair meet by semantic, whatever registers each uses:
// texture coordinates, both colours and fog; a pixel input that the vertex
// shader does not write reads zero, and the pair still links.
TEST_F(Sm3PixelTest, VaryingsMeetBySemantic) {
  // Output registers are picked to differ from the pixel shader's inputs: texcoord3 leaves in o7
  // and arrives in v4, color1 leaves in o9 and arrives in v1. Linking by register number would
  // therefore give wrong values.
  IRenderVertexShader* vertex = vertexShader(
      "vs_3_0\ndcl_position v0\ndcl_position o0\ndcl_texcoord3 o7\ndcl_color0 o2\n"
      "dcl_color1 o9\ndcl_fog o5.x\nmov o0, v0\nmov o7, c0\nmov o2, c1\nmov o9, c2\n"
      "mov o5.x, c3.x\n");
  // v5 and v6 are the inputs nobody writes. Both are added to the fog value in w, so the expected
  // 0.125 holds only if they read zero.
  IRenderPixelShader* pixel = pixelShader(
      "ps_3_0\ndcl_color1 v1\ndcl_texcoord3 v4\ndcl_fog v2.x\ndcl_color0 v8\n"
      "dcl_texcoord9 v5\ndcl_normal0 v6\n"
      "mov r0.x, v4.y\nmov r0.y, v8.z\nmov r0.z, v1.w\nadd r0.w, v2.x, v5.x\nadd r0.w, r0.w, v6.y\n"
      "mov oC0, r0\n");
  // Each constant has its one nonzero value in a different component, matching the swizzle that
  // reads it, so a mixed-up varying or component shows as 0 in the result.
  const float constants[4][4] = {{0, 0.25f, 0, 0}, {0, 0, 0.5f, 0}, {0, 0, 0, 0.75f}, {0.125f}};
  device->setVertexShaderConstantF(0, constants[0], 4);
  draw(vertex, pixel);
  EXPECT_TRUE(sameVec4(readPixel(2, 1), {{0.25f, 0.5f, 0.75f, 0.125f}})) << glShaderLog();
}

// Samplers of each kind and each form of read: 2D with explicit level, bias,
// projection and gradients, cube by direction, volume by depth.
TEST_F(Sm3PixelTest, SamplersOfEachKindAndEachRead) {
  // Level 0 red on the left half, green on the right; level 1 blue.
  IRenderTexture* texture = nullptr;
  // Two levels of distinct colours let the result tell which level was read as well as which half.
  ASSERT_EQ(device->createTexture(4, 4, 2, 0, kFmtA8R8G8B8, kPoolManaged, &texture), kResultOk);
  objects.push_back(texture);
  SLockedRect locked;
  ASSERT_EQ(texture->lockRect(0, &locked, nullptr, 0), kResultOk);
  for (int32_t y = 0; y < 4; ++y) {
    // The pitch counts bytes, so the row offset is added before the cast to 32-bit texels.
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch);
    for (int32_t x = 0; x < 4; ++x) {
      row[x] = x < 2 ? 0xFFFF0000u : 0xFF00FF00u;
    }
  }
  texture->unlockRect(0);
  ASSERT_EQ(texture->lockRect(1, &locked, nullptr, 0), kResultOk);
  for (int32_t y = 0; y < 2; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch);
    row[0] = row[1] = 0xFF0000FFu;
  }
  texture->unlockRect(1);
  IRenderCubeTexture* cube = nullptr;
  ASSERT_EQ(device->createCubeTexture(1, 1, 0, kFmtA8R8G8B8, kPoolManaged, &cube), kResultOk);
  objects.push_back(cube);
  // One solid colour per face, indexed by the face's enum value. Index 2 is blue, and the read
  // along +y expects exactly that.
  const uint32_t faceColours[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu,
                                   0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
  for (uint32_t face = 0; face < 6; ++face) {
    ASSERT_EQ(cube->lockRect(static_cast<ECubeFace>(face), 0, &locked, nullptr, 0), kResultOk);
    std::memcpy(locked.bits, &faceColours[face], 4);
    cube->unlockRect(static_cast<ECubeFace>(face), 0);
  }
  IRenderVolumeTexture* volume = nullptr;
  ASSERT_EQ(device->createVolumeTexture(1, 1, 2, 1, 0, kFmtA8R8G8B8, kPoolManaged, &volume),
            kResultOk);
  objects.push_back(volume);
  SLockedBox box;
  ASSERT_EQ(volume->lockBox(0, &box, 0), kResultOk);
  const uint32_t slices[2] = {0xFF000000u, 0xFFFFFFFFu};
  std::memcpy(box.bits, &slices[0], 4);
  // The second slice starts slicePitch bytes after the first. A depth coordinate of 0.75 over two
  // slices gives 1.5, which lies in slice 1, the white one.
  std::memcpy(static_cast<uint8_t*>(box.bits) + box.slicePitch, &slices[1], 4);
  volume->unlockBox(0);
  device->setTexture(0, texture);
  device->setTexture(1, cube);
  device->setTexture(2, volume);
  // Point filtering, between levels as well, returns a single stored texel, so the expected
  // colours are exact and not blends.
  for (uint32_t s = 0; s < 3; ++s) {
    device->setSamplerState(s, kSsMinFilter, kFilterPoint);
    device->setSamplerState(s, kSsMagFilter, kFilterPoint);
    device->setSamplerState(s, kSsMipFilter, kFilterPoint);
  }
  IRenderVertexShader* vertex = vertexShader(kPassVertex);
  // Each row is one read and its colour. texldp divides (0.375, 0.25) by 0.5 to get (0.75, 0.5),
  // the green half. texldb starts from level 0 at one texel a pixel and adds 1, giving blue. For
  // texldd a gradient of 0.5 spans two of the four texels, which asks for level 1 or beyond, and
  // level 1 is the last. The .gbra swizzle turns red (1, 0, 0, 1) into (0, 0, 1, 1).
  struct SRead {
    const char* code;
    SVec4 want;
  } reads[] = {
      {"texld oC0, c0, s0\n", {{1, 0, 0, 1}}},
      {"texldl oC0, c1, s0\n", {{0, 0, 1, 1}}},
      {"texldb oC0, v0, s0\n", {{0, 0, 1, 1}}},
      {"texldp oC0, c2, s0\n", {{0, 1, 0, 1}}},
      {"texldd oC0, c0, s0, c3, c3\n", {{0, 0, 1, 1}}},
      {"texld r0, c0, s0.gbra\nmov oC0, r0\n", {{0, 0, 1, 1}}},
      {"texld oC0, c4, s1\n", {{0, 0, 1, 1}}},
      {"texld oC0, c5, s2\n", {{1, 1, 1, 1}}},
  };
  // c0 the left half at level 0; c1 with w = 1 (the level); the bias read
  // takes the interpolated coordinates (one texel a pixel) with w = 1; c2 = the
  // right half once divided by w; c3 a gradient of one texel pair; c4
  // toward +y; c5 the back slice.
  const float constants[6][4] = {{0.25f, 0.5f, 0, 0}, {0.25f, 0.5f, 0, 1}, {0.375f, 0.25f, 0, 0.5f},
                                 {0.5f, 0.5f, 0, 0},  {0, 1, 0, 0},        {0.5f, 0.5f, 0.75f, 0}};
  device->setPixelShaderConstantF(0, constants[0], 6);
  for (const SRead& read : reads) {
    // All three samplers are declared for every read, so each program also shows that 2D, cube and
    // volume samplers can stand side by side while one is used.
    IRenderPixelShader* pixel = pixelShader(
        std::string("ps_3_0\ndcl_texcoord0 v0\ndcl_2d s0\ndcl_cube s1\ndcl_volume s2\n") + read.code);
    ASSERT_NE(pixel, nullptr);
    draw(vertex, pixel);
    EXPECT_TRUE(sameVec4(readPixel(1, 1), read.want)) << read.code;
  }
}

// A pixel shader's depth replaces the interpolated one in the depth test.
TEST_F(Sm3PixelTest, DepthWrittenByThePixelShader) {
  IRenderVertexShader* vertex = vertexShader(kPassVertex);
  // Writes depth 0.25 and red, while plain leaves depth to the rasterizer and writes green, so the
  // surviving colour tells which quad won.
  IRenderPixelShader* nearDepth = pixelShader("ps_3_0\nmov oDepth, c0.x\nmov oC0, c1\n");
  IRenderPixelShader* plain = pixelShader("ps_3_0\nmov oC0, c2\n");
  const float constants[3][4] = {{0.25f, 0, 0, 0}, {1, 0, 0, 1}, {0, 1, 0, 1}};
  device->setPixelShaderConstantF(0, constants[0], 3);
  device->setRenderState(kRsZEnable, 1);
  // Without depth writes the 0.25 would never be stored, and the second quad would be tested
  // against the cleared 1.0 and pass.
  device->setRenderState(kRsZWriteEnable, 1);
  device->setRenderState(kRsZFunc, kCmpLess);
  SVertex far[6];
  std::memcpy(far, kQuad, sizeof(far));
  for (SVertex& v : far) {
    v.z = 0.9f;
  }
  draw(vertex, nearDepth, far);
  // At 0.5 the quad lies behind the written 0.25 (but before its own 0.9).
  device->setPixelShader(plain);
  // Drawn directly because draw would clear both colour and depth first. 0.5 < 0.25 fails, so red
  // stays; had the interpolated 0.9 been stored, 0.5 would pass and the pixel would turn green.
  EXPECT_EQ(device->drawPrimitiveUP(kPrimTriangleList, 2, kQuad, sizeof(SVertex)), kResultOk);
  EXPECT_TRUE(sameVec4(readPixel(1, 1), {{1, 0, 0, 1}}));
}

}  // namespace
