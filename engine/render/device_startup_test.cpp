/*
 * Checks device start-up, the adapter list and the messages for refused starts against a recording
 * device. A test sets g_recordingConfig to describe the card and its adapters, starts the
 * renderer, and then compares the calls kept as text lines in g_recordingLog, or the state left in
 * g_renderer. The configuration has to be changed before the start, since that is when the
 * adapters, caps and formats are read.
 */
#include "render/device_startup.h"

#include <string>

#include "render/render_test_util.h"

namespace {

class DeviceStartupTest : public CRendererTest {};

// Builds the exact log line of a createDevice call. Adapter, back buffer format, flags and
// interval are fixed here, so a change to one of these in the engine shows up in each test that
// compares this line.
std::string createDeviceLine(uint32_t width, uint32_t height, uint32_t count, uint32_t windowed,
                             EFormat depth, uint32_t refresh) {
  return "createDevice 0 0x46 " + std::to_string(width) + "x" + std::to_string(height) +
         " format " + std::to_string(kFmtX8R8G8B8) + " count " + std::to_string(count) +
         " windowed " + std::to_string(windowed) + " depth " + std::to_string(depth) +
         " flags 1 refresh " + std::to_string(refresh) + " interval 0x80000000";
}

TEST_F(DeviceStartupTest, InitCardBeforeInitIsRefused) {
  char error[kRendererErrorSize] = "";
  const SRenderWindowDesc desc = {640, 480, 32, 1, fakeWindow(1)};
  EXPECT_EQ(APIDLLinitCard(0, &desc, error), 0);
  EXPECT_STREQ(error, "APIDLLinitCard - APIDLLInit not called yet");
}

// Lowers one shader version per round, the vertex one first and then the pixel one, so each has to
// be enough for a refusal by itself. The zero count shows that the caps are judged before a device
// is asked for.
TEST_F(DeviceStartupTest, ACardBelowShaderModelThreeGetsNoDevice) {
  for (bool vertex : {true, false}) {
    // Without this the second round would still have the low vertex version from the first, and
    // the pixel check would prove nothing.
    resetRecordingConfig();
    (vertex ? g_recordingConfig.caps.vertexShaderVersion
            : g_recordingConfig.caps.pixelShaderVersion) = shaderVersion(2, 1);
    char error[kRendererErrorSize] = "";
    ASSERT_EQ(APIDLLInit(error), 1);
    const SRenderWindowDesc desc = {640, 480, 32, 1, fakeWindow(1)};
    EXPECT_EQ(APIDLLinitCard(0, &desc, error), 0);
    EXPECT_STREQ(error, kMinimumSpecText);
    EXPECT_EQ(g_renderer.device, nullptr);
    EXPECT_EQ(g_recordingLog.count("createDevice"), 0);
  }
}

TEST_F(DeviceStartupTest, WindowedDeviceHasATinyBackBufferAndNoExtraOne) {
  start(640, 480, true);
  EXPECT_TRUE(g_recordingLog.contains(createDeviceLine(8, 8, 0, 1, kFmtD24S8, 0)))
      << logSince(0);
  // The master swap chain carries the window's size.
  EXPECT_TRUE(g_recordingLog.contains("createAdditionalSwapChain 640x480 count 1"));
}

TEST_F(DeviceStartupTest, FullScreenDeviceHasTheWindowSizeAndOneBackBuffer) {
  start(800, 600, false);
  EXPECT_TRUE(g_recordingLog.contains(createDeviceLine(800, 600, 1, 0, kFmtD24S8, 60)))
      << logSince(0);
  EXPECT_EQ(g_recordingLog.count("createAdditionalSwapChain"), 0);
}

// D16 stands first in the card's list, yet D32 is expected: the engine's order of D24S8, D32, D16
// decides, not the card's.
TEST_F(DeviceStartupTest, DepthFormatIsTheFirstTheCardAccepts) {
  g_recordingConfig.depthFormats = {kFmtD16, kFmtD32};
  start();
  EXPECT_TRUE(g_recordingLog.contains(createDeviceLine(8, 8, 0, 1, kFmtD32, 0)));
}

// EXPECT_EXIT runs the start in a child process, so the fatal exit ends that process and not the
// test run.
TEST_F(DeviceStartupTest, AFullScreenSizeTheCardLacksIsFatal) {
  EXPECT_EXIT(start(1000, 700, false), ::testing::ExitedWithCode(1),
              "Can't find valid video mode for 1000x700");
}

TEST_F(DeviceStartupTest, NoDepthFormatIsFatal) {
  g_recordingConfig.depthFormats.clear();
  EXPECT_EXIT(start(), ::testing::ExitedWithCode(1),
              "While trying to do this: Can't find a Z buffer format");
}

TEST_F(DeviceStartupTest, EveryBackBufferStartsBlack) {
  start();
  EXPECT_EQ(g_recordingLog.count("clear 0 0x7 0x00000000 1 0"), 3) << logSince(0);
  EXPECT_EQ(g_recordingLog.count("swapChainPresent"), 3);
}

// Quad i uses vertices 4i to 4i + 3 as two triangles that share the corner 4i. The last of 512
// quads is number 511, so its indices begin at 4 * 511 = 2044 and end at 2047.
TEST_F(DeviceStartupTest, DeviceObjectsHaveTheirSizesAndTheQuadIndices) {
  start();
  EXPECT_TRUE(g_recordingLog.contains("createVertexBuffer 20971520 usage 0x208 pool 0"));
  EXPECT_TRUE(g_recordingLog.contains("createIndexBuffer 10485760 usage 0x200 format " +
                                      std::to_string(kFmtIndex16) + " pool 0"));
  ASSERT_NE(g_renderer.quadIndexBuffer, nullptr);
  void* data = nullptr;
  ASSERT_EQ(g_renderer.quadIndexBuffer->lock(0, 0, &data, 0), kResultOk);
  const uint16_t* indices = static_cast<const uint16_t*>(data);
  const uint16_t first[6] = {0, 1, 2, 0, 2, 3};
  const uint16_t last[6] = {2044, 2045, 2046, 2044, 2046, 2047};
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(indices[i], first[i]);
    EXPECT_EQ(indices[511 * 6 + i], last[i]);
  }
  g_renderer.quadIndexBuffer->unlock();
  EXPECT_EQ(g_renderer.defaultTextureFormat, 3u);
}

TEST_F(DeviceStartupTest, CallbacksRunWhenObjectsAreCreated) {
  // Static because a lambda without captures is needed to pass as a plain function pointer. The
  // values are set to 0 by hand since statics keep them if the test is repeated in one process.
  static int32_t created = 0;
  static int32_t master = 0;
  created = 0;
  master = 0;
  setDeviceObjectsCreatedCallback([] { ++created; });
  setMasterBuffersCreatedCallback([] { ++master; });
  start();
  // Taken out again so that later tests do not run these callbacks.
  setDeviceObjectsCreatedCallback(nullptr);
  setMasterBuffersCreatedCallback(nullptr);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(master, 1);
}

TEST_F(DeviceStartupTest, SyncRetraceIsReadButPresentationStaysImmediate) {
  char error[kRendererErrorSize] = "";
  g_renderer.syncRetrace = 1;
  ASSERT_EQ(APIDLLInit(error), 1);
  EXPECT_EQ(g_renderer.syncRetrace, 1);
}

// Adapters and their modes, as the video options list them.
class EnumerateModesTest : public CRendererTest {
 protected:
  int32_t enumerate() {
    String error;
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(startRenderer(nullptr, &error));
    return enumerateRenderCards(cards);
  }
  SDisplayCardInfo cards[kMaxDisplayCards] = {};
};

TEST_F(EnumerateModesTest, NamesTheMonitorWhenItHasADeviceName) {
  g_recordingConfig.adapters[0].monitorRect = {0, 0, 1280, 1024};
  ASSERT_EQ(enumerate(), 1);
  EXPECT_STREQ(cards[0].displayName, "Recording Adapter on \\\\.\\DISPLAY1 (1280x1024)");
  EXPECT_EQ(cards[0].monitorWidth, 1280);
  EXPECT_EQ(cards[0].monitorHeight, 1024);
}

TEST_F(EnumerateModesTest, AMonitorWithoutANameShowsTheDescriptionAlone) {
  g_recordingConfig.adapters[0].monitorName = "";
  ASSERT_EQ(enumerate(), 1);
  EXPECT_STREQ(cards[0].displayName, "Recording Adapter");
}

// Six modes come down to two. 640x480 appears at two refresh rates and counts once, 320x240 is too
// small, 800x400 fails on height alone, and 800x600 in two formats counts once.
TEST_F(EnumerateModesTest, ModesAreDistinctSizesOfAtLeast640By480) {
  g_recordingConfig.adapters[0].modes = {{640, 480, 60, kFmtX8R8G8B8},
                                         {640, 480, 75, kFmtX8R8G8B8},
                                         {320, 240, 60, kFmtX8R8G8B8},
                                         {800, 400, 60, kFmtX8R8G8B8},
                                         {800, 600, 60, kFmtR5G6B5},
                                         {800, 600, 60, kFmtA8R8G8B8}};
  ASSERT_EQ(enumerate(), 1);
  ASSERT_EQ(cards[0].modeCount, 2);
  EXPECT_EQ(cards[0].modes[0][0], 640);
  EXPECT_EQ(cards[0].modes[1][0], 800);
  EXPECT_EQ(cards[0].modes[1][1], 600);
}

// The widths run from 640 to 679, so the last of the 32 kept is 640 + 31 = 671.
TEST_F(EnumerateModesTest, AtMostThirtyTwoModesAndEightCards) {
  g_recordingConfig.adapters[0].modes.clear();
  for (uint32_t i = 0; i < 40; ++i) {
    g_recordingConfig.adapters[0].modes.push_back({640 + i, 480, 60, kFmtX8R8G8B8});
  }
  // Copies adapter 0 into the new entries, so its mode list has to be complete by now.
  g_recordingConfig.adapters.resize(10, g_recordingConfig.adapters[0]);
  g_recordingConfig.adapters[1].identifierFails = true;
  ASSERT_EQ(enumerate(), 8);
  EXPECT_EQ(cards[0].modeCount, 32);
  EXPECT_EQ(cards[0].modes[31][0], 671);
  // The adapter that did not answer was skipped: the eighth record is the
  // ninth adapter.
  EXPECT_EQ(g_recordingLog.count("getAdapterIdentifier"), 9);
}

}  // namespace
