/*
 * Reports drawn text and the boxes around it to the installed ITextProbe, with positions in pixels
 * of the surface being drawn to. A report passes the textProbeOn test, gathers its place from
 * g_surface and the current viewport, and goes straight to the probe. Boxes given in menu space
 * are projected to a pixel rectangle first.
 */
#include "render/text_probe.h"

#include <algorithm>
#include <cmath>

#include "render/mini3d.h"
#include "render/mini3d_state.h"

ITextProbe* g_textProbe = nullptr;
int32_t g_textProbeMuted = 0;
int32_t g_textProbeOverlay = 0;

namespace {
// Written by the render-to-texture calls, which run under the render lock.
int32_t g_surface = -1;
// A rectangle behind the camera: left past right, left out of extents.
constexpr STextProbeRect kBehind = {1.0f, 0.0f, 0.0f, 0.0f};
}  // namespace

void setTextProbe(ITextProbe* probe) { g_textProbe = probe; }

void setTextProbeSurface(int32_t index) {
  // Kept even with no probe installed, so one installed later still reads the right surface from
  // textProbePlace.
  g_surface = index;
  if (index >= 0 && g_textProbe != nullptr) g_textProbe->surfaceBegun(index);
}

STextProbePlace textProbePlace() {
  STextProbePlace place;
  place.surface = g_surface;
  CMini3D::getViewport(&place.viewport.left, &place.viewport.top, &place.viewport.right, &place.viewport.bottom);
  return place;
}

void STextProbeExtent::add(const STextProbeRect& r) {
  // Drops the kBehind rectangle, whose left of 1 lies past its right of 0.
  if (r.left > r.right) return;
  // The first rectangle replaces the zeroed default; merging with it would stretch the extent to
  // the origin.
  if (!any) {
    rect = r;
    any = true;
    return;
  }
  rect.left = std::min(rect.left, r.left);
  rect.top = std::min(rect.top, r.top);
  rect.right = std::max(rect.right, r.right);
  rect.bottom = std::max(rect.bottom, r.bottom);
}

STextProbeRect projectTextProbeRect(float x, float y, float z, float w, float h) {
  const SMini3DState& s = g_mini3d;
  const float corners[4][3] = {{x, y, z}, {x + w, y, z}, {x + w, y + h, z}, {x, y + h, z}};
  STextProbeExtent extent;
  for (const float* corner : corners) {
    SProjectedPoint p = {};
    CMini3D::projectPoint(corner, &p);
    // The screen position from the view-space point whatever its clip code:
    // a text running off the screen must still be seen to run off it.
    float sx = p.x;
    float sy = p.y;
    if (s.orthographic == 0) {
      // Written as a negated comparison so that a NaN depth also counts as behind the camera.
      if (!(p.z > s.nearClip)) return kBehind;
      sx /= p.z;
      sy /= p.z;
    }
    sx = sx * s.halfWidth + s.centreX;
    sy = sy * s.negHalfHeight + s.centreY;
    extent.add({sx, sy, sx, sy});
  }
  return extent.rect;
}

void probeTextImage(const char* text, const STextProbeRect& rect, uint32_t colour) {
  if (!textProbeOn()) return;
  STextProbeInk ink;
  ink.image = true;
  g_textProbe->text(text, rect, colour, textProbePlace(), ink);
}

CTextProbeBox::CTextProbeBox(const char* name, const STextProbeRect& rect, bool open) {
  if (!textProbeOn() || !open) return;
  g_textProbe->openBox(name, rect, textProbePlace());
  // Set once openBox has been told, so the destructor closes exactly the boxes that were opened,
  // even if muting starts in between.
  m_open = true;
}

CTextProbeBox::CTextProbeBox(const char* name, float x, float y, float z, float w, float h, bool open) {
  if (!textProbeOn() || !open) return;
  g_textProbe->openBox(name, projectTextProbeRect(x, y, z, w, h), textProbePlace());
  m_open = true;
}

CTextProbeBox::~CTextProbeBox() {
  if (m_open && g_textProbe != nullptr) g_textProbe->closeBox();
}
