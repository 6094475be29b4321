#pragma once

// Territory nodes as the fish goals use them: actors of the "CTerritoryNode"
// class with a radius and a list of navigation polygons (the water the fish
// of that territory swim in). The territory node class fills the access
// hook when it registers; until then a node has radius 0 and no list.
//
// The look-up finds a fish's nearest node (within 200 ft, else 1000 ft) and
// rebuilds the node's polygon list. Feet. Main thread only.

#include <cstdint>
#include <vector>

#include "base/math/vector.h"

class CActorBase;

struct STerritoryNodeAccess {
  /// The node's radius, feet.
  float (*getRadius)(CActorBase* node) = nullptr;
  /// The node's polygon list (indices into the navigation mesh), owned by
  /// the node.
  std::vector<int32_t>* (*getPolygonList)(CActorBase* node) = nullptr;
};

/// Replaces the hook (an empty record restores the default).
void setTerritoryNodeAccess(const STerritoryNodeAccess& access);
float territoryRadius(CActorBase* node);
/// Null without a hook.
std::vector<int32_t>* territoryPolygons(CActorBase* node);

/// How a look-up rebuilds the node's list: water polygons (stored terrain
/// mask exactly 2), widening the radius by sqrt(10) when none lies inside;
/// every polygon, never widening; or water polygons, never widening (the
/// animals' swim goal).
enum class ETerritoryFill { kWaterWidening, kEveryPolygon, kWaterOnly };

/// The nearest "CTerritoryNode" within 200 ft of point (at most 10
/// considered), else within 1000 ft; null when none.
CActorBase* findNearestTerritoryNode(const CVector& point);
/// Rebuilds the node's list and answers the radius squared used (10 times
/// the node's when the widening was needed).
float fillTerritoryPolygons(CActorBase* node, ETerritoryFill fill);
