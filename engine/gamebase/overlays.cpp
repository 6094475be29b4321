// Screen overlays drawn by the game base: the safe-area frame, the
// letterbox bars of cinematic mode, the brightness overlay, idle dimming and
// the actor name labels.

#include "gamebase/overlays.h"

#include "base/core/seam_registry.h"
#include "gamebase/camera_path.h"

#include <cmath>

#include "actors/actor_base.h"
#include "base/core/string_utils.h"
#include "gamebase/game_base.h"
#include "platform/controllers.h"
#include "platform/key_state.h"
#include "render/text_probe.h"

float g_brightness = 0.5f;
// Opacity of the idle dimming, from 0 for none to 0.75 at its darkest.
float g_screenDim = 0.0f;
// Makes the cinematic picture a third taller, and so the letterbox bars thinner.
bool g_wideScreen = false;

namespace {

CDoNothingOverlayDrawing s_defaultDrawing;
// Never null, because setOverlayDrawing puts the default in place of null, so the code here calls
// through it unchecked. The object is not owned: whoever installs one must keep it alive until it
// is replaced.
IOverlayDrawing* s_drawing = &s_defaultDrawing;

/// Seconds for the bars to slide fully in or out.
constexpr float kLetterboxSeconds = 0.35f;
constexpr uint32_t kDrawStateDefault = 0xC0;

void screenSize(double& width, double& height) {
  float w = 0.0f, h = 0.0f;
  s_drawing->getScreenSize(w, h);
  width = w;
  height = h;
}

}  // namespace

void setOverlayDrawing(IOverlayDrawing* drawing) { s_drawing = drawing != nullptr ? drawing : &s_defaultDrawing; }

IOverlayDrawing& overlayDrawing() { return *s_drawing; }

// The condition asks whether something other than the default layer is installed.
const CSeamRegistration kOverlayDrawingSeam("the screen overlays' drawing layer",
                                            [] { return s_drawing != &s_defaultDrawing; });

int32_t getSafeAreaWidth() {
  double w, h;
  screenSize(w, h);
  return static_cast<int32_t>(w * static_cast<double>(0.8f));
}

// Truncated, and 0.9f is slightly below 0.9, so a height of 480 gives 431 and not 432. The width
// factor 0.8f lies slightly above 0.8, so 640 gives 512.
int32_t getSafeAreaHeight() {
  double w, h;
  screenSize(w, h);
  return static_cast<int32_t>(h * static_cast<double>(0.9f));
}

int32_t getSafeAreaLeft() {
  double w, h;
  screenSize(w, h);
  return (static_cast<int32_t>(w) - getSafeAreaWidth()) / 2;
}

// Halves the remaining height, rounding down: (480 - 431) / 2 = 24. The left edge works likewise:
// (640 - 512) / 2 = 64.
int32_t getSafeAreaTop() {
  double w, h;
  screenSize(w, h);
  return (static_cast<int32_t>(h) - getSafeAreaHeight()) / 2;
}

// Height of one bar when the picture is half as high as the viewport is wide. A 640 by 480
// viewport gives a picture of 320 and bars of 80, while wide screen gives about 426.7 and bars of
// 26. A viewport lower than the picture gives 0 instead of a negative height.
int32_t getLetterboxBarHeight() {
  float left, top, right, bottom;
  s_drawing->getViewport(left, top, right, bottom);
  const float w = right - left;
  const float h = bottom - top;
  const float picture = w * 0.5f * (g_wideScreen ? 1.3333333f : 1.0f);
  const float bar = (h - picture) * 0.5f;
  return bar >= 0.0f ? static_cast<int32_t>(bar) : 0;
}

void CGameBase::drawSafeAreaFrame() {
  const uint32_t colour = s_drawing->getColour();
  const bool blending = s_drawing->getBlending();
  s_drawing->setBlending(false);
  s_drawing->setColour(0xFFFF0000);
  double w, h;
  screenSize(w, h);
  const int32_t left = getSafeAreaLeft();
  const int32_t top = getSafeAreaTop();
  // Three outlines, each a pixel further out, make a line three pixels thick that grows away from
  // the safe area. At 640 by 480 the innermost runs from 64, 24 to 576, 456.
  for (int32_t i = 0; i < 3; ++i)
    s_drawing->drawRectOutline(left - i, top - i, static_cast<int32_t>(w) - left + i,
                               static_cast<int32_t>(h) - top + i);
  s_drawing->setBlending(blending);
  s_drawing->setColour(colour);
}

// Advances the slide of the bars as well as drawing them, so a second call in a frame would make
// them move twice as fast. It must also run after cinematic mode ends, since the bars slide out
// here.
void CGameBase::drawLetterbox() {
  // A cinematic's bars lie over everything, texts too.
  CTextProbeOverlay overlay;
  float left, top, right, bottom;
  s_drawing->getViewport(left, top, right, bottom);
  const int32_t x0 = static_cast<int32_t>(left), y0 = static_cast<int32_t>(top);
  const int32_t x1 = static_cast<int32_t>(right), y1 = static_cast<int32_t>(bottom);
  // A step of 0.035 seconds moves the amount by 0.1, so a full slide takes ten such steps. The
  // limits below let a change of mode reverse the movement at once.
  letterboxAmount += (cinematicMode != 0 ? clampedStep : -clampedStep) / kLetterboxSeconds;
  if (letterboxAmount < 0.0f) letterboxAmount = 0.0f;
  if (letterboxAmount > 1.0f) letterboxAmount = 1.0f;
  if (letterboxAmount <= 0.0f) return;
  const int32_t bar = static_cast<int32_t>(static_cast<float>(getLetterboxBarHeight()) * letterboxAmount);
  if (bar <= 0) return;
  s_drawing->setColour(0xFF000000);
  // The far corners are the last pixels covered, hence the 1 taken off: a bar of 80 at the top
  // fills rows 0 to 79.
  s_drawing->drawRect(x0, y0, x1 - 1, y0 + bar - 1);
  s_drawing->drawRect(x0, y1 - bar, x1 - 1, y1 - 1);
}

void drawBrightnessOverlay() {
  // Over everything, texts too: the whole screen brightened or darkened.
  CTextProbeOverlay overlay;
  const float d = std::fabs(g_brightness - 0.5f);
  if (d < 0.05f) return;
  s_drawing->resetTextureStages();
  s_drawing->selectWhiteTexture();
  s_drawing->setDestBlend(g_brightness > 0.5f ? kBlendBrighten : kBlendDarken);
  // The distance from neutral sets the strength and the blend code sets the direction. A
  // brightness of 0.9 gives int(0.4 x 63) = 25, and the multiplication copies that byte to red,
  // green and blue: 0xFF191919.
  const uint32_t gray = static_cast<uint32_t>(static_cast<int32_t>(d * 63.0f));
  s_drawing->drawFullScreenQuad(0xFF000000u + gray * 0x010101u, kDrawStateDefault);
  s_drawing->setDestBlend(kBlendDefault);
}

// Draws the safe-area frame if switched on, then the idle dimming, then the brightness quad, which
// therefore acts on the dimmed picture too. Colour and blending are saved first because these
// steps change them.
void CGameBase::drawScreenOverlays() {
  // The idle dimming lies over everything, texts too.
  CTextProbeOverlay overlay;
  const uint32_t colour = s_drawing->getColour();
  const bool blending = s_drawing->getBlending();
  if (debugSwitches[kDebugSafeArea] != 0) drawSafeAreaFrame();
  const float idle = getInputIdleTime();
  if (idle < kIdleDimSeconds) {
    screenDimmed = false;
    // True on the first frame after input returns, while the dimming is still above zero.
    // Resetting it below makes sure that input is discarded once and not on every active frame.
    if (g_screenDim > 0.0f) {
      // The input that woke the screen is not meant for the game.
      clearPressedEvents();
      clearKeys();
    }
    g_screenDim = 0.0f;
  } else {
    screenDimmed = true;
    // Grows by a quarter per second, so full dimming takes three seconds.
    g_screenDim += clampedStep * 0.25f;
    if (g_screenDim > 0.75f) g_screenDim = 0.75f;
    s_drawing->setBlending(true);
    // The opacity becomes the alpha byte over black: 0.75 x 255 truncates to 191, giving
    // 0xBF000000.
    s_drawing->setColour(static_cast<uint32_t>(static_cast<int32_t>(g_screenDim * 255.0f)) << 24);
    s_drawing->setFullScreenView();
    float w, h;
    s_drawing->getScreenSize(w, h);
    s_drawing->drawRect(0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h));
  }
  drawBrightnessOverlay();
  s_drawing->setBlending(blending);
  s_drawing->setColour(colour);
}

void drawFullScreenImage(const char* name) {
  // The image chosen last is kept so that a frame without a name draws it again.
  static char s_image[kGameNameSize] = {};
  if (name != nullptr) {
    formatInto(s_image, sizeof s_image, "%s", name);
    s_drawing->selectImage(s_image);
  }
  s_drawing->initRenderStates();
  s_drawing->setFullScreenView();
  s_drawing->clear(2);
  float w, h;
  s_drawing->getScreenSize(w, h);
  const float z = 1.5f;
  // The reciprocal of z, 1 / 1.5. It is the same at all four corners, so the image is stretched
  // evenly without perspective.
  const float rhw = 0.6666667f;
  const SOverlayVertex quad[4] = {
      {0.0f, 0.0f, z, rhw, 0xFFFFFFFF, 0, 0.0f, 0.0f},
      {w, 0.0f, z, rhw, 0xFFFFFFFF, 0, 1.0f, 0.0f},
      {w, h, z, rhw, 0xFFFFFFFF, 0, 1.0f, 1.0f},
      {0.0f, h, z, rhw, 0xFFFFFFFF, 0, 0.0f, 1.0f},
  };
  // Two triangles that share the edge from the top right to the bottom left corner.
  static const uint16_t kIndices[6] = {0, 1, 3, 3, 1, 2};
  s_drawing->setDrawStateFlags(0);
  s_drawing->drawScreenTriangles(quad, 4, kIndices, 2);
  // Sets the default flags, not those found on entry: a caller that came with 0x40 continues with
  // 0xC0.
  s_drawing->setDrawStateFlags(kDrawStateDefault);
}

void collectActorLabels(int32_t view) {
  // Static, so the pointer handed to the drawing layer stays valid after the return. The next call
  // overwrites the contents, whichever view it is for.
  static SActorLabel s_labels[kMaxActorLabels];
  const int32_t count = buildActorLabels(view, s_labels);
  if (count == 0) return;
  CBoundingBox box;
  // The box starts from the first label and grows to hold the others, which is why an empty list
  // has to return before this.
  box.setPoint(s_labels[0].position);
  for (int32_t i = 1; i < count; ++i) box.includePoint(s_labels[i].position);
  s_drawing->addLabelPrimitive(view, box, s_labels, count);
}

// Draws each label as a dark band with one textured quad per letter on it, centred on the label's
// position and turned towards the camera.
void drawActorLabels(const SActorLabel* labels, int32_t count) {
  if (count <= 0) return;
  const uint32_t flags = s_drawing->getDrawStateFlags();
  const bool blending = s_drawing->getBlending();
  s_drawing->setDestBlend(kBlendDefault);
  s_drawing->setSrcBlend(kBlendDefault);
  s_drawing->setBlending(true);
  s_drawing->setDrawStateFlags(0x40);
  CVector camera, right;
  s_drawing->getCamera(camera, right);
  static const uint16_t kQuad[6] = {0, 1, 2, 0, 2, 3};
  const float halfHeight = 0.75f;
  // World feet per font pixel: the text is 1.5 feet high.
  const float s = 0.75f / (s_drawing->getFontLineHeight() * s_drawing->getFontScale());
  for (int32_t n = 0; n < count; ++n) {
    const SActorLabel& label = labels[n];
    // The width is measured first because centring needs it. With the plain 8-pixel cell, s is
    // 0.75 / 8 = 0.09375, so a letter is 0.75 feet wide and "Gate" 3 feet.
    float width = 0.0f;
    for (const char* c = label.name; *c != '\0'; ++c) width += s_drawing->getGlyph(*c).advance * s;
    // Relative to the camera, as drawWorldTriangles expects. It is also the line of sight to the
    // label, used for the cross product below.
    const CVector p = label.position - camera;
    const CVector l = p - right * (width * 0.5f);
    const CVector r = p + right * (width * 0.5f);
    // Perpendicular to both the text line and the line of sight, so the quads face the viewer even
    // when the camera looks from above or below.
    CVector up = (r - l).crossProduct(p);
    up.normalize();
    up *= halfHeight;
    auto vertex = [](const CVector& at, uint32_t colour, float u, float v) {
      return SOverlayWorldVertex{at.x, at.y, at.z, 0, colour, 0, u, v};
    };
    // Selected again for every label, since the letters of the one before left the font texture in
    // place.
    s_drawing->selectWhiteTexture();
    const SOverlayWorldVertex band[4] = {vertex(r + up, 0x88000000, 0.5f, 0.5f), vertex(l + up, 0x88000000, 0.5f, 0.5f),
                                         vertex(l - up, 0x88000000, 0.5f, 0.5f), vertex(r - up, 0x88000000, 0.5f, 0.5f)};
    s_drawing->drawWorldTriangles(band, 4, kQuad, 2);
    s_drawing->selectFontTexture();
    CVector pen = l;
    // Unit vector along the text. An empty name has no width, and the camera's right axis then
    // avoids a division by zero.
    const CVector direction = width > 0.0f ? (r - l) * (1.0f / width) : right;
    for (const char* c = label.name; *c != '\0'; ++c) {
      const SOverlayGlyph glyph = s_drawing->getGlyph(*c);
      const CVector end = pen + direction * (glyph.advance * s);
      const SOverlayWorldVertex quad[4] = {
          vertex(pen + up, label.colour, glyph.u0, glyph.v0), vertex(end + up, label.colour, glyph.u1, glyph.v0),
          vertex(end - up, label.colour, glyph.u1, glyph.v1), vertex(pen - up, label.colour, glyph.u0, glyph.v1)};
      s_drawing->drawWorldTriangles(quad, 4, kQuad, 2);
      // The next letter starts where this one ended, so the advances add up to the measured width.
      pen = end;
    }
  }
  // Flags and blending return to what the caller had, while the blend codes go to the default
  // whatever they were before.
  s_drawing->setDrawStateFlags(flags);
  s_drawing->setBlending(blending);
  s_drawing->setDestBlend(kBlendDefault);
  s_drawing->setSrcBlend(kBlendDefault);
}

void CGameBase::drawOverlay() {}

void CGameBase::drawLoadingOverlay() {}

// Fills the array from the game's actor list and returns how many entries are valid, 0 without a
// game. The array must have room for kMaxActorLabels entries. Once it is full, the remaining
// actors get no label.
int32_t buildActorLabels(int32_t view, SActorLabel* labels) {
  if (g_game == nullptr) return 0;
  int32_t count = 0;
  for (CActorBase* actor = g_game->actorList; actor != nullptr && count < kMaxActorLabels;
       actor = actor->getGameListNext()) {
    // Skipped before the count goes up, so hidden actors use no entry and the array has no gaps.
    if (!s_drawing->isActorVisible(view, actor)) continue;
    SActorLabel& label = labels[count++];
    formatInto(label.name, sizeof label.name, "%s", actor->getName());
    label.actor = actor;
    // A camera path is labelled in its own line colour.
    const CCameraPathActor* path = asCameraPath(actor);
    label.colour = path != nullptr ? path->splineColor : 0xFF00FF00;
    // The top of the bounds is added to the actor's height, and 0.75 is half the height of a
    // label, so an upright label rests with its lower edge on top of the actor.
    const CVector& p = actor->getPosition();
    label.position = CVector(p.x, p.y + actor->getBounds().max.y + 0.75f, p.z);
  }
  return count;
}
