#pragma once

// SSolverInstance: advances one group of bodies (an island, several merged
// islands, or every island of a world) and the constraints between them by
// one step. It copies the tables of bodies and constraints, owns one block of
// working memory for the rows, impulses and per-body work values, and runs
// the stages of a step: set-up, the preamble (external forces into free
// velocities, iteration count), row building, the iterative solve, the
// velocity update and the integration.
//
// The solver works at velocity level: a row's impulse is force times step;
// impulses change velocities directly and positions follow the final
// velocities.
//
// Determinism: row building only writes rows, impulses and mixing values of
// its own constraint range (motor forces into its constraints' slots). The
// warm start and the motor forces reach the bodies' velocity changes in one
// pass in row order at the start of the solve, so the result is the same
// whichever threads built which ranges.
//
// Threads: set-up and computeForces on one thread before any job of the
// step; buildRowsRange on several threads over disjoint constraint ranges;
// solveLCP and finishStep of one instance in one job afterwards. Instances of
// a step share no body and no constraint. No lock is taken.

#include <cstddef>
#include <cstdint>

struct rbxBody;
struct rbxJoint;
struct rbxWorld;

/// The block a joint's feedback pointer may point to: the velocity changes
/// its rows gave the row's first body (linear, angular) and second body.
struct rbxJointFeedback {
  float lin1[4];
  float ang1[4];
  float lin2[4];
  float ang2[4];
};

/// One prepared row, 32 floats.
struct SSolverRow {
  float J1l[3];  ///< scaled by A
  int32_t body1;
  float J1a[3];
  int32_t body2;  ///< -1 without a second body
  float J2l[3];
  int32_t runLength;  ///< rows of the run on its first row, else 0
  float J2a[3];
  int32_t findex;  ///< absolute row whose impulse bounds this one, or -1
  float iM1l[3];   ///< first body's inverse mass times J1l (unscaled)
  float hi;
  float iM1a[3];  ///< first body's world inverse inertia times J1a
  float lo;
  float iM2l[3];
  float rhs;  ///< scaled by A
  float iM2a[3];
  float Acfm;  ///< A times the row's mixing value
};
static_assert(sizeof(SSolverRow) == 32 * sizeof(float));

/// Per-constraint entry.
struct SConstraintInfo {
  int32_t m;     ///< rows
  int32_t nub;   ///< unbounded rows (not read)
  int32_t kind;  ///< kind number
  int32_t size;  ///< record bytes
};

struct SSolverInstance {
  int32_t bodyCount;
  int32_t constraintCount;  ///< after set-up: kept joints, then contacts
  int32_t contactCount;
  rbxBody** bodies;
  rbxJoint** constraints;
  int32_t rowCount;
  SConstraintInfo* info;
  int32_t* firstRow;
  SSolverRow* rows;
  float* impulse;
  float* velocityChange;   ///< 8 floats per body: linear (x, y, z, -), angular (x, y, z, -)
  float* invInertia;       ///< 12 floats per body: world inverse inertia
  float* freeVelocity;     ///< 8 floats per body, like velocityChange
  float* mixing;           ///< per row
  float* invMass;          ///< per body
  float* motorForce;       ///< 16 floats per constraint (see rbxJointInfo2::motorForce)
  float erp;
  float cfm;
  float step;
  float invStep;
  float gravity[4];
  rbxWorld* world;
  int32_t iterations;
  void* block;
  char* blockEnd;
  int32_t blockSize;

  /// Clears the instance, allocates and lays out the block, copies the tables,
  /// calls the bodies' force callbacks and counts the rows. h > 0 seconds.
  /// Contacts are contact joints (kind 5), three rows each.
  void setup(rbxWorld* world, rbxBody* const* bodyTable, int32_t nb, rbxJoint* const* joints,
             int32_t nj, rbxJoint* const* contacts, int32_t nc, float h);
  /// Pre-step values, body tags, iteration count, world inertia, free velocities.
  void computeForces();
  /// Rows of constraints first to last - 1.
  void buildRows(int32_t first, int32_t last);
  /// The job form of buildRows.
  void buildRowsRange(int32_t first, int32_t last) { buildRows(first, last); }
  /// Folds the warm start and the motor forces into the velocity changes,
  /// then runs `iterations` sweeps over rows first to last - 1.
  void solveLCP(int32_t first, int32_t last);
  /// Final velocities, saved impulses, feedback.
  void computeVelocities();
  /// Speed limits, positions and orientations, clearing of force and torque.
  void integrate();
  void finishStep() {
    computeVelocities();
    integrate();
  }
  /// The whole step on the calling thread.
  void solveSerial();
  /// Frees the block.
  void release();

 private:
  void foldStartVelocities();
  int32_t bodyIndex(const rbxBody* body) const;
};

/// position += dt v; q += dt 0.5 (0, w) q, normalised; rotation rebuilt.
void rbBodyMoveAndRotate(rbxBody* body, float dt);
