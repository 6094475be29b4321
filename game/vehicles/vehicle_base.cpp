#include "vehicles/vehicle_base.h"

#include "entity/startup_registrations.h"
#include "vehicles/vehicle_def.h"

CEntityClassType& CVehicleBase::s_classType = g_entityClass_CVehicleBase;

CVehicleBase::CVehicleBase()
    : m_spareState(CVector(0, 0, 0), nullptr), m_state(CVector(0, 0, kVehicleStateReferenceZ), this) {}

CVehicleBase::~CVehicleBase() {}

CEntityClassType* CVehicleBase::getClassType() const { return &s_classType; }
uint32_t CVehicleBase::getClassSize() const { return CActor::getClassSize(); }
void CVehicleBase::setEnabled(bool enable) { CActor::setEnabled(enable); }
bool CVehicleBase::setup(String& error, CStrList* warnings) { return CActor::setup(error, warnings); }
void CVehicleBase::process(float frameTime) {}
void CVehicleBase::deactivate(int32_t reason) { CActor::deactivate(reason); }
int32_t CVehicleBase::addToDisplayList(IDisplayList* list) { return 0; }
bool CVehicleBase::collidesWith(ICollisionQuery* query) { return false; }
void CVehicleBase::setVelocity(const CVector& velocity) { m_state.setLocalVelocity(velocity); }
IActorModel* CVehicleBase::getDeformableModelInstance() { return m_model.getActorModel(); }
void CVehicleBase::getInertialVelocity(CVector& out) { out = m_state.localVelocity; }
void CVehicleBase::placeAtActor() {}
void CVehicleBase::initDrivingState() {}
bool CVehicleBase::attachDriver(CActorBase* actor) { return false; }
void CVehicleBase::setPhysicsActive(bool active) {}
void CVehicleBase::stopMotion() {}
float CVehicleBase::getSignedSpeed() const { return 0.0f; }
float CVehicleBase::getSpeedometerSpeed() const { return 0.0f; }
float CVehicleBase::getHorizontalSpeedSquared() const { return 0.0f; }
void CVehicleBase::computeForces(void* vehicle, float* force, float* torque, float dt) {}
void CVehicleBase::postStep(void* vehicle) {}
void CVehicleBase::copyActorPoseToState() {}
void CVehicleBase::recordMotion() {}
void CVehicleBase::registerClass() {}
void registerVehicleClass() {}
