/*
 * Moves point masses by the forces gathered on them and lets springs add equal and opposite forces
 * to a pair. Integrating leaves the forces in place, so they must be cleared before the next step
 * or they count again.
 */
#include "fishing/point_mass.h"

#include <cmath>

PhysicsNode::PhysicsNode(float nodeMass)
    : mass(nodeMass), position(0, 0, 0), velocity(0, 0, 0), force(0, 0, 0) {}

void PhysicsNode::clearForces() { force.clear(); }

void PhysicsNode::reset() {
  position.clear();
  velocity.clear();
  force.clear();
}

void PhysicsNode::integrate(float dt) {
  // Mass must not be zero. With mass 2, force 4 and dt 0.5, a resting node gains speed 1 and moves
  // 0.5 in the same step.
  const float scale = dt / mass;
  velocity.x += force.x * scale;
  velocity.y += force.y * scale;
  velocity.z += force.z * scale;
  position += velocity * dt;
}

LureNode::LureNode(float nodeMass, CLure* lureOwner)
    : PhysicsNode(nodeMass), heading(0, 0, 0), owner(lureOwner), headingForce(0, 0, 0), spare(0, 0, 0) {}

void LureNode::clearForces() {
  PhysicsNode::clearForces();
  headingForce.clear();
}

void LureNode::reset() {
  PhysicsNode::reset();
  headingForce.clear();
}

void LureNode::integrate(float dt) {
  heading += headingForce * dt;
  // The cheap estimate only decides whether there is a heading at all; the
  // rescale itself uses the true length.
  if (heading.fastLength() > 0.0f) heading.setLength(kHeadingLength);
  PhysicsNode::integrate(dt);
}

PhysicsSpring::PhysicsSpring(PhysicsNode* first, PhysicsNode* second, float springStiffness, float rest,
                             float springDamping, bool ropeOnly)
    : a(first),
      b(second),
      stiffness(springStiffness),
      restLength(rest),
      damping(springDamping),
      tensionOnly(ropeOnly) {}

void PhysicsSpring::apply() {
  const CVector d = a->position - b->position;
  const float len = d.length();
  lastForce = 0.0f;
  // Coincident nodes give no direction, and the division below would be by zero.
  if (len == 0.0f) return;
  if (tensionOnly && !(len > restLength)) return;
  // With stiffness 10, rest 1 and d = (2, 0, 0), a gets -10 along x and b gets +10, drawing them
  // together.
  const CVector f = d * (-stiffness * (len - restLength) / len);
  a->force += f;
  b->force -= f;
  lastForce = f.length();
}
