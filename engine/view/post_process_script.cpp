// Script bindings of the post-processing: the class "CPostProcessFx" with its
// one global "postProcessFx", and the value type "SDOFPlanes" whose new
// values hold the depth-of-field planes in force.
//
// Methods take the object at block offset 0 and their arguments from
// offset 4 on. Every method first checks its object and, on a null one,
// reports "CPostProcessFx::<method> - called on NULL object" and changes
// nothing.

#include <cstdio>

#include "base/core/string_utils.h"
#include "script/script_vm.h"
#include "view/post_process.h"

namespace {

/// The script object behind "CPostProcessFx postProcessFx": four bytes used
/// only as a non-null handle; the methods act on gPostProcessFx.
int32_t s_postProcessObject = 0;

// Compares only the class hash and ignores the object pointer, so a reference matches on exactly
// this one class name. The string has to stay the same as the name in the type record below and in
// the declareClass call, or checkObject would turn down the global itself.
bool isPostProcessClass(const void*, uint32_t classHash) { return classHash == hashString("CPostProcessFx"); }
const SMirtoObjectType g_postProcessScriptType = {"CPostProcessFx", isPostProcessClass};

/// The script value of an SDOFPlanes: four floats in this order.
struct SScriptDOFPlanes {
  // The script reaches these fields by byte offset: 0, 4, 8 and 12, as registerDOFPlanesType
  // declares them. Moving a field means changing its offset there too.
  float startNearDepth;
  float endNearDepth;
  float startFarDepth;
  float endFarDepth;
};
// Guards the size that declareClass is given as a plain 16. It catches an added or widened field,
// but not two fields that change places.
static_assert(sizeof(SScriptDOFPlanes) == 16, "SDOFPlanes is a 16-byte script value");

// Must come first in a method, before any argument is used. It resolves the reference at offset 0
// against the script type and also requires gPostProcessFx to exist; either failure gives the same
// "NULL object" report. On false the error is already set, so the caller just returns.
bool checkObject(CMirtoArgs& args, const char* method) {
  if (MirtoVirtualMachine::getObject(args.getRaw(0), &g_postProcessScriptType) != nullptr && gPostProcessFx != nullptr) {
    return true;
  }
  char text[128];
  std::snprintf(text, sizeof(text), "CPostProcessFx::%s - called on NULL object", method);
  setNativeError(text, kMirtoNativeErrorCode);
  return false;
}

// Sets the error and returns to the caller, so a refusing branch must itself keep away from the
// store.
void reportError(const char* text) { setNativeError(text, kMirtoNativeErrorCode); }

SPostProcessTunables& tunables() { return g_postProcessTunables; }

void nativeReset(CMirtoArgs& args) {
  // Goes through the same init as the engine's own start-up, which puts the tunables back to their
  // defaults but leaves enableHDR as it was.
  if (checkObject(args, "reset")) gPostProcessFx->init();
}

void nativeEnableDOF(CMirtoArgs& args) {
  // The reported name is "mirto_enableDOF" although scripts declare the method as "enableDOF"; the
  // tests compare the full text, so the two names must stay different. The flag is a separate
  // global integer holding 0 or 1, not one of the tunables.
  if (checkObject(args, "mirto_enableDOF")) dofEnabled = args.getBool(4) ? 1 : 0;
}

void nativeSetDOFPlanes(CMirtoArgs& args) {
  if (!checkObject(args, "setDOFPlanes")) return;
  // Asks for the whole 16 bytes behind the reference. A null record ends the call silently: no
  // error is set and the planes in force stay.
  const auto* info = static_cast<const SScriptDOFPlanes*>(args.getPointer(4, int32_t(sizeof(SScriptDOFPlanes))));
  if (info == nullptr) return;
  // A blend time of 0 puts the planes in force at once instead of blending towards them over later
  // updates.
  gPostProcessFx->setDOFPlanes({info->startNearDepth, info->endNearDepth, info->startFarDepth, info->endFarDepth},
                               0.0f);
}

void nativeEnableHDR(CMirtoArgs& args) {
  if (checkObject(args, "mirto_enableHDR")) tunables().enableHDR = args.getBool(4);
}

// A float setter: the method's name and the tunable it writes.
template <float SPostProcessTunables::*Field>
void setFloatTunable(CMirtoArgs& args, const char* method) {
  if (checkObject(args, method)) tunables().*Field = args.getFloat(4);
}

// These wrappers give setFloatTunable the one-parameter signature that the method table needs.
void nativeSetBloomIntensity(CMirtoArgs& a) {
  setFloatTunable<&SPostProcessTunables::bloomFinalIntensity>(a, "setBloomIntensity");
}
void nativeSetBloomMultiplier(CMirtoArgs& a) {
  setFloatTunable<&SPostProcessTunables::bloomMultiplier>(a, "setBloomMultiplier");
}
void nativeSetBloomSize(CMirtoArgs& a) { setFloatTunable<&SPostProcessTunables::bloomSize>(a, "setBloomSize"); }
void nativeSetExposure(CMirtoArgs& a) { setFloatTunable<&SPostProcessTunables::exposure>(a, "setExposure"); }
void nativeSetGrainSize(CMirtoArgs& a) { setFloatTunable<&SPostProcessTunables::grainSize>(a, "setGrainSize"); }
void nativeSetGrainValue(CMirtoArgs& a) { setFloatTunable<&SPostProcessTunables::grainValue>(a, "setGrainValue"); }

void nativeSetContrast(CMirtoArgs& args) {
  if (!checkObject(args, "setContrast")) return;
  const float contrast = args.getFloat(4);
  // Limits without reporting: 3.5 is stored as 2, -1 as 0, and 1.25 stays as it is.
  tunables().contrast = contrast < 0.0f ? 0.0f : contrast > 2.0f ? 2.0f : contrast;
}

void nativeSetBrightThreshold(CMirtoArgs& args) {
  if (!checkObject(args, "setBrightThreshold")) return;
  const float threshold = args.getFloat(4);
  // Zero and negative values are refused with an error and the old threshold stays, unlike the
  // contrast, which is pulled into its range.
  if (threshold > 0.0f) {
    tunables().brightThreshold = threshold;
  } else {
    reportError("CPostProcessFx::setBrightThreshold - threshold must be greater than 0");
  }
}

void nativeSetDOFSettingsGen2(CMirtoArgs& args) {
  if (!checkObject(args, "setDOFSettings_Gen2")) return;
  const int32_t startDistance = args.getInt(4);
  const int32_t step = args.getInt(8);
  const int32_t opacity = args.getInt(12);
  // The checks run in argument order and the first failure is the one reported: 0, 0, 999
  // complains about startDistance alone. Nothing is stored until all three have passed, so a
  // refused call cannot leave a mix of old and new values.
  if (startDistance < 1) {
    reportError("CPostProcessFx::setDOFSettings_Gen2 - startDistance must be greater than 0");
  } else if (step < 1 || step > 500) {
    reportError("CPostProcessFx::setDOFSettings_Gen2 - step must be greater than 0 and less than 501");
  } else if (opacity < 0 || opacity > 255) {
    reportError("CPostProcessFx::setDOFSettings_Gen2 - opacity must be >= 0 and <= 255");
  } else {
    // These three are fields of the post-processing object itself, not tunables.
    gPostProcessFx->dofStartDistance = startDistance;
    gPostProcessFx->dofStep = step;
    gPostProcessFx->dofOpacity = opacity;
  }
}

// The colour-level setters: channel 0-2 and which of the three levels.
enum EColourLevel { kLevelMin, kLevelScale, kLevelMax };

// One body serves nine script methods; the method table instantiates it for every pair of channel
// and level.
template <int Channel, EColourLevel Level>
void nativeSetLevel(CMirtoArgs& args) {
  // Rows follow the channel and columns the level: channel 1 with kLevelMax picks kNames[1][2],
  // "setGreenMax".
  static const char* const kNames[3][3] = {{"setRedMin", "setRedScale", "setRedMax"},
                                           {"setGreenMin", "setGreenScale", "setGreenMax"},
                                           {"setBlueMin", "setBlueScale", "setBlueMax"}};
  if (!checkObject(args, kNames[Channel][Level])) return;
  // The level picks one of three arrays and the channel the element in it. Minimum and maximum are
  // not compared here, so a script may set them in either order.
  float* levels = Level == kLevelMin ? tunables().minLevel : Level == kLevelScale ? tunables().scale : tunables().maxLevel;
  levels[Channel] = args.getFloat(4);
}

void nativeSetGrainEnable(CMirtoArgs& args) {
  if (checkObject(args, "setGrainEnable")) tunables().filmGrain = args.getBool(4);
}

void nativeDOFPlanesConstructor(CMirtoArgs& args) {
  // For a constructor, offset 0 holds the address of the new value's own memory, so checkObject
  // does not apply here.
  auto* planes = static_cast<SScriptDOFPlanes*>(args.getPointer(0, int32_t(sizeof(SScriptDOFPlanes))));
  if (planes == nullptr) return;
  // Starting from the planes in force lets a script change one depth and hand the rest back
  // unchanged through setDOFPlanes. During a blend these are the blended depths of that moment.
  planes->startNearDepth = currentDOFPlanes.startNear;
  planes->endNearDepth = currentDOFPlanes.endNear;
  planes->startFarDepth = currentDOFPlanes.startFar;
  planes->endFarDepth = currentDOFPlanes.endFar;
}

// Four floats own nothing, so there is nothing to release.
void nativeDOFPlanesDestructor(CMirtoArgs&) {}

}  // namespace

void registerDOFPlanesType() {
  MirtoVirtualMachine::declareClass("SDOFPlanes", nullptr, 16);
  MirtoVirtualMachine::declareNative("SDOFPlanes", "void constructor()", nativeDOFPlanesConstructor);
  MirtoVirtualMachine::declareNative("SDOFPlanes", "void destructor()", nativeDOFPlanesDestructor);
  // The offsets must match the field order of SScriptDOFPlanes, because the constructor and
  // setDOFPlanes read and write through that struct.
  MirtoVirtualMachine::declareMember("SDOFPlanes", "float startNearDepth", 0);
  MirtoVirtualMachine::declareMember("SDOFPlanes", "float endNearDepth", 4);
  MirtoVirtualMachine::declareMember("SDOFPlanes", "float startFarDepth", 8);
  MirtoVirtualMachine::declareMember("SDOFPlanes", "float endFarDepth", 12);
}

void registerPostProcessFxScriptClass() {
  MirtoVirtualMachine::declareClass("CPostProcessFx", nullptr, -1);
  // The address of the four-byte object becomes the global's value, and the type record is what
  // checkObject later matches the reference against.
  MirtoVirtualMachine::declareGlobal("CPostProcessFx postProcessFx", &s_postProcessObject, 4, nullptr, nullptr,
                                     &g_postProcessScriptType);
  struct SMethod {
    const char* declaration;
    MirtoNativeFunction function;
  };
  // The parameter list in a declaration has to agree with the offsets its function reads:
  // setDOFSettings_Gen2 takes its three integers from 4, 8 and 12. The tests look methods up by
  // these exact strings, so a changed space or parameter name matters.
  static const SMethod kMethods[] = {
      {"void reset()", nativeReset},
      {"void enableDOF(bool flag)", nativeEnableDOF},
      {"void setDOFPlanes(@SDOFPlanes info)", nativeSetDOFPlanes},
      {"void enableHDR(bool flag)", nativeEnableHDR},
      {"void setBloomIntensity(float intensity)", nativeSetBloomIntensity},
      {"void setBloomMultiplier(float multiplier)", nativeSetBloomMultiplier},
      {"void setBloomSize(float size)", nativeSetBloomSize},
      {"void setExposure(float exp)", nativeSetExposure},
      {"void setContrast(float contrast)", nativeSetContrast},
      {"void setBrightThreshold(float threshold)", nativeSetBrightThreshold},
      {"void setDOFSettings_Gen2(int startDistance, int step, int opacity)", nativeSetDOFSettingsGen2},
      {"void setRedMin(float value)", nativeSetLevel<0, kLevelMin>},
      {"void setRedScale(float value)", nativeSetLevel<0, kLevelScale>},
      {"void setRedMax(float value)", nativeSetLevel<0, kLevelMax>},
      {"void setGreenMin(float value)", nativeSetLevel<1, kLevelMin>},
      {"void setGreenScale(float value)", nativeSetLevel<1, kLevelScale>},
      {"void setGreenMax(float value)", nativeSetLevel<1, kLevelMax>},
      {"void setBlueMin(float value)", nativeSetLevel<2, kLevelMin>},
      {"void setBlueScale(float value)", nativeSetLevel<2, kLevelScale>},
      {"void setBlueMax(float value)", nativeSetLevel<2, kLevelMax>},
      {"void setGrainEnable(bool value)", nativeSetGrainEnable},
      {"void setGrainSize(float value)", nativeSetGrainSize},
      {"void setGrainValue(float value)", nativeSetGrainValue},
  };
  for (const SMethod& method : kMethods) {
    MirtoVirtualMachine::declareNative("CPostProcessFx", method.declaration, method.function);
  }
}
