#pragma once

// The tackle's own small mass-spring kit, apart from the rigid-body physics:
// a point mass with explicit forces (PhysicsNode), the lure's variant that
// also steers a heading (LureNode), and a spring joining two point masses
// (PhysicsSpring). The rod tip is one point mass, the lure another, the line
// a chain of up to 200 joined by rope springs. Callers clear forces, add
// forces, apply springs and integrate every node with the frame time; there
// is no fixed sub-step. Feet, pounds and seconds. Main thread only.

#include "base/math/vector.h"

class CLure;

class PhysicsNode {
 public:
  PhysicsNode() : PhysicsNode(1.0f) {}
  explicit PhysicsNode(float nodeMass);
  virtual ~PhysicsNode() = default;

  void addForce(float x, float y, float z) {
    force.x += x;
    force.y += y;
    force.z += z;
  }
  virtual void clearForces();
  /// Position, velocity and force back to zero.
  virtual void reset();
  /// Semi-implicit Euler: the velocity takes force / mass over dt first and
  /// the position moves with the new velocity. Forces stay accumulated.
  virtual void integrate(float dt);

  float mass;
  CVector position;
  CVector velocity;
  CVector force;
  bool fixed = false;  ///< kept for the record; the tackle never reads it
};

/// The lure's point mass: a heading (kept at length 5, or zero) turned by
/// heading impulses.
class LureNode : public PhysicsNode {
 public:
  LureNode(float nodeMass, CLure* lureOwner);

  void addHeadingForce(float x, float y, float z) {
    headingForce.x += x;
    headingForce.y += y;
    headingForce.z += z;
  }
  void clearForces() override;
  /// Clears position, velocity, force and heading force; the heading stays.
  void reset() override;
  /// Turns the heading by the heading force over dt, brings a non-zero
  /// heading back to length 5, then integrates as a point mass.
  void integrate(float dt) override;

  static constexpr float kHeadingLength = 5.0f;

  CVector heading;
  CLure* owner;
  CVector headingForce;
  CVector spare;
};

/// A spring between two point masses; a tension-only spring is a rope that
/// pulls only while stretched beyond its rest length. damping is stored but
/// not used.
class PhysicsSpring {
 public:
  PhysicsSpring() = default;
  PhysicsSpring(PhysicsNode* first, PhysicsNode* second, float springStiffness, float rest,
                float springDamping, bool ropeOnly);
  virtual ~PhysicsSpring() = default;

  /// Adds -stiffness (L - rest) d / L to a and its opposite to b, with
  /// d = a - b; nothing for coincident nodes or a slack rope.
  virtual void apply();

  PhysicsNode* a = nullptr;
  PhysicsNode* b = nullptr;
  float stiffness = 1.0f;
  float restLength = 1.0f;
  float damping = 0.0f;
  bool tensionOnly = false;
  float lastForce = 0.0f;  ///< size of the force the last apply gave
};
