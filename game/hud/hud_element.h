#pragma once

// The HUD element: the base of every element of the HUD tree (hud.h). An
// element is a small composite: an enabled flag, a four-state show/hide
// machine with a transition timer, five animated channels (position, bank,
// scale, opacity, colour) and an ordered list of children that it does not
// own (every element is a member of the root or of its parent element).
//
// The machine. activate(t) on an enabled, inactive element enters
// `activating` for t seconds (or `active` at once for t <= 0); activating a
// deactivating element reverses the running transition from the point it
// reached. deactivate mirrors it and also acts on a disabled element. A
// transition completes on the first update that begins with no time left,
// one frame after its timer ran out. onStateEnter runs before `state` takes
// the new value; when a transition is reversed the new times are already
// stored, otherwise not yet.
//
// Channels. Each setter starts an animation of one channel towards a target
// over a time; a setter with a positive time on a channel whose running
// animation had a positive duration continues from the fraction reached.
// Colours animate per byte, each result truncated toward zero.
//
// Units: positions in screen pixels (y downwards), bank in radians wrapped
// into [0, 2pi), times in seconds, colours 0xAARRGGBB, opacity 1 opaque.
//
// Threads: main thread only (the loading screen does not use the HUD).

#include <cstdint>

#include "base/core/qx_array.h"
#include "base/math/vector.h"
#include "render/text_probe.h"

class CBitFont;
class CXform;
class String;
struct STextureRef;

/// The four states of an element's show/hide machine.
enum EHudElementState : int32_t {
  eHudInactive = 0,
  eHudActivating = 1,
  eHudActive = 2,
  eHudDeactivating = 3,
};

/// "inactive", "activating", "active", "deactivating"; "?" outside 0-3.
const char* hudElementStateName(int32_t state);

/// One animated float channel.
struct SHudFloatChannel {
  float current;
  float start;
  float target;
  float timeLeft;  ///< seconds
  float duration;  ///< seconds
};

/// The position channel (x and y animate; z keeps its value).
struct SHudPositionChannel {
  CVector current;
  CVector start;
  CVector target;
  float timeLeft;
  float duration;
};

/// The colour channel, 0xAARRGGBB, interpolated per byte.
struct SHudColorChannel {
  uint32_t current;
  uint32_t start;
  uint32_t target;
  float timeLeft;
  float duration;
};

/// Linear interpolation of one channel value: the target when duration <= 0,
/// else start + (target - start) * (1 - timeLeft / duration).
float hudInterpolate(float start, float target, float timeLeft, float duration);
/// The same per byte of two colours, each byte truncated toward zero.
uint32_t hudInterpolateColor(uint32_t start, uint32_t target, float timeLeft, float duration);

class CHudElement {
 public:
  CHudElement();
  virtual ~CHudElement();

  CHudElement(const CHudElement&) = delete;
  CHudElement& operator=(const CHudElement&) = delete;

  /// Enabled, active, channels neutral (position 0, bank 0, scale 1, opacity
  /// 1, opaque white, no timers); then every child's reset; debugDraw clear.
  virtual void reset();
  /// Every child's build.
  virtual void build();
  /// Shows the element over seconds (see the design note); nothing when
  /// disabled, activating or active.
  virtual void activate(float seconds);
  /// Hides the element over seconds; also on a disabled element; nothing
  /// when inactive or deactivating.
  virtual void deactivate(float seconds);
  /// Hooks around a state change; empty here.
  virtual void onStateEnter(EHudElementState state, float seconds);
  virtual void onStateExit(EHudElementState state, float seconds);
  /// Nothing when inactive. Otherwise: channels from their timers as they
  /// stand, every enabled child's update, a finished transition completes,
  /// then the state timer and the channel timers go down by dt (floored 0).
  virtual void update(float dt);
  /// When activating or active: every child's processInput (enabled or not).
  virtual void processInput(float dt);
  /// Passed unchanged to every child; no element acts on it.
  virtual void passToChildren(float a, float b, float c, float d);
  /// Every child's loadResources in list order; false at the first that
  /// fails (its text in error). flags is the game's resource argument.
  virtual bool loadResources(String* error, uint32_t flags);
  /// When not inactive: every enabled child's draw in list order.
  virtual void draw();
  /// Every child's release.
  virtual void release();
  /// A diagnostic line per element of the subtree into out (size bytes,
  /// always terminated).
  virtual void dump(char* out, int32_t size, int32_t depth = 0);

  /// Sets child's parent to this element and appends it.
  void addChild(CHudElement* child);
  /// state is not inactive.
  bool isActive() const { return state != eHudInactive; }

  void setPosition(const CVector& target, float seconds);
  void setPositionXY(float x, float y, float seconds);
  void setBank(float radians, float seconds);
  void setScale(float factor, float seconds);
  void setOpacity(float value, float seconds);
  void setColor(uint32_t color, float seconds);

  const CVector& getPosition() const { return position.current; }
  float getBank() const { return bank.current; }
  float getScale() const { return scale.current; }
  float getOpacity() const { return opacity.current; }
  uint32_t getColor() const { return color.current; }

  /// rotation-about-z(bank) x uniform scale x translation(position), row
  /// vectors.
  void getLocalTransform(CXform& out) const;
  /// The local transform times the parent's world transform.
  void getWorldTransform(CXform& out) const;
  CVector getWorldPosition() const;
  /// Own value times every ancestor's.
  float getWorldScale() const;
  float getWorldOpacity() const;
  /// Own bank plus every ancestor's.
  float getWorldBank() const;

  uint8_t enabled = 0;
  uint8_t debugDraw = 0;
  EHudElementState state = eHudInactive;
  float stateTimeLeft = 0.0f;  ///< seconds of the running transition left
  float stateDuration = 0.0f;  ///< seconds of the running transition
  SHudPositionChannel position;
  SHudFloatChannel bank;
  SHudFloatChannel scale;
  SHudFloatChannel opacity;
  SHudColorChannel color;
  CHudElement* parent = nullptr;     ///< owner in the tree; null for the root
  QXArray<CHudElement*> children;    ///< drawing order; not owned

 protected:
  /// Recomputes every channel's current value from its timer.
  void interpolateChannels();
  /// Every timer down by dt, floored at 0.
  void advanceTimers(float dt);
};

/// A text block element: its text parsed as markup and drawn at the world
/// position with the world scale and opacity.
class CHudText : public CHudElement {
 public:
  static constexpr int32_t kTextSize = 256;

  /// The base reset; text empty, the HUD font, alignment (1, 3), no shadow,
  /// box width 0.
  void reset() override;
  /// Children first, then the text when not inactive with a text and font.
  void draw() override;
  /// With a text and a font: copies at most 255 characters; otherwise the
  /// text is emptied. Stores font and alignment either way. A non-empty text
  /// with a font and boxWidth <= 0 sets boxWidth to the text's width.
  virtual void setText(const char* text, CBitFont* font, int32_t alignX, int32_t alignY);

  char text[kTextSize] = {};
  CBitFont* font = nullptr;
  int32_t alignX = 1;  ///< 1 left, 2 right, 3 centre
  int32_t alignY = 1;  ///< 1, 2, 3 -> block alignment 0, 2, 1
  uint32_t shadowColor = 0;
  float boxWidth = 0.0f;  ///< pixels at scale 1
};

/// The panel HUD words stand on over the world: dark and nearly opaque, so
/// that white, orange and red words read on it whatever lies behind (the
/// pale sky, the water, the shore).
constexpr uint32_t kHudTextPanelColour = 0xE0101820u;

/// Draws the panel behind words whose glyphs reach from (left, top) to
/// (right, bottom), pixels, in lines glyphs pixels high: hudTextPanelPad
/// past them on every side, one untextured quad in kHudTextPanelColour, its
/// alpha times opacity (0 to 1, for words that fade), blend mode 1. Drawn
/// before the words, which then belong to it: answers its rectangle, for
/// their CTextProbeBox "label panel".
STextProbeRect drawHudTextPanel(float left, float top, float right, float bottom, float glyphs,
                                float opacity = 1.0f);

/// Pixels a words' panel reaches past the glyphs of a line glyphs pixels
/// high: at least two, a quarter of the line.
float hudTextPanelPad(float glyphs);

/// Draws one quad placed in fractions of the safe viewport (the viewport
/// inset by the safe-area margins): top-left at (x, y) fractions, size
/// (width, height) fractions; textured with the rectangle (uMin, vMin)-(uMax,
/// vMax) when texture is given, untextured otherwise; blend mode 1.
void drawSafeAreaRect(float widthFraction, float heightFraction, float xFraction, float yFraction,
                      uint32_t color, STextureRef* texture, float uMin, float vMin, float uMax, float vMax);

/// The safe viewport: the current viewport inset by the safe-area margins
/// (left/right by getSafeAreaLeft, top/bottom by getSafeAreaTop), pixels.
struct SSafeArea {
  float left, top, right, bottom;
  float width() const { return right - left; }
  float height() const { return bottom - top; }
  /// One percent of the width / height.
  float wp() const { return (right - left) / 100.0f; }
  float hp() const { return (bottom - top) / 100.0f; }
};
SSafeArea hudSafeArea();
