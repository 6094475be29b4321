// The real services behind the start-up and shutdown steps.

#include <cstdio>
#include <cstring>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/io/stream.h"
#include "base/text/ini_file.h"
#include "core/levels_list.h"
#include "core/inventory.h"
#include "core/settings.h"
#include "view/quad_list.h"
#include "render/texture_entry.h"
#include "base/io/pod_archive.h"
#include "core/render_targets.h"
#include "core/startup.h"
#include "gamebase/overlay_mini3d.h"
#include "core/hud_hooks.h"
#include "core/loading_screen.h"
#include "base/core/time_scale.h"
#include "platform/controllers.h"
#include "platform/entry.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "platform/message_list.h"
#include "platform/sdl_dialog_host.h"
#include "platform/video_options.h"
#include "tools/editor_tools.h"
#include "platform/xaudio2_device.h"
#include "render/material_cache.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/vertex_types.h"
#include "base/core/str_list.h"
#include "render/render_packet.h"
#include "render/renderer_start.h"
#include "render/texture_cache.h"
#include "sound/sound_engine.h"
#include "sys/d3d9/gl_device.h"
#include "sys/net/socket.h"
#include "sys/win32/dialog_window.h"
#include "sys/win32/message_box.h"
#include "sys/win32/window_system.h"
#include "tools/var_table.h"

namespace {

IStartupPlatform g_defaultStartup;
IStartupPlatform* g_startup = nullptr;

constexpr const char* kStepNames[] = {
    "LogBanner",         "InstallPlaceholderTexture", "UiColourDefaults",  "LoadMessageList",
    "SetWindowedMode",   "CreateMainWindow",          "LoadStockMaterials", "AllocTextureTable",
    "ForceEndScene",     "ShutdownDrawing",           "RendererSetupHook", "ResetTimeScale",
    "InitSound",         "StartSockets",              "WriteDriverValue",  "SetStartHook",
    "BuildHud",          "InitEffects",               "InitNetworkSession", "LoadDeveloperTables",
    "LoadLevelsList",    "LinkProfile",               "ReleaseFoliage",    "ClearLoadingScreen",
    "ReleaseHud",        "FreeMessages",              "FlushQuads",        "ShutdownEffects",
    "UnloadSet",         "ShutdownSound",             "FreeTextureCache",  "DismountArchives",
    "ReleaseSockets",    "CloseDevice",               "ShutdownNetworkSession",
};
static_assert(sizeof kStepNames / sizeof kStepNames[0] == static_cast<size_t>(EStartStep::Count),
              "one name per start-up step");

// The screen overlays' drawing layer while the main window exists.
CMini3DOverlayDrawing g_overlayDrawing;

// The sound device the game creates for the sound engine; freed at shutdown.
CXAudio2SoundDevice* g_gameSoundDevice = nullptr;

// The log stream of this program is its standard error.
class CStandardErrorStream : public COutStream {
 public:
  int32_t putChar(int32_t byte) override { return fputc(byte, stderr) == EOF ? -1 : 0; }
  int32_t write(const void* buffer, int32_t count) override {
    return static_cast<int32_t>(fwrite(buffer, 1, static_cast<size_t>(count), stderr));
  }
};

}  // namespace

bool CGameCardSource::enumerateCards(SDisplayCardInfo* cards, int32_t* count, char* error) {
  // The dialog runs before the main window exists: the render system alone
  // is started to list the adapters, then shut down again.
  *count = 0;
  String message;
  if (!::startRenderer(nullptr, &message)) {
    snprintf(error, kRendererErrorSize, "%s", message.c_str());
    shutdownRenderer();
    return false;
  }
  *count = enumerateRenderCards(cards);
  shutdownRenderer();
  return true;
}

void CGameCardSource::selectBoard(int32_t board) { setRendererAdapter(static_cast<uint32_t>(board)); }

const char* startStepName(EStartStep step) {
  const int32_t index = static_cast<int32_t>(step);
  return index >= 0 && index < static_cast<int32_t>(EStartStep::Count) ? kStepNames[index] : "?";
}

IStartupPlatform& startupPlatform() { return g_startup != nullptr ? *g_startup : g_defaultStartup; }
void setStartupPlatform(IStartupPlatform* platform) { g_startup = platform; }

void IStartupPlatform::runStep(EStartStep step) {
  switch (step) {
    case EStartStep::LogBanner:
    {
      CStandardErrorStream log;
      printBuildBanner(&log);
      break;
    }
    case EStartStep::InstallPlaceholderTexture:
      setTextureRecoveryHook(makeMissingTexture);
      break;
    case EStartStep::LoadMessageList:
      loadMessageFile("world\\en\\msglist.txt");
      break;
    case EStartStep::SetWindowedMode:
      displayMode = 1;
      break;
    case EStartStep::CreateMainWindow:
      CMini3D::resetRenderState();
      CMini3D::init();
      CRenderPacket::allocPacketMemory();
      createMainWindow();
      // The screen overlays (letterbox, dimming, brightness, the safe area
      // the HUD keeps to) draw and measure through the drawing layer.
      setOverlayDrawing(&g_overlayDrawing);
      break;
    case EStartStep::LoadStockMaterials:
      CMaterialCache::loadStockMaterials();
      break;
    case EStartStep::AllocTextureTable:
      CMini3D::allocTextureCache(2048);
      break;
    case EStartStep::ForceEndScene:
      CMini3D::flushPending();
      break;
    case EStartStep::ShutdownDrawing:
      CMini3D::closeDevice();
      CMini3D::shutdown();
      break;
    case EStartStep::ResetTimeScale:
      if (g_timeScaleManager != nullptr) g_timeScaleManager->reset();
      break;
    case EStartStep::InitSound:
      if (g_soundDevice == nullptr) {
        g_gameSoundDevice = new CXAudio2SoundDevice();
        g_soundDevice = g_gameSoundDevice;
      }
      g_soundEngine.init(nullptr);
      // One listener, which the frame loop keeps at the main view's camera.
      setSoundListenerCount(1);
      break;
    case EStartStep::StartSockets:
      initSockets();
      break;
    case EStartStep::LinkProfile:
      linkGameProfile();
      break;
    case EStartStep::FreeMessages:
      freeMessages();
      break;
    case EStartStep::FlushQuads:
      CQuadList::flushIfNotEmpty();
      break;
    case EStartStep::ShutdownSound:
      g_soundEngine.shutdown();
      if (g_gameSoundDevice != nullptr && g_soundDevice == g_gameSoundDevice) {
        g_soundDevice = nullptr;
        delete g_gameSoundDevice;
        g_gameSoundDevice = nullptr;
      }
      break;
    case EStartStep::FreeTextureCache:
      CMini3D::freeTextureCache();
      break;
    case EStartStep::DismountArchives:
      if (g_pod != nullptr) g_pod->dismountAll();
      break;
    case EStartStep::ReleaseSockets:
      shutdownSockets();
      break;
    case EStartStep::CloseDevice:
      CMini3D::flushPending();
      CMini3D::closeDevice();
      CRenderPacket::freePacketHeap();
      setOverlayDrawing(nullptr);
      CMini3D::shutdown();
      break;
    case EStartStep::LoadLevelsList:
      loadLevelsList();
      break;
    case EStartStep::LoadDeveloperTables:
      // After every start-up registration, so only those variables are set.
      gVarTable.loadTweakFile();
      break;
    case EStartStep::BuildHud:
      hudHookBuild();
      break;
    case EStartStep::ClearLoadingScreen:
      if (loadingScreenHooks().clear != nullptr) loadingScreenHooks().clear();
      break;
    case EStartStep::ReleaseHud:
      hudHookRelease();
      break;
    case EStartStep::InitNetworkSession:
    case EStartStep::ShutdownNetworkSession:
      // Nothing in the game hosts or joins a local-network session (no menu
      // or script offers one), so no session object is made: the frame has
      // no session to poll, a level none to leave, and actors replicate to
      // no endpoint.
      break;
    default:
      // The Windows registry value has no Linux counterpart (README); the
      // other steps' owners have not landed yet.
      break;
  }
}

bool runGameVideoOptions(IVideoCardSource& cards, IDialogHost& host, bool shiftHeld) {
  // The dialog starts from the settings just read; only its own show flag
  // ("showDialog" in [Graphics]) comes from the file here.
  SVideoOptions options;
  options.currentBoard = g_gameSettings.currentBoard;
  options.gameWidth = g_gameSettings.gameWidth;
  options.gameHeight = g_gameSettings.gameHeight;
  options.textureDetail = g_textureDetail;
  const std::string path = settingsFilePath();
  CIniFile ini(path.c_str(), "Graphics");
  ini.getInt("showDialog", &options.showDialog);
  const bool shown = options.showDialog != 0 || shiftHeld;
  const bool seen = shown && g_toolQuietMode == 0;
  // A shadow-map resolution not chosen is the renderer's: the dialog shows
  // the one it will draw, so the renderer is named before the dialog opens.
  if (seen && g_gameSettings.normalShadowMaps < 0) identifyGlRenderer();
  const int32_t shadowsShown = shadowMapsReduced() ? 0 : 1;
  options.normalShadowMaps = shadowsShown;
  if (!runVideoOptionsDialog(options, cards, host, shiftHeld)) return false;
  g_gameSettings.currentBoard = options.currentBoard;
  g_gameSettings.gameWidth = gameResolutionWidth = options.gameWidth;
  g_gameSettings.gameHeight = gameResolutionHeight = options.gameHeight;
  g_textureDetail = options.textureDetail;
  // What the player changed holds from now on; what he only confirmed
  // stays as it was (not chosen, when it was not).
  if (seen) {
    g_gameSettings.normalShadowMaps =
        shadowMapsAfterDialog(g_gameSettings.normalShadowMaps, shadowsShown, options.normalShadowMaps);
  }
  // The dialog's skip box: not shown again at the next start.
  if (shown && options.showDialog == 0) ini.setInt("showDialog", 0);
  return true;
}

bool IStartupPlatform::runVideoOptions() {
  CGameCardSource cards;
  CSdlDialogHost host;
  // Shift held as the game starts opens the dialog whatever the settings
  // say; read as well as the system can before the game has a window.
  return runGameVideoOptions(cards, host, g_toolQuietMode == 0 && isShiftHeldAtStartup());
}

bool IStartupPlatform::startRenderer(String& error) {
  // The render targets are sized once the master buffers exist, before the
  // device objects are made from them.
  CMini3D::setMasterCreatedCallback(&onGameMasterBuffersCreated);
  return CMini3D::startGraphics(&error);
}

int32_t IStartupPlatform::messageBox(const char* text, const char* caption, uint32_t style) {
  // Warnings come after the renderer is up: the editor's own box shows them
  // (and only logs them in a run without a display).
  if ((style & MB_TYPEMASK) == MB_OK && caption != nullptr && std::strcmp(caption, "Warning") == 0) {
    CEditorTools::showWarning("%s", text != nullptr ? text : "");
    return IDOK;
  }
  return ::messageBox(text, caption, style);
}

void IStartupPlatform::showCursor() {
  for (int32_t tries = 0; tries < 64 && ::showCursor(true) < 1; ++tries) {
  }
}

void IStartupPlatform::drawSplash(const char* texture) {
  // Re-cached on every frame is cheap (a cached name is found at once); a
  // picture that cannot be loaded shows the placeholder checkerboard.
  static STextureRef picture;
  if (strcmp(picture.name, texture) != 0) picture.setName(texture);
  String error;
  CStrList warnings;
  CMini3D::cacheTexture(&picture, &error, &warnings);
  CMini3D::beginScene();
  const float width = static_cast<float>(screenWidth);
  const float height = static_cast<float>(screenHeight);
  CMini3D::setViewport(0.0f, 0.0f, width, height);
  CMini3D::clear(1 | 2);
  // One screen-space quad over the whole screen with the picture.
  struct SScreenQuadVertex {
    float x, y, z, rhw;
    uint32_t colour;
    uint32_t specular;
    float u, v;
  };
  SMini3DState& state = g_mini3d;
  const float z = state.nearClip > 0.0f ? state.nearClip : 0.01f;
  const SScreenQuadVertex quad[4] = {
      {0.0f, 0.0f, z, 1.0f / z, 0xFFFFFFFFu, 0, 0.0f, 0.0f},
      {width, 0.0f, z, 1.0f / z, 0xFFFFFFFFu, 0, 1.0f, 0.0f},
      {width, height, z, 1.0f / z, 0xFFFFFFFFu, 0, 1.0f, 1.0f},
      {0.0f, height, z, 1.0f / z, 0xFFFFFFFFu, 0, 0.0f, 1.0f},
  };
  CMini3D::selectTexture(&picture, 0);
  const uint32_t savedBase = state.baseDrawFlags;
  const uint32_t savedRender = state.renderFlags;
  state.renderFlags = 0;
  state.baseDrawFlags = 0x204;
  CMini3D::quadList(vertexDescTransformed(), quad, 4);
  state.renderFlags = savedRender;
  state.baseDrawFlags = savedBase;
  CMini3D::endScene();
  CMini3D::flip();
  CRenderPacket::resetDynamicHeap();
}

bool IStartupPlatform::takeLatchedPress() {
  pollInput();
  bool pressed = false;
  for (int32_t c = 0; c < kControllerSlotCount; ++c) {
    for (int32_t b = 0; b < kControllerButtonCount; ++b) {
      if (g_controllerStates[c].latched[b] != 0) {
        pressed = true;
        g_controllerStates[c].latched[b] = 0;
      }
    }
  }
  // The keyboard and the mouse are controllers of their own on this machine:
  // a key or a button pressed since the last frame ends the picture too. The
  // wheel is no button.
  SKeyReader reader;
  for (int32_t key = 0; key < kKeyWheelForward; ++key) {
    while (reader.takeKeyPress(key)) pressed = true;
  }
  return pressed;
}
