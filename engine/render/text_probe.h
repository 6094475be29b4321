#pragma once

// What a frame draws of text, of the boxes that hold text and of the HUD
// pictures drawn around them, told to a probe that a test installs to check
// each frame's layout: every text on its screen, inside its box, over no
// other text, under no picture drawn after it, readable on what lies behind
// it. The game installs none: each report below is then one test of a null
// pointer.
//
// The reports come from the drawing layer itself, so no drawer can leave
// them out: CBitFont::print tells each screen text as it queues its glyphs
// and CBitFont::flush when the queue is drawn, the menus' text helpers each
// text they draw in menu space (projected to the screen through the
// current transform), CHUDPoly::draw and CMini3D::drawRect each HUD
// picture (a bar, an icon, a map, a panel, a flat rectangle), a clear of the
// colour an overlay that wipes what was drawn, CMini3D::flip the end of a
// frame, and a CHUDPoly that
// shows a render texture where that picture lands on the screen. Drawers
// say only what the layer cannot know: the box a text belongs to
// (CTextProbeBox around the drawing of the box's texts), the picture of a
// text baked into a texture (probeTextImage) and a picture meant to lie
// over everything, texts included (CTextProbeOverlay: the mouse pointer,
// the screen's fade).
//
// Positions are pixels of the surface drawn to, y downwards: the screen, or
// a render texture while the drawing goes to one (between
// CMini3D::beginRenderToTexture and endRenderToTexture).
//
// Threads: the main thread, and the loading-screen thread under the render
// lock; a probe keeps each thread's frame apart.

#include <cstdint>

/// A rectangle, pixels: left and top inclusive, right and bottom exclusive.
struct STextProbeRect {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};

/// Where a text or box was drawn: on the screen (-1) or into a render
/// texture (its index), and that surface's viewport at the time.
struct STextProbePlace {
  int32_t surface = -1;
  STextProbeRect viewport;
};

/// How a text's glyphs are drawn, beyond their colour.
struct STextProbeInk {
  /// A text picture baked into a texture, told as its quad.
  bool image = false;
  /// The shadow drawn under the glyphs, ARGB as drawn (0: none), and how
  /// far it stands off them, pixels.
  uint32_t shadow = 0;
  float shadowDx = 0.0f;
  float shadowDy = 0.0f;
  /// The queue the glyphs wait in until queueDrawn tells it drawn (a
  /// font's); null when they are drawn as they are told.
  const void* queue = nullptr;
};

class ITextProbe {
 public:
  virtual ~ITextProbe() = default;
  /// A text drawn, its glyphs' extent; colour ARGB as drawn (alpha 0: not
  /// seen).
  virtual void text(const char* text, const STextProbeRect& rect, uint32_t colour, const STextProbePlace& place,
                    const STextProbeInk& ink) = 0;
  /// The glyphs queued in queue so far are drawn now.
  virtual void queueDrawn(const void* queue) = 0;
  /// A HUD picture drawn over rect (its corners' extent): named by its
  /// texture, material or render texture ("" untextured); colour ARGB (the
  /// most opaque corner's alpha); blend as CHUDPoly::draw takes it (0
  /// opaque, 1 by its alpha, 2 to 4 adding, subtracting or multiplying);
  /// overlay set when it is meant to lie over everything (drawn in a
  /// CTextProbeOverlay's scope).
  virtual void picture(const char* name, const STextProbeRect& rect, uint32_t colour, int32_t blend,
                       const STextProbePlace& place, bool overlay) = 0;
  /// The texts drawn until the matching closeBox belong to the box named
  /// name (boxes nest: a text belongs to the innermost).
  virtual void openBox(const char* name, const STextProbeRect& rect, const STextProbePlace& place) = 0;
  virtual void closeBox() = 0;
  /// Drawing into render texture index begins: what it held is drawn over.
  virtual void surfaceBegun(int32_t index) = 0;
  /// Render texture index's picture drawn on the screen: its texture
  /// rectangle uv (fractions of the texture) stretched over shown.
  virtual void surfaceShown(int32_t index, const STextProbeRect& uv, const STextProbeRect& shown) = 0;
  /// The frame drawn on this thread was presented.
  virtual void frameEnded() = 0;
};

/// The installed probe, null when none (the game's case).
extern ITextProbe* g_textProbe;
/// Above 0 while pictures of the world are drawn into textures (reflections,
/// mirrors, a gizmo's view): text there is part of a picture, not read.
extern int32_t g_textProbeMuted;
/// Installs probe (null removes it); not owned.
void setTextProbe(ITextProbe* probe);
/// A probe is installed and listening: what the drawers test before they
/// gather a report.
inline bool textProbeOn() { return g_textProbe != nullptr && g_textProbeMuted == 0; }

/// Above 0 while a picture meant to lie over everything is drawn.
extern int32_t g_textProbeOverlay;

/// Text drawn in its scope is not told to the probe (a render pass that
/// draws a picture of the world into a texture).
class CTextProbeMute {
 public:
  explicit CTextProbeMute(bool mute = true) : m_mute(mute) {
    if (m_mute) ++g_textProbeMuted;
  }
  ~CTextProbeMute() {
    if (m_mute) --g_textProbeMuted;
  }
  CTextProbeMute(const CTextProbeMute&) = delete;
  CTextProbeMute& operator=(const CTextProbeMute&) = delete;

 private:
  bool m_mute;
};

/// The pictures drawn in its scope lie over everything on purpose, texts
/// included (the mouse pointer, the screen's fade): they are told to the
/// probe as overlays.
class CTextProbeOverlay {
 public:
  CTextProbeOverlay() { ++g_textProbeOverlay; }
  ~CTextProbeOverlay() { --g_textProbeOverlay; }
  CTextProbeOverlay(const CTextProbeOverlay&) = delete;
  CTextProbeOverlay& operator=(const CTextProbeOverlay&) = delete;
};

/// The surface drawn to now and its viewport.
STextProbePlace textProbePlace();
/// The render texture being drawn to, -1 for the screen
/// (CMini3D::beginRenderToTexture and endRenderToTexture keep it).
void setTextProbeSurface(int32_t index);

/// The screen extent of a rectangle in the current transform's space
/// (menu space: x right, y up, at depth z), projected as the drawing layer
/// projects its vertices; left past right when a corner lies behind the
/// camera (STextProbeExtent::add leaves it out).
STextProbeRect projectTextProbeRect(float x, float y, float z, float w, float h);

/// Tells the probe, when one is installed, of a text picture baked into a
/// texture and drawn over rect (surface pixels).
void probeTextImage(const char* text, const STextProbeRect& rect, uint32_t colour);

/// The texts drawn in its scope belong to a box: the rectangle it covers,
/// in surface pixels or (the second form) in menu space as
/// projectTextProbeRect takes it. Nothing without a probe, or when open is
/// false (a drawer whose box is not always drawn).
class CTextProbeBox {
 public:
  CTextProbeBox(const char* name, const STextProbeRect& rect, bool open = true);
  CTextProbeBox(const char* name, float x, float y, float z, float w, float h, bool open = true);
  ~CTextProbeBox();
  CTextProbeBox(const CTextProbeBox&) = delete;
  CTextProbeBox& operator=(const CTextProbeBox&) = delete;

 private:
  bool m_open = false;
};

/// The extent of a text's glyph quads as they are queued, gathered by a
/// drawer that then reports the whole text.
struct STextProbeExtent {
  bool any = false;
  STextProbeRect rect;
  /// Widens the extent by r; a rectangle whose left lies past its right
  /// adds nothing.
  void add(const STextProbeRect& r);
};
