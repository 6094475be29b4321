/*
 * Builds the field lists that particle modules write after their base fields. Each maker returns
 * an SFxFields, which fxModule stores as the own list of a complete SFxModule; writeEffect later
 * writes it in the order built here. Makers that take a version choose keys by it, and that number
 * has to match the SFxEffect's version, since nothing ties the two together.
 */
#include "effect_writer/particle_module_fields.h"

// Only frameIndex is set in the base; the rest keeps its defaults, so the module is enabled and
// has no shape block or children until the caller changes that.
SFxModule fxModule(const char* name, int32_t type, int32_t frameIndex, const SFxFields& own) {
  SFxModule m;
  m.name = name;
  m.type = type;
  m.base.frameIndex = frameIndex;
  m.own = own;
  return m;
}

// Before version 7 the three burst arguments are ignored.
SFxFields fxEmitterFields(int32_t version, bool initVelFromNormal, int32_t initialSpeed, int32_t emissionRate,
                          bool randomBursts, int32_t particlePerBurst, int32_t timeBetweenBursts) {
  SFxFields f;
  f.b("initVelFromNormal", initVelFromNormal).i("initialSpeed", initialSpeed).i("emissionRate", emissionRate);
  if (version >= 7) {
    f.b("randomBursts", randomBursts).i("particlePerBurst", particlePerBurst).i("timeBetweenBursts",
                                                                                 timeBetweenBursts);
  }
  return f;
}

// Produces three layouts. From 28 it writes "modelName", "boneCount" and a block per bone; 27 has
// the same blocks after "dfmInstance", without a count; older versions use flat keys.
// particleSpacing is used only before 27, and density only from 27. boneCount is written as
// passed, not taken from bones.size().
SFxFields fxSkeletalEmitterFields(int32_t version, const char* modelName, int32_t boneCount,
                                  const std::vector<SFxSkeletalBone>& bones, float particleSpacing) {
  SFxFields f;
  if (version >= 28) {
    f.s("modelName", modelName).i("boneCount", boneCount);
  } else {
    f.s("dfmInstance", modelName);
  }
  // One buffer serves all the keys, which works because each added item copies its key before the
  // next print overwrites it.
  char key[40];
  if (version >= 27) {
    for (size_t i = 0; i < bones.size(); ++i) {
      SFxFields bone;
      __builtin_snprintf(key, sizeof(key), "activeBone_%d", static_cast<int32_t>(i));
      bone.b(key, bones[i].active);
      __builtin_snprintf(key, sizeof(key), "boneRadius_%d", static_cast<int32_t>(i));
      bone.f(key, bones[i].radius);
      __builtin_snprintf(key, sizeof(key), "boneDensity_%d", static_cast<int32_t>(i));
      bone.f(key, bones[i].density);
      __builtin_snprintf(key, sizeof(key), "bone_%d", static_cast<int32_t>(i));
      // Added after its fields, since block() copies the list as it stands.
      f.block(key, bone);
    }
    return f;
  }
  // Two separate loops keep the flat layout grouped by field: two bones give activeBone_0,
  // activeBone_1, boneRadius_0, boneRadius_1.
  for (size_t i = 0; i < bones.size(); ++i) {
    __builtin_snprintf(key, sizeof(key), "activeBone_%d", static_cast<int32_t>(i));
    f.b(key, bones[i].active);
  }
  for (size_t i = 0; i < bones.size(); ++i) {
    __builtin_snprintf(key, sizeof(key), "boneRadius_%d", static_cast<int32_t>(i));
    f.f(key, bones[i].radius);
  }
  f.f("particleSpacing", particleSpacing);
  return f;
}

SFxFields fxInitialVelocityFields(int32_t initialVelocity) {
  SFxFields f;
  f.i("initialVelocity", initialVelocity);
  return f;
}

// Before version 16 both aspect ratio arguments are dropped and only the two sizes remain.
SFxFields fxInitialSizeFields(int32_t version, bool useAspectRatio, int32_t aspectRatio, int32_t sizeX,
                              int32_t sizeY) {
  SFxFields f;
  if (version >= 16) f.b("useAspectRatio", useAspectRatio).i("aspectRatio", aspectRatio);
  f.i("initialSizeX", sizeX).i("initialSizeY", sizeY);
  return f;
}

// Version 30 writes "relativeTo" itself, 12 to 29 only the older flag, 6 to 11 the flag and
// "variance", and versions below 6 just the orientation.
SFxFields fxInitialOrientationFields(int32_t version, int32_t initialOrientation, int32_t relativeTo,
                                     int32_t variance) {
  SFxFields f;
  f.i("initialOrientation", initialOrientation);
  if (version >= 30) {
    f.i("relativeTo", relativeTo);
  } else if (version >= 6) {
    // The older flag can express only one choice: 2 becomes true, while 0 and 1 both become false.
    f.b("fromInitVel", relativeTo == 2);
    if (version < 12) f.i("variance", variance);
  }
  return f;
}

SFxFields fxInitialRotationRateFields(int32_t initialRotationRate) {
  SFxFields f;
  f.i("initialRotationRate", initialRotationRate);
  return f;
}

SFxFields fxInitialColorFields(int32_t initialColor) {
  SFxFields f;
  f.i("initialColor", initialColor);
  return f;
}

SFxFields fxLifetimeFields(int32_t lifetime) {
  SFxFields f;
  f.i("lifetime", lifetime);
  return f;
}

SFxFields fxAccelerationFields(int32_t acceleration) {
  SFxFields f;
  f.i("acceleration", acceleration);
  return f;
}

SFxFields fxDragFields(int32_t dragIntensity, int32_t dragType) {
  SFxFields f;
  f.i("dragIntensity", dragIntensity).i("dragType", dragType);
  return f;
}

SFxFields fxAttractionFields(int32_t attractionIntensity, int32_t attractionType) {
  SFxFields f;
  f.i("attractionIntensity", attractionIntensity).i("attractionType", attractionType);
  return f;
}

SFxFields fxSizeMultiplierFields(int32_t sizeX, int32_t sizeY, int32_t sizeZ) {
  SFxFields f;
  f.i("sizeX", sizeX).i("sizeY", sizeY).i("sizeZ", sizeZ);
  return f;
}

// The key starts with a capital C, unlike the other keys in these lists, and removeLine and
// replaceValue match case exactly.
SFxFields fxColorFields(const CKeyFramedARGB& color) {
  SFxFields f;
  f.colorCurve("Color", color);
  return f;
}

SFxFields fxAnimatedTextureFields(int32_t version, int32_t mode, float framesPerSecond, int32_t numberOfFrames,
                                  bool blendBetweenFrames, int32_t initialAnimationFrame) {
  SFxFields f;
  f.i("mode", mode).f("framesPerSecond", framesPerSecond).i("numberOfFrames", numberOfFrames);
  // Sits between the frame count and the initial frame, so it cannot simply be appended at the
  // end.
  if (version >= 12) f.b("blendBetweenFrames", blendBetweenFrames);
  f.i("initialAnimationFrame", initialAnimationFrame);
  return f;
}

// Keys are added at several versions, some in the middle of the list. Version 18, for example, has
// the billboard keys and "roundNormals", but still uses "sortParticles" and lacks "pivotPos" and
// "lightingMode".
SFxFields fxQuadRendererFields(int32_t version, const SFxQuadRenderer& quad) {
  SFxFields f;
  if (version >= 17) f.i("billboardAxis", quad.billboardAxis).i("billboardStyle", quad.billboardStyle);
  f.i("blendMode", quad.blendMode);
  if (version >= 23) {
    f.i("sortType", quad.sortType).b("writeZBuffer", quad.writeZBuffer);
  } else {
    // The older key is a boolean, so only sortType 1 gives true; a sortType of 2 becomes false,
    // and writeZBuffer is not written.
    f.b("sortParticles", quad.sortType == 1);
  }
  f.s("texture", quad.texture.c_str()).b("useMaterial", quad.useMaterial).s("materialName", quad.materialName.c_str());
  if (version >= 5) f.b("roundNormals", quad.roundNormals);
  if (version >= 19) f.i("pivotPos", quad.pivotPos);
  if (version >= 24) f.i("lightingMode", quad.lightingMode);
  return f;
}

// Only "lightingMode" depends on the version here.
SFxFields fxStripRendererFields(int32_t version, const SFxStripRenderer& strip) {
  SFxFields f;
  f.i("orientStyle", strip.orientStyle).i("blendMode", strip.blendMode).s("texture", strip.texture.c_str());
  f.b("useMaterial", strip.useMaterial).s("materialName", strip.materialName.c_str());
  f.f("vRepeat", strip.vRepeat).i("vOffset", strip.vOffset);
  if (version >= 24) f.i("lightingMode", strip.lightingMode);
  return f;
}

namespace {

// Appends the shared last keys in place, so it must be called after the model's own keys. Version
// 20 gets "pivotPos" alone, and versions below 19 get neither.
void modelRendererTail(SFxFields& f, int32_t version, int32_t pivotPos, int32_t lightingMode) {
  if (version >= 19) f.i("pivotPos", pivotPos);
  if (version >= 24) f.i("lightingMode", lightingMode);
}

}  // namespace

SFxFields fxModelRendererFields(int32_t version, const char* modelName, int32_t pivotPos, int32_t lightingMode) {
  SFxFields f;
  f.s("modelInstance", modelName);
  modelRendererTail(f, version, pivotPos, lightingMode);
  return f;
}

// Differs from the plain model maker in its "dfmInstance" key and the added animation name;
// neither pointer may be null, as both are copied into strings.
SFxFields fxDeformableModelRendererFields(int32_t version, const char* modelName, const char* animName,
                                          int32_t pivotPos, int32_t lightingMode) {
  SFxFields f;
  f.s("dfmInstance", modelName).s("animName", animName);
  modelRendererTail(f, version, pivotPos, lightingMode);
  return f;
}
