/*
 * Finds the territory node nearest to a point and rebuilds the polygon list that a node owns from
 * the navigation mesh. The node's radius and list are reached through one hook record shared by
 * the whole file, so it has to be installed before a fill can produce a list. A fill counts the
 * matching polygons first, settles the radius from that count, checks the size and then scans
 * again to write.
 */
#include "fish/fish_territory.h"

#include "actors/actor_base.h"
#include "ai/nav_mesh.h"
#include "base/core/fatal_error.h"
#include "world/portal_set_queries.h"

namespace {

constexpr float kNearRadius = 200.0f;
constexpr float kFarRadius = 1000.0f;
constexpr int32_t kSearchCapacity = 10;
constexpr uint32_t kWaterMask = 2u;
// Multiplies the squared radius, so a node of 20 ft goes from 400 to 4000, a reach of about 63 ft.
constexpr float kWidening = 10.0f;
// The node's list is a growable array with a fixed ceiling.
constexpr int32_t kMaxPolygonList = 65536;

STerritoryNodeAccess s_access;

int32_t countInside(CActorBase* node, float radiusSq, bool waterOnly, std::vector<int32_t>* out) {
  CNavMesh& mesh = navMesh();
  const CVector centre = node->getPosition();
  int32_t count = 0;
  for (int32_t i = 0; i < mesh.polyCount(); ++i) {
    const SNavPoly& poly = mesh.poly(i);
    if (waterOnly) {
      // The part index is range-checked before it is used. The mask has to equal water exactly, so
      // a polygon with a further bit set is left out.
      if (poly.part < 0 || poly.part >= mesh.partCount() || mesh.part(poly.part).storedMask != kWaterMask) continue;
    }
    // Strict comparison on the polygon's centre: a radius of 0 matches nothing, and a polygon that
    // merely overlaps the edge is not counted.
    if (!((poly.centre - centre).lengthSquared() < radiusSq)) continue;
    ++count;
    if (out != nullptr) out->push_back(i);
  }
  return count;
}

}  // namespace

void setTerritoryNodeAccess(const STerritoryNodeAccess& access) { s_access = access; }

float territoryRadius(CActorBase* node) {
  return node != nullptr && s_access.getRadius != nullptr ? s_access.getRadius(node) : 0.0f;
}

std::vector<int32_t>* territoryPolygons(CActorBase* node) {
  return node != nullptr && s_access.getPolygonList != nullptr ? s_access.getPolygonList(node) : nullptr;
}

CActorBase* findNearestTerritoryNode(const CVector& point) {
  CActorBase* found[kSearchCapacity] = {};
  int32_t count = findEntitiesInSphere(point, kNearRadius, found, kSearchCapacity, "CTerritoryNode", 0xFFFFFFFFu);
  if (count <= 0) count = findEntitiesInSphere(point, kFarRadius, found, kSearchCapacity, "CTerritoryNode", 0xFFFFFFFFu);
  CActorBase* best = nullptr;
  float bestSq = 0.0f;
  for (int32_t i = 0; i < count && i < kSearchCapacity; ++i) {
    if (found[i] == nullptr) continue;
    const float sq = (found[i]->getPosition() - point).lengthSquared();
    // On equal distances the earlier entry of the search stays.
    if (best == nullptr || sq < bestSq) {
      best = found[i];
      bestSq = sq;
    }
  }
  return best;
}

float fillTerritoryPolygons(CActorBase* node, ETerritoryFill fill) {
  const float r = territoryRadius(node);
  float radiusSq = r * r;
  std::vector<int32_t>* list = territoryPolygons(node);
  const bool water = fill != ETerritoryFill::kEveryPolygon;
  int32_t count = countInside(node, radiusSq, water, nullptr);
  if (count == 0 && fill == ETerritoryFill::kWaterWidening) {
    radiusSq *= kWidening;
    count = countInside(node, radiusSq, water, nullptr);
  }
  if (count > kMaxPolygonList)
    FATAL_ERROR("Attempt to grow array beyond max allowed allocation size of %d", kMaxPolygonList);
  if (list != nullptr) {
    // The list is emptied even when the count is 0, so polygons of an earlier fill do not linger.
    list->clear();
    list->reserve(size_t(count));
    countInside(node, radiusSq, water, list);
  }
  return radiusSq;
}
