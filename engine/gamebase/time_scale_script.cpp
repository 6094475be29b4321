/*
 * Binds two script functions to one native that ramps the global time scale; the arguments lie
 * four bytes apart, so setTimeFactor differs from rampTimeFactor only in its default ramp of 0.
 */
#include "gamebase/time_scale_script.h"

#include "base/core/time_scale.h"
#include "script/script_vm.h"

namespace {

void nativeRampTimeFactor(CMirtoArgs& args) { g_timeScaleManager->rampTimeFactor(args.getFloat(0), args.getFloat(4)); }

}  // namespace

void registerTimeScriptFunctions() {
  MirtoVirtualMachine::declareNative(nullptr, "void setTimeFactor(float timeFactor, float rampTime = 0.0f)",
                                     nativeRampTimeFactor);
  MirtoVirtualMachine::declareNative(nullptr, "void rampTimeFactor(float timeFactor, float rampTime)",
                                     nativeRampTimeFactor);
}
