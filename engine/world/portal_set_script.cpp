/*
 * Lets scripts reach the portal set's rooms, lights, breakers, moon and fog, along with the sky
 * box, water and wind. The register functions hand the script machine declaration strings paired
 * with native functions; a native reads its arguments from CMirtoArgs by byte offset, calls the
 * world object and writes any result at offset 0. Breaker references and wind go through s_hooks,
 * which starts out null and is filled by setPortalSetScriptHooks. Until then a breaker lookup
 * yields no object and the wind calls do nothing.
 */
#include "world/portal_set_script.h"

#include "base/core/engine_string.h"
#include "base/core/seam_registry.h"
#include "script/script_value.h"
#include "script/script_vm.h"
#include "world/portal_light.h"
#include "world/portal_set.h"
#include "world/sky_box.h"
#include "world/water.h"

namespace {

// The same descriptor is passed when a reference is made and when it is read back, so both sides
// agree on the type.
const SMirtoObjectType kRoomType = {"CRoom", nullptr};
const SMirtoObjectType kPortalLightType = {"CPortalLight", nullptr};
// Pi divided by 180: 90 degrees becomes about 1.5708.
constexpr float kScriptDegreesToRadians = 0.01745329238474369f;

SPortalSetScriptHooks s_hooks = {nullptr, nullptr, nullptr, nullptr, nullptr};


uint32_t roomRef(CRoom* room) { return MirtoVirtualMachine::getObjectRef(room, 0, &kRoomType); }

uint32_t lightRef(CPortalLight* light) { return MirtoVirtualMachine::getObjectRef(light, 0, &kPortalLightType); }

// Fetches the room a method was called on. On null it raises the native error and returns null,
// and the caller then leaves its result unwritten.
CRoom* roomOf(CMirtoArgs& args, int32_t offset, const char* message) {
  auto* room = static_cast<CRoom*>(args.getObject(offset, &kRoomType));
  if (room == nullptr) setNativeError(message, kMirtoNativeErrorCode);
  return room;
}

// The offset is where the light's own reference lies, just after the space for the result: 0 for a
// void method, 4 after a bool or float, 12 after a vector.
CPortalLight* lightOf(CMirtoArgs& args, int32_t offset, const char* method) {
  auto* light = static_cast<CPortalLight*>(args.getObject(offset, &kPortalLightType));
  if (light == nullptr) setNullObjectError("CPortalLight", method);
  return light;
}

// ------------------------------------------------ CRoom

void nativeRoomGetName(CMirtoArgs& args) {
  if (CRoom* room = roomOf(args, 4, "CRoom::getName - called on NULL object")) args.setString(0, room->name);
}

void nativeRoomEnablePart(CMirtoArgs& args) {
  // The message names the method as it was once called.
  if (CRoom* room = roomOf(args, 4, "CRoom::enableParts - called on NULL object")) {
    // The result is at 0, the room at 4, the name at 8 and the flag at 12. The flag is passed as
    // exactly 0 or 1, since enablePart ignores other values.
    args.setInt(0, room->enablePart(args.getString(8), args.getBool(12) ? 1 : 0));
  }
}

// ------------------------------------------------ CPortalLight

void nativeLightEnable(CMirtoArgs& args) {
  if (CPortalLight* light = lightOf(args, 0, "enable")) light->enabled = args.getBool(4) ? 1 : 0;
}

void nativeLightIsEnabled(CMirtoArgs& args) {
  if (CPortalLight* light = lightOf(args, 4, "isEnabled")) args.setBool(0, light->enabled != 0);
}

void nativeLightSetColor(CMirtoArgs& args) {
  if (CPortalLight* light = lightOf(args, 0, "setColor")) {
    light->setColorFloat(args.getFloat(4), args.getFloat(8), args.getFloat(12));
  }
}

void nativeLightGetColor(CMirtoArgs& args) {
  // The vector result fills offsets 0 to 11, which pushes the light's reference to 12.
  if (CPortalLight* light = lightOf(args, 12, "getColor")) args.setVector(0, light->getColorFloat());
}

void nativeLightSetIntensity(CMirtoArgs& args) {
  if (CPortalLight* light = lightOf(args, 0, "setIntensity")) light->setIntensityClamped(args.getFloat(4));
}

void nativeLightGetIntensity(CMirtoArgs& args) {
  if (CPortalLight* light = lightOf(args, 4, "getIntensity")) args.setFloat(0, light->intensity);
}

// ------------------------------------------------ global functions

void nativeFindLightByName(CMirtoArgs& args) {
  const int32_t i = gPortalSet->findLightByName(args.getString(4));
  // An unknown name gives a raw 0, meaning no object, and raises no error, so the script has to
  // test the result.
  args.setRaw(0, i >= 0 ? lightRef(&gPortalSet->lights[i]) : 0u);
}

void nativeResetBreakers(CMirtoArgs&) { gPortalSet->resetBreakers(); }

void nativeFindBreakerByName(CMirtoArgs& args) {
  const int32_t i = gPortalSet->findBreakerIndex(args.getString(4));
  // The set knows breakers by index only; the hook turns an index into a script reference. Without
  // it even a breaker that was found comes back as 0.
  args.setRaw(0, i >= 0 && s_hooks.breakerRef != nullptr ? s_hooks.breakerRef(i) : 0u);
}

void nativeFindRoomByName(CMirtoArgs& args) {
  const int32_t i = gPortalSet->findRoomByName(args.getString(4));
  args.setRaw(0, i >= 0 ? roomRef(gPortalSet->getRoom(i)) : 0u);
}

void nativeFindRoomForPoint(CMirtoArgs& args) {
  // Unlike the lookups by name, a miss here raises a native error as well as returning 0. It comes
  // up whenever the point leads to no room, whatever the message says about the set having none.
  CRoom* room = gPortalSet->getRoom(gPortalSet->findRoomForPoint(args.getVector(4)));
  if (room == nullptr) {
    setNativeError("WARNING: findRoomForPoint - failed?  There aren't any rooms!", kMirtoNativeErrorCode);
    args.setRaw(0, 0u);
    return;
  }
  args.setRaw(0, roomRef(room));
}

void nativeSetMoonColor(CMirtoArgs& args) { gPortalSet->setMoonColor(args.getInt(0), args.getInt(4), args.getInt(8)); }

void nativeFadeMoonColor(CMirtoArgs& args) {
  gPortalSet->fadeMoonColor(args.getInt(0), args.getInt(4), args.getInt(8), args.getFloat(12));
}

void nativeSetMoonDir(CMirtoArgs& args) { gPortalSet->setMoonDir(args.getVector(0)); }

void nativeMoveMoon(CMirtoArgs& args) { gPortalSet->moveMoon(args.getFloat(0), args.getFloat(4), args.getFloat(8)); }

// Scripts give degrees and the sky box takes radians. The slam flag is passed on as it is.
void nativeSetSkyboxAngle(CMirtoArgs& args) {
  gSkyBox->setAngles(args.getFloat(0) * kScriptDegreesToRadians, args.getFloat(4) * kScriptDegreesToRadians,
                     args.getFloat(8) * kScriptDegreesToRadians, args.getBool(12));
}

void nativeSetFog(CMirtoArgs& args) {
  // The keep rules of CPortalSet::setFog reach the script: setFog(-1, -1, -1, 100, 500, -1, 2)
  // moves only the two distances, with a ramp time of 2.
  gPortalSet->setFog(args.getInt(0), args.getInt(4), args.getInt(8), args.getFloat(12), args.getFloat(16),
                     args.getFloat(20), args.getFloat(24));
}

void nativeSetUnderwaterFog(CMirtoArgs& args) {
  // At once: the water has no fog ramp, so the ramp time is not used.
  gWater->fogRed = args.getInt(0);
  gWater->fogGreen = args.getInt(4);
  gWater->fogBlue = args.getInt(8);
  gWater->fogBegin = args.getFloat(12);
  gWater->fogEnd = args.getFloat(16);
  gWater->fogMax = args.getFloat(20);
}

void setWaterColour(float* colour, CMirtoArgs& args) {
  // Brings 0 to 255 down to 0 to 1: 51 becomes 0.2. There is no limit, so 510 gives 2.0. The
  // components lie at offsets 0, 4 and 8.
  for (int32_t k = 0; k < 3; ++k) colour[k] = static_cast<float>(args.getInt(4 * k)) / 255.0f;
}

// The water colours are static members of CWater, so setting them does not go through gWater.
void nativeSetDeepWaterColor(CMirtoArgs& args) { setWaterColour(CWater::deepWaterColor, args); }

void nativeSetShallowWaterColor(CMirtoArgs& args) { setWaterColour(CWater::shallowWaterColor, args); }

void nativeSetGlobalWindHeading(CMirtoArgs& args) {
  // The angle is handed over unconverted, unlike the sky box angles. Without a hook the call is
  // silently ignored, as in the other wind natives.
  if (s_hooks.setGlobalWindHeading != nullptr) s_hooks.setGlobalWindHeading(args.getFloat(0));
}

void nativeSetGlobalWindPitch(CMirtoArgs& args) {
  if (s_hooks.setGlobalWindPitch != nullptr) s_hooks.setGlobalWindPitch(args.getFloat(0));
}

void nativeSetGlobalWindMagnitudeMax(CMirtoArgs& args) {
  // The upper and lower limits are set separately and are not compared here.
  if (s_hooks.setGlobalWindMagnitudeMax != nullptr) s_hooks.setGlobalWindMagnitudeMax(args.getFloat(0));
}

void nativeSetGlobalWindMagnitudeMin(CMirtoArgs& args) {
  if (s_hooks.setGlobalWindMagnitudeMin != nullptr) s_hooks.setGlobalWindMagnitudeMin(args.getFloat(0));
}

struct SNative {
  const char* declaration;
  MirtoNativeFunction function;
};

}  // namespace

// Replaces all the hooks together, so a caller filling only some must start from
// getPortalSetScriptHooks or it clears the rest.
void setPortalSetScriptHooks(const SPortalSetScriptHooks& hooks) { s_hooks = hooks; }
const SPortalSetScriptHooks& getPortalSetScriptHooks() { return s_hooks; }

const CSeamRegistration kSetScriptBreakersSeam("the set script's breakers",
                                               [] { return s_hooks.breakerRef != nullptr; });
// Wind counts as connected only when all four setters are there.
const CSeamRegistration kSetScriptWindSeam("the set script's global wind", [] {
  return s_hooks.setGlobalWindHeading != nullptr && s_hooks.setGlobalWindPitch != nullptr &&
         s_hooks.setGlobalWindMagnitudeMax != nullptr && s_hooks.setGlobalWindMagnitudeMin != nullptr;
});

void registerRoomScriptClass() {
  MirtoVirtualMachine::declareClass("CRoom", nullptr, -1);
  MirtoVirtualMachine::declareNative("CRoom", "string getName()", nativeRoomGetName);
  // The declaration fixes the offsets the native reads. Changing the result type, or the order or
  // type of a parameter, means changing the native too.
  MirtoVirtualMachine::declareNative("CRoom", "int enablePart(string partName, bool flag)", nativeRoomEnablePart);
}

void registerPortalLightScriptClass() {
  static const SNative kMethods[] = {
      {"void enable(bool flag)", nativeLightEnable},
      {"bool isEnabled()", nativeLightIsEnabled},
      {"void setColor(float r, float g, float b)", nativeLightSetColor},
      {"vector getColor()", nativeLightGetColor},
      {"void setIntensity(float intensity)", nativeLightSetIntensity},
      {"float getIntensity()", nativeLightGetIntensity},
  };
  MirtoVirtualMachine::declareClass("CPortalLight", nullptr, -1);
  // The class is declared before its methods are added to it by name.
  for (const SNative& m : kMethods) MirtoVirtualMachine::declareNative("CPortalLight", m.declaration, m.function);
}

// Declares the global functions. Having no object reference, they find their first argument at
// offset 0 when they return nothing, and at 4 after a returned reference.
void registerPortalSetScript() {
  static const SNative kFunctions[] = {
      {"@CPortalLight findLightByName(string name)", nativeFindLightByName},
      {"void resetBreakers()", nativeResetBreakers},
      {"@CBreaker findBreakerByName(string name)", nativeFindBreakerByName},
      {"@CRoom findRoomByName(string name)", nativeFindRoomByName},
      {"@CRoom findRoomForPoint(vector wPos)", nativeFindRoomForPoint},
      {"void setMoonColor(int r, int g, int b)", nativeSetMoonColor},
      {"void fadeMoonColor(int r, int g, int b, float fadetime)", nativeFadeMoonColor},
      {"void setMoonDir(vector v)", nativeSetMoonDir},
      {"void moveMoon(float heading, float angle, float time)", nativeMoveMoon},
      {"void setSkyboxAngle(float pitch, float bank, float heading, bool slam = false)", nativeSetSkyboxAngle},
      {"void setFog(int r, int g, int b, float beginDistance, float endDistance, float maxValue, float rampTime)",
       nativeSetFog},
      {"void setUnderwaterFog(int r, int g, int b, float beginDistance, float endDistance, float maxValue, float "
       "rampTime)",
       nativeSetUnderwaterFog},
      {"void setDeepWaterColor(int r, int g, int b)", nativeSetDeepWaterColor},
      {"void setShallowWaterColor(int r, int g, int b)", nativeSetShallowWaterColor},
      {"void setGlobalWindHeading(float angle)", nativeSetGlobalWindHeading},
      {"void setGlobalWindPitch(float angle)", nativeSetGlobalWindPitch},
      {"void setGlobalWindMagnitudeMax(float mag)", nativeSetGlobalWindMagnitudeMax},
      {"void setGlobalWindMagnitudeMin(float mag)", nativeSetGlobalWindMagnitudeMin},
  };
  // The null class name makes these global functions and not methods.
  for (const SNative& f : kFunctions) MirtoVirtualMachine::declareNative(nullptr, f.declaration, f.function);
}
