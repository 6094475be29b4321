#pragma once

// The system clipboard's text and the Num Lock state, for the editor tools.
// The real clipboard is SDL's; tests install an in-memory one so that they
// neither need a display nor disturb the desktop's clipboard. Texts are
// stored byte for byte: line-end conversion is the caller's business.
//
// Threads: main thread only (SDL's clipboard needs the video thread).

#include <cstdint>
#include <string>

class IClipboard {
 public:
  virtual ~IClipboard() = default;
  /// The clipboard's text into *text; false when it holds none or can't be
  /// read (*text is then empty).
  virtual bool getText(std::string* text) = 0;
  /// Replaces the clipboard's text; false when it can't be written.
  virtual bool setText(const char* text) = 0;
};

/// The clipboard in use: the installed one, or SDL's.
IClipboard& systemClipboard();
/// Installs a stand-in; null restores SDL's.
void setClipboard(IClipboard* clipboard);

/// A clipboard that lives in memory (tests, headless runs).
class CMemoryClipboard : public IClipboard {
 public:
  bool getText(std::string* text) override;
  bool setText(const char* text) override;
  /// Set to make both operations fail, as a clipboard that can't be opened.
  bool failing = false;
  std::string stored;
  bool hasText = false;
};

/// True while Num Lock is on: SDL's modifier state, or the override.
bool isNumLockOn();
/// -1 reads SDL again; 0 or 1 answers that from now on (tests).
void setNumLockOverride(int32_t state);
