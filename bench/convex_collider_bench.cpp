// Convex collider benchmark: a plain program that prints a table. A convex
// geom (an icosahedron) against a box, another convex geom, a plane, a sphere
// and a capsule over random poses, touching and apart: us per rbCollide,
// beside Bullet's contact generation for the same shapes and poses (the
// dispatcher's algorithm for the pair, polyhedral features on, public API
// only, as a black-box comparator) when pkg-config finds it, with the
// ratio; then contacts per second over every touching pose on 1, 4 and 8
// threads.
// Run by hand: build/bench/bench_convex_colliders

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "collision/convex_colliders.h"
#include "dynamics/convex_geom.h"
#include "dynamics/primitives.h"
#include "dynamics/rbx_math.h"

#ifdef HAVE_BULLET
#include <BulletCollision/BroadphaseCollision/btCollisionAlgorithm.h>
#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btStaticPlaneShape.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPoses = 3000;
constexpr float kBoxSide = 1.5f;
constexpr float kSphereRadius = 0.7f;
constexpr float kCapsuleRadius = 0.5f;
constexpr float kCapsuleLength = 1.2f;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct SPoint {
  float x, y, z;
};

// An icosahedron of circumradius 1; its outward triangles are the vertex
// triples with every other vertex behind them.
void icosahedron(std::vector<float>& vertices, std::vector<uint16_t>& triangles) {
  // The corners lie sqrt(1 + g * g), about 1.902, from the origin; k, about 0.526, scales them to
  // 1. The face search below works on the unscaled corners, as scaling does not change which side
  // of a plane a point is on.
  const float g = 1.618034f, k = 1.0f / std::sqrt(1.0f + g * g);
  const SPoint p[12] = {{0, 1, g},  {0, -1, g},  {0, 1, -g}, {0, -1, -g}, {1, g, 0},  {-1, g, 0},
                        {1, -g, 0}, {-1, -g, 0}, {g, 0, 1},  {-g, 0, 1},  {g, 0, -1}, {-g, 0, -1}};
  for (const SPoint& v : p) vertices.insert(vertices.end(), {v.x * k, v.y * k, v.z * k});
  auto sub = [&](int a, int b) { return SPoint{p[a].x - p[b].x, p[a].y - p[b].y, p[a].z - p[b].z}; };
  // Tries all 220 triples of corners. A triple is a face when the other nine lie strictly on one
  // side of its plane, which 20 triples pass. If they are behind the normal, the order i, j, l
  // already faces outwards; if they are in front, swapping the last two turns it round.
  for (int i = 0; i < 12; ++i)
    for (int j = i + 1; j < 12; ++j)
      for (int l = j + 1; l < 12; ++l) {
        const SPoint u = sub(j, i), w = sub(l, i);
        const SPoint n = {u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
        bool behind = true, front = true;
        for (int m = 0; m < 12; ++m) {
          if (m == i || m == j || m == l) continue;
          const SPoint d = sub(m, i);
          const float s = n.x * d.x + n.y * d.y + n.z * d.z;
          behind = behind && s < -1e-4f;
          front = front && s > 1e-4f;
        }
        if (behind) triangles.insert(triangles.end(), {uint16_t(i), uint16_t(j), uint16_t(l)});
        if (front) triangles.insert(triangles.end(), {uint16_t(i), uint16_t(l), uint16_t(j)});
      }
}

// kKindNames follows this order and kKinds counts the entries. A new kind needs a name, a case in
// makeGeom, whose default makes the convex geom, and a branch in build, whose last choice is the
// capsule.
enum EKind { kBox, kConvex, kPlane, kSphere, kCapsule, kKinds };
const char* const kKindNames[kKinds] = {"box", "convex", "plane", "sphere", "capsule"};

// Index 0 is the convex geom and index 1 the other one. A rotation is three rows of four floats,
// of which the Bullet transform reads the first three in each row.
struct SPose {
  float rotation[2][12];
  float position[2][3];
};

std::vector<float> g_vertices;
std::vector<uint16_t> g_triangles;

rbxGeom* makeGeom(int kind) {
  switch (kind) {
    case kBox: return rbCreateBox(nullptr, kBoxSide, kBoxSide, kBoxSide);
    case kPlane: return rbCreatePlane(nullptr, 0, 0, 1, 0);
    case kSphere: return rbCreateSphere(nullptr, kSphereRadius);
    case kCapsule: return rbCreateCapsule(nullptr, kCapsuleRadius, kCapsuleLength);
    default:
      return rbCreateConvex(nullptr, g_vertices.data(), int32_t(g_vertices.size() / 3), g_triangles.data(),
                            int32_t(g_triangles.size() / 3), nullptr, nullptr);
  }
}

// A plane keeps the place it was created with, which build matches with an identity transform.
// computeAABB runs last so that the bounds belong to the new pose before the pair is collided.
void setPose(rbxGeom* g, const float* r, const float* p) {
  if (rbGeomGetClass(g) == kGeomClassPlane) return;
  rbGeomSetRotation(g, r);
  rbGeomSetPosition(g, p[0], p[1], p[2]);
  g->computeAABB();
}

// A pair of geoms in one pose, ready to collide.
struct SPair {
  rbxGeom* convex;
  rbxGeom* other;
  int kind;
};

// Normal draws scaled to unit length give evenly spread rotations, and both centres start within
// 1.6 of the origin on each axis. For the plane at z = 0 the convex geom's height is drawn again
// within 1.3: at 1.2 its circumradius of 1 leaves it clear, at 0.5 it crosses the plane.
void randomPose(std::mt19937& rng, int kind, SPose& pose) {
  std::normal_distribution<float> nd(0.0f, 1.0f);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int i = 0; i < 2; ++i) {
    float q[4] = {nd(rng), nd(rng), nd(rng), nd(rng)};
    rbNormalize4(q);
    rbQtoR(q, pose.rotation[i]);
    for (int k = 0; k < 3; ++k) pose.position[i][k] = 1.6f * u(rng);
  }
  if (kind == kPlane) pose.position[0][2] = 1.3f * u(rng);
}

// The poses of one kind split into touching and apart by our colliders.
void makePairs(int kind, std::mt19937& rng, std::vector<SPair>& touching, std::vector<SPair>& apart,
               std::vector<SPose>& touchingPoses, std::vector<SPose>& apartPoses) {
  // Pairs and poses are appended together, so one index means the same pose in both lists. main
  // hands the pose lists to Bullet, which therefore runs on the split made here.
  for (int i = 0; i < kPoses; ++i) {
    SPose pose;
    randomPose(rng, kind, pose);
    SPair pair{makeGeom(kConvex), makeGeom(kind), kind};
    setPose(pair.convex, pose.rotation[0], pose.position[0]);
    setPose(pair.other, pose.rotation[1], pose.position[1]);
    rbGeomContact out[12];
    if (rbCollide(pair.convex, pair.other, 12, out, sizeof(rbGeomContact)) > 0) {
      touching.push_back(pair);
      touchingPoses.push_back(pose);
    } else {
      apart.push_back(pair);
      apartPoses.push_back(pose);
    }
  }
}

// Best of three runs: us per call and contacts per call.
void timeOurs(const std::vector<SPair>& pairs, double* us, double* contacts) {
  *us = 1e30;
  // Aims at about 60,000 calls a run: 1,000 pairs give 60 rounds. The outer max keeps at least one
  // round, and the inner one avoids a division by zero.
  const int rounds = std::max(1, 60000 / std::max<int>(1, int(pairs.size())));
  for (int run = 0; run < 3; ++run) {
    int64_t total = 0;
    const Clock::time_point t0 = Clock::now();
    for (int r = 0; r < rounds; ++r)
      for (const SPair& p : pairs) {
        rbGeomContact out[12];
        total += rbCollide(p.convex, p.other, 12, out, sizeof(rbGeomContact));
      }
    const double calls = double(rounds) * double(pairs.size());
    *us = std::min(*us, secondsSince(t0) * 1e6 / calls);
    *contacts = double(total) / calls;
  }
}

#ifdef HAVE_BULLET

struct SBulletPair {
  btCollisionObject a, b;
  btCollisionAlgorithm* algorithm = nullptr;
  btPersistentManifold* manifold = nullptr;
};

// Owns the Bullet shapes and the pairs made by build. The pairs share the shapes, so the shapes
// are deleted after them. build picks an algorithm per pair ahead of time, and time then measures
// contact generation through it.
class CBulletBench {
 public:
  CBulletBench() : dispatcher_(&config_) {
    hull_ = new btConvexHullShape();
    for (size_t i = 0; i < g_vertices.size(); i += 3)
      hull_->addPoint(btVector3(g_vertices[i], g_vertices[i + 1], g_vertices[i + 2]), false);
    hull_->recalcLocalAabb();
    // Works out the faces from the points, so it must follow them. With these features Bullet can
    // clip faces against each other and return several contacts at once; the zero margin keeps the
    // hull at its exact size.
    hull_->initializePolyhedralFeatures();
    hull_->setMargin(0.0f);
    box_ = new btBoxShape(btVector3(kBoxSide, kBoxSide, kBoxSide) * 0.5f);
    box_->initializePolyhedralFeatures();
    box_->setMargin(0.0f);
    plane_ = new btStaticPlaneShape(btVector3(0, 0, 1), 0);
    sphere_ = new btSphereShape(kSphereRadius);
    // Bullet's height is the distance between the cap centres, so this capsule is 1.2 + 2 * 0.5 =
    // 2.2 long overall, along z.
    capsule_ = new btCapsuleShapeZ(kCapsuleRadius, kCapsuleLength);
  }
  ~CBulletBench() {
    for (SBulletPair* p : pairs_) {
      // The algorithm was constructed in memory that the dispatcher provides, so its destructor is
      // called by hand and the memory then handed back. This has to happen while dispatcher_ still
      // exists, which holds because members are destroyed after this body.
      p->algorithm->~btCollisionAlgorithm();
      dispatcher_.freeCollisionAlgorithm(p->algorithm);
      delete p;
    }
    delete hull_;
    delete box_;
    delete plane_;
    delete sphere_;
    delete capsule_;
  }

  std::vector<SBulletPair*> build(int kind, const std::vector<SPose>& poses) {
    std::vector<SBulletPair*> out;
    btCollisionShape* other = kind == kBox      ? static_cast<btCollisionShape*>(box_)
                              : kind == kConvex ? static_cast<btCollisionShape*>(hull_)
                              : kind == kPlane  ? static_cast<btCollisionShape*>(plane_)
                              : kind == kSphere ? static_cast<btCollisionShape*>(sphere_)
                                                : static_cast<btCollisionShape*>(capsule_);
    for (const SPose& pose : poses) {
      auto* p = new SBulletPair;
      p->a.setCollisionShape(hull_);
      p->b.setCollisionShape(other);
      p->a.setWorldTransform(transform(pose.rotation[0], pose.position[0]));
      if (kind == kPlane) {
        p->b.setWorldTransform(btTransform::getIdentity());
      } else {
        p->b.setWorldTransform(transform(pose.rotation[1], pose.position[1]));
      }
      btCollisionObjectWrapper wa(nullptr, p->a.getCollisionShape(), &p->a, p->a.getWorldTransform(), -1, -1);
      btCollisionObjectWrapper wb(nullptr, p->b.getCollisionShape(), &p->b, p->b.getWorldTransform(), -1, -1);
      p->algorithm = dispatcher_.findAlgorithm(&wa, &wb, nullptr, BT_CONTACT_POINT_ALGORITHMS);
      pairs_.push_back(p);
      out.push_back(p);
    }
    return out;
  }

  // Best of three runs: us per contact generation and contacts per call.
  void time(const std::vector<SBulletPair*>& pairs, double* us, double* contacts) {
    *us = 1e30;
    const int rounds = std::max(1, 60000 / std::max<int>(1, int(pairs.size())));
    btDispatcherInfo info;
    for (int run = 0; run < 3; ++run) {
      int64_t total = 0;
      const Clock::time_point t0 = Clock::now();
      for (int r = 0; r < rounds; ++r)
        for (SBulletPair* p : pairs) {
          btCollisionObjectWrapper wa(nullptr, p->a.getCollisionShape(), &p->a, p->a.getWorldTransform(), -1, -1);
          btCollisionObjectWrapper wb(nullptr, p->b.getCollisionShape(), &p->b, p->b.getWorldTransform(), -1, -1);
          btManifoldResult result(&wa, &wb);
          btManifoldArray manifolds;
          // Fetched before processing so that old contacts can be cleared. Some algorithms create
          // their manifold in their first processCollision, and then this list is still empty.
          p->algorithm->getAllContactManifolds(manifolds);
          // Fresh contacts each call, as rbCollide computes them.
          for (int m = 0; m < manifolds.size(); ++m) manifolds[m]->clearManifold();
          p->algorithm->processCollision(&wa, &wb, info, &result);
          for (int m = 0; m < manifolds.size(); ++m) total += manifolds[m]->getNumContacts();
          // Asks again when nothing existed beforehand, so that contacts in a manifold created by
          // this very call are counted as well.
          if (manifolds.size() == 0) {
            p->algorithm->getAllContactManifolds(manifolds);
            for (int m = 0; m < manifolds.size(); ++m) total += manifolds[m]->getNumContacts();
          }
        }
      const double calls = double(rounds) * double(pairs.size());
      *us = std::min(*us, secondsSince(t0) * 1e6 / calls);
      *contacts = double(total) / calls;
    }
  }

 private:
  static btTransform transform(const float* r, const float* p) {
    return btTransform(btMatrix3x3(r[0], r[1], r[2], r[4], r[5], r[6], r[8], r[9], r[10]),
                       btVector3(p[0], p[1], p[2]));
  }

  // Must be declared ahead of dispatcher_, which is constructed with its address and destroyed
  // before it.
  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_;
  btConvexHullShape* hull_;
  btBoxShape* box_;
  btStaticPlaneShape* plane_;
  btSphereShape* sphere_;
  btCapsuleShapeZ* capsule_;
  std::vector<SBulletPair*> pairs_;
};

#endif

// Contacts per second over every touching pair on a number of threads, each
// thread colliding the whole set.
double contactsPerSecond(const std::vector<SPair>& pairs, int threads) {
  // A rate, so the highest of three runs is kept. Because each thread goes over the whole set, the
  // work grows with the threads: with perfect scaling 8 threads take as long as one and the rate
  // is eight times as high.
  double best = 0.0;
  const int rounds = std::max(1, 40000 / std::max<int>(1, int(pairs.size())));
  for (int run = 0; run < 3; ++run) {
    // One slot per thread, sized before the threads start. A thread counts in a local and writes
    // its slot once at the end, so no lock is needed and the loop does not contend for a shared
    // cache line.
    std::vector<int64_t> counts(size_t(threads), 0);
    std::vector<std::thread> workers;
    const Clock::time_point t0 = Clock::now();
    // t is captured by value because it changes as the loop goes on. The rest is captured by
    // reference, which holds because the threads are joined before these locals go. The threads
    // collide the same geoms at once, so the run depends on rbCollide allowing that.
    for (int t = 0; t < threads; ++t)
      workers.emplace_back([&, t] {
        int64_t total = 0;
        for (int r = 0; r < rounds; ++r)
          for (const SPair& p : pairs) {
            rbGeomContact out[12];
            total += rbCollide(p.convex, p.other, 12, out, sizeof(rbGeomContact));
          }
        counts[size_t(t)] = total;
      });
    // After the joins the slots can be read without locking. The clock stops after them too, so
    // starting and ending the threads is part of the time.
    for (std::thread& w : workers) w.join();
    const double seconds = secondsSince(t0);
    int64_t total = 0;
    for (int64_t c : counts) total += c;
    best = std::max(best, double(total) / seconds);
  }
  return best;
}

}  // namespace

int main() {
  // The order matters: the mesh must exist before CBulletBench and makeGeom read it, and the
  // convex colliders must be installed before makePairs sorts poses by what rbCollide returns.
  icosahedron(g_vertices, g_triangles);
  installConvexColliders();
  std::mt19937 rng(2210);
#ifdef HAVE_BULLET
  CBulletBench bullet;
#endif
  std::printf("Convex geom (icosahedron, %zu faces) against each kind over %d random poses\n",
              g_triangles.size() / 3, kPoses);
  std::vector<SPair> allTouching;
  for (int kind = 0; kind < kKinds; ++kind) {
    std::vector<SPair> touching, apart;
    std::vector<SPose> touchingPoses, apartPoses;
    makePairs(kind, rng, touching, apart, touchingPoses, apartPoses);
    // Copies the pointers, so these geoms must stay alive until the threaded runs at the end.
    allTouching.insert(allTouching.end(), touching.begin(), touching.end());
    for (int set = 0; set < 2; ++set) {
      const std::vector<SPair>& pairs = set == 0 ? touching : apart;
      double us = 0.0, contacts = 0.0;
      timeOurs(pairs, &us, &contacts);
      std::printf("  %-8s %-9s %5zu poses  rbCollide %6.3f us (%.2f contacts)", kKindNames[kind],
                  set == 0 ? "touching" : "apart", pairs.size(), us, contacts);
#ifdef HAVE_BULLET
      double bulletUs = 0.0, bulletContacts = 0.0;
      // The call to build finishes before time is entered, so choosing the algorithms is not
      // timed.
      bullet.time(bullet.build(kind, set == 0 ? touchingPoses : apartPoses), &bulletUs, &bulletContacts);
      std::printf("  Bullet %6.3f us (%.2f contacts)  ratio ours/Bullet %.2f", bulletUs, bulletContacts,
                  us / bulletUs);
#endif
      std::printf("\n");
    }
  }
  std::printf("Contacts per second over all %zu touching pairs\n", allTouching.size());
  for (int threads : {1, 4, 8})
    std::printf("  %d thread%s %12.0f\n", threads, threads == 1 ? " " : "s", contactsPerSecond(allTouching, threads));
  return 0;
}
