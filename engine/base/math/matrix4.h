#pragma once

// 4x4 float matrices of the renderer: sixteen floats row by row, acting on
// row vectors (v' = v M), as Direct3D expects them. Outputs may alias inputs.

inline constexpr float kIdentityMatrix4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

/// out = a b.
void multiplyMatrix4(float* out, const float* a, const float* b);
/// The general inverse by cofactors and the reciprocal of the determinant. The
/// determinant is not tested: a singular matrix gives non-finite elements.
void invertMatrix4(float* out, const float* m);
/// The same inverse when the determinant is not 0; false, out untouched, for
/// a singular matrix.
bool tryInvertMatrix4(float* out, const float* m);
/// The transpose.
void transposeMatrix4(float* out, const float* m);
/// The four-float row vector v M.
void transformVector4(float* out, const float* v, const float* m);
