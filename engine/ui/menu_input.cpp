#include "ui/menu_input.h"

#include <algorithm>

#include "platform/control_map.h"
#include "platform/key_state.h"
#include "render/mini3d.h"
#include "sound/sound_handle.h"

uint8_t g_menuLatch = 0;

namespace {

constexpr int32_t kMenuKeys[] = {kMenuKeyEnter, kMenuKeyA,     kMenuKeyS,    kMenuKeyD,
                                 kMenuKeyW,     kMenuKeyEscape, kMenuKeyBackspace, kMenuKeyPad4,
                                 kMenuKeyLeft,  kMenuKeyPad8,  kMenuKeyUp,   kMenuKeyPad6,
                                 kMenuKeyRight, kMenuKeyPad2,  kMenuKeyDown};

int32_t g_scrollPlays = 0;
bool g_hoverByProjection = false;

// An entry of the key-state table. While extended keys share their base
// entry (the folded mask), an extended key is read from that entry.
bool keyDown(int32_t key) {
  if (key >= kKeyStateCount) return false;
  if (g_keyStates[key] != 0) return true;
  return key >= 256 && keyIndexMask == kKeyIndexMaskFolded && g_keyStates[key & 127] != 0;
}

// The keys whose press sets the latch; the left mouse button sets it too.
constexpr int32_t kLatchKeys[] = {kMenuKeyEnter, kMenuKeyEscape, kMenuKeyLeft, kMenuKeyUp, kMenuKeyRight,
                                  kMenuKeyDown};

bool latched() {
  if (g_menuLatch != 0) return false;
  g_menuLatch = 1;
  return true;
}

// Takes one fresh press of a key: of its own entry, or while extended keys
// share their base entry, of that entry.
bool takePress(int32_t key) {
  if (key >= kKeyStateCount) return false;
  SKeyReader keys;
  if (keys.takeKeyPress(key)) return true;
  return key >= 256 && keyIndexMask == kKeyIndexMaskFolded && keys.takeKeyPress(key & 127);
}

int32_t takePresses(int32_t key) {
  int32_t presses = 0;
  while (takePress(key)) ++presses;
  return presses;
}

// A fresh press answers whatever the latch says; the latch is set, so the
// key held on reports nothing more.
bool pressed() {
  g_menuLatch = 1;
  return true;
}

bool consumed(SControlMap* map, int32_t control) {
  return map != nullptr && map->consumePress(control);
}

bool held(SControlMap* map, int32_t control) { return map != nullptr && map->isDown(control); }

// OK and Cancel: the key (or the mouse for OK) latched; otherwise a frame
// without any key that latches releases the latch and the pad's press
// answers.
bool okOrCancel(bool keyIsDown, SControlMap* map, int32_t control) {
  if (keyIsDown) return latched();
  releaseMenuLatchWhenUp();
  return consumed(map, control);
}

// A key other than key (and than the entry it shares while extended keys
// fold) that holds the latch is down, or the left mouse button.
bool otherLatchKeyDown(int32_t key) {
  for (int32_t other : kLatchKeys) {
    if (other == key || (keyIndexMask == kKeyIndexMaskFolded && (other & 127) == (key & 127))) continue;
    if (keyDown(other)) return true;
  }
  return (mouseButtonBits & kMouseBitLeft) != 0;
}

// A direction's fresh press answers though the latch is set, unless another
// latching key is held (OK held, then a direction, reports nothing): the
// latch then is the last frame's key, let go since, or the same key's first
// tap of the frame, and the tap is a press of its own.
bool direction(int32_t arrowKey, SControlMap* map, int32_t control) {
  if (!otherLatchKeyDown(arrowKey) && takePress(arrowKey)) return pressed();
  if (keyDown(arrowKey)) return latched();
  return consumed(map, control);
}

}  // namespace

void releaseMenuLatchWhenUp() {
  // Only the keys that set the latch hold it: a driving key (W, A, S, D)
  // held on the lake kept the latch of the Enter that left the front end,
  // and a question opening then swallowed the Enter that answered it.
  for (int32_t key : kLatchKeys) {
    if (keyDown(key)) return;
  }
  if ((mouseButtonBits & kMouseBitLeft) != 0) return;
  g_menuLatch = 0;
}

bool isAnyMenuKeyPressed() {
  for (int32_t key : kMenuKeys) {
    if (keyDown(key)) return true;
  }
  return (mouseButtonBits & kMouseBitLeft) != 0;
}

bool isMenuOkPressed(SControlMap* map) {
  return okOrCancel((mouseButtonBits & kMouseBitLeft) != 0 || keyDown(kMenuKeyEnter), map,
                    eControlMenuOK);
}

void consumeMenuOkCancelKeys() {
  g_keyStates[kMenuKeyEnter] = 0;
  g_keyStates[kMenuKeyEscape] = 0;
  g_keyPresses[kMenuKeyEnter] = 0;
  g_keyPresses[kMenuKeyEscape] = 0;
}

bool isMenuCancelPressed(SControlMap* map) {
  return okOrCancel(keyDown(kMenuKeyEscape), map, eControlMenuCancel);
}

bool isMenuLeftPressed(SControlMap* map) { return direction(kMenuKeyLeft, map, eControlMenuLeft); }
bool isMenuRightPressed(SControlMap* map) { return direction(kMenuKeyRight, map, eControlMenuRight); }
bool isMenuUpPressed(SControlMap* map) { return direction(kMenuKeyUp, map, eControlMenuUp); }
bool isMenuDownPressed(SControlMap* map) { return direction(kMenuKeyDown, map, eControlMenuDown); }

bool isShoulderLeftPressed(SControlMap* map) { return consumed(map, eControlDebugShoulderL); }
bool isShoulderRightPressed(SControlMap* map) { return consumed(map, eControlDebugShoulderR); }
bool isMenuExtraPressed(SControlMap* map) { return false; }

bool isMenuLeftHeld(SControlMap* map) {
  return keyDown(kMenuKeyPad4) || keyDown(kMenuKeyLeft) || held(map, eControlMenuLeft);
}
bool isMenuRightHeld(SControlMap* map) {
  return keyDown(kMenuKeyPad6) || keyDown(kMenuKeyRight) || held(map, eControlMenuRight);
}
bool isMenuUpHeld(SControlMap* map) {
  return keyDown(kMenuKeyPad8) || keyDown(kMenuKeyUp) || held(map, eControlMenuUp);
}
bool isMenuDownHeld(SControlMap* map) {
  return keyDown(kMenuKeyPad2) || keyDown(kMenuKeyDown) || held(map, eControlMenuDown);
}

int32_t takeMenuLeftPresses() { return takePresses(kMenuKeyPad4) + takePresses(kMenuKeyLeft); }
int32_t takeMenuRightPresses() { return takePresses(kMenuKeyPad6) + takePresses(kMenuKeyRight); }
int32_t takeMenuUpPresses() { return takePresses(kMenuKeyPad8) + takePresses(kMenuKeyUp); }
int32_t takeMenuDownPresses() { return takePresses(kMenuKeyPad2) + takePresses(kMenuKeyDown); }

int32_t menuMoves(int32_t& counter, int32_t presses) {
  if (presses > 0) {
    counter = kMenuRepeatFirst;
    return presses;
  }
  return menuRepeatFires(counter) ? 1 : 0;
}

bool menuRepeatFires(int32_t& counter) {
  if (counter < 10) return false;
  if (counter >= 500) {
    counter = 50;
    return false;
  }
  return counter < 50 ? counter % 5 == 0 : counter % 3 == 0;
}

bool menuRepeat(int32_t& counter, bool isHeld) {
  if (isHeld) {
    ++counter;
  } else {
    counter = kMenuRepeatRest;
  }
  return menuRepeatFires(counter);
}

HSound& menuScrollSound() {
  static HSound sound;
  return sound;
}

void playMenuScrollSound() {
  ++g_scrollPlays;
  HSound& sound = menuScrollSound();
  if (!sound.isValid()) return;
  HSoundInstance instance;
  sound.startInstance(instance);
}

int32_t menuScrollSoundPlays() { return g_scrollPlays; }

void menuCursorFractions(float* fx, float* fy) {
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  CMini3D::getViewport(&left, &top, &right, &bottom);
  const float w = right - left;
  const float h = bottom - top;
  *fx = w > 0.0f ? static_cast<float>(cursorX) / w : 0.0f;
  *fy = h > 0.0f ? static_cast<float>(cursorY) / h : 0.0f;
}

bool isMenuMouseLeftDown() { return (mouseButtonBits & kMouseBitLeft) != 0; }

void setMenuHoverByProjection(bool on) { g_hoverByProjection = on; }

bool menuHoverByProjection() { return g_hoverByProjection; }

bool isCursorOverProjectedQuad(float x, float y, float z, float w, float h) {
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  CMini3D::getViewport(&left, &top, &right, &bottom);
  if (right <= left || bottom <= top) return false;
  float fx = 0.0f, fy = 0.0f;
  menuCursorFractions(&fx, &fy);
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (float cx : {x, x + w}) {
    for (float cy : {y, y + h}) {
      const float p[3] = {cx, cy, z};
      SProjectedPoint q = {};
      CMini3D::projectPoint(p, &q);
      if (q.invZ <= 0.0f) return false;  // behind the near plane: not drawn
      // As fractions of the viewport, the way the pointer is read.
      const float px = (q.screenX - left) / (right - left);
      const float py = (q.screenY - top) / (bottom - top);
      minX = std::min(minX, px);
      maxX = std::max(maxX, px);
      minY = std::min(minY, py);
      maxY = std::max(maxY, py);
    }
  }
  return minX < fx && fx < maxX && minY < fy && fy < maxY;
}
