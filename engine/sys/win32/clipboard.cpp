/*
 * Routes clipboard calls to an installed object or, when there is none, to SDL, and answers the
 * Num Lock state from SDL or an override.
 */
#include "sys/win32/clipboard.h"

#include <SDL.h>

namespace {

class CSdlClipboard : public IClipboard {
 public:
  bool getText(std::string* text) override {
    text->clear();
    // Without the video subsystem the call fails early, with the text already emptied.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_HasClipboardText() == SDL_FALSE) return false;
    char* data = SDL_GetClipboardText();
    if (data == nullptr) return false;
    text->assign(data);
    // SDL allocated this copy, so SDL must free it, and only after the assign.
    SDL_free(data);
    return !text->empty();
  }
  bool setText(const char* text) override {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    return SDL_SetClipboardText(text != nullptr ? text : "") == 0;
  }
};

CSdlClipboard g_sdlClipboard;
IClipboard* g_clipboard = nullptr;
int32_t g_numLockOverride = -1;

}  // namespace

IClipboard& systemClipboard() { return g_clipboard != nullptr ? *g_clipboard : g_sdlClipboard; }

// Only the pointer is kept, so the object must outlive its installation.
void setClipboard(IClipboard* clipboard) { g_clipboard = clipboard; }

bool CMemoryClipboard::getText(std::string* text) {
  text->clear();
  if (failing || !hasText) return false;
  *text = stored;
  return !text->empty();
}

bool CMemoryClipboard::setText(const char* text) {
  if (failing) return false;
  stored = text != nullptr ? text : "";
  hasText = true;
  return true;
}

bool isNumLockOn() {
  if (g_numLockOverride >= 0) return g_numLockOverride != 0;
  return (SDL_GetModState() & KMOD_NUM) != 0;
}

void setNumLockOverride(int32_t state) { g_numLockOverride = state < 0 ? -1 : (state != 0 ? 1 : 0); }
