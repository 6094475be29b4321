#pragma once

// The script functions over the time scale (base/core/time_scale.h).

/// Declares "void setTimeFactor(float timeFactor, float rampTime = 0.0f)"
/// and "void rampTimeFactor(float timeFactor, float rampTime)".
void registerTimeScriptFunctions();
