#pragma once

// The save container: a block of bytes with a kind word in front and the end
// marker 0xABADFEEF behind, written to and read from the save storage
// (platform/save_storage.h) under the title "Vellicor". The profile file
// "Vellicor.sav" is one (kind 9).
//
// Every storage operation lifts the synchronous-open guard for its duration
// and, on the main thread, shows the busy screen ("Saving" or "Loading") for
// at least half a second through the installed IStorageBusyScreen (none by
// default). The profile's save thread uses writeSaveContainerBare, which
// steps no frames and only posts the busy text ("Saving") from that thread
// before the write and clears it after.

#include <cstdint>

constexpr uint32_t kSaveContainerEndMarker = 0xABADFEEFu;
constexpr uint32_t kProfileContainerKind = 9;

/// The selected storage device (1 = the user's saved-games folder); the
/// profile's slot table sets it.
extern int32_t gSaveDevice;

/// The busy screen shown around storage operations on the main thread.
class IStorageBusyScreen {
 public:
  virtual ~IStorageBusyScreen() = default;
  /// Shows `text` ("Saving" / "Loading") and starts the half-second minimum.
  virtual void begin(const char* text) = 0;
  /// Steps frames until the minimum has passed, then clears the text.
  virtual void end() = 0;
  /// Posts text alone ("" clears it), stepping nothing: the profile's save
  /// thread calls it. Any thread.
  virtual void postText(const char* text) = 0;
};
/// Null removes the busy screen.
void setStorageBusyScreen(IStorageBusyScreen* screen);

/// The running game's busy screen: the text goes to `show` (the menu
/// manager's busy screen; null shows nothing), the game's frame timing is
/// reset at the start, and at the end frames are stepped with a cap of 30 per
/// second until half a second of frame time has passed, a busy frame drawn
/// (`drawFrame`) at each step while the menu manager is active (`menuActive`;
/// null: never). Nothing without a game object. Main thread.
class CGameBusyScreen : public IStorageBusyScreen {
 public:
  using ShowText = void (*)(const char* text);  ///< "" clears the text
  using MenuActive = bool (*)();
  using DrawFrame = void (*)();
  explicit CGameBusyScreen(ShowText show = nullptr, MenuActive menuActive = nullptr, DrawFrame drawFrame = nullptr)
      : m_show(show), m_menuActive(menuActive), m_drawFrame(drawFrame) {}
  void begin(const char* text) override;
  void end() override;
  /// Hands text to `show`, which must take it from any thread (the menu
  /// manager's busy text is one atomic pointer).
  void postText(const char* text) override;

 private:
  ShowText m_show;
  MenuActive m_menuActive;
  DrawFrame m_drawFrame;
  float m_left = 0.0f;  ///< seconds of busy screen still owed
};

/// 0 on success, else the negative storage code. Main thread.
int32_t writeSaveContainer(const void* data, int32_t size, const char* fileName, uint32_t kind);
/// The same without busy-screen steps: the busy text alone is posted before
/// the write and cleared after it. Any one thread at a time.
int32_t writeSaveContainerBare(const void* data, int32_t size, const char* fileName, uint32_t kind);
/// True, with the payload in out, when the file reads whole and both the kind
/// and the end marker match. Main thread (busy screen), or any one thread
/// at a time when busyScreen is false.
bool readSaveContainer(void* out, int32_t size, const char* fileName, uint32_t kind,
                       bool busyScreen = true);

// ------------------------------------------------ checkpoints (checkpoint.cpp)

constexpr int32_t kCheckpointHeaderSize = 416;
/// The in-memory checkpoint: header then state; null before the first one.
extern uint8_t* gCheckpointImage;
extern int32_t gCheckpointImageSize;
/// Frees the in-memory checkpoint (shutdown).
void freeCheckpointImage();
