#pragma once

// Test helpers for the colliders: signed distances and support functions of
// the exact shapes, random poses, and a contact buffer with guard records.

#include <cmath>
#include <cstring>
#include <array>
#include <random>
#include <vector>

#include "dynamics/cylinder_geom.h"
#include "dynamics/geom.h"
#include "dynamics/primitives.h"
#include "dynamics/rbx_math.h"

namespace collide_test {

inline void column(float* out, const float* R, int j) {
  out[0] = R[j];
  out[1] = R[4 + j];
  out[2] = R[8 + j];
}

/// Signed distance from p to the exact shape of a geom (negative inside).
inline float signedDistance(rbxGeom* g, const float* p) {
  const float* c = g->pos;
  float d[3] = {p[0] - (c ? c[0] : 0), p[1] - (c ? c[1] : 0), p[2] - (c ? c[2] : 0)};
  switch (g->geomClass) {
    case kGeomClassSphere:
      return std::sqrt(rbDot3(d, d)) - static_cast<rbxSphere*>(g)->radius;
    case kGeomClassBox: {
      float local[3];
      rbMultiply1_331(local, g->R, d);
      float outside = 0.0f, inside = -1e30f;
      for (int i = 0; i < 3; ++i) {
        const float q = std::fabs(local[i]) - 0.5f * static_cast<rbxBox*>(g)->side[i];
        if (q > 0.0f) outside += q * q;
        inside = std::fmax(inside, q);
      }
      return outside > 0.0f ? std::sqrt(outside) : inside;
    }
    case kGeomClassCapsule: {
      auto* k = static_cast<rbxCapsule*>(g);
      float a[3];
      column(a, g->R, 2);
      float t = rbDot3(d, a);
      t = std::fmax(-0.5f * k->length, std::fmin(0.5f * k->length, t));
      const float v[3] = {d[0] - t * a[0], d[1] - t * a[1], d[2] - t * a[2]};
      return std::sqrt(rbDot3(v, v)) - k->radius;
    }
    case kGeomClassCylinder: {
      auto* k = static_cast<rbxCylinder*>(g);
      float a[3];
      column(a, g->R, 1);
      const float t = rbDot3(d, a);
      const float v[3] = {d[0] - t * a[0], d[1] - t * a[1], d[2] - t * a[2]};
      const float qr = std::sqrt(rbDot3(v, v)) - k->radius;
      const float qa = std::fabs(t) - 0.5f * k->length;
      const float ox = std::fmax(qr, 0.0f), oy = std::fmax(qa, 0.0f);
      return std::sqrt(ox * ox + oy * oy) + std::fmin(std::fmax(qr, qa), 0.0f);
    }
    case kGeomClassPlane: {
      const float* n = static_cast<rbxPlane*>(g)->p;
      return rbDot3(n, p) - n[3];
    }
  }
  return 0.0f;
}

/// max over the shape of n . x (plane: +inf unless n is its inward normal).
inline float support(rbxGeom* g, const float* n) {
  switch (g->geomClass) {
    case kGeomClassSphere:
      return rbDot3(n, g->pos) + static_cast<rbxSphere*>(g)->radius;
    case kGeomClassBox: {
      float s = rbDot3(n, g->pos);
      for (int i = 0; i < 3; ++i)
        s += 0.5f * static_cast<rbxBox*>(g)->side[i] * std::fabs(rbDot14(n, g->R, i));
      return s;
    }
    case kGeomClassCapsule: {
      auto* k = static_cast<rbxCapsule*>(g);
      return rbDot3(n, g->pos) + 0.5f * k->length * std::fabs(rbDot14(n, g->R, 2)) + k->radius;
    }
    case kGeomClassCylinder: {
      auto* k = static_cast<rbxCylinder*>(g);
      const float na = rbDot14(n, g->R, 1);
      return rbDot3(n, g->pos) + 0.5f * k->length * std::fabs(na) +
             k->radius * std::sqrt(std::fmax(0.0f, 1.0f - na * na));
    }
    case kGeomClassPlane: {
      const float* p = static_cast<rbxPlane*>(g)->p;
      // The half-space behind the plane is bounded only along its normal.
      if (rbDot3(n, p) > 0.99999f) return p[3];
      return 1e30f;
    }
  }
  return 0.0f;
}

/// Overlap of the two shapes along unit n (from geom 2 towards geom 1):
/// how far geom 1 must move along n to separate. Negative: separated.
inline float overlapAlong(rbxGeom* g1, rbxGeom* g2, const float* n) {
  const float m[3] = {-n[0], -n[1], -n[2]};
  return support(g2, n) + support(g1, m);
}

inline void randomRotation(std::mt19937& rng, float* R) {
  std::normal_distribution<float> nd(0.0f, 1.0f);
  float q[4] = {nd(rng), nd(rng), nd(rng), nd(rng)};
  rbNormalize4(q);
  rbQtoR(q, R);
  R[3] = R[7] = R[11] = 0.0f;
}

/// Contact records with guard records behind the room given.
struct SContactBuffer {
  static constexpr int kGuard = 4;
  std::vector<rbGeomContact> records;
  int room;
  explicit SContactBuffer(int roomIn) : records(roomIn + kGuard), room(roomIn) {
    std::memset(records.data(), 0xCD, records.size() * sizeof(rbGeomContact));
  }
  bool guardsIntact() const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(records.data() + room);
    for (size_t i = 0; i < kGuard * sizeof(rbGeomContact); ++i)
      if (bytes[i] != 0xCD) return false;
    return true;
  }
};

}  // namespace collide_test
