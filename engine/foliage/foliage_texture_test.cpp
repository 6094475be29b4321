// Foliage textures and the forest's composite maps: one texture per name,
// the last holder removing entry and cache, "white" for what cannot load,
// conflict reports, the render-state helpers' exact states, the internal
// error dialog; on Mesa colour and decoded textures read back texel for
// texel.

#include "foliage/foliage_texture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/io/temp_folder_test_util.h"
#include "foliage/foliage_device.h"
#include "foliage/forest.h"
#include "foliage_writer/image_writer.h"
#include "render/render_device.h"
#include "render/render_state_cache.h"
#include "sys/d3d9/gl_device.h"
#include "sys/d3d9/recording_device.h"
#include "sys/d3d9/texture_file.h"
#include "sys/win32/message_box.h"
#include "treekit_writer/treekit_writer.h"

namespace {

// Written by recordBox and read by the tests. SetUp clears only the text, so an empty g_boxText
// means that no dialog has come up in the running test, while caption and style may still hold an
// earlier test's values.
std::string g_boxText;
std::string g_boxCaption;
uint32_t g_boxStyle = 0;
// Copies the strings and answers IDOK at once, so code that raises a dialog runs on without
// waiting for a user.
int32_t recordBox(const char* text, const char* caption, uint32_t style) {
  g_boxText = text;
  g_boxCaption = caption;
  g_boxStyle = style;
  return IDOK;
}

// A 2 x 2 picture of one colour. The word has its alpha in the top byte, unlike the words given to
// LoadColor, which have it in the lowest.
std::string tga(uint32_t colour) {
  auto bytes = foliage_writer::writeTga(2, 2, {colour, colour, colour, colour});
  return std::string(bytes.begin(), bytes.end());
}

// Gives each test its own folder, a recording device that logs its calls, and empty foliage
// reports. TearDown then checks that no device object outlives the test, so a texture or state
// block left unreleased fails it.
class FoliageTextureTest : public CTempFolderTest {
 protected:
  void SetUp() override {
    CTempFolderTest::SetUp();
    // Has to come before createRenderSystem, so that the system created next is the recording one.
    installRecordingRenderSystem();
    system = createRenderSystem(32);
    SPresentParams params = {};
    params.backBufferWidth = 8;
    params.backBufferHeight = 8;
    ASSERT_EQ(system->createDevice(0, nullptr, 0, &params, &device), kResultOk);
    setFoliageDevice(device);
    clearFoliageReports();
    setMessageBoxHook(recordBox);
    g_boxText.clear();
  }
  void TearDown() override {
    setMessageBoxHook(nullptr);
    // Cleared before the release, so the foliage code is not left pointing at a dead device.
    setFoliageDevice(nullptr);
    device->release();
    system->release();
    EXPECT_EQ(recordingLiveObjects(), 0);
    uninstallRecordingRenderSystem();
    CTempFolderTest::TearDown();
  }
  IRenderSystem* system = nullptr;
  IRenderDevice* device = nullptr;
};

// The nested scopes are the test: each closing brace destroys a holder, and the cache size goes
// from -1 through 1 and 2 back to -1.
TEST_F(FoliageTextureTest, OneTexturePerNameTheLastHolderRemovesIt) {
  writeRaw(m_dir + "/leaf.tga", tga(0xFF336699));
  // -1 and not 0: the cache itself does not exist before the first load.
  EXPECT_EQ(foliageTextureCacheSize(), -1);
  {
    CArbTexture first;
    ASSERT_TRUE(first.Load("leaf.tga", true, false));
    // Wrapping on reads back as 2 and off as 1. A new object also starts with 2, so the V value is
    // the one that shows Load at work.
    EXPECT_EQ(first.addressU(), 2);
    EXPECT_EQ(first.addressV(), 1);
    EXPECT_EQ(first.width(), 2);
    {
      CArbTexture second;
      ASSERT_TRUE(second.Load("leaf.tga", false, false));
      EXPECT_EQ(second.texture(), first.texture());
      EXPECT_EQ(foliageTextureReferences("leaf.tga"), 2);
      // The second Load may only add a reference; another createTexture in the log would mean the
      // file was uploaded twice.
      EXPECT_EQ(g_recordingLog.count("createTexture"), 1);
    }
    EXPECT_EQ(foliageTextureReferences("leaf.tga"), 1);
    EXPECT_TRUE(first.IsValid());
    // Names compare exactly: another spelling is another entry.
    CArbTexture other;
    // The result is left unchecked because it depends on whether the file lookup minds case. Found
    // or not, a second entry appears: either "LEAF.tga" or the "white" that replaces a missing
    // file.
    other.Load("LEAF.tga", true, true);
    EXPECT_EQ(foliageTextureCacheSize(), 2);
  }
  EXPECT_EQ(foliageTextureCacheSize(), -1);
  // Giving back the references must not have raised the internal error dialog.
  EXPECT_TRUE(g_boxText.empty());
}

// The first row of a loaded texture (the top row first) with a texel whose
// alpha exceeds a value: what a cut-out texture's transparent top leaves
// out; none for a texture made from a colour, whose texels are not read.
TEST_F(FoliageTextureTest, TheFirstRowWithAnAlphaAboveAValue) {
  // Four texels wide and six rows high, with alpha 0 everywhere to start with. A texel's index is
  // row * 4 + column, so 2 * 4 + 1 is the second texel of row 2.
  std::vector<uint32_t> texels(4 * 6, 0x00FFFFFFu);
  texels[2 * 4 + 1] = 0x54FFFFFFu;  // row 2: alpha 84
  texels[4 * 4 + 3] = 0x55FFFFFFu;  // row 4: alpha 85
  texels[5 * 4 + 0] = 0xFFFFFFFFu;
  const std::vector<uint8_t> bytes = foliage_writer::writeTga(4, 6, texels);
  writeRaw(m_dir + "/blades.tga", std::string(bytes.begin(), bytes.end()));
  CArbTexture texture;
  ASSERT_TRUE(texture.Load("blades.tga", true, true));
  // The comparison is strict: with 84 the texel of alpha 84 in row 2 does not count and row 4 with
  // 85 is the answer, while 83 already finds row 2. Nothing exceeds 255, so that gives the height,
  // 6.
  EXPECT_EQ(texture.firstRowWithAlphaAbove(84), 4);
  EXPECT_EQ(texture.firstRowWithAlphaAbove(83), 2);
  EXPECT_EQ(texture.firstRowWithAlphaAbove(0), 2);
  EXPECT_EQ(texture.firstRowWithAlphaAbove(255), 6);
  // A second holder shares the rows.
  CArbTexture shared;
  ASSERT_TRUE(shared.Load("blades.tga", true, true));
  EXPECT_EQ(shared.firstRowWithAlphaAbove(84), 4);
  CArbTexture white;
  white.LoadWhite();
  // A colour texture answers 0 and not its height, so a caller leaves out no rows when the texels
  // are unknown.
  EXPECT_EQ(white.firstRowWithAlphaAbove(84), 0);
}

// While the loading screen runs, the device follows the render lock: a
// forest loads its textures with the lock released, so every device call of
// a texture (creation, filling, release) takes the lock itself.
TEST_F(FoliageTextureTest, DeviceCallsRunUnderTheRenderLock) {
  writeRaw(m_dir + "/leaf.tga", tga(0xFF336699));
  // The hooks are global, so they are kept here and put back before the log is examined.
  const SRenderHooks saved = g_renderHooks;
  g_renderHooks.lock = [] { g_recordingLog.calls.push_back("lock"); };
  g_renderHooks.unlock = [] { g_recordingLog.calls.push_back("unlock"); };
  // Drops what SetUp logged, so the replay below sees only the calls made inside the scope.
  g_recordingLog.clear();
  {
    // Both textures die at the end of this scope, while the logging hooks are still in place, so
    // their releases are recorded between lock marks too.
    CArbTexture leaf;
    ASSERT_TRUE(leaf.Load("leaf.tga", true, true));
    CArbTexture colour;
    ASSERT_TRUE(colour.LoadColor("white", 0xFFFFFFFFu));
  }
  g_renderHooks = saved;
  // Replays the log as a nesting count: "lock" adds one, "unlock" takes one away, and a creation,
  // lockRect or release seen at depth 0 ran without the lock.
  int32_t depth = 0;
  int32_t deviceCalls = 0;
  for (const std::string& line : g_recordingLog.calls) {
    if (line == "lock") {
      ++depth;
    } else if (line == "unlock") {
      --depth;
    } else if (line.rfind("createTexture", 0) == 0 || line.find("release") != std::string::npos ||
               line.find("lockRect") != std::string::npos) {
      ++deviceCalls;
      EXPECT_GT(depth, 0) << line;
    }
  }
  // Zero at the end shows that each lock was matched by an unlock.
  EXPECT_EQ(depth, 0);
  EXPECT_GE(deviceCalls, 4);  // two creations, a fill, two releases
}

TEST_F(FoliageTextureTest, MissingOrUndecodableFilesGiveWhite) {
  // Exists but does not decode, which is a different failure from the file that is not there and
  // from the empty name.
  writeRaw(m_dir + "/junk.tga", "not an image at all");
  CArbTexture missing;
  CArbTexture junk;
  CArbTexture empty;
  EXPECT_FALSE(missing.Load("nowhere.tga", true, true));
  EXPECT_FALSE(junk.Load("junk.tga", true, true));
  EXPECT_FALSE(empty.Load("", true, true));
  for (CArbTexture* t : {&missing, &junk, &empty}) {
    // Load returned false, yet the object can be drawn: false only says that the texture is not
    // the one asked for.
    EXPECT_TRUE(t->IsValid());
    EXPECT_EQ(t->name(), "white");
    EXPECT_EQ(t->width(), 1);
  }
  // The three failures share a single "white" entry, and no entry stays behind under the names
  // that failed.
  EXPECT_EQ(foliageTextureReferences("white"), 3);
  EXPECT_EQ(foliageTextureCacheSize(), 1);
}

TEST_F(FoliageTextureTest, CompositeMapsOneForestOneMapConflictsReported) {
  // Only these three pictures exist. Any other map name used below is one that the search cannot
  // find.
  writeRaw(m_dir + "/trees/pine_leaves.tga", tga(0xFF00FF00));
  writeRaw(m_dir + "/trees/oak_leaves.tga", tga(0xFF00AA00));
  writeRaw(m_dir + "/trees/shadow.tga", tga(0xFF808080));
  // Each type's map bank comes from its own tree file.
  auto addType = [this](CForest& forest, const char* name, const std::vector<std::string>& maps) {
    // Writes a tree file that names the given maps, then loads it the usual way. maps needs an
    // entry for every slot, in the order leaf diffuse, leaf normal, billboard diffuse, billboard
    // normal, self-shadow.
    treekit_writer::STreeFile file;
    for (int32_t m = 0; m < eCompositeMapCount; ++m) file.compositeMaps[m] = maps[m];
    const std::vector<uint8_t> bytes = treekit_writer::writeTree(file);
    writeRaw(m_dir + "/models/" + name, std::string(bytes.begin(), bytes.end()));
    auto* type = new CArborKitWrapper;
    ASSERT_EQ(type->LoadSptFile((std::string("models\\") + name).c_str(), 4, 1, -1.0f, -1.0f), "");
    // The forest takes ownership; its destructor deletes the type.
    forest.m_treeTypes.push_back(type);
  };
  CForest forest;
  // The folders inside these names must not matter: only the file part is kept, and "trees\" is
  // put in front of it.
  addType(forest, "pine.akt", {"c:\\art\\pine_leaves.tga", "", "", "", "maps/shadow.tga"});
  // The oak disagrees on the leaf diffuse map, names a normal map that is not on disk, and agrees
  // on the shadow map. Only the first of these may be reported.
  addType(forest, "oak.akt", {"oak_leaves.tga", "gone_normal.tga", "", "", "shadow.tga"});
  addType(forest, "bush.akt", {"x/pine_leaves.tga", "", "", "", ""});
  CForest::SCompositeMaps maps = forest.findCompositeMaps("trees\\");
  // The first type with an existing file wins. The oak's map is reported but does not replace the
  // pine's, and the bush then agrees with the pine.
  EXPECT_EQ(maps.leafDiffuse, "trees\\pine_leaves.tga");
  EXPECT_EQ(maps.leafNormal, "");
  EXPECT_EQ(maps.selfShadow, "trees\\shadow.tga");
  ASSERT_EQ(foliageReports().size(), 1u);
  EXPECT_EQ(foliageReports()[0],
            "Conflicting diffuse leaf map reported (There should only be one per forest):\n"
            "\t[trees\\oak_leaves.tga] by [oak.akt]\n\t[trees\\pine_leaves.tga] by [pine.akt]\n");

  // loadCompositeTextures searches again and so repeats the conflict report; without this the list
  // would hold it twice.
  clearFoliageReports();
  forest.loadCompositeTextures("trees\\");
  EXPECT_EQ(forest.m_compositeLeafDiffuse.name(), "trees\\pine_leaves.tga");
  EXPECT_EQ(forest.m_compositeLeafNormal.name(), "white");
  EXPECT_EQ(forest.m_billboardDiffuse.name(), "white");
  EXPECT_EQ(forest.m_selfShadow.name(), "trees\\shadow.tga");
  EXPECT_EQ(forest.m_noDetail.name(), "no_detail");
  EXPECT_EQ(forest.m_flatNormalMap.name(), "flat_normal_map");
  // The reports come in load order: first the conflict from the search, then the three slots
  // without a file. Leaf diffuse and self-shadow did load and add nothing.
  std::vector<std::string> expected = {
      "Conflicting diffuse leaf map reported (There should only be one per forest):\n"
      "\t[trees\\oak_leaves.tga] by [oak.akt]\n\t[trees\\pine_leaves.tga] by [pine.akt]\n",
      "Failed to load leaf & frond normal composite texture []",
      "Failed to load billboard diffuse composite texture []",
      "Failed to load billboard normal-map composite texture []"};
  EXPECT_EQ(foliageReports(), expected);
  // A folder that does not fit a path finds nothing.
  CForest far;
  addType(far, "pine.akt", {"pine_leaves.tga", "", "", "", ""});
  EXPECT_EQ(far.findCompositeMaps((std::string(300, 'a') + "\\").c_str()).leafDiffuse, "");
}

TEST_F(FoliageTextureTest, HelpersSetTheirExactStates) {
  struct SCase {
    void (*call)();
    std::vector<std::string> lines;
  };
  // Turning blending off touches one state and leaves the blend factors alone. The alpha reference
  // loses its fraction, so 84.9f is set as 84. A cull value such as 7, outside the two known ones,
  // gives mode 1.
  const SCase cases[] = {
      {[] { setAlphaBlending(true); },
       {"setRenderState AlphaBlendEnable 1", "setRenderState SrcBlend 5", "setRenderState DestBlend 6"}},
      {[] { setAlphaBlending(false); }, {"setRenderState AlphaBlendEnable 0"}},
      {[] { setAlphaFunction(1, 84.9f); }, {"setRenderState AlphaRef 84", "setRenderState AlphaFunc 5"}},
      {[] { setAlphaFunction(0, 10.0f); }, {"setRenderState AlphaRef 10", "setRenderState AlphaFunc 2"}},
      {[] { setAlphaTesting(true); }, {"setRenderState AlphaTestEnable 1"}},
      {[] { setFaceCulling(2); }, {"setRenderState CullMode 3"}},
      {[] { setFaceCulling(1); }, {"setRenderState CullMode 2"}},
      {[] { setFaceCulling(7); }, {"setRenderState CullMode 1"}},
      {[] { setFillMode(1); }, {"setRenderState FillMode 2"}},
      {[] { setFillMode(0); }, {"setRenderState FillMode 3"}},
  };
  for (const SCase& c : cases) {
    // Remembers the end of the log, so only the lines this case adds are compared. The match is
    // exact, and a superfluous call fails as well.
    size_t mark = g_recordingLog.calls.size();
    c.call();
    EXPECT_EQ(g_recordingLog.since(mark), c.lines);
  }
  size_t mark = g_recordingLog.calls.size();
  initRenderStates();
  auto lines = g_recordingLog.since(mark);
  // Seven render states come first, then seven sampler states for each of four stages, 35 lines in
  // all.
  ASSERT_EQ(lines.size(), 7u + 4 * 7);
  EXPECT_EQ(lines[2], "setRenderState ZFunc 4");
  EXPECT_EQ(lines[3], "setRenderState Lighting 0");
  // Index 7 + 3 * 7 + 2 = 30 is the third sampler line of stage 3, the last stage.
  EXPECT_EQ(lines[7 + 3 * 7 + 2], "setSamplerState 3 AddressU 1");
  mark = g_recordingLog.calls.size();
  unbindTextureStage(2);
  EXPECT_EQ(g_recordingLog.since(mark), std::vector<std::string>{"setTexture 2 null"});
}

TEST_F(FoliageTextureTest, AfterApplyDeviceAndStateCacheMatchTheCapture) {
  // These values differ from what the foliage calls below leave behind, such as blending off here
  // and on there, so a restore that does nothing would show.
  device->setRenderState(kRsAlphaBlendEnable, 0);
  device->setRenderState(kRsCullMode, kCullCcw);
  device->setSamplerState(1, kSsAddressV, kTextureAddressClamp);
  IRenderStateBlock* block = nullptr;
  ASSERT_EQ(device->createStateBlock(kStateBlockAll, &block), kResultOk);
  // The foliage draws behind the cache's back.
  initRenderStates();
  setAlphaBlending(true);
  setFaceCulling(7);
  ASSERT_EQ(applyFoliageStateBlock(block), kResultOk);
  // A second capture reads the device as it stands after the restore; comparing whole arrays also
  // covers states this test never names.
  IRenderStateBlock* now = nullptr;
  ASSERT_EQ(device->createStateBlock(kStateBlockAll, &now), kResultOk);
  const SDeviceState& captured = block->state();
  EXPECT_EQ(std::memcmp(now->state().renderStates, captured.renderStates, sizeof captured.renderStates), 0);
  EXPECT_EQ(std::memcmp(now->state().samplerStates, captured.samplerStates, sizeof captured.samplerStates), 0);
  EXPECT_EQ(g_stateCache.renderStateShadow[kRsCullMode], static_cast<uint32_t>(kCullCcw));
  EXPECT_EQ(g_stateCache.renderStateShadow[kRsAlphaBlendEnable], 0u);
  EXPECT_EQ(g_stateCache.samplerStateShadow[1][kSsAddressV], static_cast<uint32_t>(kTextureAddressClamp));
  // This test never set stage 0's filter, so the shadow must have been filled from the block and
  // not just from the three values above.
  EXPECT_EQ(g_stateCache.samplerStateShadow[0][kSsMinFilter], captured.samplerStates[0][kSsMinFilter]);
  EXPECT_EQ(g_stateCache.constantsDirty, 1u);
  // Blocks count as live objects, so TearDown would fail if either were kept.
  now->release();
  block->release();
}

TEST_F(FoliageTextureTest, InternalErrorDialog) {
  showFoliageError("Cannot find texture [%s] in cache to delete", "bark.tga");
  EXPECT_EQ(g_boxText, "Cannot find texture [bark.tga] in cache to delete");
  EXPECT_EQ(g_boxCaption, "ArborKit INTERNAL ERROR");
  // Only the icon bits are compared; the choice of buttons is left open.
  EXPECT_EQ(g_boxStyle & MB_ICONMASK, MB_ICONERROR);
}

// Stands outside the fixture because it needs the GL device, whose textures really hold texels, in
// place of the recording one.
TEST(FoliageTextureGl, ColourAndDecodedTexturesReadBackTexelForTexel) {
  CTestWorkingFolder folder("foliage_gl");
  ASSERT_TRUE(folder.ok());
  // Lets the test run without a display. The last argument, 0, keeps a driver already chosen in
  // the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  IRenderSystem* system = createGlRenderSystem(32);
  ASSERT_NE(system, nullptr);
  SPresentParams params = {};
  params.backBufferWidth = 8;
  params.backBufferHeight = 8;
  params.backBufferFormat = kFmtX8R8G8B8;
  params.windowed = 1;
  IRenderDevice* device = nullptr;
  ASSERT_EQ(system->createDevice(0, nullptr, 0, &params, &device), kResultOk);
  setFoliageDevice(device);
  {
    struct SColour {
      const char* name;
      uint32_t word;
      uint32_t texel;
    };
    // LoadColor takes 0xRRGGBBAA but a texel reads back as 0xAARRGGBB, so the lowest byte moves to
    // the top: 0x7F7FFFFF becomes 0xFF7F7FFF, and 0xFFFFFF00 becomes 0x00FFFFFF.
    const SColour colours[] = {{"white", 0xFFFFFFFF, 0xFFFFFFFF},
                               {"no_detail", 0xFFFFFF00, 0x00FFFFFF},
                               {"flat_normal_map", 0x7F7FFFFF, 0xFF7F7FFF}};
    for (const SColour& c : colours) {
      CArbTexture texture;
      ASSERT_TRUE(texture.LoadColor(c.name, c.word));
      // The smaller levels must hold the same colour, or the texture would change with distance.
      for (uint32_t level = 0; level < texture.texture()->getLevelCount(); ++level) {
        SLockedRect locked{};
        ASSERT_EQ(texture.texture()->lockRect(level, &locked, nullptr, kLockReadOnly), kResultOk);
        for (uint32_t y = 0; y < mipSize(4, level); ++y) {
          for (uint32_t x = 0; x < mipSize(4, level); ++x) {
            uint32_t texel = 0;
            // Rows lie pitch bytes apart, which may be more than the width times four.
            std::memcpy(&texel, static_cast<uint8_t*>(locked.bits) + y * locked.pitch + 4 * x, 4);
            EXPECT_EQ(texel, c.texel) << c.name;
          }
        }
        texture.texture()->unlockRect(level);
      }
    }
    std::vector<uint32_t> picture(6 * 5);
    // Gives each texel its own value, so a swapped row, column or channel shows. The largest
    // product, 29 * 0x030507, stays below the top byte and leaves alpha at 0x80.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = 0x80000000u | static_cast<uint32_t>(i * 0x030507);
    foliage_writer::STgaOptions options;
    // Sends the run-length form of the format through the decoder.
    options.rle = true;
    auto bytes = foliage_writer::writeTga(6, 5, picture, options);
    FILE* file = fopen("bark.tga", "wb");
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    // The file was written with plain fopen, so a lookup remembered from before could still call
    // it missing.
    invalidateDiskPathCache();
    CArbTexture bark;
    ASSERT_TRUE(bark.Load("bark.tga", true, true));
    EXPECT_EQ(bark.width(), 6);
    EXPECT_EQ(bark.height(), 5);
    SLockedRect locked{};
    ASSERT_EQ(bark.texture()->lockRect(0, &locked, nullptr, kLockReadOnly), kResultOk);
    for (uint32_t y = 0; y < 5; ++y) {
      // 24 bytes are one row of six texels. Rows are compared one by one because the pitch may
      // include padding.
      EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(locked.bits) + y * locked.pitch,
                            picture.data() + y * 6, 24),
                0);
    }
    bark.texture()->unlockRect(0);
  }
  // The textures went out of scope at the brace above, so their releases still reached a live
  // device.
  setFoliageDevice(nullptr);
  device->release();
  system->release();
}

}  // namespace
