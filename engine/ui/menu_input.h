#pragma once

// Menu input: the queries every menu element reads keys, the mouse and the
// player's logical controls through, the one latch they share, the repeat
// rule for held directions and the menu scroll sound.
//
// Latched presses: a key that is held reports one press. All latched
// queries share one latch, released only on a frame where no menu key (nor
// the left mouse button) is down and an OK or Cancel query runs; so OK held
// and then a direction key reports nothing for the direction.
//
// A direction key's fresh press (one the last input step took in,
// platform/key_state.h) reports though the latch is set, unless another
// latching key is held, and the query takes it: a tap made while the latch
// was still held by the last frame's key, or two taps between two frames,
// are presses all the same, and no other query of the frame acts on the
// same press. The held queries count fresh presses too (menuMoves): each
// press moves a list or a carousel once.
//
// Every query takes the player's control map, which may be null (pad
// controls then count as not pressed). Keys are key-state table entries
// (platform/key_state.h): the scan code, plus 256 for extended keys.
//
// Threads: main thread only; the latch and the counters are plain globals.

#include <cstdint>

class HSound;
struct SControlMap;

/// Menu keys (key-state table entries).
enum : int32_t {
  kMenuKeyEscape = 1,
  kMenuKeyBackspace = 14,
  kMenuKeyW = 17,
  kMenuKeyEnter = 28,
  kMenuKeyA = 30,
  kMenuKeyS = 31,
  kMenuKeyD = 32,
  kMenuKeyPad8 = 72,
  kMenuKeyPad4 = 75,
  kMenuKeyPad6 = 77,
  kMenuKeyPad2 = 80,
  kMenuKeyUp = 328,
  kMenuKeyLeft = 331,
  kMenuKeyRight = 333,
  kMenuKeyDown = 336,
};

/// The menu's logical controls on a player's control map.
enum : int32_t {
  eControlMenuOK = 0,
  eControlMenuCancel = 1,
  eControlMenuUp = 3,
  eControlMenuDown = 4,
  eControlMenuLeft = 5,
  eControlMenuRight = 6,
  eControlDebugShoulderL = 30,
  eControlDebugShoulderR = 31,
};

/// The shared latch (1 while a latched press is being held).
extern uint8_t g_menuLatch;

/// Any menu key down, or the left mouse button's bit set.
bool isAnyMenuKeyPressed();
/// Clears the latch unless a key that sets it (Enter, Escape, an arrow) or
/// the left mouse button is down; the OK and Cancel queries and the carousel
/// item call it on frames without their press. Other menu keys held (W, A,
/// S, D drive the boat) do not keep it.
void releaseMenuLatchWhenUp();
/// Clears the key-state entries of Enter and Escape, so a menu that closes
/// on one of them does not hand the same press to the game's own keys
/// (Escape would open the pause page again the next frame).
void consumeMenuOkCancelKeys();
/// Left mouse button or Enter: latched. Otherwise the latch clears when no
/// menu key is down, and the consumed press of eControlMenuOK is the answer.
bool isMenuOkPressed(SControlMap* map);
/// Escape: latched. Otherwise as isMenuOkPressed with eControlMenuCancel.
bool isMenuCancelPressed(SControlMap* map);
/// The arrow key latched, else the consumed press of the direction's
/// control. These never clear the latch.
bool isMenuLeftPressed(SControlMap* map);
bool isMenuRightPressed(SControlMap* map);
bool isMenuUpPressed(SControlMap* map);
bool isMenuDownPressed(SControlMap* map);
/// The consumed press of control 30 / 31; false without a map.
bool isShoulderLeftPressed(SControlMap* map);
bool isShoulderRightPressed(SControlMap* map);
/// Always false.
bool isMenuExtraPressed(SControlMap* map);
/// Numeric-pad key or arrow key down, or the control held. No latch.
bool isMenuLeftHeld(SControlMap* map);
bool isMenuRightHeld(SControlMap* map);
bool isMenuUpHeld(SControlMap* map);
bool isMenuDownHeld(SControlMap* map);

/// The fresh presses of a direction's keys (numeric-pad key and arrow key)
/// this frame, taken; pad controls are read held.
int32_t takeMenuLeftPresses();
int32_t takeMenuRightPresses();
int32_t takeMenuUpPresses();
int32_t takeMenuDownPresses();

/// The counter a held direction rests at when not held.
constexpr int32_t kMenuRepeatRest = 9;
/// The counter of a held direction's first firing frame.
constexpr int32_t kMenuRepeatFirst = kMenuRepeatRest + 1;

/// The moves of a held direction whose counter was already advanced this
/// frame, with its fresh presses: each press moves once and the repeat
/// starts over from the press (the counter at kMenuRepeatFirst); without a
/// press the repeat's firing (menuRepeatFires) moves once.
int32_t menuMoves(int32_t& counter, int32_t presses);

/// The menu repeat rule, applied once per frame: the counter becomes 9 while
/// not held and grows by 1 while held; it then fires at 10, at multiples of
/// 5 below 50 and at multiples of 3 from 50 to 499; at 500 it goes back to
/// 50 without firing. Returns whether the action fires this frame.
bool menuRepeat(int32_t& counter, bool held);
/// The firing half of menuRepeat for a counter that was already advanced.
bool menuRepeatFires(int32_t& counter);

/// The menu scroll sound ("menu_scroll", cached by the textured kit).
HSound& menuScrollSound();
/// Starts the scroll sound and drops the instance at once.
void playMenuScrollSound();
/// Times the scroll sound was asked to play (tests and benchmarks).
int32_t menuScrollSoundPlays();

/// Cursor position as fractions of the viewport: fx from the left, fy from
/// the top.
void menuCursorFractions(float* fx, float* fy);
/// Whether the left mouse button's bit is set.
bool isMenuMouseLeftDown();

/// While on, a button under the pointer is found by the rectangle the
/// current projection draws it in, not by the front end's fixed map of the
/// screen to menu units: the trees drawn on the plane before the camera (the
/// pause menu, the dialog) turn it on while they draw, as that map does not
/// hold for the lake's camera.
void setMenuHoverByProjection(bool on);
bool menuHoverByProjection();
/// Whether the pointer lies inside the screen rectangle of the quad from
/// (x, y) w wide and h high on the plane z of the current matrix.
bool isCursorOverProjectedQuad(float x, float y, float z, float w, float h);
