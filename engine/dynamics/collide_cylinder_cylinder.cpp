#include "dynamics/colliders.h"
int32_t rbCollideCylinderCylinder(rbxGeom*, rbxGeom*, int32_t, rbGeomContact*, int32_t) { return 0; }
