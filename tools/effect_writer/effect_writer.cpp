/*
 * Builds in-memory descriptions of effect files and turns them into tagged text. The fx makers
 * fill SFxFields lists, whose items pair a key and a kind with a value, and those lists hang off
 * the variables, modules and base fields of an SFxEffect. writeEffect walks that tree in file
 * order through CWriter, and the first failed write ends the walk by returning false up through
 * the helpers. Order matters: items come out as they were added, declarations precede data, and
 * version tests decide which keys appear. removeLine and replaceValue edit finished text such as
 * effectText returns.
 */
#include "effect_writer/effect_writer.h"

#include <cstdio>

#include "base/core/engine_string.h"
#include "base/io/memory_stream.h"
#include "base/text/property_value.h"
#include "base/text/property_writer.h"

namespace {

// Sets kind and key only; the value members keep their defaults until the calling adder fills the
// one that matches the kind.
SFxItem item(SFxItem::EKind kind, const char* key) {
  SFxItem it;
  it.kind = kind;
  it.key = key;
  return it;
}

// Declared early because writeItem and writeItems call each other: a block item holds a further
// list of items.
bool writeItems(CWriter& w, const std::vector<SFxItem>& items, String& error);

// Picks the CWriter call by kind and reads just the member that kind uses, so values left in other
// members have no effect.
bool writeItem(CWriter& w, const SFxItem& it, String& error) {
  const char* key = it.key.c_str();
  switch (it.kind) {
    case SFxItem::eInt:
      return w.writeInt(key, it.i, error);
    case SFxItem::eFloat:
      return w.writeFloat(key, it.f, error);
    case SFxItem::eBool:
      // Booleans share the integer member i, so a nonzero value writes as true.
      return w.writeBool(key, it.i != 0, error);
    case SFxItem::eUInt: {
      // Unsigned values open and close the property by hand, because writeUIntValue writes into
      // the stream that beginProperty returns. A null stream counts as failure, and endProperty
      // has to follow the value to finish the property.
      COutStream* value = w.beginProperty(key, error);
      return value != nullptr && writeUIntValue(value, it.u, error) && w.endProperty(error);
    }
    case SFxItem::eText:
      return w.writeString(key, it.text.c_str(), error);
    case SFxItem::eVector:
      return w.writeVector(key, it.v, error);
    case SFxItem::eEuler:
      return w.writeEulerAngles(key, it.e, error);
    case SFxItem::eCurve:
      return w.writeDynamicFloat(key, it.curve, error);
    case SFxItem::eColorCurve:
      return w.writeKeyFramedARGB(key, it.colorCurve, error);
    case SFxItem::eBlock:
      // Recurses for nested blocks. An empty list still gives a begin and an end; a failure inside
      // skips endBlock, so the block stays open in the partial output.
      return w.beginBlock(key, error) && writeItems(w, it.block, error) && w.endBlock(error);
  }
  return false;
}

// An empty list succeeds without writing anything. On failure the items before the bad one have
// already gone to the writer.
bool writeItems(CWriter& w, const std::vector<SFxItem>& items, String& error) {
  for (const SFxItem& it : items) {
    if (!writeItem(w, it, error)) return false;
  }
  return true;
}

// Formats an indexed key: keyOf("child_%d", 3) gives "child_3". The format must take exactly one
// int, and text beyond 63 characters is cut. Callers use c_str() on the temporary result inside
// one expression, which keeps it alive for that call; a pointer saved for later would dangle.
std::string keyOf(const char* format, int32_t n) {
  char key[64];
  std::snprintf(key, sizeof(key), format, n);
  return key;
}

// Writes the fields shared by modules and the effect itself; the caller opens any surrounding
// block. The version tests leave a gap at 8, where neither "flags" nor "renderOrder" appears.
// Version 7 writes "flags" alone of the three gated keys, version 20 "renderOrder" alone, and
// version 26 "regionIndex" followed by "renderOrder".
bool writeBase(CWriter& w, int32_t version, const char* name, const SFxModuleBase& b, String& error) {
  if (!w.writeString("name", name, error)) return false;
  // The version test comes first in the condition, so short-circuiting skips the write, and its
  // possible failure, for versions that lack the key.
  if (version < 8 && !w.writeInt("flags", b.flags, error)) return false;
  if (!w.writeInt("frameIndex", b.frameIndex, error) || !w.writeInt("shapeType", b.shapeType, error)) return false;
  // With shapeType -1 the block is left out entirely and shapeFields is ignored, even if it holds
  // items.
  if (b.shapeType != -1) {
    if (!w.beginBlock("shapeData", error) || !writeItems(w, b.shapeFields.items, error) || !w.endBlock(error)) {
      return false;
    }
  }
  if (version >= 26 && !w.writeInt("regionIndex", b.regionIndex, error)) return false;
  if (version >= 9 && !w.writeInt("renderOrder", b.renderOrder, error)) return false;
  if (!w.writeBool("enabled", b.enabled, error)) return false;
  // This block is written even without children; it then holds just a "childCount" of 0.
  if (!w.beginBlock("childModules", error) ||
      !w.writeInt("childCount", static_cast<int32_t>(b.children.size()), error)) {
    return false;
  }
  for (size_t c = 0; c < b.children.size(); ++c) {
    if (!w.writeInt(keyOf("child_%d", static_cast<int32_t>(c)).c_str(), b.children[c], error)) return false;
  }
  return w.endBlock(error);
}

// Writes what follows a frame's type. Types other than 4 and 5 have no fields and succeed at once,
// so from version 21 an Effect frame's block is empty.
bool writeFrameFields(CWriter& w, int32_t version, const SFxFrame& f, String& error) {
  if (f.type == 4) {
    return w.writeInt("posParentFrameIndex", f.positionParent, error) &&
           w.writeInt("orientParentFrameIndex", f.orientParent, error) && w.writeInt("position", f.position, error) &&
           w.writeInt("orientation", f.orientation, error);
  }
  if (f.type == 5) {
    // An Orient frame has no position of its own here: positionParent and position are ignored for
    // this type.
    return w.writeInt("orientParentFrameIndex", f.orientParent, error) &&
           w.writeInt("orientation", f.orientation, error) &&
           w.writeBool(version >= 22 ? "allowPerParticleParents" : "allowVelocityFrame", f.allowPerParticleParents,
                       error);
  }
  return true;
}

// Places each frame's type by version. For frames of types 3 and 4, version 21 first lists
// "frame_0_type" 3 and "frame_1_type" 4 in "frameDeclarations", then writes the data blocks.
// Version 20 has no declarations, and each "frame_N" block starts with its own "type".
bool writeFrames(CWriter& w, const SFxEffect& fx, String& error) {
  const int32_t n = static_cast<int32_t>(fx.frames.size());
  if (!w.writeInt("frameCount", n, error)) return false;
  if (fx.version >= 21) {
    if (!w.beginBlock("frameDeclarations", error)) return false;
    for (int32_t i = 0; i < n; ++i) {
      if (!w.writeInt(keyOf("frame_%d_type", i).c_str(), fx.frames[i].type, error)) return false;
    }
    if (!w.endBlock(error)) return false;
  }
  if (!w.beginBlock("frameData", error)) return false;
  for (int32_t i = 0; i < n; ++i) {
    if (!w.beginBlock(keyOf("frame_%d", i).c_str(), error)) return false;
    if (fx.version < 21 && !w.writeInt("type", fx.frames[i].type, error)) return false;
    if (!writeFrameFields(w, fx.version, fx.frames[i], error) || !w.endBlock(error)) return false;
  }
  return w.endBlock(error);
}

}  // namespace

// The adders share one pattern: push an item of the right kind, fill its value through
// items.back(), and return *this so calls can chain. Keys are copied into the item, so a caller
// may reuse or free its key buffer afterwards. Adding a key twice keeps both items.
SFxFields& SFxFields::i(const char* key, int32_t value) {
  items.push_back(item(SFxItem::eInt, key));
  items.back().i = value;
  return *this;
}

SFxFields& SFxFields::f(const char* key, float value) {
  items.push_back(item(SFxItem::eFloat, key));
  items.back().f = value;
  return *this;
}

SFxFields& SFxFields::b(const char* key, bool value) {
  items.push_back(item(SFxItem::eBool, key));
  // Stored as 1 or 0 in the integer member, where writeItem looks for booleans.
  items.back().i = value ? 1 : 0;
  return *this;
}

SFxFields& SFxFields::u(const char* key, uint32_t value) {
  items.push_back(item(SFxItem::eUInt, key));
  items.back().u = value;
  return *this;
}

// The text is copied. It must not be null, because assigning a null pointer to std::string is
// undefined.
SFxFields& SFxFields::s(const char* key, const char* value) {
  items.push_back(item(SFxItem::eText, key));
  items.back().text = value;
  return *this;
}

SFxFields& SFxFields::v(const char* key, const CVector& value) {
  items.push_back(item(SFxItem::eVector, key));
  items.back().v = value;
  return *this;
}

// Keeps the radians as given; nothing is converted while the list is being built.
SFxFields& SFxFields::e(const char* key, const CEulerAngles& radians) {
  items.push_back(item(SFxItem::eEuler, key));
  items.back().e = radians;
  return *this;
}

SFxFields& SFxFields::curve(const char* key, const CDynamicFloat& value) {
  items.push_back(item(SFxItem::eCurve, key));
  items.back().curve = value;
  return *this;
}

SFxFields& SFxFields::colorCurve(const char* key, const CKeyFramedARGB& value) {
  items.push_back(item(SFxItem::eColorCurve, key));
  items.back().colorCurve = value;
  return *this;
}

// Copies the inner items, so inner has to be complete before this call; items added to it later do
// not reach the block.
SFxFields& SFxFields::block(const char* tag, const SFxFields& inner) {
  items.push_back(item(SFxItem::eBlock, tag));
  items.back().block = inner.items;
  return *this;
}

// The part order is fixed: header, variables, frames, modules, then the effect's own base fields.
// A failure returns at once, and what was written before it stays in out, so a false result means
// the output is incomplete.
bool writeEffect(COutStream* out, const SFxEffect& fx, String& error) {
  CWriter w(out);
  const int32_t nv = static_cast<int32_t>(fx.variables.size());
  const int32_t nm = static_cast<int32_t>(fx.modules.size());
  if (!w.writeInt("version", fx.version, error) || !w.writeFloat("duration", fx.duration, error)) return false;
  if (fx.version >= 32 && !w.writeFloat("depthBias", fx.depthBias, error)) return false;
  // The count is taken from the vector, so it matches the number of declarations and data blocks
  // that follow.
  if (!w.writeInt("variableCount", nv, error) || !w.beginBlock("variableDeclarations", error)) return false;
  for (int32_t k = 0; k < nv; ++k) {
    if (!w.writeString(keyOf("variable_%d_name", k).c_str(), fx.variables[k].name.c_str(), error) ||
        !w.writeInt(keyOf("variable_%d_type", k).c_str(), fx.variables[k].type, error)) {
      return false;
    }
  }
  // Second pass over the same variables in the same order. The name is written again inside each
  // block, ahead of the variable's own fields.
  if (!w.endBlock(error) || !w.beginBlock("variableData", error)) return false;
  for (int32_t k = 0; k < nv; ++k) {
    if (!w.beginBlock(keyOf("variable_%d", k).c_str(), error) ||
        !w.writeString("name", fx.variables[k].name.c_str(), error) ||
        !writeItems(w, fx.variables[k].fields.items, error) || !w.endBlock(error)) {
      return false;
    }
  }
  if (!w.endBlock(error) || !writeFrames(w, fx, error)) return false;
  if (!w.writeInt("moduleCount", nm, error) || !w.beginBlock("moduleDeclarations", error)) return false;
  for (int32_t k = 0; k < nm; ++k) {
    if (!w.writeString(keyOf("module_%d_name", k).c_str(), fx.modules[k].name.c_str(), error) ||
        !w.writeInt(keyOf("module_%d_type", k).c_str(), fx.modules[k].type, error)) {
      return false;
    }
  }
  if (!w.endBlock(error) || !w.beginBlock("moduleData", error)) return false;
  for (int32_t k = 0; k < nm; ++k) {
    const SFxModule& m = fx.modules[k];
    // The base fields come before the module's own fields, so an entry in own never precedes
    // "name" or "childModules".
    if (!w.beginBlock(keyOf("module_%d", k).c_str(), error) ||
        !writeBase(w, fx.version, m.name.c_str(), m.base, error) || !writeItems(w, m.own.items, error) ||
        !w.endBlock(error)) {
      return false;
    }
  }
  if (!w.endBlock(error)) return false;
  // The effect's base fields go last and at the top level, with no block of their own around them.
  return writeBase(w, fx.version, fx.effectName.c_str(), fx.effectBase, error);
}

// A failed write does not throw or return an empty string: the result starts with "WRITE FAILED: "
// followed by the error, so a caller that needs to tell the cases apart must check for that
// prefix.
std::string effectText(const SFxEffect& fx) {
  COutStreamMemory out;
  String error;
  if (!writeEffect(&out, fx, error)) return std::string("WRITE FAILED: ") + error.c_str();
  // Uses the stream's length, so the buffer needs no terminating zero.
  return std::string(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getLength()));
}

// Accepts a match only if nothing but tabs stands before it on its line. With key "type", the hit
// inside "frame_0_type = 3" is passed over because the line starts with "frame", and a later line
// "type = 4" is removed. Without a match the text comes back unchanged.
std::string removeLine(const std::string& text, const char* key) {
  const std::string needle = std::string(key) + " = ";
  size_t at = 0;
  while ((at = text.find(needle, at)) != std::string::npos) {
    // On the first line there is no newline to find, so the line starts at 0.
    const size_t lineStart = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    if (text.find_first_not_of('\t', lineStart) == at) {
      const size_t lineEnd = text.find('\n', at);
      // Skips the newline together with the line, so no blank line remains. A last line without a
      // newline is cut to the end of the text.
      return text.substr(0, lineStart) + (lineEnd == std::string::npos ? "" : text.substr(lineEnd + 1));
    }
    at += needle.size();
  }
  return text;
}

// Finds the line by the same rule as removeLine, then swaps all that follows " = " up to the line
// end. Replacing duration by "2" turns "duration = 1" into "duration = 2"; the new value is
// inserted as is, without quoting or checks.
std::string replaceValue(const std::string& text, const char* key, const char* value) {
  const std::string needle = std::string(key) + " = ";
  size_t at = 0;
  while ((at = text.find(needle, at)) != std::string::npos) {
    const size_t lineStart = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    if (text.find_first_not_of('\t', lineStart) == at) {
      const size_t valueStart = at + needle.size();
      const size_t lineEnd = text.find('\n', at);
      // Copies from the newline itself, not past it, so the following line stays separate.
      return text.substr(0, valueStart) + value + (lineEnd == std::string::npos ? "" : text.substr(lineEnd));
    }
    at += needle.size();
  }
  return text;
}

// ---- variables -------------------------------------------------------------

namespace {

// Starts a variable for the makers below. The type number ends up in the declarations and the
// fields in the data block; nothing here checks that the two agree, so each maker must pair them
// correctly.
SFxVariable var(const char* name, int32_t type) {
  SFxVariable v;
  v.name = name;
  v.type = type;
  return v;
}

// Turns a flat list into a count and numbered keys. {1, 0.25, 3, 0.75} gives a count of 2, then
// value_0 = 1, prob_0 = 0.25, value_1 = 3 and prob_1 = 0.75. The halving drops an odd last number,
// and an empty list gives a count of 0.
SFxFields pairFields(const char* countKey, const std::vector<float>& pairs) {
  SFxFields f;
  const int32_t n = static_cast<int32_t>(pairs.size() / 2);
  f.i(countKey, n);
  for (int32_t k = 0; k < n; ++k) {
    f.f(keyOf("value_%d", k).c_str(), pairs[2 * k]);
    f.f(keyOf("prob_%d", k).c_str(), pairs[2 * k + 1]);
  }
  return f;
}

}  // namespace

SFxVariable fxFloatConstant(const char* name, float value) {
  SFxVariable v = var(name, 2);
  v.fields.f("value", value);
  return v;
}

// The bounds are stored as given, without ordering or comparing them.
SFxVariable fxFloatRange(const char* name, float min, float max) {
  SFxVariable v = var(name, 3);
  v.fields.f("min", min).f("max", max);
  return v;
}

SFxVariable fxFloatVariance(const char* name, float value, float variance) {
  SFxVariable v = var(name, 4);
  v.fields.f("value", value).f("variance", variance);
  return v;
}

SFxVariable fxFloatGaussian(const char* name, float mean, float stdDev) {
  SFxVariable v = var(name, 5);
  v.fields.f("mean", mean).f("stdDev", stdDev);
  return v;
}

SFxVariable fxFloatDistribution(const char* name, const std::vector<float>& pairs) {
  SFxVariable v = var(name, 6);
  v.fields = pairFields("pairCount", pairs);
  return v;
}

// Shares the "value_N" and "prob_N" keys with the distribution above; only the type and the count
// key differ.
SFxVariable fxFloatDistributionCurve(const char* name, const std::vector<float>& points) {
  SFxVariable v = var(name, 7);
  v.fields = pairFields("pointCount", points);
  return v;
}

// defaultValue is not clamped to min and max.
SFxVariable fxFloatCodeInput(const char* name, float defaultValue, float min, float max) {
  SFxVariable v = var(name, 8);
  v.fields.f("defaultValue", defaultValue).f("min", min).f("max", max);
  return v;
}

SFxVariable fxFloatConstantCurve(const char* name, const CDynamicFloat& curve) {
  SFxVariable v = var(name, 9);
  v.fields.curve("curve", curve);
  return v;
}

SFxVariable fxFloatRangeCurve(const char* name, const CDynamicFloat& low, const CDynamicFloat& high) {
  SFxVariable v = var(name, 10);
  v.fields.curve("lowCurve", low).curve("highCurve", high);
  return v;
}

// Only the base value is a curve; the variance stays a plain float.
SFxVariable fxFloatVarianceCurve(const char* name, const CDynamicFloat& curve, float variance) {
  SFxVariable v = var(name, 11);
  v.fields.curve("curve", curve).f("variance", variance);
  return v;
}

SFxVariable fxVectorConstant(const char* name, const CVector& value) {
  SFxVariable v = var(name, 13);
  v.fields.v("value", value);
  return v;
}

SFxVariable fxVectorRange(const char* name, const CVector& p1, const CVector& p2) {
  SFxVariable v = var(name, 14);
  v.fields.v("p1", p1).v("p2", p2);
  return v;
}

SFxVariable fxVectorBox(const char* name, const CVector& min, const CVector& max, bool surfaceOnly) {
  SFxVariable v = var(name, 15);
  v.fields.v("min", min).v("max", max).b("surfaceOnly", surfaceOnly);
  return v;
}

// The angle is a plain float in degrees, unlike the Euler makers, which take radians.
SFxVariable fxVectorPerturb(const char* name, const CVector& value, float angleDegrees) {
  SFxVariable v = var(name, 16);
  v.fields.v("value", value).f("angle", angleDegrees);
  return v;
}

SFxVariable fxVectorSphere(const char* name, const CVector& center, float radius, bool surfaceOnly) {
  SFxVariable v = var(name, 17);
  v.fields.v("center", center).f("radius", radius).b("surfaceOnly", surfaceOnly);
  return v;
}

SFxVariable fxVectorCodeInput(const char* name, const CVector& defaultValue, float maxLength) {
  SFxVariable v = var(name, 18);
  v.fields.v("defaultValue", defaultValue).f("maxLength", maxLength);
  return v;
}

// Takes two integers in place of a vector, so they are written as int properties.
SFxVariable fxVectorOrientAndLength(const char* name, int32_t orient, int32_t length) {
  SFxVariable v = var(name, 19);
  v.fields.i("orient", orient).i("length", length);
  return v;
}

// The curve is stored under "length", not under "curve" as in the float makers.
SFxVariable fxVectorLengthByTime(const char* name, const CVector& direction, const CDynamicFloat& curve) {
  SFxVariable v = var(name, 20);
  v.fields.v("direction", direction).curve("length", curve);
  return v;
}

SFxVariable fxVectorByTime(const char* name, const CDynamicFloat& x, const CDynamicFloat& y, const CDynamicFloat& z) {
  SFxVariable v = var(name, 21);
  v.fields.curve("x", x).curve("y", y).curve("z", z);
  return v;
}

SFxVariable fxOrientConstant(const char* name, const CEulerAngles& radians) {
  SFxVariable v = var(name, 23);
  v.fields.e("eulerValue", radians);
  return v;
}

SFxVariable fxOrientRandom(const char* name, bool p, bool h, bool b) {
  SFxVariable v = var(name, 24);
  v.fields.b("randomP", p).b("randomH", h).b("randomB", b);
  return v;
}

SFxVariable fxOrientVariance(const char* name, const CEulerAngles& base, const CEulerAngles& variance) {
  SFxVariable v = var(name, 25);
  v.fields.e("baseOrient", base).e("variance", variance);
  return v;
}

// The arguments are matched by position: a0 is pitch, a1 yaw and a2 roll.
SFxVariable fxOrientByTime(const char* name, const CDynamicFloat& a0, const CDynamicFloat& a1, const CDynamicFloat& a2) {
  SFxVariable v = var(name, 26);
  v.fields.curve("pitch", a0).curve("yaw", a1).curve("roll", a2);
  return v;
}

// Uses the unsigned kind because a color with its top bit set, such as 0xFF000000, does not fit in
// a positive int32_t.
SFxVariable fxColorConstant(const char* name, uint32_t value) {
  SFxVariable v = var(name, 28);
  v.fields.u("value", value);
  return v;
}

SFxVariable fxColorConstantCurve(const char* name, const CKeyFramedARGB& curve) {
  SFxVariable v = var(name, 29);
  v.fields.colorCurve("value", curve);
  return v;
}

// Type 30 follows the color types 28 and 29, so the numbers are not grouped strictly by value
// kind.
SFxVariable fxOrientCodeInput(const char* name, const CEulerAngles& defaultValue) {
  SFxVariable v = var(name, 30);
  v.fields.e("defaultValue", defaultValue);
  return v;
}

SFxVariable fxColorCodeInput(const char* name, uint32_t defaultColor) {
  SFxVariable v = var(name, 31);
  v.fields.u("defaultColor", defaultColor);
  return v;
}

CDynamicFloat fxConstantCurve(float value) {
  CDynamicFloat c;
  c.kind = CDynamicFloat::kKindConstant;
  c.constant = value;
  return c;
}

// Adds keys in the order given, without sorting by time. Testing k + 1 against the size ignores an
// unpaired last number: five floats give two keys, and an empty list gives none.
CDynamicFloat fxKeyCurve(const std::vector<float>& timeValuePairs) {
  CDynamicFloat c;
  c.kind = CDynamicFloat::kKindKeyFrames;
  c.keyFrames.type = CKeyFrameControl::kTypeClamp;
  for (size_t k = 0; k + 1 < timeValuePairs.size(); k += 2) c.keyFrames.addKey(timeValuePairs[k], timeValuePairs[k + 1]);
  return c;
}

// ---- modules ---------------------------------------------------------------

namespace {

// The order is significant: a count of n selects the first n names, so moving an entry changes
// which keys smaller counts produce.
const char* const kAttributeNames[14] = {"position",         "velocity",  "initialSize",   "currentSize",
                                         "age",              "lifetime",  "orientation",   "rotationRate",
                                         "color",            "initialAnimationFrame",      "currentAnimationFrame",
                                         "childEffectHandle", "deformableModelInstance", "previousPosition"};

}  // namespace

SFxFields fxParticleSystemFields(int32_t attribCount) {
  SFxFields inner;
  inner.i("attribCount", attribCount);
  // The second bound stops reads past the name table. The count above is still written as given,
  // so 16 yields "attribCount" 16 with 14 offsets.
  for (int32_t k = 0; k < attribCount && k < 14; ++k) inner.i(kAttributeNames[k], -1);
  SFxFields f;
  f.i("particleMemorySize", -1).block("attribOffset", inner);
  return f;
}

namespace {
// Appends the five coefficient keys in place, so both collision kinds list them in the same order.
void addCoefficients(SFxFields& f, const SFxCoefficients& c) {
  f.b("killOnCollide", c.killOnCollide).b("splitCor", c.splitCor).i("cor", c.cor).i("perpCor", c.perpCor).i(
      "paraCor", c.paraCor);
}
}  // namespace

// The version-dependent keys surround the coefficients. Version 12 gives just the five
// coefficients, version 13 adds the effect name after them, and version 31 puts both ground keys
// in front.
SFxFields fxCollisionPlaneFields(int32_t version, bool positionOnGround, float groundOffset,
                                 const SFxCoefficients& c, const char* collideEffectName) {
  SFxFields f;
  if (version >= 29) f.b("positionOnGround", positionOnGround);
  if (version >= 31) f.f("groundOffset", groundOffset);
  addCoefficients(f, c);
  if (version >= 13) f.s("collideEffectName", collideEffectName);
  return f;
}

// Takes no version, so the effect name is written for every file version.
SFxFields fxCollisionFields(const SFxCoefficients& c, const char* collideEffectName) {
  SFxFields f;
  addCoefficients(f, c);
  f.s("collideEffectName", collideEffectName);
  return f;
}

// At version 17 only "childEffect" remains, and the last two arguments are ignored.
SFxFields fxMetaEffectFields(int32_t version, const char* childEffect, int32_t spawnAtLifetimePct, bool attached) {
  SFxFields f;
  f.s("childEffect", childEffect);
  if (version >= 18) f.i("spawnAtLifetimePct", spawnAtLifetimePct).b("attached", attached);
  return f;
}

SFxFields fxSoundEffectFields(const char* soundName) {
  SFxFields f;
  f.s("soundName", soundName);
  return f;
}

// The shape makers return bare keys without an enclosing block; a caller that needs one has to add
// it.
SFxFields fxSphereFields(bool surfaceOnly, float thickness, float radius, bool hemisphere) {
  SFxFields f;
  f.b("surfaceOnly", surfaceOnly).f("thickness", thickness).f("radius", radius).b("hemisphere", hemisphere);
  return f;
}

SFxFields fxBoxFields(bool surfaceOnly, float thickness, const CVector& size, bool oneDirectionNormals) {
  SFxFields f;
  f.b("surfaceOnly", surfaceOnly).f("thickness", thickness).v("size", size).b("oneDirectionNormals",
                                                                                oneDirectionNormals);
  return f;
}

SFxFields fxCylinderFields(bool surfaceOnly, float thickness, float radius, float height) {
  SFxFields f;
  f.b("surfaceOnly", surfaceOnly).f("thickness", thickness).f("radius", radius).f("height", height);
  return f;
}

SFxFields fxConeFields(bool surfaceOnly, float thickness, float radius1, float radius2, float height) {
  SFxFields f;
  f.b("surfaceOnly", surfaceOnly).f("thickness", thickness).f("radius1", radius1).f("radius2", radius2).f("height",
                                                                                                           height);
  return f;
}
