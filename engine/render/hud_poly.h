#pragma once

// One screen-space quad of the HUD, menus, loading screen and
// post-processing: a rectangle placed by an anchor point and an alignment,
// optionally sheared and rotated, coloured per corner, textured by a cached
// texture, a render texture or a material, and drawn with one of five blend
// modes. Owners keep a CHUDPoly, set its fields each frame and call draw.
//
// Positions and sizes are screen pixels (y downwards), angles radians,
// colours packed 0xAARRGGBB. Main thread (and the loading-screen thread
// under the render lock).

#include <cstdint>

struct STextureRef;
struct STextProbeRect;
class CMaterialGen3;

/// A pre-transformed HUD vertex (32 bytes): x, y, z, rhw, colour, 0, u, v.
struct SHUDVertex {
  float x, y, z, rhw;
  uint32_t colour;
  uint32_t specular;
  float u, v;
};
static_assert(sizeof(SHUDVertex) == 32);

class CHUDPoly {
 public:
  /// hAlign / vAlign values.
  enum : int32_t { kAlignLeft = 1, kAlignRight = 2, kAlignCentre = 3 };
  enum : int32_t { kAlignTop = 1, kAlignBottom = 2 };
  /// draw's blend modes: 0 opaque; 1 blend codes (0, 0); 2 (1, 1); 3 source
  /// 1, destination 5; 4 (2, 2).
  static constexpr int32_t kBlendModes = 5;

  CHUDPoly() { reset(); }
  virtual ~CHUDPoly() = default;

  /// Every field back to its default.
  void reset();
  void setRotateAboutCentre(bool on) { rotateAboutCentre = on ? 1 : 0; }

  /// The four corners (top-left, top-right, bottom-right, bottom-left) into
  /// the shared screen-vertex scratch; returns it. Fatal "Invalid alignment
  /// in your CHUDPoly" for an alignment other than 1-3.
  virtual SHUDVertex* buildCorners();
  /// Draws the four vertices: a quad list when rotation is exactly 0, else
  /// two indexed triangles.
  virtual void drawVertices(SHUDVertex* vertices, const uint16_t* indices);
  /// Draws with blend mode 0-4 (others draw nothing) and clamp bits for
  /// stage 0 (bit 0 U, bit 1 V). Nothing for an empty size, an invisible
  /// colour or a polygon wholly outside the viewport.
  void draw(int32_t blendMode, uint32_t clampBits = 0);

  float x, y;                  ///< anchor point
  float width, height;
  float bottomShearX;          ///< horizontal offset of the bottom edge
  float rightShearY;           ///< vertical offset of the right edge
  uint32_t useCustomPivot;     ///< rotate about (pivotX, pivotY)
  float pivotX, pivotY;
  float uLeft, vTop, uRight, vBottom;
  float rotation;              ///< radians
  float depth;                 ///< z of every vertex; rhw = 1 / depth
  uint32_t colour;
  uint8_t useCornerColours;
  uint32_t cornerColours[4];   ///< top-left, top-right, bottom-right, bottom-left
  int32_t hAlign, vAlign;      ///< 1 left/top edge, 2 right/bottom edge, 3 centre
  STextureRef* texture;        ///< cached texture, not owned
  CMaterialGen3* material;     ///< takes precedence over the textures, not owned
  uint8_t rotateAboutCentre;
  int32_t renderTexture;       ///< render texture index, -1 none
  int32_t renderTextureStage;
  int32_t shaderMode;
 private:
  /// Tells the text probe the picture draw is about to draw over rect.
  void probePicture(int32_t blendMode, const STextProbeRect& rect) const;
};
