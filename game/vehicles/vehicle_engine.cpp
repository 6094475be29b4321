#include "vehicles/vehicle_engine.h"

void CVehicleEngine::setBoatItem(CItemBoat* item) {}
void CVehicleEngine::update(const SVehicleState& state, float dt) {}
float CVehicleEngine::getThrust(float speedMph) { return 0.0f; }
float CVehicleEngine::getFullThrust(float speedMph) { return 0.0f; }
void CVehicleEngine::autoShift(float speedMph) {}
void CVehicleEngine::refreshDragTable() {}
CVector CVehicleEngine::computeDrag(const CVector& velocity, float area) const { return CVector(0, 0, 0); }
void CVehicleEngine::applyDrag(SVehicleState& state) const {}
float CVehicleEngine::getFrontalArea() const { return 0.0f; }
float CVehicleEngine::getBoostFactor() const { return 1.0f; }
void setVehicleLevelKindSource(int32_t (*source)()) {}
