// The game object's start-up and shutdown (CGame::startUp, CGame::shutdown,
// CGame::showSplash) and the main function that drives them.

#include "core/startup.h"

#include <cstring>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/io/file_system.h"
#include "base/io/pod_archive.h"
#include "characters/character_info.h"
#include "core/frame_platform.h"
#include "core/foliage_install.h"
#include "core/game.h"
#include "core/item_model_host.h"
#include "core/profile.h"
#include "gamebase/streaming_cinemat.h"
#include "platform/entry.h"
#include "platform/message_list.h"
#include "services/engine_services.h"
#include "core/game_view_services.h"
#include "sound/sound_engine.h"
#include "sys/win32/message_box.h"
#include "sys/win32/system_probe.h"
#include "characters/character.h"

namespace {

constexpr uint64_t kMinimumDualClockHz = 2147483648ull;
constexpr uint32_t kMinimumPhysicalMemory = 67108864u;
constexpr uint64_t kSwapWarningBytes = 104857600ull;

const char kBelowMinimumText[] =
    "Your computer is below the minimum specifications required to run Orrinbrook: Vellicor. Please refer "
    "to the games manual for minimum specifications.";

}  // namespace

bool meetsMinimumProcessor(int32_t logicalProcessors, uint64_t clockHz) {
  if (logicalProcessors > 2) return true;
  return logicalProcessors == 2 && clockHz >= kMinimumDualClockHz;
}

String swapWarningText(uint64_t freeBytes) {
  String text;
  text.sprintf("%s%.1f%s\n%s\n%s", getMessage("Windows is reporting "),
               static_cast<double>(freeBytes) / 1048576.0, getMessage("MB of free swap disk space."),
               getMessage("This application runs best with at least 200MB free."),
               getMessage("See README.TXT for more information."));
  return text;
}

bool CGame::startUp() {
  IStartupPlatform& platform = startupPlatform();
  platform.runStep(EStartStep::LogBanner);
  platform.runStep(EStartStep::InstallPlaceholderTexture);
  installGameServices();
  // The cut-scene player's black frames and the renderer's state after it;
  // the engine's own services would install them, the game's do it here.
  installVideoDisplay();
  installWindowFramePlatform();
  initEngine();
  installGameFoliage();
  // What a character's sweep strikes hears of it.
  CCharacter::setImpactRoutine(reportCharacterImpact);
  platform.runStep(EStartStep::UiColourDefaults);
  g_soundEngine.setCategoryCount(3);
  static const struct {
    const char* name;
    float volume;
  } kCategories[] = {{"Effects", 0.4f}, {"Dialog", 0.4f}, {"Music", 0.25f}, {"Ambience", 0.4f}};
  for (int32_t i = 0; i < 4; ++i) {
    g_soundEngine.setCategoryName(i, kCategories[i].name);
    g_soundEngine.setCategoryVolume(i, kCategories[i].volume);
  }
  readOptions();
  // Without "staging.yes" the marker check mounts the archive set; its
  // lookups go first from then on.
  setArchiveFileInfoHook(podFileInfoHook);
  checkMarkerFiles();
  platform.runStep(EStartStep::LoadMessageList);
  if (!platform.runVideoOptions()) {
    shutdown();
    return false;
  }
  if (g_windowedFlag != 0) platform.runStep(EStartStep::SetWindowedMode);
  platform.runStep(EStartStep::CreateMainWindow);
  platform.runStep(EStartStep::LoadStockMaterials);
  platform.runStep(EStartStep::AllocTextureTable);

  ISystemProbe& probe = systemProbe();
  const uint64_t clockHz = probe.processorClockHz();
  processorClockHz = static_cast<uint32_t>(clockHz);
  if (probe.highestIdentificationLeaf() == 0) {
    platform.showCursor();
    fatalError("Could not detect CPU!");
  }
  // The clock compares in 64 bits: a 32-bit figure wraps above 4.29 GHz.
  if (!meetsMinimumProcessor(probe.logicalProcessors(), clockHz)) {
    platform.showCursor();
    String text;
    text.sprintf("%s Press OK to attempt to play anyways", kBelowMinimumText);
    if (platform.messageBox(text.c_str(), kGameBoxTitle, MB_OKCANCEL | MB_ICONWARNING) == IDCANCEL) return false;
  }
  if (probe.totalPhysicalMemory() < kMinimumPhysicalMemory) {
    platform.showCursor();
    fatalError("%s", kBelowMinimumText);
  }
  String error;
  if (!platform.startRenderer(error)) {
    platform.showCursor();
    platform.runStep(EStartStep::ForceEndScene);
    platform.runStep(EStartStep::ShutdownDrawing);
    platform.messageBox(error.c_str(), kGameBoxTitle, MB_OK | MB_ICONWARNING);
    return false;
  }
  platform.runStep(EStartStep::RendererSetupHook);
  loadFonts();
  showSplash("ui\\LegalPC.tga", 10.0f);
  platform.runStep(EStartStep::ResetTimeScale);
  const uint64_t freePageFile = probe.freePageFile();
  if (freePageFile < kSwapWarningBytes) {
    // Every box and fatal shows the cursor first, so the box can be clicked.
    platform.showCursor();
    platform.messageBox(swapWarningText(freePageFile).c_str(), "Warning", MB_OK | MB_ICONWARNING);
  }
  platform.runStep(EStartStep::InitSound);
  showSplash("ui\\quenhold.tga", 6.0f);
  registerMirtoTypes();
  // The cinemats' reading heap and their script natives, so that a level
  // script can cache, cue and play a streaming cinemat.
  initStreamingCinemats();
  platform.runStep(EStartStep::StartSockets);
  platform.runStep(EStartStep::WriteDriverValue);
  platform.runStep(EStartStep::SetStartHook);
  platform.runStep(EStartStep::BuildHud);
  platform.runStep(EStartStep::InitEffects);
  platform.runStep(EStartStep::InitNetworkSession);
  registerStartupClasses();
  installGameItemModelHost();
  platform.runStep(EStartStep::LoadDeveloperTables);
  if (!isReleaseBuild()) {
    platform.showCursor();
    fatalError("This build not ready for distribution.  Encrypt the messages first.");
  }
  defineRenderTextures();
  platform.runStep(EStartStep::LoadLevelsList);
  platform.runStep(EStartStep::LinkProfile);
  return true;
}

void CGame::registerStartupClasses() {
  int32_t count = 0;
  const SStartupRegistration* registrations = getStartupRegistrations(count);
  for (int32_t i = 0; i < count; ++i) registrations[i].registerFunction();
  // The gameplay areas' classes derive from the core's, so they come after.
  const SStartupRegistration* gameplay = getGameplayRegistrations(count);
  for (int32_t i = 0; i < count; ++i) gameplay[i].registerFunction();
}

void CGame::showSplash(const char* texture, float seconds) {
  IStartupPlatform& platform = startupPlatform();
  float remaining = seconds;
  platform.drawSplash(texture);
  while (remaining > 0.0f) {
    if (platform.takeLatchedPress()) break;
    waitAndMeasureFrame(60.0f);
    remaining -= g_frameStep;
    platform.drawSplash(texture);
  }
}

bool CGame::shutdown() {
  IStartupPlatform& platform = startupPlatform();
  // The last moments' changes (a setting still settling, a request not yet
  // started) are written while the profile's statistics, tackle and sound
  // volumes are all still there.
  flushChangedOptions();
  finishSaves();
  platform.runStep(EStartStep::ReleaseFoliage);
  releaseGameFoliage();
  platform.runStep(EStartStep::ClearLoadingScreen);
  platform.runStep(EStartStep::ReleaseHud);
  platform.runStep(EStartStep::FreeMessages);
  unloadAll();
  // Character infos live for the whole run (package chunks deliver some of
  // them once); the characters that used them are gone with the level.
  CCharacterInfoManager::clear();
  platform.runStep(EStartStep::FlushQuads);
  platform.runStep(EStartStep::ShutdownEffects);
  platform.runStep(EStartStep::UnloadSet);
  // The player's look outlives the levels too: the body materials its
  // entries took when an angler wore it go back before the caches close.
  for (PlayerProfile* profile : {&getStaticProfile(), gPlayerProfile}) {
    if (profile == nullptr) continue;
    for (SVariantEntry& part : profile->appearance.parts) part.release();
  }
  // The static inventory outlives the caches: its items let go of what they
  // hold now.
  uninstallGameItemModelHost();
  releaseEngine();
  platform.runStep(EStartStep::ShutdownSound);
  platform.runStep(EStartStep::FreeTextureCache);
  unloadFonts();
  platform.runStep(EStartStep::DismountArchives);
  const bool settingsWritten = writeOptions();
  platform.runStep(EStartStep::ReleaseSockets);
  platform.runStep(EStartStep::CloseDevice);
  shutdownEngine();
  platform.runStep(EStartStep::ShutdownNetworkSession);
  return settingsWritten;
}

void CGame::defineRenderTextures() {
  std::vector<int32_t>& budget = renderTextureBudget;
  budget.clear();
  budget.insert(budget.end(), 6, 256);
  int32_t width = 0;
  int32_t height = 0;
  framePlatform().screenSize(width, height);
  budget.push_back(width);
  const bool shadows = setHasShadowLight();
  for (int32_t i = 0; i < 8; ++i) budget.push_back(shadows && i < 4 ? 2048 : 1024);
  budget.insert(budget.end(), 10, 128);
  for (int32_t side : {1024, 512, 512, 512}) budget.push_back(side);
  budget.insert(budget.end(), 3, 32);
}
