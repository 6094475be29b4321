/*
 * Keeps a copy of the hook record, so the record passed in may be a temporary; a null hook is
 * tested at each read.
 */
#include "ai/path_point_access.h"

namespace {
SPathPointAccess g_access;
}

void setPathPointAccess(const SPathPointAccess& access) { g_access = access; }

uint32_t getPathPointTypeFlags(CActorBase* pathPoint) {
  return g_access.getTypeFlags != nullptr ? g_access.getTypeFlags(pathPoint) : 0u;
}
