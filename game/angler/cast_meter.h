#pragma once

// The cast meter: while the player aims and casts, a bar of seven coloured
// bands is drawn into render texture 4 - the grade windows of the release
// (left) and of the backcast (right) - with a marker that runs along it with
// the cast timer. The angler then shows that texture in the world. A
// renderer with four render textures or fewer has no room for it and the
// meter is not drawn. Main thread only.

#include <cstdint>

#include "base/math/angles.h"
#include "base/math/vector.h"

struct STextureRef;

constexpr int32_t kCastMeterBands = 7;
constexpr int32_t kCastMeterTexture = 4;
/// The marker's width as a fraction of the bar.
constexpr float kCastMeterMarkerWidth = 0.04f;
/// Where the marker is cut from "ui\hud_elements.tga": left, top, right,
/// bottom in texture coordinates.
constexpr float kCastMeterMarkerUV[4] = {0.03125f, 0.8671875f, 0.09375f, 0.90625f};
constexpr uint32_t kCastMeterYellow = 0xAAFFFF00u;
constexpr uint32_t kCastMeterGreen = 0xAA7FFF00u;
constexpr uint32_t kCastMeterRed = 0xAAFF4040u;

struct SCastMeterBand {
  float left;   ///< fraction of the bar's width
  float right;
  uint32_t colour;  ///< ARGB
};

struct SCastMeterLayout {
  SCastMeterBand bands[kCastMeterBands];
  float markerLeft;  ///< fraction of the bar's width
  float markerRight;
};

/// The bands between the grade windows' edges at the profile's difficulty,
/// and the marker at 0.96 x (1 - cast timer), kept on the bar.
SCastMeterLayout castMeterLayout(float castTimer);

/// Draws the layout into render texture 4 with the marker cut from
/// markerTexture (null: a plain marker). False, drawing nothing, when the
/// renderer offers four render textures or fewer or has no device.
bool renderCastMeter(const SCastMeterLayout& layout, STextureRef* markerTexture);

// ---------------------------------------------------------------- the ring

/// The meter is shown in the world on a ring of 12 segments around the
/// angler, the bar wrapped once round it.
constexpr int32_t kCastMeterRingSegments = 12;
constexpr int32_t kCastMeterRingVertices = 2 * (kCastMeterRingSegments + 1);
constexpr int32_t kCastMeterRingTriangles = 2 * kCastMeterRingSegments;
/// Radius and width of the ring, feet.
constexpr float kCastMeterRingRadius = 1.5f;
constexpr float kCastMeterRingWidth = 0.3f;

/// One ring vertex as the drawing layer takes it: position, normal,
/// texture coordinates (32 bytes).
struct SCastMeterRingVertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};
static_assert(sizeof(SCastMeterRingVertex) == 32);

struct SCastMeterRing {
  SCastMeterRingVertex vertices[kCastMeterRingVertices];
  uint16_t indices[3 * kCastMeterRingTriangles];
};

/// The ring in its own frame: in the x-y plane about the origin, the outer
/// edge at the top of the bar (v 0), u running once round from 0 to 1.
void buildCastMeterRing(SCastMeterRing& ring);

/// The ring's orientation by cast style (pitch, heading, roll, radians,
/// turned with the angler's heading); style 0 for a style out of range.
CEulerAngles castMeterRingAngles(int32_t style);

/// Draws the ring with the meter's render texture, centred at centre and
/// turned by angles (the drawing layer's Ry Rx Rz order).
void drawCastMeterRing(const CVector& centre, const CEulerAngles& angles);
