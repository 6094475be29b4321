/*
 * Walks a node array by index to find a point's room, tells on which side of a node's plane a box
 * lies, and checks a tree before it is walked. The point walk relies on valid links and on the
 * absence of cycles, so a tree read from a file must pass validateBsp first.
 */
#include "world/bsp.h"

#include <vector>

int32_t findBspRoomForPoint(const SBspNode* nodes, int32_t root, const CVector& point) {
  int32_t index = root;
  while (index >= 0) {
    const SBspNode& node = nodes[index];
    if (node.room >= 0) return node.room;
    if (node.isLeaf()) return -1;
    const float s = node.dot(point);
    index = s >= node.distance ? node.front : node.back;
  }
  return -1;
}

int32_t classifyBoxAgainstNode(const SBspNode& node, const CBoundingBox& box) {
  float lo = 0.0f;
  float hi = 0.0f;
  const float mins[3] = {box.min.x, box.min.y, box.min.z};
  const float maxs[3] = {box.max.x, box.max.y, box.max.z};
  for (int32_t axis = 0; axis < 3; ++axis) {
    const float n = node.normal[axis];
    // The sign of each component picks the box side that gives the lowest and highest n.p, which
    // avoids testing eight corners.
    if (n >= 0.0f) {
      lo += n * mins[axis];
      hi += n * maxs[axis];
    } else {
      lo += n * maxs[axis];
      hi += n * mins[axis];
    }
  }
  // Tested first, so a flat box lying exactly in the plane counts as in front.
  if (lo >= node.distance) return 1;
  if (hi <= node.distance) return -1;
  return 0;
}

bool validateBsp(const SBspNode* nodes, int32_t count, int32_t root, int32_t roomCount,
                 String& error) {
  if (root < 0) return true;
  if (root >= count) {
    error.sprintf("BSP root %d outside its %d nodes.", root, count);
    return false;
  }
  std::vector<uint8_t> reached(size_t(count), 0);
  std::vector<int32_t> pending{root};
  reached[size_t(root)] = 1;
  while (!pending.empty()) {
    const int32_t index = pending.back();
    pending.pop_back();
    const SBspNode& node = nodes[index];
    if (node.room >= roomCount) {
      error.sprintf("BSP node %d names room %d of %d.", index, node.room, roomCount);
      return false;
    }
    if (node.isLeaf()) continue;
    for (const int32_t child : {int32_t(node.front), int32_t(node.back)}) {
      if (child < 0 || child >= count) {
        error.sprintf("BSP node %d has child %d outside its %d nodes.", index, child, count);
        return false;
      }
      if (reached[size_t(child)] != 0) {
        error.sprintf("BSP node %d reaches node %d a second time.", index, child);
        return false;
      }
      // Marked when pushed, not when popped, so a second link is caught at once and no node is
      // queued twice.
      reached[size_t(child)] = 1;
      pending.push_back(child);
    }
  }
  return true;
}
