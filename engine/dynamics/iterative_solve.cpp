/*
 * Solves the island's constraint rows by sweeping over them repeatedly, keeping one accumulated
 * impulse per row and one velocity change per body. solveLCP first calls foldStartVelocities,
 * which turns the starting impulses and the motor forces into velocity changes, and then lets
 * updateRow correct row after row. Impulses and velocity changes must stay in step: whatever is
 * added to a row's impulse is also applied to its bodies. The result is left in impulse and
 * velocityChange.
 */
#include <cmath>
#include <cstring>

#include "dynamics/body.h"
#include "dynamics/island_solver.h"
#include "dynamics/joint.h"
#include "dynamics/rbx_math.h"

namespace {

inline void addScaled(float* v, const float* a, float s) {
  v[0] += a[0] * s;
  v[1] += a[1] * s;
  v[2] += a[2] * s;
}

// Projected Gauss-Seidel update of one row against the velocity changes d1
// and d2 (8 floats each, either may be null) within [lo, hi].
inline void updateRow(const SSolverRow& row, float& lambda, float lo, float hi, float* d1,
                      float* d2) {
  // There is no division by the row's diagonal here, so rhs, Acfm and the Jacobians have to arrive
  // already scaled by it.
  float next = lambda + row.rhs - row.Acfm * lambda;
  if (d1) next -= rbDot3(row.J1l, d1) + rbDot3(row.J1a, d1 + 4);
  if (d2) next -= rbDot3(row.J2l, d2) + rbDot3(row.J2a, d2 + 4);
  if (next < lo) {
    next = lo;
  } else if (next > hi) {
    next = hi;
  }
  // The bodies receive the change after clamping, not the raw correction. With lambda 2, lo 0 and
  // an unclamped result of -1, lambda becomes 0 and the bodies get -2.
  const float delta = next - lambda;
  lambda = next;
  if (d1) {
    addScaled(d1, row.iM1l, delta);
    addScaled(d1 + 4, row.iM1a, delta);
  }
  if (d2) {
    addScaled(d2, row.iM2l, delta);
    addScaled(d2 + 4, row.iM2a, delta);
  }
}

}  // namespace

void SSolverInstance::foldStartVelocities() {
  // One pass in row order on this thread: whichever threads built the rows,
  // the sums come out the same.
  for (int32_t r = 0; r < rowCount; ++r) {
    const SSolverRow& row = rows[r];
    const float lambda = impulse[r];
    if (lambda == 0.0f) continue;
    if (row.body1 >= 0) {
      // Each body owns 8 floats: linear change at 0 to 2, angular change at 4 to 6, the other two
      // being padding.
      float* d = velocityChange + 8 * row.body1;
      addScaled(d, row.iM1l, lambda);
      addScaled(d + 4, row.iM1a, lambda);
    }
    if (row.body2 >= 0) {
      float* d = velocityChange + 8 * row.body2;
      addScaled(d, row.iM2l, lambda);
      addScaled(d + 4, row.iM2a, lambda);
    }
  }
  // Motor forces against a stop act like external forces over the step.
  for (int32_t ci = 0; ci < constraintCount; ++ci) {
    // Sixteen floats per constraint: force and torque of the first body, then of the second, four
    // floats each.
    const float* mf = motorForce + 16 * ci;
    const rbxJoint* j = constraints[ci];
    for (int side = 0; side < 2; ++side) {
      const float* f = mf + 8 * side;
      const float* t = f + 4;
      if (f[0] == 0.0f && f[1] == 0.0f && f[2] == 0.0f && t[0] == 0.0f && t[1] == 0.0f &&
          t[2] == 0.0f)
        continue;
      // The body is found through the joint and not through a row, because rows may have their two
      // bodies swapped while motor forces keep the joint's own order.
      const int32_t b = bodyIndex(j->node[side].body);
      if (b < 0) continue;
      float* d = velocityChange + 8 * b;
      addScaled(d, f, step * invMass[b]);
      // Three rows of four floats, which is why the indices jump from 2 to 4 and from 6 to 8.
      const float* I = invInertia + 12 * b;
      const float dw[3] = {I[0] * t[0] + I[1] * t[1] + I[2] * t[2],
                           I[4] * t[0] + I[5] * t[1] + I[6] * t[2],
                           I[8] * t[0] + I[9] * t[1] + I[10] * t[2]};
      addScaled(d + 4, dw, step);
    }
  }
}

void SSolverInstance::solveLCP(int32_t first, int32_t last) {
  if (rowCount == 0) return;
  // Covers all rows whatever first and last are, and adds to velocityChange, so a second solveLCP
  // call in the same step would count the starting impulses twice.
  foldStartVelocities();
  // Contacts come last with three rows each: 15 rows with 2 contacts put the first contact row at
  // 9.
  const int32_t firstContactRow = rowCount - 3 * contactCount;
  const int32_t jointEnd = last < firstContactRow ? last : firstContactRow;
  for (int32_t it = 0; it < iterations; ++it) {
    int32_t r = first;
    while (r < last) {
      const SSolverRow& head = rows[r];
      // A run is a stretch of rows sharing one body pair. A length of 0 counts as 1 so that the
      // loop moves on.
      const int32_t n = head.runLength > 0 ? head.runLength : 1;
      const int32_t end = r + n < last ? r + n : last;
      // The run's two bodies' velocity changes are held locally.
      float l1[8], l2[8];
      float* d1 = nullptr;
      float* d2 = nullptr;
      if (head.body1 >= 0) {
        std::memcpy(l1, velocityChange + 8 * head.body1, sizeof(l1));
        d1 = l1;
      }
      if (head.body2 >= 0) {
        if (head.body2 == head.body1) {
          // Both halves must work on one copy, since with two the second write-back would wipe out
          // the first.
          d2 = d1;
        } else {
          std::memcpy(l2, velocityChange + 8 * head.body2, sizeof(l2));
          d2 = l2;
        }
      }
      if (r < jointEnd) {
        for (int32_t k = r; k < end; ++k) {
          const SSolverRow& row = rows[k];
          float lo = row.lo;
          float hi = row.hi;
          if (row.findex >= 0) {
            // The bounds follow the current impulse of the row named by findex: an impulse of 10
            // and a hi of 0.5 give -5 to 5.
            hi = std::fabs(impulse[row.findex] * row.hi);
            lo = -hi;
          }
          updateRow(row, impulse[k], lo, hi, d1, d2);
        }
      } else {
        for (int32_t k = r; k + 2 < end; k += 3) {
          const SSolverRow& normal = rows[k];
          updateRow(normal, impulse[k], normal.lo, normal.hi, d1, d2);
          // Read after the normal row's update, so both friction rows are limited by this sweep's
          // normal impulse.
          const float ln = impulse[k];
          for (int32_t f = 1; f <= 2; ++f) {
            const SSolverRow& row = rows[k + f];
            const float hi = std::fabs(ln * row.hi);
            updateRow(row, impulse[k + f], -hi, hi, d1, d2);
          }
        }
      }
      // Written back before the next run starts, because that run may share a body with this one.
      if (d1) std::memcpy(velocityChange + 8 * head.body1, l1, sizeof(l1));
      if (d2 && d2 != d1) std::memcpy(velocityChange + 8 * head.body2, l2, sizeof(l2));
      r = end;
    }
  }
}
