/*
 * Carries a group of bodies through a step using arrays carved from a single allocation. External
 * and gyroscopic forces become free velocities, the solve leaves impulses and velocity changes,
 * and the sum of free velocity and change is written back to the bodies before they are moved.
 * Array slots follow the order of the body table; the tag written on a body in computeForces leads
 * back to its slot. The stages must run in the order of solveSerial, after setup and before
 * release.
 */
#include "dynamics/island_solver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/core/fatal_error.h"
#include "dynamics/body.h"
#include "dynamics/contact_joint.h"
#include "dynamics/joint.h"
#include "dynamics/joint_limit_motor.h"
#include "dynamics/rbx_math.h"
#include "dynamics/world.h"

namespace {

constexpr size_t kAlign = 16;

// The mask works only because kAlign is a power of two: 20 becomes 32, while 32 stays 32.
inline size_t alignUp(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }
inline int32_t roundUp(int32_t n, int32_t m) { return (n + m - 1) / m * m; }

// Byte offsets of the tables inside the block, in layout order.
struct SBlockLayout {
  size_t bodies, constraints, info, firstRow, rows, impulse, velocityChange, invInertia,
      freeVelocity, mixing, invMass, motorForce, end;
};

SBlockLayout layoutBlock(int32_t nb, int32_t nj, int32_t nc, int32_t rowRoom) {
  const int32_t nbRound = roundUp(nb, 4);
  const int32_t ncons = roundUp(nj + nc, 4);
  SBlockLayout l{};
  size_t at = 0;
  auto take = [&at](size_t bytes) {
    const size_t start = at;
    at = alignUp(at + bytes);
    return start;
  };
  l.bodies = take(sizeof(rbxBody*) * nbRound);
  l.constraints = take(sizeof(rbxJoint*) * ncons);
  l.info = take(sizeof(SConstraintInfo) * ncons);
  l.firstRow = take(sizeof(int32_t) * ncons);
  l.rows = take(sizeof(SSolverRow) * rowRoom);
  l.impulse = take(sizeof(float) * rowRoom);
  l.velocityChange = take(sizeof(float) * 8 * nbRound);
  l.invInertia = take(sizeof(float) * 12 * nbRound);
  l.freeVelocity = take(sizeof(float) * 8 * nbRound);
  l.mixing = take(sizeof(float) * rowRoom);
  l.invMass = take(sizeof(float) * nbRound);
  l.motorForce = take(sizeof(float) * 16 * ncons);
  l.end = at;
  return l;
}

// A := B C^T for 3x4 matrices.
void multiplyABt(float* A, const float* B, const float* C) {
  // The fourth float of a row is padding and is zeroed, not multiplied. A must not overlap B or C,
  // which are still read while A is written.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      A[4 * i + j] = B[4 * i] * C[4 * j] + B[4 * i + 1] * C[4 * j + 1] + B[4 * i + 2] * C[4 * j + 2];
    A[4 * i + 3] = 0.0f;
  }
}

// out := R M R^T.
void rotateTensor(float* out, const float* R, const float* M) {
  // The temporary lets out be the same array as M, but not as R, which the second product still
  // reads.
  float RM[12];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      RM[4 * i + j] = R[4 * i] * M[j] + R[4 * i + 1] * M[4 + j] + R[4 * i + 2] * M[8 + j];
    RM[4 * i + 3] = 0.0f;
  }
  multiplyABt(out, RM, R);
}

}  // namespace

void SSolverInstance::setup(rbxWorld* w, rbxBody* const* bodyTable, int32_t nb,
                            rbxJoint* const* joints, int32_t nj, rbxJoint* const* contacts,
                            int32_t nc, float h) {
  // This also wipes the block pointer without freeing it, so an instance that has been set up
  // before must be released first.
  std::memset(this, 0, sizeof(*this));
  bodyCount = nb;
  contactCount = nc;
  // Upper bound of three rows per contact and six per joint, which relies on no joint reporting
  // more than six. Two joints and five contacts give 3 * (5 + 4) = 27.
  const int32_t maxRows = 3 * (nc + 2 * nj);
  const SBlockLayout layout = layoutBlock(nb, nj, nc, roundUp(maxRows, 16));
  // The size counts the row tables at a 32-row granule, the layout uses 16.
  const SBlockLayout sized = layoutBlock(nb, nj, nc, roundUp(maxRows, 32));
  blockSize = static_cast<int32_t>(alignUp(sized.end));
  block = std::aligned_alloc(kAlign, static_cast<size_t>(blockSize));
  if (!block)
    FATAL_ERROR("SSolverInstance::setup - Out of memory allocating %d bytes.  nb=%d,nj=%d,nc=%d",
                blockSize, nb, nj, nc);
  char* base = static_cast<char*>(block);
  blockEnd = base + layout.end;
  bodies = reinterpret_cast<rbxBody**>(base + layout.bodies);
  constraints = reinterpret_cast<rbxJoint**>(base + layout.constraints);
  info = reinterpret_cast<SConstraintInfo*>(base + layout.info);
  firstRow = reinterpret_cast<int32_t*>(base + layout.firstRow);
  rows = reinterpret_cast<SSolverRow*>(base + layout.rows);
  impulse = reinterpret_cast<float*>(base + layout.impulse);
  velocityChange = reinterpret_cast<float*>(base + layout.velocityChange);
  invInertia = reinterpret_cast<float*>(base + layout.invInertia);
  freeVelocity = reinterpret_cast<float*>(base + layout.freeVelocity);
  mixing = reinterpret_cast<float*>(base + layout.mixing);
  invMass = reinterpret_cast<float*>(base + layout.invMass);
  motorForce = reinterpret_cast<float*>(base + layout.motorForce);
  for (int32_t i = 0; i < nb; ++i) bodies[i] = bodyTable[i];
  for (int32_t i = 0; i < nj; ++i) constraints[i] = joints[i];

  world = w;
  erp = w->erp;
  cfm = w->cfm;
  for (int i = 0; i < 4; ++i) gravity[i] = w->gravity[i];
  step = h;
  invStep = 1.0f / h;
  iterations = 10;

  for (int32_t i = 0; i < nb; ++i) {
    rbxBody* b = bodies[i];
    if (!b->forceCallback) continue;
    // Starts at zero so that a callback which leaves a component untouched adds nothing to the
    // force already gathered on the body.
    float f[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float t[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    b->forceCallback(b->callbackData, f, t, h);
    for (int k = 0; k < 3; ++k) {
      b->force[k] += f[k];
      b->torque[k] += t[k];
    }
  }

  // Compacts the joint table in place; kept never passes i, so no unread entry is overwritten.
  // Joints reporting 3, 0 and 5 rows leave two entries with first rows 0 and 3, and the first
  // contact then starts at row 8.
  int32_t kept = 0;
  int32_t total = 0;
  for (int32_t i = 0; i < nj; ++i) {
    rbxJoint* j = constraints[i];
    rbxJointInfo1 i1{0, 0};
    j->kind->getInfo1(j, &i1);
    if (i1.m <= 0) continue;
    constraints[kept] = j;
    info[kept] = {i1.m, i1.nub, j->kind->number, static_cast<int32_t>(j->kind->size)};
    firstRow[kept] = total;
    total += i1.m;
    ++kept;
  }
  for (int32_t i = 0; i < nc; ++i) {
    rbxJoint* c = contacts[i];
    constraints[kept] = c;
    info[kept] = {3, 0, kJointKindContact, static_cast<int32_t>(c->kind->size)};
    firstRow[kept] = total;
    total += 3;
    ++kept;
  }
  constraintCount = kept;
  rowCount = total;
}

void SSolverInstance::computeForces() {
  // Deep stacks need more sweeps for their contacts to carry the weight to
  // the bottom: count the steps down from the highest body through its
  // contacts.
  if (bodyCount > 0) {
    float lowest = bodies[0]->pos[1];
    const rbxBody* top = bodies[0];
    for (int32_t i = 1; i < bodyCount; ++i) {
      lowest = std::min(lowest, bodies[i]->pos[1]);
      if (bodies[i]->pos[1] > top->pos[1]) top = bodies[i];
    }
    int32_t n = 0;
    const rbxBody* cur = top;
    for (;;) {
      const rbxBody* pick = nullptr;
      for (const rbxContactNode* node = cur->contacts; node; node = node->next) {
        rbxContactBlock* blk = node->block;
        const rbxBody* other = blk->body1() == cur ? blk->body2() : blk->body1();
        // Only strictly lower bodies qualify, so the height falls with every move and the walk
        // cannot loop. Contacts without a second body are skipped.
        if (!other || !(other->pos[1] < cur->pos[1])) continue;
        if (!pick || other->pos[1] < pick->pos[1]) pick = other;
      }
      // The move onto the lowest level is not counted. Fifteen bodies stacked singly give n = 13
      // and so 26 iterations; the count is capped at 100 from n = 50.
      if (!pick || !(pick->pos[1] > lowest)) break;
      ++n;
      cur = pick;
    }
    if (n > 10) iterations = std::max(iterations, std::min(2 * n, 100));
  }

  for (int32_t i = 0; i < bodyCount; ++i) {
    rbxBody* b = bodies[i];
    // State 2 keeps the preStepPos already stored for this step and drops to 1, so the next step
    // takes a fresh copy unless the state is set to 2 again.
    if (b->preStepState == 2) {
      b->preStepState = 1;
    } else {
      b->preStepState = 0;
      for (int k = 0; k < 4; ++k) b->preStepPos[k] = b->pos[k];
    }
    for (int k = 0; k < 4; ++k) {
      b->preStepLvel[k] = b->lvel[k];
      b->preStepAvel[k] = b->avel[k];
    }
    b->tag = i;
    // These minimums only raise the count, and one such body raises it for the whole instance. The
    // steep ratio flag is cleared once used, so it acts for a single step.
    if (b->solverMode == 2) iterations = std::max(iterations, 100);
    if (b->jointNodes) iterations = std::max(iterations, 20);
    if (b->flags & kBodyFlagSteepRatio) {
      iterations = std::max(iterations, 100);
      b->flags &= ~kBodyFlagSteepRatio;
    }
  }

  const float h = step;
  for (int32_t i = 0; i < bodyCount; ++i) {
    rbxBody* b = bodies[i];
    invMass[i] = b->invMass;
    float* invI = invInertia + 12 * i;
    rotateTensor(invI, b->R, b->invI);
    float I[12];
    rotateTensor(I, b->R, b->mass.I);
    float Iw[3], gyro[3];
    rbRotate3(Iw, I, b->avel);
    rbCross3(gyro, b->avel, Iw);
    const float m = b->mass.mass * b->gravityScale;
    for (int k = 0; k < 3; ++k) {
      // Adds to what the callbacks and callers have gathered, so running this stage twice in a
      // step would count gravity twice; integrate clears the sums.
      b->torque[k] += -gyro[k] + b->frameTorque[k];
      b->force[k] += m * gravity[k] + b->frameForce[k];
    }
    float* fv = freeVelocity + 8 * i;
    float dw[3];
    rbRotate3(dw, invI, b->torque);
    for (int k = 0; k < 3; ++k) {
      // A body at rest with mass 2, gravity -10 and a step of 0.01 gets force -20 and velocity
      // 0.01 * 0.5 * -20 = -0.1.
      fv[k] = b->lvel[k] + h * b->invMass * b->force[k];
      fv[4 + k] = b->avel[k] + h * dw[k];
    }
    fv[3] = 0.0f;
    fv[7] = 0.0f;
  }
  // The block comes from aligned_alloc with undefined contents, and the solve accumulates into
  // this table.
  std::memset(velocityChange, 0, sizeof(float) * 8 * static_cast<size_t>(bodyCount));
}

void SSolverInstance::computeVelocities() {
  for (int32_t i = 0; i < bodyCount; ++i) {
    rbxBody* b = bodies[i];
    const float* fv = freeVelocity + 8 * i;
    const float* dv = velocityChange + 8 * i;
    for (int k = 0; k < 3; ++k) {
      b->lvel[k] = fv[k] + (rowCount > 0 ? dv[k] : 0.0f);
      b->avel[k] = fv[4 + k] + (rowCount > 0 ? dv[4 + k] : 0.0f);
    }
  }
  for (int32_t ci = 0; ci < constraintCount; ++ci) {
    rbxJoint* j = constraints[ci];
    auto* fb = static_cast<rbxJointFeedback*>(j->feedback);
    for (int32_t k = 0; k < info[ci].m; ++k) {
      const int32_t r = firstRow[ci] + k;
      const float lambda = impulse[r];
      j->rowImpulse[k] = lambda;
      if (!fb) continue;
      const SSolverRow& row = rows[r];
      for (int a = 0; a < 3; ++a) {
        // Feedback is added to and not cleared here, so its owner must zero it to read the values
        // of a single step.
        fb->lin1[a] += row.iM1l[a] * lambda;
        fb->ang1[a] += row.iM1a[a] * lambda;
        fb->lin2[a] += row.iM2l[a] * lambda;
        fb->ang2[a] += row.iM2a[a] * lambda;
      }
    }
  }
}

void SSolverInstance::integrate() {
  for (int32_t i = 0; i < bodyCount; ++i) {
    rbxBody* b = bodies[i];
    for (int k = 0; k < 3; ++k) {
      float v = b->lvel[k];
      if (std::fabs(v) < 0.01f) v = 0.0f;
      // The limit applies per axis, so a diagonal velocity can be up to about 1.73 times
      // maxLinearSpeed long.
      b->lvel[k] = std::clamp(v, -b->maxLinearSpeed, b->maxLinearSpeed);
    }
    // Angular speed is limited by length, which keeps the axis: (3, 4, 0) with a limit of 2.5 is
    // scaled by 0.5 to (1.5, 2, 0).
    const float w2 = rbDot3(b->avel, b->avel);
    const float maxW = b->maxAngularSpeed;
    if (w2 > maxW * maxW) {
      const float s = maxW / std::sqrt(w2);
      for (int k = 0; k < 3; ++k) b->avel[k] *= s;
    }
    for (int k = 0; k < 3; ++k)
      if (std::fabs(b->avel[k]) < 0.001f) b->avel[k] = 0.0f;
    rbBodyMoveAndRotate(b, step * b->timeScale);
    for (int k = 0; k < 4; ++k) {
      b->force[k] = 0.0f;
      b->torque[k] = 0.0f;
    }
  }
}

void SSolverInstance::solveSerial() {
  computeForces();
  buildRows(0, constraintCount);
  solveLCP(0, rowCount);
  finishStep();
}

// The table pointers are left as they were and must not be used until the next setup. A second
// call does nothing, since free accepts null.
void SSolverInstance::release() {
  std::free(block);
  block = nullptr;
  blockEnd = nullptr;
}

int32_t SSolverInstance::bodyIndex(const rbxBody* body) const {
  // A body outside the instance (locked, or left out of the islands) has a
  // stale tag; it is treated as static rather than indexing someone else.
  if (!body) return -1;
  // The range test must come before the lookup, and the pointer comparison rejects a tag that is
  // in range but was left by another instance.
  const int32_t t = body->tag;
  return (t >= 0 && t < bodyCount && bodies[t] == body) ? t : -1;
}

void rbBodyMoveAndRotate(rbxBody* body, float dt) {
  for (int k = 0; k < 3; ++k) body->pos[k] += dt * body->lvel[k];
  float dq[4];
  rbDQfromW(body->avel, body->q, dq);
  for (int k = 0; k < 4; ++k) body->q[k] += dt * dq[k];
  // The added step is perpendicular to q and so lengthens it: with spin 2 and dt 0.1 a unit q
  // grows to about 1.005. The matrix is rebuilt afterwards, from the unit quaternion.
  rbNormalize4(body->q);
  rbQtoR(body->q, body->R);
}
