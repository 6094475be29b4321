#include "vehicles/hull_model.h"

float gripCurve(float driftAngle) { return 0.0f; }
void SHullPoint::applyBuoyancy(SVehicleState& state) {}
void SHullPoint::applyGrip(SVehicleState& state) {}
void SHullPoint::applyDrive(SVehicleState& state) {}
void SHullPoint::applyTrollingDrive(SVehicleState& state) {}
void SHullPoint::applyForwardDrag(SVehicleState& state) {}
SHullModel::SHullModel() {}
void SHullModel::setOwner(CBoatDef* boatDef) { owner = boatDef; }
void SHullModel::placePoints(const CVector& boundsMin, const CVector& boundsMax) {}
void SHullModel::init(float mass, float gravity) {}
void SHullModel::update(const SVehicleState& state, float dt) {}
void SHullModel::step(SVehicleState& state) {}
void SHullModel::applyYawModel(SVehicleState& state) {}
void SHullModel::applyTrollingYaw(SVehicleState& state) {}
void SHullModel::limitRates(SVehicleState& state) {}
bool SHullModel::isTrolling() const { return false; }
