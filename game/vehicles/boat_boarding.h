#pragma once

// How anglers find boats: the angler's boarding seam over the level's
// vehicle entry nodes ("VehicleEntryNode*") and boats ("Boat*"), and the NPC
// anglers' seam over the anglers and their boats. installBoatSeams installs
// both; start-up and tests call it.
//
// Feet. Main thread only.

#include "angler/angler.h"

/// The angler's boarding seam: the first entry node whose entry radius
/// holds the angler, and the first boat within that radius of it whose
/// motor is off; the first node whose exit radius holds the angler.
class CBoatBoarding final : public IAnglerBoarding {
 public:
  IAnglerVehicle* findBoatToBoard(CAngler& angler) override;
  bool findExitNode(CAngler& angler, CVector& position, CEulerAngles& angles) override;
};

/// Installs the boarding seam into the angler's seams and the NPC anglers'
/// seam; null arguments are not needed: the objects are the module's own.
void installBoatSeams();
