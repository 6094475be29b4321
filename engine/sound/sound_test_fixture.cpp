/*
 * Sets up and tears down the temporary folder, I/O service and memory-backed device that sound
 * tests run on. The constructor moves the process into the new folder, the write functions fill
 * it, and startEngine brings up the engine on this device. Tests then advance time through frame,
 * which updates the engine, completes loads and renders.
 */
#include "sound/sound_test_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/io/async_load.h"
#include "base/io/file_system.h"
#include "platform/xaudio2_device.h"
#include "sound/sound_engine.h"

CSoundTestWorld::CSoundTestWorld() {
  char old[4096];
  if (getcwd(old, sizeof old) != nullptr) m_oldPath = old;
  const char* root = getenv("TMPDIR");
  std::string pattern = std::string(root != nullptr ? root : "/tmp") + "/sound_world.XXXXXX";
  // A failure here leaves m_entered false and the device null, so check ok() before using the
  // world.
  if (mkdtemp(pattern.data()) == nullptr) return;
  m_path = pattern;
  m_entered = chdir(m_path.c_str()) == 0;
  std::error_code ignored;
  std::filesystem::create_directories(m_path + "/sound", ignored);
  invalidateDiskPathCache();
  initAsyncIO(false);
  m_device = new CXAudio2SoundDevice();
  m_device->setOutputKind(eSoundOutputMemory);
  g_soundDevice = m_device;
}

// The engine goes down before the device it plays on, and the working directory is restored before
// the folder is removed.
CSoundTestWorld::~CSoundTestWorld() {
  if (m_engineStarted) g_soundEngine.shutdown();
  g_asyncLoadManager.reset();
  shutdownAsyncIO();
  if (g_soundDevice == m_device) g_soundDevice = nullptr;
  delete m_device;
  if (!m_oldPath.empty() && chdir(m_oldPath.c_str()) != 0) return;
  std::error_code ignored;
  if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  invalidateDiskPathCache();
}

bool CSoundTestWorld::writeBinary(const CSoundBinaryTestWriter& writer, const std::string& name) {
  const bool ok = writer.writeFile(m_path + "/sound/" + name + ".snb");
  invalidateDiskPathCache();
  return ok;
}

bool CSoundTestWorld::writeSample(const std::string& fileName, const CSampleTestWriter& writer) {
  const bool ok = writer.writeFile(m_path + "/sound/" + fileName);
  invalidateDiskPathCache();
  return ok;
}

bool CSoundTestWorld::writeFile(const std::string& relativePath, const std::string& text) {
  const bool ok = writeTestFile(m_path + "/" + relativePath, std::vector<uint8_t>(text.begin(), text.end()));
  invalidateDiskPathCache();
  return ok;
}

bool CSoundTestWorld::startEngine(const char* name) {
  g_soundDevice = m_device;
  // Set ahead of init, so the destructor shuts the engine down even when init fails.
  m_engineStarted = true;
  const bool ok = g_soundEngine.init(name);
  if (ok) {
    g_soundEngine.setCategoryCount(1);
    g_soundEngine.setCategoryVolume(0, 1.0f);
  }
  return ok;
}

int32_t CSoundTestWorld::pumpLoads() {
  int32_t reads = 0;
  // The guard ends the loop after 10000 rounds if a load never completes.
  for (int32_t guard = 0; guard < 10000 && g_asyncLoadManager.isBusy(); ++guard) {
    g_asyncLoadManager.update();
    while (asyncIOStep()) ++reads;
  }
  return reads;
}

void CSoundTestWorld::render(int32_t frames) {
  if (frames > 0) m_device->pullOutput(frames);
}

void CSoundTestWorld::frame(float dt) {
  g_soundEngine.update(dt);
  pumpLoads();
  // Truncates to whole frames; the fraction isn't carried over to the next call.
  render(static_cast<int32_t>(dt * static_cast<float>(kMixerDefaultSampleRate)));
}
