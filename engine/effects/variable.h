#pragma once

// Effect variables: the typed value sources that an effect's modules and
// frames refer to by index. Each variable decides how its value is produced
// each time it is asked: a constant, a random draw, a curve over time, or a
// per-instance code input.
//
// Four kinds (float, vector, orientation, colour) each add their evaluation
// operations; the concrete classes are made by the variable factory from the
// type numbers of the effect file (2 to 31, 12, 22 and 27 being the kinds).
// References: index 0 and up selects the effect's variable of that index,
// -2 to -7 the six built-in constants (below), anything else nothing.
//
// Evaluation allocates nothing; random kinds draw from the effects' random
// stream (effects_heap.h), one step per drawn number. The time argument is
// whatever the caller measures its curves against (seconds of instance age,
// or a particle's normalised age); only code inputs read the instance.

#include <cstdint>

#include "base/core/engine_string.h"
#include "base/math/angles.h"
#include "base/math/matrix.h"
#include "base/math/vector.h"

class CEffect;
class CEffectInstance;
class CReader;

/// Kind type numbers, the types the four bases carry.
enum EVariableKind : int32_t {
  eVariableKind_Float = 1,
  eVariableKind_Vector = 12,
  eVariableKind_Orient = 22,
  eVariableKind_Color = 27,
};

enum EVariableType : int32_t {
  eVariable_FloatConstant = 2,
  eVariable_FloatRange = 3,
  eVariable_FloatVariance = 4,
  eVariable_FloatGaussian = 5,
  eVariable_FloatDistribution = 6,
  eVariable_FloatDistributionCurve = 7,
  eVariable_FloatCodeInput = 8,
  eVariable_FloatConstantCurve = 9,
  eVariable_FloatRangeCurve = 10,
  eVariable_FloatVarianceCurve = 11,
  eVariable_VectorConstant = 13,
  eVariable_VectorRange = 14,
  eVariable_VectorBox = 15,
  eVariable_VectorPerturb = 16,
  eVariable_VectorSphere = 17,
  eVariable_VectorCodeInput = 18,
  eVariable_VectorOrientAndLength = 19,
  eVariable_VectorLengthByTime = 20,
  eVariable_VectorByTime = 21,
  eVariable_OrientConstant = 23,
  eVariable_OrientRandom = 24,
  eVariable_OrientVariance = 25,
  eVariable_OrientByTime = 26,
  eVariable_ColorConstant = 28,
  eVariable_ColorConstantCurve = 29,
  eVariable_OrientCodeInput = 30,
  eVariable_ColorCodeInput = 31,
};

/// Built-in constant indices.
enum EBuiltinVariable : int32_t {
  eBuiltin_ZeroFloat = -2,
  eBuiltin_OneFloat = -3,
  eBuiltin_ZeroVector = -4,
  eBuiltin_ZeroOrient = -5,
  eBuiltin_WhiteColor = -6,
  eBuiltin_BlackColor = -7,
};

class CPyrolumeVariable {
 public:
  virtual ~CPyrolumeVariable() = default;
  /// The object's size plus the storage of its curves or arrays.
  virtual int32_t getMemorySize() const;
  /// Reads the variable's fields ("name" first) from its opened block.
  virtual bool read(CReader& reader, String& error);
  /// A variable is leaving the effect: references to it become built-ins.
  virtual void forgetVariable(const CPyrolumeVariable* variable) {}

  /// The kind type number (EVariableKind).
  int32_t getKind() const { return m_kind; }
  bool isCodeInput() const {
    return type == eVariable_FloatCodeInput || type == eVariable_VectorCodeInput ||
           type == eVariable_OrientCodeInput || type == eVariable_ColorCodeInput;
  }

  String name;
  int32_t type;
  CEffect* effect = nullptr;

 protected:
  explicit CPyrolumeVariable(int32_t kind) : type(kind), m_kind(kind) {}

 private:
  int32_t m_kind;
};

class CFloatBase : public CPyrolumeVariable {
 public:
  virtual float evaluate(float time, const CEffectInstance* instance) const = 0;
  /// out[i] = evaluate (times[i], instance) for i from 0 to count - 1, in
  /// that order (a random kind draws in that order too): the modules that
  /// evaluate one variable for every particle make one call, not one a
  /// particle.
  virtual void evaluateEach(float* out, const float* times, int32_t count, const CEffectInstance* instance) const;
  /// True when evaluate draws nothing, so that the same time always gives
  /// the same value and evaluations may be shared or reordered.
  virtual bool isSteady() const { return false; }
  virtual float getMax() const = 0;
  virtual float getMin() const = 0;

 protected:
  CFloatBase() : CPyrolumeVariable(eVariableKind_Float) {}
};

class CVectorBase : public CPyrolumeVariable {
 public:
  virtual void evaluate(CVector& out, float time, const CEffectInstance* instance) const = 0;

 protected:
  CVectorBase() : CPyrolumeVariable(eVariableKind_Vector) {}
};

class COrientBase : public CPyrolumeVariable {
 public:
  virtual void evaluate(CEulerAngles& out, float time, const CEffectInstance* instance) const = 0;
  /// The matrix of the angles evaluate gives (the constant keeps its own).
  virtual void evaluateMatrix(CMatrix& out, float time, const CEffectInstance* instance) const;

 protected:
  COrientBase() : CPyrolumeVariable(eVariableKind_Orient) {}
};

class CColorBase : public CPyrolumeVariable {
 public:
  /// 0xAARRGGBB.
  virtual uint32_t evaluate(float time, const CEffectInstance* instance) const = 0;

 protected:
  CColorBase() : CPyrolumeVariable(eVariableKind_Color) {}
};

/// A new variable of the type owned by effect. A type the factory does not
/// create is the fatal error "PYROLUME - Out of memory".
CPyrolumeVariable* createVariable(CEffect* effect, int32_t type);

/// The built-in constant of index -2 to -7; null for any other index.
CPyrolumeVariable* getBuiltinVariable(int32_t index);
/// -2 to -7 for a built-in constant; 0 otherwise.
int32_t getBuiltinVariableIndex(const CPyrolumeVariable* variable);
/// Names the six built-in constants (the manager's start-up).
void nameBuiltinVariables();

/// The kind the reference must have (EVariableKind).
///
/// Reads key as an int index and resolves it through effect (built-ins
/// included). Nothing selected: "Variable with %d index not found in
/// effect"; a variable of another kind: "Variable %d of '%s' is not a %s
/// variable". Either fails.
bool readVariableReference(CEffect* effect, const char* key, CReader& reader, int32_t kind,
                           CPyrolumeVariable*& out, String& error);

/// Typed forms of readVariableReference.
bool readFloatReference(CEffect* effect, const char* key, CReader& reader, CFloatBase*& out, String& error);
bool readVectorReference(CEffect* effect, const char* key, CReader& reader, CVectorBase*& out, String& error);
bool readOrientReference(CEffect* effect, const char* key, CReader& reader, COrientBase*& out, String& error);
bool readColorReference(CEffect* effect, const char* key, CReader& reader, CColorBase*& out, String& error);

/// The built-in constants, typed.
CFloatBase* builtinZeroFloat();
CFloatBase* builtinOneFloat();
CVectorBase* builtinZeroVector();
COrientBase* builtinZeroOrient();
CColorBase* builtinWhiteColor();
CColorBase* builtinBlackColor();

/// One normal deviate clamped to [-c, c] through the stream's shared cache.
float drawNormalDeviate(float clamp);

/// The default value a code-input variable's entry starts with: one float,
/// three floats or a colour in the first words.
void getCodeInputDefault(const CPyrolumeVariable* variable, uint32_t out[3]);
/// Words a code input of that variable copies from its source: 1 or 3.
inline int32_t getCodeInputWords(const CPyrolumeVariable* variable) {
  return variable->type == eVariable_VectorCodeInput || variable->type == eVariable_OrientCodeInput ? 3 : 1;
}
