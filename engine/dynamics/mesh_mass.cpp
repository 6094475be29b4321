// Mass properties of a closed triangle mesh: the volume integrals of 1, x, y,
// z and the second moments, summed over the tetrahedra that each triangle
// spans with the origin (divergence theorem).

#include "base/core/fatal_error.h"
#include "dynamics/convex_geom.h"
#include "dynamics/mass.h"
#include "dynamics/rbx_math.h"

namespace {

// Unit-density mass record of the mesh.
void unitTrimesh(rbMass* m, const float* v, int32_t vertexCount, const uint16_t* tri,
                 int32_t triangleCount) {
  if (vertexCount <= 0 || triangleCount <= 0)
    FATAL_ERROR("Non-Positive vertex or face count in mesh mass calculation");
  // Sums scaled as in the closed forms below: i1 = sum det, ix = sum det (x0 +
  // x1 + x2), ixx = sum det (sum x^2 + sum of pair products), ixy = sum det
  // (sum x y + (sum x)(sum y)).
  double i1 = 0, ix[3] = {}, ixx[3] = {}, ixy[3] = {};
  for (int32_t t = 0; t < triangleCount; ++t) {
    for (int k = 0; k < 3; ++k)
      if (tri[3 * t + k] >= vertexCount)
        FATAL_ERROR("rbMassSetTrimesh - index %d beyond %d verts", tri[3 * t + k], vertexCount);
    const float* p0 = v + 3 * tri[3 * t];
    const float* p1 = v + 3 * tri[3 * t + 1];
    const float* p2 = v + 3 * tri[3 * t + 2];
    const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    float cr[3];
    rbCross3(cr, e1, e2);
    if (rbDot3(cr, cr) <= kRbEpsilon * rbDot3(e1, e1) * rbDot3(e2, e2)) continue;
    float c12[3];
    rbCross3(c12, p1, p2);
    const double det = rbDot3(p0, c12);
    i1 += det;
    for (int k = 0; k < 3; ++k) {
      const double a = p0[k], b = p1[k], c = p2[k];
      ix[k] += det * (a + b + c);
      ixx[k] += det * (a * a + b * b + c * c + a * b + b * c + c * a);
      const int l = (k + 1) % 3;  // products xy, yz, zx
      const double al = p0[l], bl = p1[l], cl = p2[l];
      ixy[k] += det * (a * al + b * bl + c * cl + (a + b + c) * (al + bl + cl));
    }
  }
  rbMassSetZero(m);
  const double mass = i1 / 6.0;
  m->mass = static_cast<float>(mass);
  for (int k = 0; k < 3; ++k) m->c[k] = mass != 0.0 ? static_cast<float>(ix[k] / 24.0 / mass) : 0.0f;
  // Inertia about the mesh's origin, the record's reference point.
  m->I[0] = static_cast<float>((ixx[1] + ixx[2]) / 60.0);
  m->I[5] = static_cast<float>((ixx[0] + ixx[2]) / 60.0);
  m->I[10] = static_cast<float>((ixx[0] + ixx[1]) / 60.0);
  const float pxy = static_cast<float>(-ixy[0] / 120.0);
  const float pyz = static_cast<float>(-ixy[1] / 120.0);
  const float pzx = static_cast<float>(-ixy[2] / 120.0);
  m->I[1] = m->I[4] = pxy;
  m->I[6] = m->I[9] = pyz;
  m->I[2] = m->I[8] = pzx;
}

void scaleMass(rbMass* m, float k) {
  m->mass *= k;
  for (float& v : m->I) v *= k;
}

}  // namespace

void rbMassSetTrimesh(rbMass* m, float density, const float* vertices, int32_t vertexCount,
                      const uint16_t* triangles, int32_t triangleCount) {
  if (!(density > 0.0f)) FATAL_ERROR("Non-Positive vertex or face count in mesh mass calculation");
  unitTrimesh(m, vertices, vertexCount, triangles, triangleCount);
  scaleMass(m, density);
  rbMassCheck(m);
}

void rbMassSetTrimeshTotal(rbMass* m, float total, const float* vertices, int32_t vertexCount,
                           const uint16_t* triangles, int32_t triangleCount) {
  unitTrimesh(m, vertices, vertexCount, triangles, triangleCount);
  if (m->mass <= 0.0f) FATAL_ERROR("Mass is negative");
  scaleMass(m, total / m->mass);
  rbMassCheck(m);
}
