// Vertex arrays, primitive submission and 2D drawing of the drawing layer.
//
// Aligned vertex arrays carry their own header: the byte at p - 5 is the
// distance back to the allocator's block, the u32 at p - 4 the vertex count,
// so release finds and checks the block without a table.

#include <cstdlib>
#include <cstring>

#include "base/core/fatal_error.h"
#include "platform/renderer_table.h"
#include "render/mini3d.h"
#include "render/text_probe.h"
#include "render/vertex_types.h"

namespace {

// Upper bound for both alloc32 and free32: a stored count outside 1 to 500000 is taken by free32
// as a damaged header.
constexpr int32_t kMaxArrayVertices = 500000;
// The 36 spare bytes cover the 5 header bytes plus up to 31 bytes lost to rounding down to a
// 32-byte boundary.
constexpr int32_t kArrayHeaderBytes = 36;
constexpr size_t kPolyListScratchBytes = 704;

bool ready() { return g_mini3d.deviceReady == 1; }

// Draw calls add up here until flip clears renderStats. Callers count before they test for the
// renderer, so a call that draws nothing is still counted.
void count(int32_t vertices, int32_t faces) {
  g_mini3d.renderStats.drawCalls += 1;
  g_mini3d.renderStats.vertices += static_cast<uint32_t>(vertices);
  g_mini3d.renderStats.faces += static_cast<uint32_t>(faces);
}

// The polygon lists have no software path: without the renderer they stop.
void noSoftwareRendering(int32_t vertexCount, bool checkCount) {
  // Allocated on first use and kept in g_mini3d, where resetRenderState preserves it and shutdown
  // frees it.
  if (g_mini3d.polyListScratch == nullptr) {
    g_mini3d.polyListScratch = static_cast<uint8_t*>(std::malloc(kPolyListScratchBytes));
    if (g_mini3d.polyListScratch == nullptr) {
      FATAL_ERROR("CMini3D::allocVertexList - Out of memory!");
      return;
    }
  }
  // polyList and polyListColored ask for this check, so their lists of 11 or more vertices report
  // the count; polyListIndexed skips it and reports only the missing software path.
  if (checkCount && vertexCount > 10) {
    FATAL_ERROR("CMini3D::polyList - Too many verticies : %d", vertexCount);
    return;
  }
  FATAL_ERROR("CMini3D::polyList - No software rendering available");
}

// A "D3DTLVertex" / "D3DLVertex" record.
struct SScreenVertex {
  float x, y, z, rhw;
  uint32_t colour;
  uint32_t specular;
  float u, v;
};
struct SLitVertex {
  float x, y, z;
  uint32_t reserved;
  uint32_t colour;
  uint32_t specular;
  float u, v;
};
// alloc32 hands out 32 bytes per vertex and drawLine and drawRect lay these structs over such a
// buffer, so neither may grow.
static_assert(sizeof(SScreenVertex) == 32 && sizeof(SLitVertex) == 32);

// Holds the floats beside the packed form because packing loses precision: alpha 0.3 packs to 76,
// and 76 / 255 gives about 0.298.
struct SSavedColour {
  float a, r, g, b;
  uint32_t packed, rgb;
  int32_t fontAlpha;
};

SSavedColour saveColour() {
  const SMini3DState& s = g_mini3d;
  return {s.colourA, s.colourR, s.colourG, s.colourB, s.colourPacked, s.colourRGB, s.fontAlpha};
}

// Writes the fields back directly instead of calling setColor or setColorARGB, so floats and
// packed value return exactly as saved. The renderer is told too, since the drawing in between
// changed its colour.
void restoreColour(const SSavedColour& c) {
  SMini3DState& s = g_mini3d;
  s.colourA = c.a;
  s.colourR = c.r;
  s.colourG = c.g;
  s.colourB = c.b;
  s.colourPacked = c.packed;
  s.colourRGB = c.rgb;
  s.fontAlpha = c.fontAlpha;
  if (ready() && g_rendererTable.APIDLLsetColor != nullptr) {
    g_rendererTable.APIDLLsetColor(c.a, c.r, c.g, c.b);
  }
}

}  // namespace

// Returns a 32-byte aligned array for vertexCount vertices of 32 bytes, or null after reporting a
// bad count or a failed allocation. Release it with free32 only: the pointer is not the start of
// the malloc block.
void* CMini3D::alloc32(int32_t vertexCount) {
  if (vertexCount < 1 || vertexCount > kMaxArrayVertices) {
    FATAL_ERROR("CMini3D::alloc32 - vertexCount=%d", vertexCount);
    return nullptr;
  }
  uint8_t* block = static_cast<uint8_t*>(
      std::malloc(static_cast<size_t>(vertexCount) * 32 + kArrayHeaderBytes));
  if (block == nullptr) {
    FATAL_ERROR("CMini3D::allocVertexBuffer - Allocation of %d vertex failed", vertexCount);
    return nullptr;
  }
  // Adding 36 before rounding down leaves 5 to 36 bytes ahead of the array. A block at 0x1010
  // gives 0x1034, rounded to 0x1020, a distance of 16; a block already on a 32-byte boundary gives
  // 32.
  const uintptr_t aligned =
      (reinterpret_cast<uintptr_t>(block) + kArrayHeaderBytes) & ~static_cast<uintptr_t>(31);
  uint8_t* p = reinterpret_cast<uint8_t*>(aligned);
  const uint32_t stored = static_cast<uint32_t>(vertexCount);
  std::memcpy(p - 4, &stored, 4);
  // The distance is at most 36, so one byte holds it, and at least 5, so this byte lies inside the
  // block.
  p[-5] = static_cast<uint8_t>(p - block);
  return p;
}

void CMini3D::free32(void* vertices) {
  if (vertices == nullptr) {
    return;
  }
  uint8_t* p = static_cast<uint8_t*>(vertices);
  // Tested before the header is read, because a misaligned pointer cannot have come from alloc32
  // and the bytes in front of it mean nothing.
  if ((reinterpret_cast<uintptr_t>(p) & 31) != 0) {
    FATAL_ERROR("CMini3D::free32 - pointer isn't aligned!");
    return;
  }
  const int32_t diff = p[-5];
  uint32_t stored;
  std::memcpy(&stored, p - 4, 4);
  // Both header values are checked against the ranges alloc32 can produce. On a mismatch the block
  // is left allocated rather than passing a wrong address to free.
  if (diff < 5 || diff > kArrayHeaderBytes || stored < 1 ||
      stored > static_cast<uint32_t>(kMaxArrayVertices)) {
    FATAL_ERROR("CMini3D::free32 - memory corrupt (diff=%d, sz=%d)", diff,
                static_cast<int32_t>(stored));
    return;
  }
  std::free(p - diff);
}

// Combines the base and per-draw flags with the bits for fog and blending. With both switched on
// and no other flags the result is 0x08 | 0x122 = 0x12A.
uint32_t CMini3D::drawFlags() {
  const SMini3DState& s = g_mini3d;
  uint32_t flags = s.baseDrawFlags | s.renderFlags;
  if (s.fogEnabled != 0) {
    flags |= 0x08;
  }
  if (s.blendEnabled != 0) {
    flags |= 0x122;
  }
  return flags;
}

// Needs deviceReady to be 1, which lockFrame clears until unlockFrame. A polygon list submitted in
// between therefore ends in noSoftwareRendering, not in the renderer.
void CMini3D::polyList(const void* vertices, int32_t vertexCount, const uint16_t* indices,
                       int32_t triangleCount) {
  count(vertexCount, triangleCount);
  flushWorldMatrix();
  const uint32_t flags = drawFlags();
  if (ready() && g_rendererTable.APIDLLpolyList != nullptr) {
    g_rendererTable.APIDLLpolyList(vertices, vertexCount, indices, triangleCount, flags);
  } else {
    noSoftwareRendering(vertexCount, true);
  }
}

void CMini3D::polyListColored(const void* vertices, int32_t vertexCount, const uint16_t* indices,
                              int32_t triangleCount) {
  count(vertexCount, triangleCount);
  flushWorldMatrix();
  const uint32_t flags = drawFlags();
  if (ready() && g_rendererTable.APIDLLpolyListLit != nullptr) {
    g_rendererTable.APIDLLpolyListLit(vertices, vertexCount, indices, triangleCount, flags);
  } else {
    noSoftwareRendering(vertexCount, true);
  }
}

// Takes vertices already in screen space and laid out as SScreenVertex, and multiplies their
// positions by screenScale when it is not 1.
void CMini3D::polyListIndexed(const void* vertices, int32_t vertexCount, const uint16_t* indices,
                              int32_t triangleCount) {
  count(vertexCount, triangleCount);
  flushWorldMatrix();
  const uint32_t flags = drawFlags();
  if (!ready() || g_rendererTable.APIDLLpolyListTL == nullptr) {
    noSoftwareRendering(vertexCount, false);
    return;
  }
  const float scale = g_mini3d.screenScale;
  if (scale == 1.0f) {
    g_rendererTable.APIDLLpolyListTL(vertices, vertexCount, indices, triangleCount, flags);
    return;
  }
  const size_t bytes = static_cast<size_t>(vertexCount) * sizeof(SScreenVertex);
  // The caller's vertices are const, so scaling works on a copy. An empty list asks for one byte,
  // because malloc(0) may return null and would look like a failure.
  SScreenVertex* copy = static_cast<SScreenVertex*>(std::malloc(bytes > 0 ? bytes : 1));
  if (copy == nullptr) {
    FATAL_ERROR("Out of memory");
    return;
  }
  std::memcpy(copy, vertices, bytes);
  for (int32_t i = 0; i < vertexCount; ++i) {
    // Only x and y are scaled: at scale 2 the point (100, 50) becomes (200, 100), while depth, rhw
    // and texture coordinates stay the same.
    copy[i].x *= scale;
    copy[i].y *= scale;
  }
  g_rendererTable.APIDLLpolyListTL(copy, vertexCount, indices, triangleCount, flags);
  // Freed as soon as the call returns, so the renderer entry must be finished with the vertices by
  // then.
  std::free(copy);
}

void CMini3D::triangleList(const void* vertices, int32_t vertexCount, const uint16_t* indices,
                           int32_t triangleCount) {
  flushWorldMatrix();
  const SMini3DState& s = g_mini3d;
  // Builds its own flags instead of calling drawFlags: baseDrawFlags is left out and blending adds
  // 0x20 rather than 0x122.
  uint32_t flags = s.renderFlags;
  if (s.blendEnabled != 0) {
    flags |= 0x20;
  }
  if (s.fogEnabled != 0) {
    flags |= 0x08;
  }
  if (ready() && g_rendererTable.APIDLLpolyListBone != nullptr) {
    g_rendererTable.APIDLLpolyListBone(vertices, vertexCount, indices, triangleCount, flags);
  }
}

// Without a ready renderer this draws nothing and returns, unlike the three poly lists, which
// raise a fatal error. quadList and lineList behave the same way.
void CMini3D::drawIndexedList(const void* vertices, int32_t vertexCount, const uint16_t* indices,
                              int32_t triangleCount) {
  count(vertexCount, triangleCount);
  flushWorldMatrix();
  const uint32_t flags = drawFlags();
  if (ready() && g_rendererTable.APIDLLpolyListBasis != nullptr) {
    g_rendererTable.APIDLLpolyListBasis(vertices, vertexCount, indices, triangleCount, flags);
  }
}

void CMini3D::quadList(const CVertexDescription* description, const void* vertices,
                       int32_t vertexCount) {
  // Every four vertices make one quad, so 8 vertices count as 2 faces.
  count(vertexCount, vertexCount / 4);
  flushWorldMatrix();
  const uint32_t flags = drawFlags();
  if (ready() && g_rendererTable.APIDLLquadList != nullptr) {
    g_rendererTable.APIDLLquadList(description, vertices, vertexCount, flags);
  }
}

void CMini3D::lineList(const void* vertices, int32_t vertexCount, uint8_t strip) {
  // Fewer than two points make no line; such a call leaves before it touches the statistics or the
  // world matrix.
  if (vertexCount < 2) {
    return;
  }
  count(vertexCount, vertexCount / 2);
  flushWorldMatrix();
  const uint32_t flags = drawFlags();
  if (ready() && g_rendererTable.APIDLLdrawLines != nullptr) {
    g_rendererTable.APIDLLdrawLines(vertices, vertexCount, flags, strip);
  }
}

// Draws one line between two points of three floats each, in the current colour. It writes into
// the shared immediateVertices buffer, so init must have run and the next drawLine or drawRect
// overwrites the contents.
void CMini3D::drawLine(const float* p0, const float* p1) {
  mini3d_services::selectWhiteTexture();
  SLitVertex* v = reinterpret_cast<SLitVertex*>(g_mini3d.immediateVertices);
  const uint32_t colour = g_mini3d.colourPacked;
  v[0] = {p0[0], p0[1], p0[2], 0, colour, 0, 0.5f, 0.5f};
  v[1] = {p1[0], p1[1], p1[2], 0, colour, 0, 0.5f, 0.5f};
  const SSavedColour saved = saveColour();
  // The vertices already carry the colour, so the current colour is white during the call and put
  // back afterwards. colourPacked must be read before this line.
  setColorARGB(0xFFFFFFFF);
  lineList(v, 2, 1);
  restoreColour(saved);
}

// Components are expected in 0 to 1, as nothing here clamps them. Packing truncates: (1, 0.5, 0,
// 0) gives 0xFF7F0000, since 127.5 becomes 127, while the float fields keep 0.5.
void CMini3D::setColor(float alpha, float red, float green, float blue) {
  SMini3DState& s = g_mini3d;
  s.colourA = alpha;
  s.colourR = red;
  s.colourG = green;
  s.colourB = blue;
  if (ready() && g_rendererTable.APIDLLsetColor != nullptr) {
    g_rendererTable.APIDLLsetColor(alpha, red, green, blue);
  }
  s.fontAlpha = static_cast<int32_t>(alpha * 255.0f);
  s.colourPacked = (static_cast<uint32_t>(alpha * 255.0f) << 24) |
                   (static_cast<uint32_t>(red * 255.0f) << 16) |
                   (static_cast<uint32_t>(green * 255.0f) << 8) |
                   static_cast<uint32_t>(blue * 255.0f);
  s.colourRGB = s.colourPacked & 0xFFFFFF;
}

// Here the packed value is the source and the floats are derived from it: 0x80FF0000 gives alpha
// 128 / 255, about 0.502, red 1 and fontAlpha 128.
void CMini3D::setColorARGB(uint32_t colour) {
  SMini3DState& s = g_mini3d;
  constexpr float kInv255 = 1.0f / 255.0f;
  s.colourA = static_cast<float>(colour >> 24) * kInv255;
  s.colourR = static_cast<float>((colour >> 16) & 0xFF) * kInv255;
  s.colourG = static_cast<float>((colour >> 8) & 0xFF) * kInv255;
  s.colourB = static_cast<float>(colour & 0xFF) * kInv255;
  if (ready() && g_rendererTable.APIDLLsetColor != nullptr) {
    g_rendererTable.APIDLLsetColor(s.colourA, s.colourR, s.colourG, s.colourB);
  }
  s.colourPacked = colour;
  s.fontAlpha = static_cast<int32_t>(colour >> 24);
  s.colourRGB = colour & 0xFFFFFF;
}

void CMini3D::setColorRGB(uint32_t colour) {
  // The alpha byte comes from colourPacked, so an alpha set earlier as a float is rounded to its
  // byte form: 0.5 becomes 127 / 255.
  setColorARGB((g_mini3d.colourPacked & 0xFF000000u) | (colour & 0xFFFFFF));
}

void CMini3D::setAlpha(float alpha) {
  SMini3DState& s = g_mini3d;
  // Clamping keeps the byte below within 0 to 255, so the shift cannot lose bits. colourRGB needs
  // no update because it holds no alpha.
  alpha = alpha < 0.0f ? 0.0f : alpha > 1.0f ? 1.0f : alpha;
  s.colourA = alpha;
  if (ready() && g_rendererTable.APIDLLsetAlpha != nullptr) {
    g_rendererTable.APIDLLsetAlpha(alpha);
  }
  const uint32_t byte = static_cast<uint32_t>(alpha * 255.0f);
  s.colourPacked = (s.colourPacked & 0xFFFFFF) | (byte << 24);
  s.fontAlpha = static_cast<int32_t>(byte);
  mini3d_services::clearCurrentMaterial();
}

// Fills a rectangle whose corners are both inclusive, in the current colour. It shares
// immediateVertices with drawLine and leaves flags and colour as it found them, but moves depth2D.
void CMini3D::drawRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  SMini3DState& s = g_mini3d;
  // Each rectangle lies 0.01 nearer than the one before. From flip's 3.0 down to a near clip of
  // 1.0 that allows about 200 steps, after which further rectangles share the near clip depth.
  s.depth2D -= 0.01f;
  if (s.nearClip > s.depth2D) {
    s.depth2D = s.nearClip;
  }
  const float z = s.depth2D;
  const float rhw = 1.0f / z;
  const float l = static_cast<float>(x0);
  const float t = static_cast<float>(y0);
  // One is added because x1 and y1 are the last pixels covered: (0, 0, 639, 479) makes a quad of
  // 640 by 480.
  const float r = static_cast<float>(x1 + 1);
  const float b = static_cast<float>(y1 + 1);
  SScreenVertex* v = reinterpret_cast<SScreenVertex*>(s.immediateVertices);
  const uint32_t colour = s.colourPacked;
  v[0] = {l, t, z, rhw, colour, 0, 0.5f, 0.5f};
  v[1] = {r, t, z, rhw, colour, 0, 0.5f, 0.5f};
  v[2] = {r, b, z, rhw, colour, 0, 0.5f, 0.5f};
  v[3] = {l, b, z, rhw, colour, 0, 0.5f, 0.5f};
  if (textProbeOn()) {
    // Blended by its alpha only with the blend codes' defaults; others add,
    // subtract or multiply (the brightness setting's quad).
    const int32_t blend = s.blendEnabled == 0 ? 0 : (s.srcBlend == 0 && s.destBlend == 0 ? 1 : 2);
    g_textProbe->picture("", {l, t, r, b}, colour, blend, textProbePlace(), g_textProbeOverlay > 0);
  }
  mini3d_services::selectWhiteTexture();
  const uint32_t savedBase = s.baseDrawFlags;
  const uint32_t savedRender = s.renderFlags;
  s.renderFlags = 0;
  // quadList reads its flags through drawFlags, so they are replaced for this one call. Fog and
  // blending still add their bits: with blending on the result is 0x204 | 0x122 = 0x326.
  s.baseDrawFlags = 0x204;
  const SSavedColour saved = saveColour();
  setColorARGB(0xFFFFFFFF);
  quadList(vertexDescTransformed(), v, 4);
  s.renderFlags = savedRender;
  s.baseDrawFlags = savedBase;
  restoreColour(saved);
}

// Each edge is two pixels thick, inside the given corners: (10, 10, 19, 19) fills rows 10, 11, 18
// and 19 and the same columns. The corner squares are covered twice, which shows when blending is
// on.
void CMini3D::drawRectOutline(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  drawRect(x0, y0, x1, y0 + 1);
  drawRect(x0, y1 - 1, x1, y1);
  drawRect(x0, y0, x0 + 1, y1);
  drawRect(x1 - 1, y0, x1, y1);
}

// Equal coordinates still give one pixel, because drawRect includes its far edge; the vertical
// line and the single pixel rely on this too.
void CMini3D::drawHorizontalLine(int32_t x0, int32_t y, int32_t x1) { drawRect(x0, y, x1, y); }
void CMini3D::drawVerticalLine(int32_t x, int32_t y0, int32_t y1) { drawRect(x, y0, x, y1); }
void CMini3D::drawPixel(int32_t x, int32_t y) { drawRect(x, y, x, y); }
