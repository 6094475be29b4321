/*
 * Checks the values computed for the automatic shader constants, the registers they reach and the
 * moments at which they are uploaded. The tests set renderer state through the table entries, then
 * either read a value back through computeAutoShaderConstant or let an upload run and look at the
 * recording device's registers and call log. Log checks take a mark first and compare only the
 * calls made after it. The state is global, so the fixture resets it before each test.
 */
#include "render/shader_constants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/builtin_shaders.h"
#include "render/frame_cycle.h"
#include "render/mini3d_test_util.h"
#include "render/render_state_cache.h"
#include "render/vertex_types.h"

namespace {

class ShaderConstantsTest : public CMini3DTest {
 protected:
  void SetUp() override {
    CMini3DTest::SetUp();
    resetShaderConstants();
    startGraphics();
  }

  // Computes the value into a buffer of the largest size and returns just the floats reported as
  // written, so comparing with a literal vector checks the length as well as the numbers.
  static std::vector<float> value(uint32_t id) {
    float out[kShaderConstantMaxFloats] = {};
    const int32_t n = computeAutoShaderConstant(id, out);
    return std::vector<float>(out, out + n);
  }

  static std::vector<float> vertexRegister(uint32_t reg) {
    const float* r = recordedVertexConstant(reg);
    return {r[0], r[1], r[2], r[3]};
  }
  static std::vector<float> pixelRegister(uint32_t reg) {
    const float* r = recordedPixelConstant(reg);
    return {r[0], r[1], r[2], r[3]};
  }
};

// Each id lands at its register, over (floats + 3) / 4 registers.
TEST_F(ShaderConstantsTest, EachConstantReachesItsRegisters) {
  // The scales 2 and 3 and the offsets 0.25 and 0.5 differ, so the two registers of the transform
  // can't be mistaken for each other.
  const float rows[8] = {2, 0, 0, 0.25f, 0, 3, 0, 0.5f};
  APIDLLsetTextureTransform(0, rows);
  APIDLLsetColor(0.5f, 0.1f, 0.2f, 0.3f);
  float offsets[64];
  for (int32_t i = 0; i < 64; ++i) {
    // Each float equals its index, so register 5 + n must hold 4n to 4n + 3; the last one,
    // register 20, holds 60 to 63.
    offsets[i] = static_cast<float>(i);
  }
  APIDLLsetShaderConstant(50, offsets, 64);
  const float grey[3] = {0.4f, 0.5f, 0.6f};
  APIDLLsetShaderConstant(5, grey, 3);
  APIDLLsetAlphaRefValue(12.0f);

  CVertexShaderProgram vertex;
  // The ids are added out of register order. Sorting turns 0, 3, 29 into registers 17, 26, 28, and
  // the pixel ids 50, 5, 36 into 3, 5, 22, the order the log must show.
  for (uint32_t id : {0u, 3u, 29u}) {
    vertex.addConstant(id);
  }
  vertex.sortConstants();
  CPixelShaderProgram pixel;
  for (uint32_t id : {50u, 5u, 36u}) {
    pixel.addConstant(id);
  }
  pixel.sortConstants();
  const size_t mark = g_recordingLog.calls.size();
  uploadVertexConstants(vertex);
  uploadPixelConstants(pixel);
  // The last number in a log line counts registers, not floats: 8 floats take 2, 64 take 16, and
  // the 3 floats of id 5 round up, (3 + 3) / 4 = 1.
  EXPECT_EQ(g_recordingLog.since(mark),
            (std::vector<std::string>{
                "setVertexShaderConstantF 17 1", "setVertexShaderConstantF 26 1",
                "setVertexShaderConstantF 28 2", "setPixelShaderConstantF 3 1",
                "setPixelShaderConstantF 5 16", "setPixelShaderConstantF 22 1"}))
      << logSince(mark);
  EXPECT_EQ(vertexRegister(28), (std::vector<float>{2, 0, 0, 0.25f}));
  EXPECT_EQ(vertexRegister(29), (std::vector<float>{0, 3, 0, 0.5f}));
  // The setter takes alpha first, but the register holds red, green, blue, alpha.
  EXPECT_EQ(vertexRegister(17), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.5f}));
  // 640 x 480: centre (319.5, 239.5) in pixel-centre addressing.
  EXPECT_EQ(vertexRegister(26), (std::vector<float>{319.5f, 239.5f, 1.0f / 320, -1.0f / 240}));
  EXPECT_EQ(pixelRegister(3)[0], 12.0f);
  EXPECT_EQ(pixelRegister(20), (std::vector<float>{60, 61, 62, 63}));
  // Three floats were set for this four-float register; the spare one must be zero.
  EXPECT_EQ(pixelRegister(22), (std::vector<float>{0.4f, 0.5f, 0.6f, 0}));
}

// Without the fog flag in the last draw's flags the parameters give 0 * d + 1 = 1 at any distance,
// whatever range APIDLLsetFog was given.
TEST_F(ShaderConstantsTest, FogParamsFollowTheDrawFlags) {
  APIDLLsetFog(0, 0, 0, 100.0f, 300.0f, 0.75f);
  g_stateCache.lastDrawFlags = 0;
  EXPECT_EQ(value(4), (std::vector<float>{0, 1, 0, 1}));
  g_stateCache.lastDrawFlags = kDrawFlagFog;
  g_stateCache.fogConstant[3] = 0.25f;
  // A fall of 0.75 over 200 units gives x = -0.00375 and y = 1.375: at 100 that is -0.375 + 1.375
  // = 1, at 300 it is -1.125 + 1.375 = 0.25.
  const std::vector<float> fog = value(4);
  // Fog = d x + y: 1 at the start, 1 - maximum at the end.
  EXPECT_FLOAT_EQ(100.0f * fog[0] + fog[1], 1.0f);
  EXPECT_FLOAT_EQ(300.0f * fog[0] + fog[1], 0.25f);
  EXPECT_EQ(fog[3], 0.25f);
}

// Covers an end equal to the start and an end before it. Dividing by end - start would divide by
// zero for 50, and for 20 the factor would rise with distance instead of falling. Both must give
// finite parameters that drop from 1 to 0 at the start.
TEST_F(ShaderConstantsTest, FogEndingAtItsStartStepsThere) {
  for (float end : {50.0f, 20.0f}) {
    APIDLLsetFog(0, 0, 0, 50.0f, end, 1.0f);
    const float* f = g_stateCache.fogConstant;
    ASSERT_TRUE(std::isfinite(f[0]) && std::isfinite(f[1])) << end;
    // Clamping to 0 to 1 makes the check depend on where the step lies and not on how steep the
    // stored slope is.
    auto fogAt = [&](float d) { return std::fmin(std::fmax(d * f[0] + f[1], 0.0f), 1.0f); };
    EXPECT_EQ(fogAt(49.9f), 1.0f) << end;
    EXPECT_EQ(fogAt(50.1f), 0.0f) << end;
  }
}

TEST_F(ShaderConstantsTest, LightingModeZeroGivesWhiteAmbientAndNoLights) {
  APIDLLsetColor(1.0f, 0.5f, 0.25f, 1.0f);
  APIDLLsetAmbientColor(0.2f, 0.3f, 0.4f);
  APIDLLsetLightColor(0.7f, 0.8f, 0.9f, 1);
  EXPECT_EQ(value(17), (std::vector<float>{0.2f, 0.3f, 0.4f}));
  // Id 18 is the ambient colour times the constant colour, channel by channel, with the alpha
  // taking no part. Once mode 0 has replaced the ambient by white, the product is the constant
  // colour itself.
  EXPECT_EQ(value(18), (std::vector<float>{0.2f * 0.5f, 0.3f * 0.25f, 0.4f}));
  EXPECT_EQ(value(25), (std::vector<float>{0.7f, 0.8f, 0.9f}));
  APIDLLsetLightingMode(0);
  EXPECT_EQ(value(17), (std::vector<float>{1, 1, 1}));
  EXPECT_EQ(value(18), (std::vector<float>{0.5f, 0.25f, 1.0f}));
  EXPECT_EQ(value(25), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(value(26), (std::vector<float>{0, 0, 0}));
}

TEST_F(ShaderConstantsTest, KeysThirteenAndFourteenPickTheirLights) {
  const float directions[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // Each light gets its own axis and its own red (0.1, 0.2, 0.3), so a value read back tells which
  // light it came from.
  for (int32_t light = 0; light < 3; ++light) {
    CMini3D::setLightDirection(directions[light], light);
    APIDLLsetLightColor(0.1f * static_cast<float>(light + 1), 0, 0, light);
  }
  // Keys 12 and 15 sit on either side of the two special ones and, like 0, must stay with light 0.
  const struct {
    uint32_t key;
    int32_t light;
  } cases[] = {{0, 0}, {12, 0}, {13, 1}, {14, 2}, {15, 0}};
  for (const auto& c : cases) {
    APIDLLsetShaderMode(c.key);
    const float* d = directions[c.light];
    // The constants hold the direction negated. A zero component becomes -0.0 in the expected
    // vector, which still compares equal to 0.
    EXPECT_EQ(value(7), (std::vector<float>{-d[0], -d[1], -d[2]})) << c.key;
    EXPECT_EQ(value(8), (std::vector<float>{-d[0], -d[1], -d[2]})) << c.key;
    EXPECT_EQ(value(19)[0], 0.1f * static_cast<float>(c.light + 1)) << c.key;
  }
}

TEST_F(ShaderConstantsTest, ShadowTextureTransformsStoreTheBiasedTranspose) {
  // M = scale (2, 3, 1): T M B worked out by hand is rows (2, 0, 0, 0),
  // (0, 3, 0, 0), (0, 0, 1, 0), (-0.5, -1, 0, 1); stored transposed.
  const float m[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The offsets in the fourth column equal a shift by -0.5, the scale and a shift by 0.5: -0.5 * 2
  // + 0.5 = -0.5 and -0.5 * 3 + 0.5 = -1.
  const std::vector<float> expected = {2, 0, 0, -0.5f, 0, 3, 0, -1, 0, 0, 1, 0, 0, 0, 0, 1};
  for (uint32_t id : {53u, 54u}) {
    APIDLLsetShaderConstant(static_cast<int32_t>(id), m, 16);
    EXPECT_EQ(value(id), expected) << id;
  }
  // Id 52 is transposed without the bias: numbering the elements 1 to 16 by rows brings the first
  // column, 1, 5, 9, 13, out first.
  const float screen[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  APIDLLsetShaderConstant(52, screen, 16);
  EXPECT_EQ(value(52), (std::vector<float>{1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12,
                                           16}));
}

TEST_F(ShaderConstantsTest, TextureTransformSlotMinusOneResetsAllThree) {
  // Filled with nines so that a slot the reset missed would show. Slot -1 needs no matrix, hence
  // the null below.
  const float rows[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  for (int32_t slot = 0; slot < 3; ++slot) {
    APIDLLsetTextureTransform(slot, rows);
  }
  APIDLLsetTextureTransform(-1, nullptr);
  for (uint32_t id = 0; id < 3; ++id) {
    EXPECT_EQ(value(id), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0})) << id;
  }
}

// Id 6 is computed from other state, so a value set for it is dropped. The call still returns 1
// and raises the flag, and the next upload sends the value as it was.
TEST_F(ShaderConstantsTest, AnIdNotStoredOnlySetsTheChangedFlag) {
  const std::vector<float> before = value(6);
  // Cleared first, so that the flag seen afterwards can only come from this call.
  g_stateCache.constantsDirty = 0;
  const float values[3] = {7, 8, 9};
  EXPECT_EQ(APIDLLsetShaderConstant(6, values, 3), 1);
  EXPECT_EQ(g_stateCache.constantsDirty, 1u);
  EXPECT_EQ(value(6), before);
  EXPECT_DEATH(APIDLLsetShaderConstant(5, nullptr, 3), "APIDLLsetShaderConstant, value is null!");
}

TEST_F(ShaderConstantsTest, ConstantsGoUpOnlyWhileChanged) {
  // This first call uploads what start-up left changed and clears the flag; the second finds
  // nothing changed and must send no constants.
  selectShadersAndStates(0, kVertexTypeVertex);
  size_t mark = g_recordingLog.calls.size();
  selectShadersAndStates(0, kVertexTypeVertex);
  for (const std::string& line : g_recordingLog.since(mark)) {
    EXPECT_EQ(line.find("ShaderConstantF"), std::string::npos) << line;
  }
  // One flag stands for all constants, so changing the colour alone sends every constant of both
  // programs again.
  APIDLLsetColor(1, 0, 1, 0);
  mark = g_recordingLog.calls.size();
  selectShadersAndStates(0, kVertexTypeVertex);
  // "dirlight" + "decal": ten vertex constants and the fog colour.
  int32_t uploads = 0;
  for (const std::string& line : g_recordingLog.since(mark)) {
    uploads += line.find("ShaderConstantF") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(uploads, 11) << logSince(mark);
  EXPECT_EQ(g_stateCache.constantsDirty, 0u);
}

TEST_F(ShaderConstantsTest, BonePaletteGoesUpAsColumnsFromRegisterForty) {
  float bones[32] = {};
  for (int32_t i = 0; i < 32; ++i) {
    bones[i] = static_cast<float>(i);
  }
  const size_t mark = g_recordingLog.calls.size();
  EXPECT_EQ(APIDLLsetVertexShaderConstants(bones, 2), 1);
  EXPECT_EQ(g_recordingLog.since(mark),
            (std::vector<std::string>{"setVertexShaderConstantF 40 6"}));
  // Bone 0 holds 0 to 15 by rows, so its first column is 0, 4, 8, 12. Its fourth column is not
  // sent, which makes three registers a bone and starts bone 1 at 40 + 3 = 43.
  EXPECT_EQ(vertexRegister(40), (std::vector<float>{0, 4, 8, 12}));
  EXPECT_EQ(vertexRegister(42), (std::vector<float>{2, 6, 10, 14}));
  EXPECT_EQ(vertexRegister(43), (std::vector<float>{16, 20, 24, 28}));
  // The permitted 64 bones fill registers 40 to 231; one more is fatal and not cut off.
  std::vector<float> many(65 * 16, 0.0f);
  EXPECT_DEATH(APIDLLsetVertexShaderConstants(many.data(), 65),
               "APIDLLsetVertexShaderConstants - 65 bones, at most 64");
}

TEST_F(ShaderConstantsTest, WorldIsTheTransposedObjectToWorld) {
  // A position other than zero keeps the matrix from being symmetric, which would hide a missing
  // transpose.
  const float position[3] = {10, 20, 30};
  const float orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  CMini3D::pushTransform(orientation, position);
  const float* m = CMini3D::getObjectToWorldMatrix();
  const std::vector<float> world = value(91);
  ASSERT_EQ(world.size(), 16u);
  for (int32_t r = 0; r < 4; ++r) {
    for (int32_t c = 0; c < 4; ++c) {
      // Element (r, c) is expected at c * 4 + r, so m[12], row 3 and column 0, lands at world[3],
      // the last float of the first register.
      EXPECT_EQ(world[c * 4 + r], m[r * 4 + c]);
    }
  }
  CMini3D::popMatrix();
}

// No program lists cObjectToView: the world matrix goes straight to vertex
// registers 0-3 when set, and again when the shaders are created anew.
TEST_F(ShaderConstantsTest, ObjectToViewGoesStraightToItsRegisters) {
  // Near 1 and far 11 give a depth scale of 11 / (11 - 1) = 1.1 and an offset of -1 * 1.1 = -1.1,
  // the two numbers expected in register 2.
  APIDLLsetProjection(2, 3, 1, 11, 0);
  size_t mark = g_recordingLog.calls.size();
  APIDLLsetWorldMatrix();
  EXPECT_EQ(g_recordingLog.since(mark),
            (std::vector<std::string>{"setVertexShaderConstantF 0 4"}));
  // Identity object-to-view: the registers hold the projection's columns.
  EXPECT_EQ(vertexRegister(0), (std::vector<float>{2, 0, 0, 0}));
  EXPECT_EQ(vertexRegister(2), (std::vector<float>{0, 0, 1.1f, -1.1f}));
  // The last column copies the depth into w for the perspective divide.
  EXPECT_EQ(vertexRegister(3), (std::vector<float>{0, 0, 1, 0}));
  releaseShaders();
  mark = g_recordingLog.calls.size();
  createShaders();
  // Creating shaders can log other calls too, so only the matrix upload is counted, and it must
  // appear exactly once.
  int32_t registerZero = 0;
  for (const std::string& line : g_recordingLog.since(mark)) {
    registerZero += line == "setVertexShaderConstantF 0 4" ? 1 : 0;
  }
  EXPECT_EQ(registerZero, 1);
}

}  // namespace

