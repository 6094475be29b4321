#include "vehicles/boat_def.h"

CBoatDef::CBoatDef() {}
void CBoatDef::setSteering(float steering) {}
void CBoatDef::setBrake(float brake) {}
void CBoatDef::setThrottle(float throttle) {}
void CBoatDef::selectReverseGear() {}
int32_t CBoatDef::selectForwardGear() { return 1; }
void CBoatDef::switchEngineOff() {}
void CBoatDef::setOwner(CVehicleBase* owner) { CVehicleDef::setOwner(owner); }
void CBoatDef::step(SVehicleState& state, float dt) {}
void CBoatDef::update(SVehicleState& state, float dt) {}
void CBoatDef::applyUprightTorque(SVehicleState& state) const {}
