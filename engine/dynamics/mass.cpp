/*
 * Builds mass records for simple shapes, then scales, moves, rotates and merges them, with the
 * small matrix routines this needs. Inertia is kept about the record's reference point rather than
 * the centre of mass, which is why rbMassAdd can sum tensors directly while rbMassTranslate and
 * rbMassCheck need the parallel-axis term from crossSquared. Validity checks rest on
 * rbFactorCholesky, which works in place, so its callers here hand it a copy.
 */
#include "dynamics/mass.h"

#include <cmath>
#include <cstring>

#include "base/math/angles.h"
#include "base/core/fatal_error.h"

namespace {

// Volume of the unit sphere, 4/3 pi, as the library has always rounded it.
constexpr float kUnitSphereVolume = 4.18879f;

// Rounds a row up to a multiple of four floats: 3 gives 4, 5 gives 8, 16 stays 16.
inline int32_t rowSkip(int32_t n) { return (n + 3) & ~3; }

void checkSize(const char* op, int32_t n) {
  if (n < 0 || n > kRbMaxMatrixSize)
    FATAL_ERROR("%s - matrix size %d outside 0 to %d", op, n, kRbMaxMatrixSize);
}

// out := K(v) K(v), K the cross-product matrix of v.
void crossSquared(float* out, const float* v) {
  // For v = (1, 0, 0) the square is diag(0, -1, -1): minus the squared distance from each axis.
  // The fourth float of each output row is not written, so callers must read only the 3x3 part.
  const float K[12] = {0.0f, -v[2], v[1], 0.0f, v[2], 0.0f, -v[0], 0.0f, -v[1], v[0], 0.0f, 0.0f};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      out[4 * i + j] = K[4 * i + 0] * K[0 + j] + K[4 * i + 1] * K[4 + j] + K[4 * i + 2] * K[8 + j];
}

void checkAxis(const char* op, int32_t axis) {
  if (axis < 1 || axis > 3) FATAL_ERROR("%s - axis %d is not 1, 2 or 3", op, axis);
}

void copyUpperToLower(float* I) {
  I[4] = I[1];
  I[8] = I[2];
  I[9] = I[6];
}

}  // namespace

void rbMassSetZero(rbMass* m) { std::memset(m, 0, sizeof(*m)); }

void rbMassSetParameters(rbMass* m, float mass, float cx, float cy, float cz, float I11, float I22,
                         float I33, float I12, float I13, float I23) {
  // Clearing first leaves the padding floats and c[3] at 0, as the setters below also do.
  rbMassSetZero(m);
  m->mass = mass;
  m->c[0] = cx;
  m->c[1] = cy;
  m->c[2] = cz;
  m->I[0] = I11;
  m->I[5] = I22;
  m->I[10] = I33;
  m->I[1] = m->I[4] = I12;
  m->I[2] = m->I[8] = I13;
  m->I[6] = m->I[9] = I23;
  rbMassCheck(m);
}

bool rbMassCheck(const rbMass* m) {
  if (m->mass <= 0.0f) FATAL_ERROR("Mass is negative");
  if (!rbIsPositiveDefinite(m->I, 3)) FATAL_ERROR("I is not positive definite");
  // The inertia about the centre of mass is I + m K(c)^2 (parallel-axis rule).
  float k2[12];
  // K(c)^2 has no positive diagonal entry, so adding it takes away the share of the inertia that
  // comes from the offset of the centre.
  crossSquared(k2, m->c);
  float about[12] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) about[4 * i + j] = m->I[4 * i + j] + m->mass * k2[4 * i + j];
  return rbIsPositiveDefinite(about, 3) != 0;
}

void rbMassSetSphere(rbMass* m, float density, float radius) {
  rbMassSetZero(m);
  m->mass = density * kUnitSphereVolume * radius * radius * radius;
  // A solid sphere has 2/5 m r^2 about any axis through its centre.
  const float ii = 0.4f * m->mass * radius * radius;
  m->I[0] = ii;
  m->I[5] = ii;
  m->I[10] = ii;
}

void rbMassSetCapsule(rbMass* m, float density, int32_t axis, float radius, float length) {
  checkAxis("rbMassSetCapsule", axis);
  rbMassSetZero(m);
  const float r = radius;
  const float l = length;
  const float m1 = density * kUnitSphereVolume * r * r * r;
  const float m2 = density * kMathPi * r * r * l;
  m->mass = m1 + m2;
  // The caps' 0.375 r l comes from the parallel-axis rule: a hemisphere's centroid lies 3r/8
  // beyond the shaft's end, l/2 from the middle, and 2 (l/2)(3r/8) = 0.375 r l.
  const float ii =
      m2 * (l * l / 12.0f + r * r / 4.0f) + m1 * (0.4f * r * r + 0.375f * r * l + 0.25f * l * l);
  m->I[0] = ii;
  m->I[5] = ii;
  m->I[10] = ii;
  // Index 5 (axis - 1) picks diagonal entry 0, 5 or 10. It must come after the three equal writes,
  // since it replaces one of them.
  m->I[5 * (axis - 1)] = r * r * (0.4f * m1 + 0.5f * m2);
}

void rbMassSetCylinder(rbMass* m, float density, int32_t axis, float radius, float length) {
  // The axis is checked in the callee, so a bad one is reported under the name
  // rbMassSetCylinderTotal.
  rbMassSetCylinderTotal(m, density * kMathPi * radius * radius * length, axis, radius, length);
}

void rbMassSetCylinderTotal(rbMass* m, float total, int32_t axis, float radius, float length) {
  checkAxis("rbMassSetCylinderTotal", axis);
  rbMassSetZero(m);
  m->mass = total;
  const float ii = total * (length * length / 12.0f + radius * radius / 4.0f);
  m->I[0] = ii;
  m->I[5] = ii;
  m->I[10] = ii;
  m->I[5 * (axis - 1)] = 0.5f * total * radius * radius;
}

void rbMassSetBox(rbMass* m, float density, float lx, float ly, float lz) {
  rbMassSetBoxTotal(m, density * lx * ly * lz, lx, ly, lz);
}

void rbMassSetBoxTotal(rbMass* m, float total, float lx, float ly, float lz) {
  rbMassSetZero(m);
  m->mass = total;
  // Each diagonal entry uses the two sides across its axis: total 12 with sides 1, 2, 3 gives 1 *
  // (4 + 9) = 13 for x.
  m->I[0] = total / 12.0f * (ly * ly + lz * lz);
  m->I[5] = total / 12.0f * (lx * lx + lz * lz);
  m->I[10] = total / 12.0f * (lx * lx + ly * ly);
}

void rbMassAdjust(rbMass* m, float newMass) {
  if (m->mass == 0.0f) FATAL_ERROR("rbMassAdjust - Mass is zero");
  const float scale = newMass / m->mass;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m->I[4 * i + j] *= scale;
  m->mass = newMass;
}

void rbMassTranslate(rbMass* m, float x, float y, float z) {
  float before[12];
  // Both squares are taken while m->c still holds the old centre. Adding the old term brings the
  // inertia to the centre of mass and subtracting the new one carries it to the new reference:
  // mass 2 moved from 0 to (1, 0, 0) gains 2 in I[5] and I[10].
  crossSquared(before, m->c);
  const float moved[3] = {m->c[0] + x, m->c[1] + y, m->c[2] + z};
  float after[12];
  crossSquared(after, moved);
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) m->I[4 * i + j] += m->mass * (before[4 * i + j] - after[4 * i + j]);
  copyUpperToLower(m->I);
  m->c[0] += x;
  m->c[1] += y;
  m->c[2] += z;
}

void rbMassRotate(rbMass* m, const float* R) {
  float t[12];
  rbMultiply2_333(t, R, m->I);  // R I^T = R I, the inertia being symmetric
  float out[12];
  rbMultiply2_333(out, t, R);  // (R I) R^T
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) m->I[4 * i + j] = out[4 * i + j];
  // Mirroring one triangle keeps the tensor exactly symmetric, where rounding could leave the two
  // halves slightly different.
  copyUpperToLower(m->I);
  // Every new component needs all three old ones, so the centre is copied before being
  // overwritten.
  const float c[3] = {m->c[0], m->c[1], m->c[2]};
  for (int i = 0; i < 3; ++i)
    m->c[i] = R[4 * i + 0] * c[0] + R[4 * i + 1] * c[1] + R[4 * i + 2] * c[2];
}

void rbMassAdd(rbMass* a, const rbMass* b) {
  // Written as a negated test so that a NaN mass is turned away as well.
  if (!(b->mass > 0.0f)) return;
  const float total = a->mass + b->mass;
  // The weighted mean needs a's old mass, so the total is stored only afterwards.
  for (int i = 0; i < 3; ++i) a->c[i] = (a->mass * a->c[i] + b->mass * b->c[i]) / total;
  a->mass = total;
  for (int i = 0; i < 12; ++i) a->I[i] += b->I[i];
}

void rbMultiply2_333(float* A, const float* B, const float* D) {
  // The product is collected here first, because writing straight into A would spoil B or D when
  // they share its memory.
  float out[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      out[3 * i + j] =
          B[4 * i + 0] * D[4 * j + 0] + B[4 * i + 1] * D[4 * j + 1] + B[4 * i + 2] * D[4 * j + 2];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) A[4 * i + j] = out[3 * i + j];
}

// Works row by row, each entry using only finished rows above and the lower triangle of A. On
// failure the rows already done stay overwritten.
int32_t rbFactorCholesky(float* A, int32_t n) {
  checkSize("rbFactorCholesky", n);
  const int32_t skip = rowSkip(n);
  float recip[kRbMaxMatrixSize];
  for (int32_t i = 0; i < n; ++i) {
    float* row = A + i * skip;
    for (int32_t j = 0; j < i; ++j) {
      const float* rj = A + j * skip;
      float sum = row[j];
      for (int32_t k = 0; k < j; ++k) sum -= row[k] * rj[k];
      row[j] = sum * recip[j];
    }
    float d = row[i];
    for (int32_t k = 0; k < i; ++k) d -= row[k] * row[k];
    // The negated comparison also rejects NaN, before the square root and the reciprocal are
    // taken.
    if (!(d > 0.0f)) return 0;
    row[i] = std::sqrt(d);
    recip[i] = 1.0f / row[i];
  }
  return 1;
}

void rbSolveCholesky(const float* L, float* b, int32_t n) {
  checkSize("rbSolveCholesky", n);
  const int32_t skip = rowSkip(n);
  // Forward pass for L y = b; b[k] for k < i already holds y.
  for (int32_t i = 0; i < n; ++i) {
    float sum = b[i];
    for (int32_t k = 0; k < i; ++k) sum -= L[i * skip + k] * b[k];
    b[i] = sum / L[i * skip + i];
  }
  // Backward pass for L^T x = y. L[k * skip + i] reads the transpose out of the lower triangle, so
  // the upper one may hold anything.
  for (int32_t i = n - 1; i >= 0; --i) {
    float sum = b[i];
    for (int32_t k = i + 1; k < n; ++k) sum -= L[k * skip + i] * b[k];
    b[i] = sum / L[i * skip + i];
  }
}

int32_t rbInvertPDMatrix(const float* A, float* Ainv, int32_t n) {
  // Must precede the copy: the limit of 16 is what guarantees that n padded rows fit in L.
  checkSize("rbInvertPDMatrix", n);
  const int32_t skip = rowSkip(n);
  float L[kRbMaxMatrixSize * kRbMaxMatrixSize];
  std::memcpy(L, A, sizeof(float) * n * skip);
  if (!rbFactorCholesky(L, n)) return 0;
  float x[kRbMaxMatrixSize];
  // Column col of the inverse solves A x = e, with e the unit vector of that column. A is not read
  // after the copy, so Ainv may be the same array.
  for (int32_t col = 0; col < n; ++col) {
    for (int32_t k = 0; k < n; ++k) x[k] = k == col ? 1.0f : 0.0f;
    rbSolveCholesky(L, x, n);
    for (int32_t k = 0; k < n; ++k) Ainv[k * skip + col] = x[k];
  }
  return 1;
}

// Only the lower triangle takes part in the factorisation, so A is assumed symmetric and an
// asymmetry goes unnoticed.
int32_t rbIsPositiveDefinite(const float* A, int32_t n) {
  checkSize("rbIsPositiveDefinite", n);
  float L[kRbMaxMatrixSize * kRbMaxMatrixSize];
  std::memcpy(L, A, sizeof(float) * n * rowSkip(n));
  return rbFactorCholesky(L, n);
}
