/*
 * Checks how a draw's shader pair is chosen from the manual shader table, how that table is filled
 * and sorted, and how shaders come and go with the device. SetUp starts the graphics for each
 * test, so the table and shader lists are already filled when a test body runs. Choice tests set
 * the mode key first and then ask for a vertex type; table tests set the count to 0 and register
 * their own pairs. Programs are told apart by name, and device traffic by the text of the recorded
 * calls.
 */
#include "render/builtin_shaders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "render/builtin_shader_code.h"
#include "render/mini3d_test_util.h"
#include "render/render_state_cache.h"
#include "render/shader_constants.h"
#include "render/vertex_types.h"

namespace {

class BuiltinShadersTest : public CMini3DTest {
 protected:
  void SetUp() override {
    CMini3DTest::SetUp();
    startGraphics();
  }

  // The names of the pair chosen for a draw under key with flags.
  static std::string choose(uint32_t key, int32_t vertexType, uint32_t flags = 0) {
    // The key is set through the renderer's entry and not passed to the search, so it has to be
    // set before findShaderForVertexType runs.
    APIDLLsetShaderMode(key);
    CVertexShaderProgram* vertex = nullptr;
    CPixelShaderProgram* pixel = nullptr;
    // With no current vertex shader, a row of the table below cannot be influenced by what an
    // earlier row or test left as the current choice.
    g_stateCache.currentVertexShader = nullptr;
    findShaderForVertexType(vertexType, flags, &vertex, &pixel);
    // The names are members of the manual shader types, so these unchecked casts hold only while
    // the pick comes from the manual table.
    return std::string(static_cast<SManualVertexShader*>(vertex)->name) + " + " +
           static_cast<SManualPixelShader*>(pixel)->name;
  }
};

// Each row goes through the whole search. Key 46 has no pairs of its own, so with vertex type 0 it
// ends at "dirlight + decal", the same answer as key 0 in the first row. Key 7 shows that pairs of
// the key itself win when the vertex type fits them.
TEST_F(BuiltinShadersTest, ChoiceFollowsKeyVertexTypeAndVariantWishes) {
  const struct {
    uint32_t key;
    int32_t vertexType;
    uint32_t flags;
    const char* pair;
  } cases[] = {
      {0, 0, 0, "dirlight + decal"},           // "Vertex"
      {0, 3, 0, "prelit + decal"},             // "D3DLVertex": the first pairs need a normal
      {0, 5, 0, "vstencil + pstencil"},        // "VertexStencil"
      {0, 4, 0, "tlvertex + decal"},           // "D3DTLVertex"
      {0, 0, 0x400, "texgen + decalkil"},      // the variant pair
      {0, 2, 0, "dirlight_bone + decal"},      // "BoneVertex"
      {7, 2, 0, "membrane_bone + decal"},      // "membrane" needs the unskinned position
      {7, 0, 0, "membrane + decal"},
      {46, 0, 0, "dirlight + decal"},          // no pair of its own: key 0
      {2, 0, 0, "shdwbkfc + decalkil"},        // pixel wish 1 for key 2
      {12, 1, 0, "vbs + pbs"},
      {13, 1, 0, "vbs + pbs"},
      {14, 1, 0, "vbs + pbs"},
      {4, 0, 0x400, "vomniprj + decalkil"},
      {61, 3, 0, "prelit + p4bit"},
      {80, 1, 0, "vkwdwater + pkwdwater"},
      {80, 1, 0x400, "vkwdwater + pkwdwater_plain"},  // the plain lake surface
      // Light passes: coloured vertices the prelit pair, plain ones the pair
      // that lights by normal (not key 0's directional light).
      {49, 3, 0, "vdirect_light_prelit + pdirect_light_prelit"},
      {51, 3, 0, "vdirect_light_prelit + pdirect_light_prelit_shadowmap"},
      {49, 0, 0, "vdirect_light + pdirect_light_prelit"},
      {51, 0, 0, "vdirect_light + pdirect_light_prelit_shadowmap"},
      {52, 3, 0, "vdirect_light_prelit + pdirect_light_prelit_shadowcube"},
      {52, 0, 0, "vdirect_light + pdirect_light_prelit_shadowcube"},
  };
  // EXPECT_EQ lets the remaining rows run after a mismatch. The message gives just the key, so for
  // a key with several rows, such as 80, the expected pair tells which row failed.
  for (const auto& c : cases) {
    EXPECT_EQ(choose(c.key, c.vertexType, c.flags), c.pair) << "key " << c.key;
  }
}

// Key 0 is what other keys fall back to, so when it has no match either there is nothing left to
// try. The death test runs the call in a child process and matches the message there.
TEST_F(BuiltinShadersTest, NothingForKeyZeroIsFatal) {
  // "VertexStencil" with the variant flag: no variant pair reads only a position.
  EXPECT_DEATH(choose(0, 5, 0x400),
               "Can't find appropriate shader for vertex type 'VertexStencil', MTB 0, flags = "
               "0x400");
}

TEST_F(BuiltinShadersTest, ChoiceMarksConstantsChangedAndRemembersItself) {
  APIDLLsetShaderMode(0);
  CVertexShaderProgram* vertex = nullptr;
  CPixelShaderProgram* pixel = nullptr;
  findShaderForVertexType(kVertexTypeVertex, 0, &vertex, &pixel);
  // The search hands its result back through pointers, so the test stores the pair as current
  // itself, as a draw would, before asking again.
  g_stateCache.currentVertexShader = vertex;
  g_stateCache.currentPixelShader = pixel;
  // Starting from 0 makes both outcomes visible: the flag stays 0 when the same vertex shader is
  // chosen again and becomes 1 when the choice changes.
  g_stateCache.constantsDirty = 0;
  CVertexShaderProgram* again = nullptr;
  CPixelShaderProgram* againPixel = nullptr;
  findShaderForVertexType(kVertexTypeVertex, 0, &again, &againPixel);
  EXPECT_EQ(again, vertex);
  EXPECT_EQ(g_stateCache.constantsDirty, 0u);
  findShaderForVertexType(kVertexTypeLit, 0, &again, &againPixel);
  EXPECT_NE(again, vertex);
  EXPECT_EQ(g_stateCache.constantsDirty, 1u);
}

// The table holds 80 pairs at indices 0 to 79, followed by an end entry with key -1. start maps a
// key to the index of its first pair, or to the pair count when the key has none.
TEST_F(BuiltinShadersTest, TableIsSortedWithStartIndices) {
  const SManualShaderTable& table = g_manualShaders;
  EXPECT_EQ(table.count, 80);
  EXPECT_EQ(table.pairs[80].key, -1);
  for (int32_t i = 1; i < table.count; ++i) {
    EXPECT_LE(table.pairs[i - 1].key, table.pairs[i].key);
  }
  EXPECT_EQ(table.start[0], 0);
  // Key 0 owns indices 0 to 7, key 1 has the single index 8 and key 2 begins at 9.
  EXPECT_EQ(table.start[1], 8);
  EXPECT_EQ(table.start[2], 9);
  // 79 is the last pair, so key 82 has exactly one and nothing sorts after it.
  EXPECT_EQ(table.start[82], 79);
  // These keys have no pairs. Their start is 80, the index of the end entry, so a walk from there
  // meets key -1 at once.
  for (int32_t key : {19, 20, 24, 46, 50, 53, 60, 63, 65, 71, 79}) {
    EXPECT_EQ(table.start[key], 80) << key;
  }
  // Every registered program was found, and "pradial_blur" was not registered.
  const SManualPixelShader* radial = findManualPixelShader("pradial_blur");
  for (int32_t i = 0; i < table.count; ++i) {
    EXPECT_NE(table.pairs[i].vertex, nullptr);
    EXPECT_NE(table.pairs[i].pixel, nullptr);
    EXPECT_NE(table.pairs[i].pixel, radial);
  }
}

TEST_F(BuiltinShadersTest, BubbleSortKeepsRegistrationOrderWithinAKey) {
  SManualShaderTable& table = g_manualShaders;
  // Setting the count to 0 empties the table, because registration appends at the count; the
  // startup pairs are overwritten from index 0.
  table.count = 0;
  const char* const v0 = g_builtinVertexShaderCode[0];
  const char* const v1 = g_builtinVertexShaderCode[1];
  const char* const v2 = g_builtinVertexShaderCode[2];
  const char* const p = g_builtinPixelShaderCode[0];
  // The pairs go in as 5:v0, 3:v1, 5:v2, 3:v0, 5:v1. A stable sort gives 3:v1, 3:v0, 5:v0, 5:v2,
  // 5:v1. An unstable one could swap pairs within a key, and with them which pair of that key
  // comes first.
  registerManualShader(5, v0, p);
  registerManualShader(3, v1, p);
  registerManualShader(5, v2, p);
  registerManualShader(3, v0, p);
  registerManualShader(5, v1, p);
  sortManualShaders();
  const char* const expected[][2] = {{"3", "texgen"}, {"3", "dirlight"}, {"5", "dirlight"},
                                     {"5", "cubic"}, {"5", "texgen"}};
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(std::to_string(table.pairs[i].key), expected[i][0]) << i;
    EXPECT_STREQ(static_cast<SManualVertexShader*>(table.pairs[i].vertex)->name, expected[i][1])
        << i;
  }
  // Two pairs of key 3 fill indices 0 and 1, so key 5 starts at 2. Key 4 was not registered and
  // gets the count, 5.
  EXPECT_EQ(table.start[3], 0);
  EXPECT_EQ(table.start[5], 2);
  EXPECT_EQ(table.start[4], 5);
  // An unknown microcode registers a null program.
  registerManualShader(6, "not built in", p);
  // Registration appends without sorting, so the sixth pair sits at index 5 until
  // sortManualShaders runs again.
  EXPECT_EQ(table.pairs[5].vertex, nullptr);
}

TEST_F(BuiltinShadersTest, TheHundredAndTwentyNinthPairIsFatal) {
  SManualShaderTable& table = g_manualShaders;
  table.count = 0;
  // Identical pairs are accepted as separate entries, so repeating one pair is enough to fill the
  // table to its limit.
  for (int32_t i = 0; i < kMaxManualShaderPairs; ++i) {
    registerManualShader(1, g_builtinVertexShaderCode[0], g_builtinPixelShaderCode[0]);
  }
  EXPECT_DEATH(registerManualShader(1, g_builtinVertexShaderCode[0], g_builtinPixelShaderCode[0]),
               "Too many manual shaders!");
}

TEST_F(BuiltinShadersTest, CreationNeedsMicrocodeAndADevice) {
  char error[256] = "";
  CVertexShaderProgram empty;
  // A default-constructed program holds no microcode. Creation then returns false and leaves the
  // reason in the caller's buffer.
  EXPECT_FALSE(createVertexShader(&empty, error));
  EXPECT_STREQ(error, "No microcode!");
  CPixelShaderProgram emptyPixel;
  EXPECT_FALSE(createPixelShader(&emptyPixel, error));
  EXPECT_STREQ(error, "No microcode!");

  // The device is told to refuse the call, and one byte of microcode gets the program past the
  // check above. The result code appears in the message as eight hex digits.
  failRecordedCall("createPixelShader", kErrInvalidCall);
  CPixelShaderProgram pixel;
  pixel.setMicrocode("x", 1);
  EXPECT_FALSE(createPixelShader(&pixel, error));
  EXPECT_STREQ(error, "IDirect3DDevice::CreatePixelShader returned error code 8876086C");

  SManualVertexShader* dirlight = findManualVertexShader("dirlight");
  ASSERT_NE(dirlight, nullptr);
  // What createPixelShader and createVertexShader report as false, createShaders turns into a
  // fatal error that names the shader.
  dirlight->freeMicrocode();
  EXPECT_DEATH(createShaders(), "Can't create vertex shader 'dirlight'.  No microcode!");
}

TEST_F(BuiltinShadersTest, EveryShaderIsCreatedWithTheDeviceAndReleasedWithIt) {
  // This is a reference to the live lists, so the checks after releaseShaders and createShaders
  // see the changed pointers.
  const SShaderLists& lists = g_shaderLists;
  EXPECT_EQ(lists.manualVertexCount, kBuiltinVertexShaderCount);
  EXPECT_EQ(lists.manualPixelCount, kBuiltinPixelShaderCount);
  for (int32_t i = 0; i < lists.manualVertexCount; ++i) {
    EXPECT_NE(lists.manualVertex[i].shader, nullptr) << lists.manualVertex[i].name;
    // Constants stay sorted by register.
    for (int32_t c = 1; c < lists.manualVertex[i].constantCount; ++c) {
      // The constants are indices into g_shaderConstantInfo, so the order is checked on the
      // registers found there and not on the indices. Equal registers are allowed.
      EXPECT_LE(g_shaderConstantInfo[lists.manualVertex[i].constants[c - 1]].vertexRegister,
                g_shaderConstantInfo[lists.manualVertex[i].constants[c]].vertexRegister);
    }
  }
  for (int32_t i = 0; i < lists.manualPixelCount; ++i) {
    EXPECT_NE(lists.manualPixel[i].shader, nullptr) << lists.manualPixel[i].name;
  }
  // Releasing drops the device shader but keeps the list entry, which lets createShaders build it
  // again in the same place.
  releaseShaders();
  EXPECT_EQ(lists.manualVertex[0].shader, nullptr);
  createShaders();
  EXPECT_NE(lists.manualVertex[0].shader, nullptr);
}

// Sampler i reads the slot the pixel program lists i-th: "plmap" reads slots
// 0 and 3; an empty slot reads the white stand-in.
TEST_F(BuiltinShadersTest, SamplersReadTheSlotsThePixelProgramLists) {
  IRenderTexture* lightMap = nullptr;
  ASSERT_EQ(g_renderer.device->createTexture(4, 4, 1, 0, kFmtA8R8G8B8, kPoolManaged, &lightMap),
            kResultOk);
  // Slot 3 gets a real texture and slot 0 stays empty, so sampler 1 must receive lightMap and
  // sampler 0 the replacement texture.
  g_stateCache.slotTextures[3] = lightMap;
  APIDLLsetShaderMode(3);
  const size_t mark = g_recordingLog.calls.size();
  selectShadersAndStates(0, 7);  // "Vertex_Basis1_UV2_LM_Cmp": "vlmap" + "plmap"
  const std::string log = logSince(mark);
  EXPECT_NE(log.find("setTexture 1 " + recordingLabel(lightMap)), std::string::npos) << log;
  EXPECT_NE(log.find("setTexture 0 " + recordingLabel(emptySlotTexture())), std::string::npos)
      << log;
  // The slot, the device and the binding cache all refer to the light map, so all three let go of
  // it before it is released. Clearing the cache together with the device keeps the two in
  // agreement for the next bind.
  g_stateCache.slotTextures[3] = nullptr;
  g_renderer.device->setTexture(1, nullptr);
  g_stateCache.boundTextures[1] = nullptr;
  lightMap->release();
}

}  // namespace

