// Colliders of spheres, capsules and planes against each other (the box
// pairs are in collide_box.cpp).

#include <cmath>

#include "dynamics/closest_points.h"
#include "dynamics/colliders.h"
#include "dynamics/primitives.h"
#include "dynamics/rbx_math.h"

namespace {

// Turns the overlap of two simple shapes into contact records and returns how many were written, 0
// meaning no touch. The casts rely on the geoms arriving in the class order of the function's
// name. Capsules are reduced to their core segment, so a capsule against a sphere or another
// capsule ends as a sphere-sphere test at chosen points of the cores. Normals set here point from
// the second geom towards the first, and a depth of exactly zero still counts as contact. Only the
// colliders that can give two contacts read flags and stride, and they check the room before the
// second write.
void setContact(rbGeomContact* c, const float* pos, const float* normal, float depth) {
  for (int i = 0; i < 3; ++i) {
    c->pos[i] = pos[i];
    c->normal[i] = normal[i];
  }
  c->depth = depth;
}

// Capsule core axis (rotation column 2) and half length.
void capsuleAxis(const rbxGeom* g, float* axis) {
  // The rotation is stored as three rows of four floats, so a column is read in steps of four.
  axis[0] = g->R[2];
  axis[1] = g->R[6];
  axis[2] = g->R[10];
}

}  // namespace

int32_t rbCollideSphereSphere(rbxGeom* g1, rbxGeom* g2, int32_t, rbGeomContact* c, int32_t) {
  return sphereSphereContact(g1->pos, static_cast<rbxSphere*>(g1)->radius, g2->pos,
                             static_cast<rbxSphere*>(g2)->radius, c);
}

int32_t rbCollideSphereBox(rbxGeom* g1, rbxGeom* g2, int32_t, rbGeomContact* c, int32_t) {
  const float* centre = g1->pos;
  const float r = static_cast<rbxSphere*>(g1)->radius;
  const float* b = g2->pos;
  const float* R = g2->R;
  const float* side = static_cast<rbxBox*>(g2)->side;
  float p[3], t[3], h[3];
  for (int i = 0; i < 3; ++i) {
    p[i] = centre[i] - b[i];
    h[i] = side[i] * 0.5f;
  }
  // Brings the centre into the box's own axes, where the nearest point of the box is found by
  // clamping each coordinate.
  rbMultiply1_331(t, R, p);
  bool clamped = false;
  float tc[3];
  for (int i = 0; i < 3; ++i) {
    tc[i] = t[i];
    if (tc[i] < -h[i]) {
      tc[i] = -h[i];
      clamped = true;
    } else if (tc[i] > h[i]) {
      tc[i] = h[i];
      clamped = true;
    }
  }
  // Nothing was clamped, so the centre is in or on the box and the vector from the nearest point
  // would be zero, with no direction to normalise. The sphere is pushed out through the nearest
  // face instead.
  if (!clamped) {
    int best = 0;
    float bestDist = h[0] - std::fabs(t[0]);
    for (int i = 1; i < 3; ++i) {
      const float dist = h[i] - std::fabs(t[i]);
      // The strict comparison keeps the earlier axis when two faces are equally near.
      if (dist < bestDist) {
        bestDist = dist;
        best = i;
      }
    }
    const float sign = t[best] > 0.0f ? 1.0f : -1.0f;
    const float normal[3] = {R[best] * sign, R[4 + best] * sign, R[8 + best] * sign};
    // The sphere has to travel to the face and then by its whole radius: with a radius of 0.5 and
    // the centre 0.5 below the face, the depth is 1.
    setContact(c, centre, normal, r + bestDist);
    return 1;
  }
  float q[3], v[3];
  rbMultiply0_331(q, R, tc);
  for (int i = 0; i < 3; ++i) v[i] = p[i] - q[i];
  // Clamping moved at least one coordinate, so the centre lies outside and this length is the
  // distance to the box surface.
  const float len = std::sqrt(rbDot3(v, v));
  const float depth = r - len;
  if (depth < 0.0f) return 0;
  const float pos[3] = {b[0] + q[0], b[1] + q[1], b[2] + q[2]};
  rbNormalize3(v);
  setContact(c, pos, v, depth);
  return 1;
}

int32_t rbCollideSpherePlane(rbxGeom* g1, rbxGeom* g2, int32_t, rbGeomContact* c, int32_t) {
  const float* centre = g1->pos;
  const float r = static_cast<rbxSphere*>(g1)->radius;
  const float* n = static_cast<rbxPlane*>(g2)->p;
  // Points on the plane satisfy dot(n, x) = n[3]. For the plane y = 0, a radius of 0.5 and a
  // centre at y = 0.4, the depth is 0.1 and the contact sits at y = -0.1. There is no lower limit,
  // so a sphere wholly behind the plane still collides.
  const float depth = n[3] - rbDot3(n, centre) + r;
  if (depth < 0.0f) return 0;
  const float pos[3] = {centre[0] - r * n[0], centre[1] - r * n[1], centre[2] - r * n[2]};
  setContact(c, pos, n, depth);
  return 1;
}

int32_t rbCollideCapsuleSphere(rbxGeom* g1, rbxGeom* g2, int32_t, rbGeomContact* c, int32_t) {
  const auto* cap = static_cast<rbxCapsule*>(g1);
  float axis[3];
  capsuleAxis(g1, axis);
  const float half = cap->length * 0.5f;
  float d[3];
  for (int i = 0; i < 3; ++i) d[i] = g2->pos[i] - g1->pos[i];
  float t = rbDot3(d, axis);
  // Beyond the ends of the core the nearest point is the end itself: with a half length of 1, a
  // sphere 3 along the axis is tested against the cap centre at 1.
  if (t < -half) t = -half;
  if (t > half) t = half;
  const float q[3] = {g1->pos[0] + t * axis[0], g1->pos[1] + t * axis[1], g1->pos[2] + t * axis[2]};
  return sphereSphereContact(q, cap->radius, g2->pos, static_cast<rbxSphere*>(g2)->radius, c);
}

int32_t rbCollideCapsulePlane(rbxGeom* g1, rbxGeom* g2, int32_t flags, rbGeomContact* c,
                              int32_t stride) {
  const auto* cap = static_cast<rbxCapsule*>(g1);
  const float* n = static_cast<rbxPlane*>(g2)->p;
  float axis[3];
  capsuleAxis(g1, axis);
  const float half = cap->length * 0.5f;
  // Chooses the sign so that e1 is the end deeper in the plane. The early return below depends on
  // this: if e1 misses, e2 must miss too.
  const float s = rbDot3(n, axis) > 0.0f ? -1.0f : 1.0f;
  float e1[3], e2[3];
  for (int i = 0; i < 3; ++i) {
    e1[i] = g1->pos[i] + axis[i] * s * half;
    e2[i] = g1->pos[i] - axis[i] * s * half;
  }
  const float depth1 = n[3] - rbDot3(n, e1) + cap->radius;
  if (depth1 < 0.0f) return 0;
  const float p1[3] = {e1[0] - cap->radius * n[0], e1[1] - cap->radius * n[1],
                       e1[2] - cap->radius * n[2]};
  setContact(c, p1, n, depth1);
  if (rbContactRoom(flags) < 2) return 1;
  // With half length 1, radius 0.5, centre height 0.4 and an axis rising by 0.6, e1 is at -0.2
  // with depth 0.7 and e2 at 1.0 with depth -0.5, so one contact remains.
  const float depth2 = n[3] - rbDot3(n, e2) + cap->radius;
  if (depth2 < 0.0f) return 1;
  const float p2[3] = {e2[0] - cap->radius * n[0], e2[1] - cap->radius * n[1],
                       e2[2] - cap->radius * n[2]};
  setContact(rbContactAt(c, 1, stride), p2, n, depth2);
  return 2;
}

int32_t rbCollideCapsuleCapsule(rbxGeom* g1, rbxGeom* g2, int32_t flags, rbGeomContact* c,
                                int32_t stride) {
  const auto* k1 = static_cast<rbxCapsule*>(g1);
  const auto* k2 = static_cast<rbxCapsule*>(g2);
  float a1[3], a2[3];
  capsuleAxis(g1, a1);
  capsuleAxis(g2, a2);
  const float l1 = k1->length * 0.5f, l2 = k2->length * 0.5f;
  const float* p1 = g1->pos;
  const float* p2 = g2->pos;
  const float k = rbDot3(a1, a2);
  // This is the squared sine of the angle between the axes. Near zero the closest points are not
  // unique, so contacts are taken from the stretch where the cores run side by side.
  if (1.0f - k * k < 0.00001f) {
    // Makes both axes point the same way, so that one parameter can run along both cores.
    if (k < 0.0f) {
      a2[0] = -a2[0];
      a2[1] = -a2[1];
      a2[2] = -a2[2];
    }
    const float q[3] = {p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
    const float u = rbDot3(a1, q);
    // A point at t on the first core lies beside t + u on the second, so t must stay in both
    // ranges. With half lengths of 1 and u = 0.5 the stretch runs from -1 to 0.5.
    const float lo = std::fmax(-l1, -l2 - u);
    const float hi = std::fmin(l1, l2 - u);
    if (hi >= lo) {
      auto pointAt = [](float* out, const float* p, const float* a, float t) {
        out[0] = p[0] + a[0] * t;
        out[1] = p[1] + a[1] * t;
        out[2] = p[2] + a[2] * t;
      };
      float x1[3], x2[3];
      // A stretch of zero length would give the same contact twice.
      if (rbContactRoom(flags) >= 2 && hi > lo) {
        pointAt(x1, p1, a1, lo);
        pointAt(x2, p2, a2, lo + u);
        if (sphereSphereContact(x1, k1->radius, x2, k2->radius, c)) {
          pointAt(x1, p1, a1, hi);
          pointAt(x2, p2, a2, hi + u);
          if (sphereSphereContact(x1, k1->radius, x2, k2->radius, rbContactAt(c, 1, stride)))
            return 2;
        }
      }
      // Reached with room for one, a stretch of a single point, or an end that gave no contact.
      // The middle is written to the first record, replacing whatever an end left there.
      const float m = (lo + hi) * 0.5f;
      pointAt(x1, p1, a1, m);
      pointAt(x2, p2, a2, m + u);
      return sphereSphereContact(x1, k1->radius, x2, k2->radius, c);
    }
  }
  // Handles skew axes, and parallel cores that lie one beyond the other. An axis flipped above
  // merely swaps the ends of its segment.
  float s1[3], e1[3], s2[3], e2[3];
  for (int i = 0; i < 3; ++i) {
    s1[i] = p1[i] - a1[i] * l1;
    e1[i] = p1[i] + a1[i] * l1;
    s2[i] = p2[i] - a2[i] * l2;
    e2[i] = p2[i] + a2[i] * l2;
  }
  float q1[3], q2[3];
  closestSegmentPoints(s1, e1, s2, e2, q1, q2);
  return sphereSphereContact(q1, k1->radius, q2, k2->radius, c);
}
