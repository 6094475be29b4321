#pragma once

// Small numeric routines shared by the rigid-body library: safe normalisation
// of vectors and quaternions, rotation matrices built from axes, conversions
// between matrices and quaternions, the four quaternion products and the
// quaternion derivative of an angular velocity.
//
// Storage conventions of the whole library:
// - a vector is three floats stored in four; no routine reads the fourth;
// - a rotation matrix is 3 x 3 floats stored by rows with a fourth float after
//   each row (twelve floats): R[4 * i + j] is row i, column j; routines that
//   write a whole matrix set the fourth floats to 0;
// - a quaternion is four floats w, x, y, z (unit length for rotations).
// Nothing here allocates, locks or reports; outputs may not alias inputs
// unless a routine says so.

#include <cstdint>

/// A vector of three floats padded to four.
using rbVector3 = float[4];
/// A quaternion w, x, y, z.
using rbQuaternion = float[4];
/// A 3 x 3 rotation stored as three rows of four floats.
using rbMatrix3 = float[12];

/// The single-precision machine epsilon, the library's degeneracy threshold.
constexpr float kRbEpsilon = 1.1920929e-7f;

/// Scales v to unit length through its largest component (ties go to the
/// earlier of x, y, z), which keeps tiny and huge vectors exact; a zero vector
/// becomes (1, 0, 0). In place.
void rbNormalize3(float* v);
/// Scales q to unit length; a zero quaternion becomes (1, 0, 0, 0). In place.
void rbNormalize4(float* q);

/// R := identity, fourth floats 0.
void rbRSetIdentity(float* R);
/// R := the rotation whose columns are a, b and a x b after Gram-Schmidt
/// orthonormalisation. A zero a, or a b parallel to a, leaves R unwritten;
/// a result that fails rbIsRotationValid is rebuilt once from the
/// orthonormalised axes and becomes the identity if it still fails.
void rbRFrom2Axes(float* R, const float* a, const float* b);
/// True when |det(R) - 1| < 2.3841858e-06 and the three fourth floats are 0.
bool rbIsRotationValid(const float* R);

/// qa := qb qc (Hamilton product).
void rbQMultiply0(float* qa, const float* qb, const float* qc);
/// qa := conj(qb) qc.
void rbQMultiply1(float* qa, const float* qb, const float* qc);
/// qa := qb conj(qc).
void rbQMultiply2(float* qa, const float* qb, const float* qc);
/// qa := conj(qb) conj(qc).
void rbQMultiply3(float* qa, const float* qb, const float* qc);

/// R := the rotation of the unit quaternion q; the fourth floats are not written.
void rbQtoR(const float* q, float* R);
/// q := the unit quaternion of the rotation R (one of q and -q).
void rbRtoQ(const float* R, float* q);
/// dq := 0.5 (0, w) q, the time derivative of q under angular velocity w
/// (radians per second, world frame).
void rbDQfromW(const float* w, const float* q, float* dq);

/// a . b over three components.
inline float rbDot3(const float* a, const float* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
/// out := a x b; out may not alias a or b.
inline void rbCross3(float* out, const float* a, const float* b) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}
