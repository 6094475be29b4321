#pragma once

// Drawing with a material: CMaterialGen3::select (render/material.h) makes
// the device state match the material (textures into their stages with
// their addressing, animated texture transforms, the material's shader
// values, alpha testing and blending) and hands it to the shader choice.
// This header holds the state selection keeps besides the device's.
//
// Threads: the main thread.

#include <cstdint>

class CMaterialGen3;

/// The material selected last; null once cleared (the drawing layer's
/// mini3d_services::clearCurrentMaterial, when the drawing alpha changes,
/// the stages are reset or the texture cache is emptied).
CMaterialGen3* getCurrentMaterial();
/// Clears the current material and unbinds its shader set, so that the next
/// draws choose among the built-in shaders.
void deselectMaterial();

/// The material animation time in seconds, which texture transforms
/// evaluate at; the game's frame timing advances it.
float getMaterialTime();
void setMaterialTime(float seconds);
void advanceMaterialTime(float seconds);

/// Declares the script record type "SMaterialVariable" (72 bytes) with its
/// constructor and destructor natives, which do nothing.
void registerMaterialVariableType();

/// The context-draw saved state: drawing through a render context saves the
/// drawing layer's lighting mode, render flags and cull mode on entry, sets
/// contextDrawActive and puts the saved values back on exit. Selection
/// inside such a draw must restore what the context saved, not whatever an
/// earlier material in the same draw left behind.
extern uint8_t contextDrawActive;
extern uint32_t contextSavedLightingMode;
extern uint32_t contextSavedRenderFlags;
extern uint32_t contextSavedCullMode;

/// The states material selection restores for a material.
struct SMaterialRestoreStates {
  uint32_t lightingMode;
  uint32_t renderFlags;
  uint32_t cullMode;
};
/// Inside a context draw the saved values, otherwise the drawing layer's
/// current ones.
SMaterialRestoreStates getMaterialRestoreStates();
