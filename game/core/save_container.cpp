/*
 * Wraps a payload between a kind word and an end marker, eight bytes in all, hands it to the save
 * storage, and on the way back checks both words before the caller's buffer is touched. The
 * main-thread calls run inside a scoped object that zeroes the synchronous-open guard and brackets
 * the storage call with the installed busy screen. The bare write shares the same container
 * builder but only posts text. The device number and the busy-screen pointer are plain globals
 * read without a lock.
 */
#include "core/save_container.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/io/file_stream.h"
#include "gamebase/game_base.h"
#include "platform/save_storage.h"

int32_t gSaveDevice = 0;

namespace {

IStorageBusyScreen* gBusyScreen = nullptr;

// Lowest byte first on every host: 0xABADFEEF is stored as EF FE AD AB.
void put32(uint8_t* at, uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
         (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

// Lifts the synchronous-open guard and shows the busy screen for one storage
// call; both are put back when it ends.
class CStorageOperation {
 public:
  // The choice is stored in m_busy, so the destructor calls end exactly when begin was called.
  CStorageOperation(const char* text, bool busy) : m_guard(g_syncOpenGuard), m_busy(busy && gBusyScreen) {
    g_syncOpenGuard = 0;
    if (m_busy) gBusyScreen->begin(text);
  }
  ~CStorageOperation() {
    // The busy screen ends first, so the frames it steps still run with the guard at 0.
    if (m_busy) gBusyScreen->end();
    g_syncOpenGuard = m_guard;
  }
  CStorageOperation(const CStorageOperation&) = delete;
  CStorageOperation& operator=(const CStorageOperation&) = delete;

 private:
  uint8_t m_guard;
  bool m_busy;
};

int32_t writeContainer(const void* data, int32_t size, const char* fileName, uint32_t kind) {
  // Keeps size + 8 inside int32_t: the largest size let through is 2147483639, which gives
  // 2147483647.
  if (size < 0 || size > 0x7FFFFFFF - 8) return kStorageFileError;
  std::vector<uint8_t> bytes(static_cast<size_t>(size) + 8);
  put32(bytes.data(), kind);
  // An empty payload may come with a null data pointer; its container is just the two words.
  if (size > 0) memcpy(bytes.data() + 4, data, static_cast<size_t>(size));
  put32(bytes.data() + 4 + size, kSaveContainerEndMarker);
  SSaveRecord record{};
  snprintf(record.fileName, sizeof record.fileName, "%s", fileName);
  snprintf(record.saveName, sizeof record.saveName, "%s", "Vellicor");
  record.payloadSize = size + 8;
  const int32_t result = writeSaveFile(gSaveDevice, &record, bytes.data());
  return result < 0 ? result : 0;
}

}  // namespace

void setStorageBusyScreen(IStorageBusyScreen* screen) { gBusyScreen = screen; }

void CGameBusyScreen::begin(const char* text) {
  if (g_game == nullptr) return;
  if (m_show != nullptr) m_show(text);
  g_game->resetFrameTiming();
  m_left = 0.5f;
}

void CGameBusyScreen::postText(const char* text) {
  if (m_show != nullptr) m_show(text);
}

void CGameBusyScreen::end() {
  if (g_game == nullptr) return;
  // At 1/30 second a frame, the 0.5 set by begin takes about 15 steps.
  while (m_left > 0.0f) {
    if (m_menuActive != nullptr && m_menuActive() && m_drawFrame != nullptr) m_drawFrame();
    g_game->waitAndMeasureFrame(30.0f);
    m_left -= g_frameStep;
  }
  if (m_show != nullptr) m_show("");
}

int32_t writeSaveContainer(const void* data, int32_t size, const char* fileName, uint32_t kind) {
  const CStorageOperation operation(getStorageStatusText(1), true);
  return writeContainer(data, size, fileName, kind);
}

int32_t writeSaveContainerBare(const void* data, int32_t size, const char* fileName, uint32_t kind) {
  // The writer's thread posts its status as the main thread does, but the
  // frames and the menu belong to the main thread: nothing is stepped here.
  if (gBusyScreen != nullptr) gBusyScreen->postText(getStorageStatusText(1));
  const int32_t result = writeContainer(data, size, fileName, kind);
  if (gBusyScreen != nullptr) gBusyScreen->postText("");
  return result;
}

bool readSaveContainer(void* out, int32_t size, const char* fileName, uint32_t kind, bool busyScreen) {
  if (size < 0 || size > 0x7FFFFFFF - 8) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(size) + 8);
  int32_t result;
  {
    const CStorageOperation operation(busyScreen ? getStorageStatusText(0) : "", busyScreen);
    // The inner block closes the busy screen before the bytes are judged, so a rejected file shows
    // it as long as a good one.
    result = loadSaveFile(gSaveDevice, fileName, bytes.data(), 0, size + 8);
  }
  if (result < 0 || get32(bytes.data()) != kind ||
      get32(bytes.data() + 4 + size) != kSaveContainerEndMarker) {
    return false;
  }
  memcpy(out, bytes.data() + 4, static_cast<size_t>(size));
  return true;
}
