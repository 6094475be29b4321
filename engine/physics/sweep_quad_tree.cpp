// The object set's quad tree: two-dimensional, on x and z (y keys are
// carried but never tested). An object sits in the node where the descent
// from the root stops: the first node whose centre line, on x or on z, the
// object's box touches or straddles, or a leaf. New objects find their first
// pairs by walking only the nodes whose regions their box can reach.

#include "physics/sweep_objects.h"

namespace {

bool overlaps(const SSweepObject* a, const SSweepObject* b) {
  for (int axis = 0; axis < 3; ++axis)
    if (a->minEnd.key[axis] > b->maxEnd.key[axis] || a->maxEnd.key[axis] < b->minEnd.key[axis])
      return false;
  return true;
}

// The child the descent takes from the node, or -1 when it stops there.
int32_t descendOnce(const SSweepQuadNode& n, const SSweepObject* o) {
  int q = 0;
  if (o->minEnd.key[0] > n.centre[0]) {
    q |= 1;
  } else if (o->maxEnd.key[0] >= n.centre[0]) {
    return -1;
  }
  if (o->minEnd.key[2] > n.centre[2]) {
    q |= 2;
  } else if (o->maxEnd.key[2] >= n.centre[2]) {
    return -1;
  }
  return n.child[q];
}

}  // namespace

bool CSweepObjects::quadNodeContains(int32_t node, const SSweepObject* o) const {
  const SSweepQuadNode& n = quadTree.nodes[node];
  return n.bounds[0] <= o->minEnd.key[0] && n.bounds[3] >= o->maxEnd.key[0] &&
         n.bounds[2] <= o->minEnd.key[2] && n.bounds[5] >= o->maxEnd.key[2];
}

int32_t CSweepObjects::findQuadNode(const SSweepObject* object) const {
  int32_t node = quadTree.root;
  for (;;) {
    const int32_t child = descendOnce(quadTree.nodes[node], object);
    if (child < 0) return node;
    node = child;
  }
}

void CSweepObjects::placeObjectInQuadTree(SSweepObject* object, bool) {
  // The node is always the one the descent gives, even when the current node
  // still holds the object: an object that shrank, or now touches an
  // ancestor's centre line, moves, so every object sits where a descent
  // stops. The descent is five steps at most.
  const int32_t root = quadTree.root;
  const int32_t target = quadNodeContains(root, object) ? findQuadNode(object) : root;
  if (target == object->node) return;
  unlinkObjectFromQuadTree(object);
  SSweepQuadNode& n = quadTree.nodes[target];
  object->nodePrev = nullptr;
  object->nodeNext = n.nodeObjects;
  if (n.nodeObjects) n.nodeObjects->nodePrev = object;
  n.nodeObjects = object;
  object->node = static_cast<int16_t>(target);
}

void CSweepObjects::unlinkObjectFromQuadTree(SSweepObject* object) {
  if (object->node < 0) return;
  if (object->nodePrev) {
    object->nodePrev->nodeNext = object->nodeNext;
  } else {
    quadTree.nodes[object->node].nodeObjects = object->nodeNext;
  }
  if (object->nodeNext) object->nodeNext->nodePrev = object->nodePrev;
  object->nodeNext = object->nodePrev = nullptr;
  object->node = -1;
}

void CSweepObjects::queryQuadOverlaps(SSweepObject* object) {
  // Five levels with at most four children pushed per node.
  int32_t stack[4 * 5 + 1];
  int32_t top = 0;
  stack[top++] = quadTree.root;
  const int32_t slot = object->id;
  while (top > 0) {
    const SSweepQuadNode& n = quadTree.nodes[stack[--top]];
    for (SSweepObject* o = n.nodeObjects; o; o = o->nodeNext) {
      if (o->id != slot && overlaps(o, object) && pairFilter(o->id, slot))
        allocPairElem(o->id, slot);
    }
    unsigned keep = 0xF;  // bit q: visit quadrant q
    if (object->minEnd.key[0] > n.centre[0]) {
      keep &= 0xA;  // quadrants 1 and 3
    } else if (object->maxEnd.key[0] < n.centre[0]) {
      keep &= 0x5;  // 0 and 2
    }
    if (object->minEnd.key[2] > n.centre[2]) {
      keep &= 0xC;  // 2 and 3
    } else if (object->maxEnd.key[2] < n.centre[2]) {
      keep &= 0x3;  // 0 and 1
    }
    for (int q = 0; q < 4; ++q)
      if ((keep & (1u << q)) && n.child[q] >= 0) stack[top++] = n.child[q];
  }
}
