#pragma once

// Mass records of rigid bodies and the small dense-matrix routines of the
// library (3x3 product, Cholesky factorisation, solve, inversion and the
// positive-definiteness test).
//
// A mass record gives a body's total mass, its centre of mass relative to the
// record's reference point and the inertia tensor about that point. Game code
// builds records from shapes, scales them to a total mass, moves and rotates
// them and adds several together for compound objects; bodies take a copy.
//
// Matrices are stored by rows, each row padded to a multiple of four floats
// (a 3x3 matrix is three rows of four). Masses are pounds / 1000, lengths feet.
// Nothing here allocates; broken records are fatal errors.

#include <cstdint>

struct rbMass {
  float mass;   ///< total mass
  float c[4];   ///< centre of mass x, y, z relative to the reference point; fourth 0
  float I[12];  ///< inertia about the reference point, 3 rows of 4, kept symmetric
};

/// Largest n the matrix routines accept (every caller uses 3).
constexpr int32_t kRbMaxMatrixSize = 16;

/// Mass 0, centre 0, inertia 0.
void rbMassSetZero(rbMass* m);
/// Fills the record (the inertia made symmetric), then rbMassCheck.
void rbMassSetParameters(rbMass* m, float mass, float cx, float cy, float cz, float I11, float I22,
                         float I33, float I12, float I13, float I23);
/// Fatal "Mass is negative" when the mass is 0 or less and "I is not positive
/// definite" when the inertia is not; otherwise true when the inertia about
/// the centre of mass is positive definite.
bool rbMassCheck(const rbMass* m);
/// A solid sphere of the density and radius about its centre.
void rbMassSetSphere(rbMass* m, float density, float radius);
/// A capsule along axis 1 (x), 2 (y) or 3 (z); length is that of the
/// cylindrical part, the two hemispherical caps add to it. Another axis is
/// the fatal error "rbMassSetCapsule - axis %d is not 1, 2 or 3".
void rbMassSetCapsule(rbMass* m, float density, int32_t axis, float radius, float length);
/// A solid cylinder along axis 1, 2 or 3 of the density.
void rbMassSetCylinder(rbMass* m, float density, int32_t axis, float radius, float length);
/// A solid cylinder along axis 1, 2 or 3 of the given total mass; another
/// axis is the fatal error "rbMassSetCylinderTotal - axis %d is not 1, 2 or 3".
void rbMassSetCylinderTotal(rbMass* m, float total, int32_t axis, float radius, float length);
/// A solid box of the density and side lengths.
void rbMassSetBox(rbMass* m, float density, float lx, float ly, float lz);
/// A solid box of the given total mass and side lengths.
void rbMassSetBoxTotal(rbMass* m, float total, float lx, float ly, float lz);
/// Scales the inertia by newMass / mass and sets the mass; the centre stays.
/// A record of mass 0 has no inertia to scale: fatal "rbMassAdjust - Mass is zero".
void rbMassAdjust(rbMass* m, float newMass);
/// Moves the record by (x, y, z) (parallel-axis rule); centre += (x, y, z).
void rbMassTranslate(rbMass* m, float x, float y, float z);
/// inertia := R inertia R^T, centre := R centre; R is a 3x4 rotation.
void rbMassRotate(rbMass* m, const float* R);
/// Adds b to a when b's mass is above 0 (masses and inertias add, the centre
/// becomes the mass-weighted mean); otherwise a is unchanged.
void rbMassAdd(rbMass* a, const rbMass* b);

/// A := B * D^T for 3x3 matrices (rows of four; A's fourth floats untouched).
/// A may alias B or D.
void rbMultiply2_333(float* A, const float* B, const float* D);
/// Factorises the n x n matrix A = L L^T in place (L in the lower triangle
/// including the diagonal; the upper triangle is left as it was). 1 on
/// success, 0 when a diagonal term before its square root is 0 or less.
/// n above kRbMaxMatrixSize is a fatal error.
int32_t rbFactorCholesky(float* A, int32_t n);
/// Solves L L^T x = b in place (b becomes x) with the factor of rbFactorCholesky.
void rbSolveCholesky(const float* L, float* b, int32_t n);
/// Ainv := A^-1 for a positive definite A; 0 (Ainv unwritten) when A is not.
int32_t rbInvertPDMatrix(const float* A, float* Ainv, int32_t n);
/// 1 when A is positive definite (its Cholesky factorisation succeeds), else 0.
int32_t rbIsPositiveDefinite(const float* A, int32_t n);
