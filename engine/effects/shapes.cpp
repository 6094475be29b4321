/*
 * Makes random points and normals, tests points and reads keys for the shapes, and builds a shape
 * by its type. A shape starts with its default fields, read fills them in, and sampling and
 * contains leave them unchanged. Sampling advances a random stream shared with other code, so the
 * number and order of draws are part of the behaviour: reordering two draws changes the results
 * that follow. The contains methods here test the solid volume and ignore surfaceOnly and
 * thickness.
 */
#include "effects/shapes.h"

#include <cmath>
#include <new>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/math/angles.h"
#include "base/text/property_reader.h"
#include "effects/effects_heap.h"

namespace {

// Rounding can push a difference such as 1 - x*x - y*y just below zero; this gives 0 there instead
// of NaN.
float sqrtOrZero(float v) { return v > 0.0f ? std::sqrt(v) : 0.0f; }

// The radial placement shared by the cylinder and the disk: a ring of the
// given thickness about the radius, or the area-uniform disc.
float radialDistance(bool surfaceOnly, float radius, float thickness) {
  // One draw in either mode. A ring of radius 2 and thickness 0.5 spans 1.75 to 2.25. For the disc
  // the square root evens out the area: u = 0.25 gives half the radius, which encloses a quarter
  // of the disc.
  const float u = fxUnit();
  return surfaceOnly ? (u - 0.5f) * thickness + radius : std::sqrt(u) * radius;
}

// Draws the angle, then the distance, then z. The normal points straight out from the z axis even
// for points in the interior, and the end caps get no normals of their own.
void cylinderPoint(CVector& point, CVector& normal, float radius, float height, bool surfaceOnly, float thickness) {
  const float theta = kMathTwoPi * fxUnit();
  const float s = std::sin(theta);
  const float c = std::cos(theta);
  normal.set(s, c, 0.0f);
  const float distance = radialDistance(surfaceOnly, radius, thickness);
  const float z = (fxUnit() - 0.5f) * height;
  point.set(s * distance, c * distance, z);
}

}  // namespace

// Stops at the first read that returns false, so the later fields keep their values; the derived
// classes chain onto this in the same way.
bool CPyrolumeShape::read(CReader& reader, String& error) {
  return reader.readBool("surfaceOnly", surfaceOnly, error) && reader.readFloat("thickness", thickness, error);
}

void CPyrolumeInfiniteVolume::randomPointAndNormal(CVector& point, CVector& normal) const {
  point.clear();
  fxUnitVector(normal);
}

void CPyrolumePoint::randomPointAndNormal(CVector& point, CVector& normal) const {
  point.clear();
  fxUnitVector(normal);
}

// ---- sphere ----------------------------------------------------------------

void CPyrolumeSphere::randomPoint(CVector& out) const {
  // The distance is drawn before the direction, the reverse of randomPointAndNormal, so one seed
  // gives different points in the two methods. Thickness counts to each side here: radius 2 and
  // thickness 0.5 span 1.5 to 2.5.
  if (surfaceOnly) {
    const float distance = radius + thickness * fxSymmetric();
    fxUnitVector(out);
    out *= distance;
  } else {
    fxBallPoint(out);
    out *= radius;
  }
  // Mirroring the lower half takes no further draw, unlike drawing again until y is positive.
  if (hemisphere && out.y < 0.0f) out.y = -out.y;
}

void CPyrolumeSphere::randomPointAndNormal(CVector& point, CVector& normal) const {
  if (surfaceOnly) {
    fxUnitVector(normal);
    // Flipped before the point is derived from it, so that point and normal agree.
    if (hemisphere && normal.y < 0.0f) normal.y = -normal.y;
    point = normal * (radius + thickness * fxSymmetric());
    return;
  }
  // Each coordinate is limited by what the earlier ones leave of the unit ball, so no rejection
  // loop is needed. The cube and the signed square crowd x and y towards the centre: s1 = 0.5
  // gives x = 0.125, and s2 = -0.5 then gives y of about -0.248.
  const float s1 = fxSymmetric();
  const float x = s1 * s1 * s1;
  const float s2 = fxSymmetric();
  const float y = s2 * std::fabs(s2) * sqrtOrZero(1.0f - x * x);
  const float s3 = fxSymmetric();
  const float z = s3 * sqrtOrZero(1.0f - x * x - y * y);
  point.set(x, hemisphere && y < 0.0f ? -y : y, z);
  // Taken before the scaling, so a radius of 0 does not wipe out the direction.
  normal = point;
  normal.normalize();
  point *= radius;
}

bool CPyrolumeSphere::contains(const CVector& p) const {
  if (hemisphere && p.y < 0.0f) return false;
  return p.lengthSquared() <= radius * radius;
}

bool CPyrolumeSphere::read(CReader& reader, String& error) {
  return CPyrolumeShape::read(reader, error) && reader.readFloat("radius", radius, error) &&
         reader.readBool("hemisphere", hemisphere, error);
}

// ---- box -------------------------------------------------------------------

void CPyrolumeBox::randomPoint(CVector& out) const {
  CVector normal;
  randomPointAndNormal(out, normal);
}

void CPyrolumeBox::randomPointAndNormal(CVector& point, CVector& normal) const {
  const float s1 = fxSymmetric();
  const float s2 = fxSymmetric();
  // Indexing from x relies on CVector holding x, y and z as consecutive floats.
  const float* sz = &size.x;
  if (!surfaceOnly) {
    const float s3 = fxSymmetric();
    // The draws land in reverse: the first goes to z and the last to x.
    point.set(size.x * s3 / 2.0f, size.y * s2 / 2.0f, size.z * s1 / 2.0f);
  } else {
    // Coordinates in this branch are doubled until the final halving, so the face moves by up to
    // thickness each way. A thickness of 0 skips the draw and leaves the face exact.
    const float d = thickness != 0.0f ? 2.0f * thickness * fxSymmetric() : 0.0f;
    // Faces are equally likely whatever their area. Half the number is the axis and an odd number
    // the negative side: face 5 is -z.
    const uint32_t face = fxStep() % 6u;
    const int32_t axis = static_cast<int32_t>(face / 2u);
    float c[3];
    c[axis] = (face & 1u) == 0u ? (sz[axis] + d) : -(sz[axis] + d);
    const float draws[2] = {s1, s2};
    int32_t next = 0;
    for (int32_t a = 0; a < 3; ++a) {
      // The two remaining axes take s1 and s2 in axis order; for a y face, x gets s1 and z gets
      // s2.
      if (a != axis) c[a] = (sz[a] + thickness) * draws[next++];
    }
    point.set(c[0] / 2.0f, c[1] / 2.0f, c[2] / 2.0f);
  }
  if (oneDirectionNormals) {
    normal.set(0.0f, 0.0f, 1.0f);
    return;
  }
  const float* p = &point.x;
  int32_t axis = 0;
  for (int32_t a = 1; a < 3; ++a) {
    // A tie goes to the later axis: (1, 1, 0) gets a y normal. The exact centre ends on z, with
    // the negative sign.
    if (std::fabs(p[a]) >= std::fabs(p[axis])) axis = a;
  }
  float n[3] = {0.0f, 0.0f, 0.0f};
  n[axis] = p[axis] > 0.0f ? 1.0f : -1.0f;
  normal.set(n[0], n[1], n[2]);
}

bool CPyrolumeBox::contains(const CVector& p) const {
  // Doubling the coordinate compares it with the full edge length directly. The faces count as
  // inside: for an edge of 2, x = 1 gives 2 <= 2.
  return -size.x <= 2.0f * p.x && 2.0f * p.x <= size.x && -size.y <= 2.0f * p.y && 2.0f * p.y <= size.y &&
         -size.z <= 2.0f * p.z && 2.0f * p.z <= size.z;
}

bool CPyrolumeBox::read(CReader& reader, String& error) {
  return CPyrolumeShape::read(reader, error) && reader.readVector("size", size, error) &&
         reader.readBool("oneDirectionNormals", oneDirectionNormals, error);
}

// ---- cylinder and disk -----------------------------------------------------

void CPyrolumeCylinder::randomPointAndNormal(CVector& point, CVector& normal) const {
  cylinderPoint(point, normal, radius, height, surfaceOnly, thickness);
}

bool CPyrolumeCylinder::contains(const CVector& p) const {
  return -height / 2.0f <= p.z && p.z <= height / 2.0f && p.x * p.x + p.y * p.y <= radius * radius;
}

bool CPyrolumeCylinder::read(CReader& reader, String& error) {
  return CPyrolumeShape::read(reader, error) && reader.readFloat("radius", radius, error) &&
         reader.readFloat("height", height, error);
}

void CPyrolumeDisk::randomPoint(CVector& out) const {
  const float theta = kMathTwoPi * fxUnit();
  const float distance = radialDistance(surfaceOnly, radius, thickness);
  out.set(std::sin(theta) * distance, std::cos(theta) * distance, 0.0f);
  // Thickness reaches to both sides of the plane, in solid mode too: 0.5 allows z from -0.5 to
  // 0.5.
  out.z = fxRand(-thickness, thickness);
}

void CPyrolumeDisk::randomPointAndNormal(CVector& point, CVector& normal) const {
  const float theta = kMathTwoPi * fxUnit();
  const float s = std::sin(theta);
  const float c = std::cos(theta);
  // ringNormals takes precedence over twoSided. phi turns the normal in the plane of the outward
  // direction and z: 0 is +z, a quarter turn is outward, a half turn is -z.
  if (ringNormals) {
    const float phi = kMathTwoPi * fxUnit();
    normal.set(s * std::sin(phi), c * std::sin(phi), std::cos(phi));
  } else if (twoSided) {
    normal.set(0.0f, 0.0f, fxUnit() < 0.5f ? 1.0f : -1.0f);
  } else {
    normal.set(0.0f, 0.0f, 1.0f);
  }
  const float distance = radialDistance(surfaceOnly, radius, thickness);
  point.set(s * distance, c * distance, 0.0f);
  point.z = fxRand(-thickness, thickness);
}

bool CPyrolumeDisk::read(CReader& reader, String& error) {
  return CPyrolumeShape::read(reader, error) && reader.readFloat("radius", radius, error) &&
         reader.readBool("twoSided", twoSided, error) && reader.readBool("ringNormals", ringNormals, error);
}

// ---- cone ------------------------------------------------------------------

void CPyrolumeCone::randomPointAndNormal(CVector& point, CVector& normal) const {
  // Equal radii would make d zero, which the slanted surface divides by.
  if (radius1 == radius2 || height == 0.0f) {
    cylinderPoint(point, normal, radius1, height, surfaceOnly, thickness);
    return;
  }
  const float d = radius2 - radius1;
  const float length = std::sqrt(d * d + height * height);
  float theta = 0.0f;
  if (surfaceOnly) {
    // Drawing the squared radius evenly spreads points evenly over the slanted area. With radii 1
    // and 3 and height 4, a draw of 5 gives r = 2.236 and z = 0.472. Thickness is not used on this
    // surface.
    const float r = sqrtOrZero(fxRand(radius1 * radius1, radius2 * radius2));
    theta = kMathTwoPi * fxUnit();
    point.set(std::sin(theta) * r, std::cos(theta) * r, ((r - radius1) / d - 0.5f) * height);
  } else {
    const float m = radius1 > radius2 ? radius1 : radius2;
    bool found = false;
    float q = 0.0f;
    float t = 0.0f;
    // Draws a squared radius and a height in the cylinder around the cone and keeps the pair if
    // the cone is wide enough there. With radii 1 and 3, t = 0.5 gives r = 2, so q up to 4 passes.
    // For non-negative radii at least a third of tries pass, so the fallback is very rare.
    for (int32_t attempt = 0; attempt < 100 && !found; ++attempt) {
      q = fxUnit() * m * m;
      t = fxUnit();
      const float r = t * d + radius1;
      found = r * r >= q;
    }
    if (!found) {
      // A cylinder of the smaller radius fits inside the cone at every height.
      const float smaller = radius1 < radius2 ? radius1 : radius2;
      cylinderPoint(point, normal, smaller, height, false, thickness);
      return;
    }
    theta = kMathTwoPi * fxUnit();
    const float r = std::sqrt(q);
    point.set(std::sin(theta) * r, std::cos(theta) * r, (t - 0.5f) * height);
  }
  // Perpendicular to the slant: radii 1 and 3 with height 4 give 0.894 outward and -0.447 along z.
  normal.set(height * std::sin(theta) / length, height * std::cos(theta) / length, -d / length);
}

bool CPyrolumeCone::contains(const CVector& p) const {
  // Keeps the division below from seeing a zero height; the negated test also rejects NaN.
  if (!(height > 0.0f)) return false;
  const float t = (p.z + height / 2.0f) / height;
  if (t < 0.0f || t > 1.0f) return false;
  const float r = t * (radius2 - radius1) + radius1;
  // Where the radius has shrunk to zero, even a point on the axis is outside.
  if (!(r > 0.0f)) return false;
  return p.x * p.x + p.y * p.y <= r * r;
}

bool CPyrolumeCone::read(CReader& reader, String& error) {
  return CPyrolumeShape::read(reader, error) && reader.readFloat("radius1", radius1, error) &&
         reader.readFloat("radius2", radius2, error) && reader.readFloat("height", height, error);
}

// The caller owns the result and deletes it through the virtual destructor, as CShapeModule does.
// The nothrow form makes a failed allocation a null that is reported below.
CPyrolumeShape* createShape(int32_t type) {
  CPyrolumeShape* shape = nullptr;
  switch (type) {
    case eShape_InfiniteVolume: shape = new (std::nothrow) CPyrolumeInfiniteVolume; break;
    case eShape_Point: shape = new (std::nothrow) CPyrolumePoint; break;
    case eShape_Sphere: shape = new (std::nothrow) CPyrolumeSphere; break;
    case eShape_Box: shape = new (std::nothrow) CPyrolumeBox; break;
    case eShape_Cylinder: shape = new (std::nothrow) CPyrolumeCylinder; break;
    case eShape_Disk: shape = new (std::nothrow) CPyrolumeDisk; break;
    case eShape_Cone: shape = new (std::nothrow) CPyrolumeCone; break;
    default: FATAL_ERROR("Unknown Pyrolume shape type");
  }
  if (shape == nullptr) FATAL_ERROR("PYROLUME - Out of memory");
  return shape;
}
