/*
 * Gives a description its empty state and fills it from a stream, reading the fields in their
 * stored order.
 */
#include "physobj/geom_desc.h"

#include "anim/anim_read.h"

SGeomDesc::SGeomDesc()
    : kind(kGeomDescNone),
      centre(0, 0, 0),
      size(0, 0, 0),
      userFlags(0),
      material(0),
      vertexCount(0),
      vertices(nullptr),
      triangleCount(0),
      indices(nullptr) {
  rotation.identity();
}

bool SGeomDesc::loadBinary(CInStream* stream, String& error) {
  SAnimReader r{stream, &error};
  r.i32(kind, "geom kind");
  r.f32(centre.x, "geom centre");
  r.f32(centre.y, "geom centre");
  r.f32(centre.z, "geom centre");
  r.f32(size.x, "geom size");
  r.f32(size.y, "geom size");
  r.f32(size.z, "geom size");
  for (auto& row : rotation.m)
    for (float& v : row) r.f32(v, "geom rotation");
  r.u32(userFlags, "geom user flags");
  r.u32(material, "geom material");
  // Failure is reported just here, so a false return can leave earlier fields already overwritten.
  // The mesh fields are not touched.
  return r.ok;
}
