#pragma once

// Writes effect files (tagged property text) field by field through CWriter,
// for test fixtures and content tools. An SFxEffect describes a whole file:
// header items, variable declarations and data, the frame block, modules
// with their base fields, and the effect's own base fields; the writer
// applies the version rules of each part (frame layouts before and from
// version 21, the base fields' "flags" before 8, "renderOrder" from 9,
// "regionIndex" from 26, "depthBias" from 32, the Orient frame's flag key
// from 22). Damaged files are made from the text (removeLine, replaceValue)
// or from descriptions that break a rule on purpose.

#include <cstdint>
#include <string>
#include <vector>

#include "base/math/angles.h"
#include "base/math/vector.h"
#include "base/text/value_curve.h"

class COutStream;
class String;

/// One property or nested block of a field list.
struct SFxItem {
  enum EKind { eInt, eFloat, eBool, eUInt, eText, eVector, eEuler, eCurve, eColorCurve, eBlock };
  EKind kind = eInt;
  std::string key;
  int32_t i = 0;
  float f = 0.0f;
  uint32_t u = 0;
  std::string text;
  CVector v{0.0f, 0.0f, 0.0f};
  CEulerAngles e{0.0f, 0.0f, 0.0f};  ///< radians; written in degrees
  CDynamicFloat curve;
  CKeyFramedARGB colorCurve;
  std::vector<SFxItem> block;
};

/// A list of items written in order, built with chained calls.
struct SFxFields {
  std::vector<SFxItem> items;

  SFxFields& i(const char* key, int32_t value);
  SFxFields& f(const char* key, float value);
  SFxFields& b(const char* key, bool value);
  SFxFields& u(const char* key, uint32_t value);
  SFxFields& s(const char* key, const char* value);
  SFxFields& v(const char* key, const CVector& value);
  SFxFields& e(const char* key, const CEulerAngles& radians);
  SFxFields& curve(const char* key, const CDynamicFloat& value);
  SFxFields& colorCurve(const char* key, const CKeyFramedARGB& value);
  SFxFields& block(const char* tag, const SFxFields& inner);
};

struct SFxVariable {
  std::string name;
  int32_t type = 2;
  SFxFields fields;  ///< after "name"
};

struct SFxFrame {
  int32_t type = 3;  ///< 3 Effect, 4 Child, 5 Orient (others only for damaged files)
  int32_t positionParent = -2;
  int32_t orientParent = -2;
  int32_t position = -4;     ///< variable reference
  int32_t orientation = -5;  ///< variable reference
  bool allowPerParticleParents = false;
};

struct SFxModuleBase {
  int32_t flags = 0;  ///< written before version 8
  int32_t frameIndex = -3;
  int32_t shapeType = -1;
  SFxFields shapeFields;  ///< "shapeData" when shapeType is not -1
  int32_t regionIndex = -1;
  int32_t renderOrder = 1;
  bool enabled = true;
  std::vector<int32_t> children;
};

struct SFxModule {
  std::string name;
  int32_t type = 1;
  SFxModuleBase base;
  SFxFields own;  ///< after the base fields
};

struct SFxEffect {
  int32_t version = 32;
  float duration = 0.0f;
  float depthBias = 0.0f;
  std::vector<SFxVariable> variables;
  std::vector<SFxFrame> frames{SFxFrame{}};
  std::vector<SFxModule> modules;
  SFxModuleBase effectBase;  ///< the effect's own base fields (children: its top modules)
  std::string effectName = "effect";
};

/// Writes the file; false with CWriter's error text.
bool writeEffect(COutStream* out, const SFxEffect& effect, String& error);
/// The file as text (writing must succeed).
std::string effectText(const SFxEffect& effect);

/// The text without the first line whose key (before " = ") is key.
std::string removeLine(const std::string& text, const char* key);
/// The text with the value of the first line of key replaced.
std::string replaceValue(const std::string& text, const char* key, const char* value);

// ---- variables, one maker per class ------------------------------------------

SFxVariable fxFloatConstant(const char* name, float value);
SFxVariable fxFloatRange(const char* name, float min, float max);
SFxVariable fxFloatVariance(const char* name, float value, float variance);
SFxVariable fxFloatGaussian(const char* name, float mean, float stdDev);
/// pairs: value, probability, value, probability, ...
SFxVariable fxFloatDistribution(const char* name, const std::vector<float>& pairs);
SFxVariable fxFloatDistributionCurve(const char* name, const std::vector<float>& points);
SFxVariable fxFloatCodeInput(const char* name, float defaultValue, float min, float max);
SFxVariable fxFloatConstantCurve(const char* name, const CDynamicFloat& curve);
SFxVariable fxFloatRangeCurve(const char* name, const CDynamicFloat& low, const CDynamicFloat& high);
SFxVariable fxFloatVarianceCurve(const char* name, const CDynamicFloat& curve, float variance);
SFxVariable fxVectorConstant(const char* name, const CVector& value);
SFxVariable fxVectorRange(const char* name, const CVector& p1, const CVector& p2);
SFxVariable fxVectorBox(const char* name, const CVector& min, const CVector& max, bool surfaceOnly);
SFxVariable fxVectorPerturb(const char* name, const CVector& value, float angleDegrees);
SFxVariable fxVectorSphere(const char* name, const CVector& center, float radius, bool surfaceOnly);
SFxVariable fxVectorCodeInput(const char* name, const CVector& defaultValue, float maxLength);
SFxVariable fxVectorOrientAndLength(const char* name, int32_t orient, int32_t length);
SFxVariable fxVectorLengthByTime(const char* name, const CVector& direction, const CDynamicFloat& curve);
SFxVariable fxVectorByTime(const char* name, const CDynamicFloat& x, const CDynamicFloat& y, const CDynamicFloat& z);
SFxVariable fxOrientConstant(const char* name, const CEulerAngles& radians);
SFxVariable fxOrientRandom(const char* name, bool p, bool h, bool b);
SFxVariable fxOrientVariance(const char* name, const CEulerAngles& base, const CEulerAngles& variance);
SFxVariable fxOrientByTime(const char* name, const CDynamicFloat& a0, const CDynamicFloat& a1, const CDynamicFloat& a2);
SFxVariable fxColorConstant(const char* name, uint32_t value);
SFxVariable fxColorConstantCurve(const char* name, const CKeyFramedARGB& curve);
SFxVariable fxOrientCodeInput(const char* name, const CEulerAngles& defaultValue);
SFxVariable fxColorCodeInput(const char* name, uint32_t defaultColor);

/// A constant curve.
CDynamicFloat fxConstantCurve(float value);
/// A clamped key-frame curve through (time, value) pairs.
CDynamicFloat fxKeyCurve(const std::vector<float>& timeValuePairs);

// ---- modules -------------------------------------------------------------------

/// A particle system's own fields: "particleMemorySize" and the
/// "attribOffset" block with the first attribCount attribute names.
SFxFields fxParticleSystemFields(int32_t attribCount);
/// A shape module's own fields (the shape's keys at the module's level).
SFxFields fxSphereFields(bool surfaceOnly, float thickness, float radius, bool hemisphere);
SFxFields fxBoxFields(bool surfaceOnly, float thickness, const CVector& size, bool oneDirectionNormals);
SFxFields fxCylinderFields(bool surfaceOnly, float thickness, float radius, float height);
SFxFields fxConeFields(bool surfaceOnly, float thickness, float radius1, float radius2, float height);

/// Coefficients of the collision kinds: variable references (-3 is the
/// built-in one).
struct SFxCoefficients {
  bool killOnCollide = false;
  bool splitCor = false;
  int32_t cor = -3;
  int32_t perpCor = -3;
  int32_t paraCor = -3;
};
/// A collision plane's own fields for a file of that version:
/// "positionOnGround" from 29, "groundOffset" from 31, "collideEffectName"
/// from 13.
SFxFields fxCollisionPlaneFields(int32_t version, bool positionOnGround, float groundOffset,
                                 const SFxCoefficients& c, const char* collideEffectName);
SFxFields fxCollisionFields(const SFxCoefficients& c, const char* collideEffectName);
/// A meta effect's own fields: "spawnAtLifetimePct" (variable reference)
/// and "attached" from version 18.
SFxFields fxMetaEffectFields(int32_t version, const char* childEffect, int32_t spawnAtLifetimePct, bool attached);
SFxFields fxSoundEffectFields(const char* soundName);
