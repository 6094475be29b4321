/*
 * Turns a range of constraints into rows the iterative solver can use directly. A first pass lets
 * each joint write its Jacobian, target speed, bounds and softness, then converts these to
 * instance-wide indices and impulse units. A second pass works out how strongly each row moves its
 * bodies and scales the row by the inverse of that. The row layout, body indices, inverse masses
 * and free velocities must be in place beforehand.
 */
#include <cstring>
#include <limits>
#include <utility>

#include "dynamics/body.h"
#include "dynamics/island_solver.h"
#include "dynamics/joint.h"
#include "dynamics/rbx_math.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// The matrix is stored as three rows of four floats; the fourth of each row is padding and is not
// read.
inline void mulInertia(float* out, const float* I, const float* v) {
  out[0] = I[0] * v[0] + I[1] * v[1] + I[2] * v[2];
  out[1] = I[4] * v[0] + I[5] * v[1] + I[6] * v[2];
  out[2] = I[8] * v[0] + I[9] * v[1] + I[10] * v[2];
}

}  // namespace

void SSolverInstance::buildRows(int32_t first, int32_t last) {
  if (rowCount == 0 || first >= last) return;
  const int32_t rowFirst = firstRow[first];
  // The row range ends where the next constraint starts, or at the row count for the last
  // constraint.
  const int32_t rowLast = last >= constraintCount ? rowCount : firstRow[last];
  for (int32_t r = rowFirst; r < rowLast; ++r) mixing[r] = cfm;

  for (int32_t ci = first; ci < last; ++ci) {
    rbxJoint* j = constraints[ci];
    const int32_t m = info[ci].m;
    const int32_t r0 = firstRow[ci];
    SSolverRow* rr = rows + r0;
    // Joints leave out parts they do not need, such as the second body's terms against static
    // geometry, so the rows must start at zero.
    std::memset(rr, 0, sizeof(SSolverRow) * static_cast<size_t>(m));
    float c[kJointMaxRows], lo[kJointMaxRows], hi[kJointMaxRows];
    int32_t findex[kJointMaxRows];
    // The defaults describe an unbounded row with target speed 0 that depends on no other row.
    for (int32_t k = 0; k < kJointMaxRows; ++k) {
      c[k] = 0.0f;
      lo[k] = -kInf;
      hi[k] = kInf;
      findex[k] = -1;
    }
    float* mf = motorForce + 16 * ci;
    std::memset(mf, 0, sizeof(float) * 16);
    rbxJointInfo2 i2{};
    i2.fps = invStep;
    i2.erp = erp;
    i2.J1l = rr->J1l;
    i2.J1a = rr->J1a;
    i2.J2l = rr->J2l;
    i2.J2a = rr->J2a;
    // One SSolverRow spans 32 floats, so k * rowskip leads from the first row's Jacobian to that
    // of row k.
    i2.rowskip = 32;
    i2.c = c;
    i2.cfm = mixing + r0;
    i2.lo = lo;
    i2.hi = hi;
    i2.findex = findex;
    i2.motorForce = mf;
    j->kind->getInfo2(j, &i2);

    const int32_t b1 = bodyIndex(j->node[0].body);
    const int32_t b2 = bodyIndex(j->node[1].body);
    const float* u1 = b1 >= 0 ? freeVelocity + 8 * b1 : nullptr;
    const float* u2 = b2 >= 0 ? freeVelocity + 8 * b2 : nullptr;
    const bool contact = info[ci].kind == kJointKindContact;
    const float warm = contact ? 1.0f : 0.5f;
    for (int32_t k = 0; k < m; ++k) {
      SSolverRow& row = rr[k];
      // A joint's own bounds are forces (motor fmax); the impulse of a step
      // is bounded by them times the step. Friction-indexed bounds and the
      // contact rows' coefficients are ratios and stay as they are.
      const float boundScale = (!contact && findex[k] < 0) ? step : 1.0f;
      // With a motor limit of 600 and a step of 1/60 the impulse limit is 10; infinite bounds stay
      // infinite.
      row.hi = hi[k] * boundScale;
      row.lo = lo[k] * boundScale;
      // Joints number rows from their own first one: index 0 in a joint starting at row 12 becomes
      // 12.
      row.findex = findex[k] >= 0 ? findex[k] + r0 : -1;
      row.body1 = b1;
      row.body2 = b2;
      row.runLength = 0;
      // The right side is the speed still missing: target 2 with a free velocity of -3 along the
      // row gives 5. This has to precede the swaps below, since u1 and u2 follow the joint's body
      // order.
      float rel = 0.0f;
      if (u1) rel += rbDot3(row.J1l, u1) + rbDot3(row.J1a, u1 + 4);
      if (u2) rel += rbDot3(row.J2l, u2) + rbDot3(row.J2a, u2 + 4);
      row.rhs = c[k] - rel;
      // The lower body index goes first, so rows between the same two bodies match in the run test
      // below whichever way their joints name them.
      if (b2 >= 0 && b2 < b1) {
        std::swap(row.body1, row.body2);
        for (int a = 0; a < 3; ++a) {
          std::swap(row.J1l[a], row.J2l[a]);
          std::swap(row.J1a[a], row.J2a[a]);
        }
      }
      // A first body outside the instance leaves its terms to the second.
      if (row.body1 < 0 && row.body2 >= 0) {
        std::swap(row.body1, row.body2);
        for (int a = 0; a < 3; ++a) {
          std::swap(row.J1l[a], row.J2l[a]);
          std::swap(row.J1a[a], row.J2a[a]);
        }
      }
      impulse[r0 + k] = j->rowImpulse[k] * warm;
    }
  }

  // This waits until the joints have had their chance to replace the default softness.
  for (int32_t r = rowFirst; r < rowLast; ++r) mixing[r] *= invStep;

  const int32_t firstContactRow = rowCount - 3 * contactCount;
  int32_t runStart = -1;
  for (int32_t r = rowFirst; r < rowLast; ++r) {
    SSolverRow& row = rows[r];
    const bool restart = r == rowFirst || r == firstContactRow;
    // The restart test comes first because runStart is still -1 on the first row. Contact rows
    // fill the end of the list, and a run does not cross into them.
    if (restart || row.body1 != rows[runStart].body1 || row.body2 != rows[runStart].body2) {
      runStart = r;
      row.runLength = 1;
    } else {
      // The run's first row holds the length and the others keep 0: one contact on its own gives
      // 3, 0, 0.
      ++rows[runStart].runLength;
    }
    float sum = mixing[r];
    if (row.body1 >= 0) {
      const float im = invMass[row.body1];
      for (int a = 0; a < 3; ++a) row.iM1l[a] = row.J1l[a] * im;
      mulInertia(row.iM1a, invInertia + 12 * row.body1, row.J1a);
      sum += rbDot3(row.J1l, row.iM1l) + rbDot3(row.J1a, row.iM1a);
    }
    if (row.body2 >= 0) {
      const float im = invMass[row.body2];
      for (int a = 0; a < 3; ++a) row.iM2l[a] = row.J2l[a] * im;
      mulInertia(row.iM2a, invInertia + 12 * row.body2, row.J2a);
      sum += rbDot3(row.J2l, row.iM2l) + rbDot3(row.J2a, row.iM2a);
    }
    // A row that moves no body and has no softness constrains nothing; its
    // factor stays 0 instead of dividing by zero.
    const float A = sum != 0.0f ? 1.0f / sum : 0.0f;
    // The iM terms keep their unscaled values. For one body of inverse mass 0.25, no rotation and
    // no softness, A is 4, so a missing speed of 2 becomes an impulse of 8.
    for (int a = 0; a < 3; ++a) {
      row.J1l[a] *= A;
      row.J1a[a] *= A;
      row.J2l[a] *= A;
      row.J2a[a] *= A;
    }
    row.rhs *= A;
    row.Acfm = A * mixing[r];
  }
}
