#pragma once

// The own fields of the emitter, initial-value, lifetime, force and
// over-life modules, written with the keys each file version holds (the
// caller passes the effect's version). Variable arguments are variable
// references: an effect variable's index, or -2 to -7 for the built-ins.

#include <cstdint>
#include <string>
#include <vector>

#include "effect_writer/effect_writer.h"

/// A module of the type with a frame and own fields (no shape, no children).
SFxModule fxModule(const char* name, int32_t type, int32_t frameIndex, const SFxFields& own);

/// Emitter: "initVelFromNormal", "initialSpeed", "emissionRate"; from version
/// 7 "randomBursts", "particlePerBurst", "timeBetweenBursts".
SFxFields fxEmitterFields(int32_t version, bool initVelFromNormal, int32_t initialSpeed, int32_t emissionRate,
                          bool randomBursts, int32_t particlePerBurst, int32_t timeBetweenBursts);

/// One bone of a skeletal emitter.
struct SFxSkeletalBone {
  bool active = false;
  float radius = 1.0f;
  float density = 10.0f;
};
/// Skeletal emitter. From version 28 "modelName" and "boneCount"; older
/// files "dfmInstance" (the model's file name as a skinned-model value).
/// Bones: from version 27 one unnamed block per bone; older files every
/// "activeBone_%d", every "boneRadius_%d", then "particleSpacing".
SFxFields fxSkeletalEmitterFields(int32_t version, const char* modelName, int32_t boneCount,
                                  const std::vector<SFxSkeletalBone>& bones, float particleSpacing);

SFxFields fxInitialVelocityFields(int32_t initialVelocity);
/// From version 16 "useAspectRatio" and "aspectRatio".
SFxFields fxInitialSizeFields(int32_t version, bool useAspectRatio, int32_t aspectRatio, int32_t sizeX,
                              int32_t sizeY);
/// From version 30 "relativeTo"; versions 6 to 29 "fromInitVel" (relativeTo
/// 2), before 12 followed by "variance"; older files nothing more.
SFxFields fxInitialOrientationFields(int32_t version, int32_t initialOrientation, int32_t relativeTo,
                                     int32_t variance = -5);
SFxFields fxInitialRotationRateFields(int32_t initialRotationRate);
SFxFields fxInitialColorFields(int32_t initialColor);
SFxFields fxLifetimeFields(int32_t lifetime);

SFxFields fxAccelerationFields(int32_t acceleration);
SFxFields fxDragFields(int32_t dragIntensity, int32_t dragType);
SFxFields fxAttractionFields(int32_t attractionIntensity, int32_t attractionType);
SFxFields fxSizeMultiplierFields(int32_t sizeX, int32_t sizeY, int32_t sizeZ);
SFxFields fxColorFields(const CKeyFramedARGB& color);
/// From version 12 "blendBetweenFrames".
SFxFields fxAnimatedTextureFields(int32_t version, int32_t mode, float framesPerSecond, int32_t numberOfFrames,
                                  bool blendBetweenFrames, int32_t initialAnimationFrame);

/// A quad renderer's own fields.
struct SFxQuadRenderer {
  int32_t billboardAxis = 0;
  int32_t billboardStyle = 0;
  int32_t blendMode = 0;
  int32_t sortType = 0;
  bool writeZBuffer = false;
  std::string texture = "white.tga";
  bool useMaterial = false;
  std::string materialName = "fx_default";
  bool roundNormals = false;
  int32_t pivotPos = -4;
  int32_t lightingMode = 0;
};
/// From version 17 "billboardAxis" and "billboardStyle"; "blendMode"; from
/// 23 "sortType" and "writeZBuffer", older files "sortParticles" (sortType
/// 1); "texture", "useMaterial", "materialName"; from 5 "roundNormals"; from
/// 19 "pivotPos"; from 24 "lightingMode".
SFxFields fxQuadRendererFields(int32_t version, const SFxQuadRenderer& quad);

/// A strip renderer's own fields.
struct SFxStripRenderer {
  int32_t orientStyle = 0;
  int32_t blendMode = 0;
  std::string texture = "white.tga";
  bool useMaterial = false;
  std::string materialName = "fx_default";
  float vRepeat = 1.0f;
  int32_t vOffset = -2;
  int32_t lightingMode = 0;
};
/// "orientStyle", "blendMode", "texture", "useMaterial", "materialName",
/// "vRepeat", "vOffset"; from version 24 "lightingMode".
SFxFields fxStripRendererFields(int32_t version, const SFxStripRenderer& strip);

/// A model renderer: "modelInstance" (the model's name); from version 19
/// "pivotPos"; from 24 "lightingMode".
SFxFields fxModelRendererFields(int32_t version, const char* modelName, int32_t pivotPos = -4,
                                int32_t lightingMode = 0);
/// A deformable-model renderer: "dfmInstance" (the skinned model's file
/// name), "animName"; from version 19 "pivotPos"; from 24 "lightingMode".
SFxFields fxDeformableModelRendererFields(int32_t version, const char* modelName, const char* animName,
                                          int32_t pivotPos = -4, int32_t lightingMode = 0);
