#pragma once

// A character variant: one look of a character. It names the skinned model
// it was made for, says for every part of that model whether it is shown,
// replaces model materials by others, lists named properties (effects and
// physics objects on bones or model tags, plain values), carries rules that
// pick parts at random and may carry optional parameter blocks.
//
// Variants live inside a character info file (".cib", character_info.h) and
// are applied to a model instance when a character is set up.
//
// The stored record is read field by field and never trusted: every read is
// checked, every count is checked against the bytes left before anything is
// sized, names stop at their terminator within a bounded length, and names
// of content (materials, effects, physics objects, models) must be relative
// content paths. A refused record fails loadBinary with a text.
//
// Main thread only.

#include <cstdint>

#include "base/core/engine_string.h"
#include "base/core/qx_array.h"

class CDeformableModelInstance;
class CInStream;
class CMaterialGen3;
class CModel;
class CStrList;

/// Version word of a stored variant record.
constexpr int32_t kCharacterVariantVersion = 11;

/// One part of the model, in the model's part order.
struct SVariantPart {
  uint32_t flags = 2;  ///< bit 1 visible; bit 0 simulated by the human class
  int32_t value = -1;
  int32_t link = -1;  ///< meaningful only with bit 0
  int32_t extra1 = 0;
  int32_t extra2 = 0;
  String name;
};

/// Two names and a list of names, kept for the classes that read them.
struct SGolemTag {
  String first;
  String second;
  QXArray<String> names;
};

/// A material replacing the model material named target.
struct SVariantMaterial {
  CMaterialGen3* material = nullptr;  ///< one cache reference, or none
  String target;
};

/// A named property: kind "fx" / "fx_ambient" (value: an effect),
/// "physics_object" (value: a physics-object definition) or a plain value.
/// A non-empty tag says where it sits: a bone for "bone_", "cloth_" and
/// "helper_" tags, else a model tag.
struct SVariantProperty {
  String kind;
  String name;
  String value;
  String tag;
};

/// A rule over listed parts. Types: 1 show exactly one, chosen at random;
/// 2 show at most one (one extra chance of none); 3 give every listed part
/// the visibility of the condition part; 4 hide the listed parts when the
/// condition part is visible.
class CCharacterInfoRule {
 public:
  /// Applies the rule; the indices were checked against the model's parts.
  void apply(CDeformableModelInstance& instance) const;
  /// True when applying stays within partCount parts; else the reason.
  bool isValidFor(int32_t partCount, String& reason) const;

  int32_t type = 0;
  QXArray<uint16_t> parts;
  uint16_t condition = 0xFFFF;
};

/// A stored run of four numbers the blocks repeat (meaning left to readers).
struct SVariantTiming {
  float value = 0.0f;
  int32_t a = 100;
  int32_t b = 0;
  int32_t c = 0;
};

struct SVariantBlockA {
  int32_t mode = 0;
  float rate = 0.1f;
  String effectName1;
  String effectName2;
  CModel* model = nullptr;  ///< rigid model reference (one), or none
  String modelName;
  SVariantTiming timing1;
  SVariantTiming timing2;
  float scale = 0.01f;
  String physicsObjectName;
  bool flag1 = false;
  bool flag2 = false;
  float value1 = 0.0f;
  SVariantTiming timing3;
  bool flag3 = false;
  float value2 = 0.0f;
  float value3 = 0.0f;
  String text;
  float value4 = 0.0f;
};

struct SVariantBlockB {
  SVariantTiming timing;
  float scale = 0.01f;
};

/// Members in their stored order.
struct SVariantBlockC {
  float rate = 0.1f;
  String effectName1;
  String effectName2;
  SVariantTiming timing1;
  SVariantTiming timing2;
  float scale = 0.01f;
  String physicsObjectName;
  float value1 = 0.0f;
  SVariantTiming timing3;
  bool flag = false;
  float value2 = 0.0f;
  float value3 = 0.0f;
  String text;
};

class CCharacterInfoVariant {
 public:
  CCharacterInfoVariant();
  ~CCharacterInfoVariant();
  CCharacterInfoVariant(const CCharacterInfoVariant&) = delete;
  CCharacterInfoVariant& operator=(const CCharacterInfoVariant&) = delete;

  /// Reads one stored record (its version word first). False with the reason
  /// in error: "CCharacterInfoVariant::loadBinary - Bad version %d should be
  /// %d", a short or damaged record, "Can't load material %s.  %s", "Can't
  /// load decal %s.  %s", a refused content name. Releases first.
  /// byteLimit, when not negative, is how many bytes the data has from the
  /// stream's position.
  bool loadBinary(CInStream* stream, String& error, int64_t byteLimit = -1);
  /// Clears names and texts, drops every material, decal and model
  /// reference, empties the arrays and frees the blocks.
  void release();

  /// Applies the variant to an instance: part visibility from bit 1, the
  /// model's materials then the replacements by target name, the property
  /// tags checked against bones or model tags, then the rules in order.
  /// False with "No model or parts", "Model name mismatch %s - %s" (nothing
  /// changed), "Can't find model bone %s\n" or "Can't find model tag %s\n"
  /// (visibility and materials stay set). A part count that differs from
  /// the model's applies the smaller count; such counts and rules that
  /// index outside the model are reported in warnings (may be null) and the
  /// rules skipped.
  bool applyTo(CDeformableModelInstance* instance, String& error, CStrList* warnings = nullptr) const;
  /// Caches material and decal textures, the properties' effects and
  /// physics objects and the blocks' effects and physics objects; the first
  /// failure returns false with its text.
  bool precacheAssets(String& error, CStrList* warnings) const;

  int32_t getPartCount() const { return m_parts.count(); }
  const SVariantPart& getPart(int32_t index) const { return m_parts[index]; }
  /// Bit 0 of the part's flags; false outside the parts.
  bool isSimulatedPart(int32_t index) const;
  /// The link value of a simulated part; -1 otherwise or outside the parts.
  int32_t getPartLink(int32_t index) const;
  /// The part's two further values; 0 outside the parts.
  int32_t getPartExtra1(int32_t index) const;
  int32_t getPartExtra2(int32_t index) const;

  const char* getModelName() const { return m_modelName; }
  const char* getName() const { return m_name; }
  uint32_t getWord() const { return m_word; }
  const char* getReportedText() const { return m_reportedText; }
  const char* getSecondText() const { return m_secondText; }
  const char* getBoneName() const { return m_boneName; }
  const char* getFurtherText() const { return m_furtherText; }

  const QXArray<SGolemTag>& getGolemTags() const { return m_golemTags; }
  const QXArray<SVariantMaterial>& getMaterials() const { return m_materials; }
  const QXArray<SVariantMaterial>& getDecals() const { return m_decals; }
  const QXArray<SVariantProperty>& getProperties() const { return m_properties; }
  const QXArray<CCharacterInfoRule>& getRules() const { return m_rules; }
  const SVariantBlockA* getBlockA() const { return m_blockA; }
  const SVariantBlockC* getBlockC() const { return m_blockC; }
  const SVariantBlockB* getBlockB1() const { return m_blockB1; }
  const SVariantBlockB* getBlockB2() const { return m_blockB2; }

  /// True for a tag naming a bone ("bone_", "cloth_", "helper_" over
  /// exactly 5, 6 and 7 characters).
  static bool isBoneTag(const char* tag);

 private:
  QXArray<SVariantPart> m_parts;
  QXArray<SGolemTag> m_golemTags;
  SVariantBlockA* m_blockA = nullptr;
  SVariantBlockC* m_blockC = nullptr;
  SVariantBlockB* m_blockB1 = nullptr;
  SVariantBlockB* m_blockB2 = nullptr;
  String m_modelName;
  String m_name;
  uint32_t m_word = 0;
  String m_reportedText;
  String m_secondText;
  String m_boneName;
  String m_furtherText;
  QXArray<SVariantMaterial> m_materials;
  QXArray<SVariantMaterial> m_decals;
  QXArray<SVariantProperty> m_properties;
  QXArray<CCharacterInfoRule> m_rules;
};
