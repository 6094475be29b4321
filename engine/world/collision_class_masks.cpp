/*
 * Looks up a query class's part mask in a constant table, falling back to entry 0 outside it.
 */
#include "world/collision_class_masks.h"

#include <atomic>
#include <cstdio>

namespace {

const uint32_t kMasks[kCollisionClassCount] = {
    0x5004, 0x1204, 0x5004,     0x1001002, 0x1084, 0x1404,     0x1804, 0x1000,
    0x5004, 0x5004, 0x5004, 0x20005004, 0x401004, 0x5004, 0x1404, 0x401004,
};

std::atomic<bool> g_reported{false};

}  // namespace

uint32_t getCollisionClassMask(int32_t collisionClass) {
  if (collisionClass >= 0 && collisionClass < kCollisionClassCount) return kMasks[collisionClass];
  // exchange sets the flag and returns its old value in one step, so only one thread prints.
  if (!g_reported.exchange(true)) {
    std::fprintf(stderr, "getCollisionClassMask - class %d outside 0-15, class 0's mask used\n",
                 collisionClass);
  }
  return kMasks[0];
}
