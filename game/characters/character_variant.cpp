/*
 * Loads a stored character variant, puts it on a model instance and caches the assets it names
 * ahead of use. loadBinary fills the arrays and optional blocks and takes cache references on
 * materials and a model; applyTo and precacheAssets then only read that data. A load that fails
 * part way keeps what it had read until release drops it, and both the next load and the
 * destructor start with release. In applyTo the order matters: part flags first, then materials,
 * then tag checks, and the rules last, because they read and overwrite the visibility already set.
 */
#include "characters/character_variant.h"

#include <cstring>

#include "anim/skeleton.h"
#include "base/core/str_list.h"
#include "base/core/string_utils.h"
#include "base/io/content_name.h"
#include "base/math/random.h"
#include "characters/cib_read.h"
#include "base/io/effect_cache_seam.h"
#include "physobj/physics_object_def.h"
#include "render/material.h"
#include "render/material_cache.h"
#include "scene/model.h"
#include "scene/model_cache.h"
#include "skinned/deformable_model.h"
#include "skinned/deformable_model_instance.h"

namespace {

// Smallest stored sizes of the records, for checking counts against the
// bytes left: five words and an empty name; two empty names; two empty
// names and a count; four empty names; type, count and condition.
constexpr int64_t kMinPartBytes = 21;
constexpr int64_t kMinMaterialBytes = 2;
constexpr int64_t kMinGolemTagBytes = 6;
constexpr int64_t kMinPropertyBytes = 4;
// 4 bytes of type, 4 of count and 2 of condition, with the part list empty.
constexpr int64_t kMinRuleBytes = 10;

// Returns the result of the last read only. The callers here ignore it and test r.ok after a whole
// run of reads.
bool readTiming(SCibReader& r, SVariantTiming& t) {
  r.f32(t.value, "block value");
  r.i32(t.a, "block value");
  r.i32(t.b, "block value");
  return r.i32(t.c, "block value");
}

// A content name from the file: empty, or a relative content path.
bool checkContentName(SCibReader& r, const String& name, const char* what) {
  // Empty passes, so a caller must test for it before looking the name up.
  if (name.isEmpty() || isContentRelativeName(name)) return true;
  r.fail("Refused %s name '%s': not a relative content name", what, name.c_str());
  return false;
}

// Fills entries the caller has already sized. On failure the entries loaded so far keep their
// references, and release gives them back later.
bool readMaterials(SCibReader& r, QXArray<SVariantMaterial>& out, const char* what) {
  for (SVariantMaterial& entry : out) {
    String name;
    r.name(name, what);
    r.name(entry.target, "material target");
    if (!r.ok || !checkContentName(r, name, what)) return false;
    // An entry without a material name is legal: its target is kept, material stays null and
    // applyTo passes over it.
    if (name.isEmpty()) continue;
    String reason;
    CMaterialGen3* material = CMaterialCache::getMaterial(name, kSkinnedGeometryKind, &reason);
    if (material == nullptr) {
      r.fail("Can't load %s %s.  %s", what, name.c_str(), reason.c_str());
      return false;
    }
    if (entry.material != nullptr) CMaterialCache::removeReference(entry.material);
    entry.material = material;
  }
  return true;
}

// An empty name counts as success, so optional effects need no test at the call. loadBinary stores
// effect names as read; a path that isn't relative is refused only here.
bool cacheEffect(const String& name, String& error) {
  if (name.isEmpty()) return true;
  if (!isContentRelativeName(name)) {
    error.sprintf("Refused effect name '%s': not a relative content name", name.c_str());
    return false;
  }
  return cacheEffectByName(name, error);
}

bool cachePhysicsObject(const String& name, String& error, CStrList* warnings) {
  if (name.isEmpty()) return true;
  if (!isContentRelativeName(name)) {
    error.sprintf("Refused physics object name '%s': not a relative content name", name.c_str());
    return false;
  }
  // The lookup takes its warning list by reference, so a null list is replaced by a local one
  // whose contents are dropped on return.
  CStrList ownWarnings;
  return getPhysicsObjectDefinition(name, error, warnings != nullptr ? *warnings : ownWarnings) != nullptr;
}

// Stops at the first material that fails, with its text in error. Entries without a material are
// skipped.
bool cacheMaterialTextures(const QXArray<SVariantMaterial>& entries, String& error, CStrList* warnings) {
  for (const SVariantMaterial& entry : entries)
    if (entry.material != nullptr && !entry.material->cache(&error, warnings)) return false;
  return true;
}

}  // namespace

// ------------------------------------------------------------------ rules

bool CCharacterInfoRule::isValidFor(int32_t partCount, String& reason) const {
  // Type 1 draws from 0 to count - 1, which for an empty list is 0 to -1, and then indexes the
  // list. Type 2 can take an empty list: it draws 0, which equals the count, and shows nothing.
  if (type == 1 && parts.isEmpty()) {
    reason = "a type 1 rule without parts";
    return false;
  }
  for (uint16_t part : parts) {
    if (part >= partCount) {
      reason.sprintf("part %d outside the model's %d parts", part, partCount);
      return false;
    }
  }
  // Only types 3 and 4 read the condition. Its default of 0xFFFF is 65535, so such a rule without
  // a real condition part is refused for a five-part model.
  if ((type == 3 || type == 4) && condition >= partCount) {
    reason.sprintf("condition part %d outside the model's %d parts", condition, partCount);
    return false;
  }
  // An unknown type also passes when its parts are in range; apply then does nothing for it.
  return true;
}

// Call only after isValidFor has accepted the same instance's part count, since no index is
// checked here.
void CCharacterInfoRule::apply(CDeformableModelInstance& instance) const {
  const int32_t count = parts.count();
  switch (type) {
    case 1: {
      // iRand includes both ends: for two parts it yields 0 or 1. A part listed twice takes up two
      // of the outcomes.
      const int32_t shown = iRand(0, count - 1);
      // Hide all before showing the pick. The other way round, the loop would hide the pick again.
      for (uint16_t part : parts) instance.setPartStatus(part, false);
      instance.setPartStatus(parts[shown], true);
      break;
    }
    case 2: {
      // count itself is the extra chance of showing none.
      const int32_t shown = iRand(0, count);
      // With three parts the draw is 0 to 3. A draw of 3 leaves all of them hidden by this loop.
      for (uint16_t part : parts) instance.setPartStatus(part, false);
      if (shown < count) instance.setPartStatus(parts[shown], true);
      break;
    }
    case 3: {
      // This is the live status, not the stored flag, so earlier rules in the list can change the
      // outcome. It is read once, before any listed part is written.
      const bool visible = instance.getPartStatus(condition) != 0;
      for (uint16_t part : parts) instance.setPartStatus(part, visible);
      break;
    }
    case 4:
      // Unlike type 3 this works one way: when the condition part is hidden, the listed parts keep
      // what the flags and earlier rules gave them.
      if (instance.getPartStatus(condition) != 0)
        for (uint16_t part : parts) instance.setPartStatus(part, false);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- variant

CCharacterInfoVariant::CCharacterInfoVariant() { release(); }

CCharacterInfoVariant::~CCharacterInfoVariant() { release(); }

void CCharacterInfoVariant::release() {
  // References must go before the arrays are emptied, because the entries hold the pointers needed
  // to give them back.
  for (SVariantMaterial& entry : m_materials)
    if (entry.material != nullptr) CMaterialCache::removeReference(entry.material);
  for (SVariantMaterial& entry : m_decals)
    if (entry.material != nullptr) CMaterialCache::removeReference(entry.material);
  // Deleting the block doesn't return its model reference, so that has to happen first.
  if (m_blockA != nullptr && m_blockA->model != nullptr) CModelCache::removeReference(m_blockA->model);
  delete m_blockA;
  delete m_blockC;
  delete m_blockB1;
  delete m_blockB2;
  // Cleared so that a second release, such as an explicit one followed by the destructor, doesn't
  // delete the blocks again.
  m_blockA = nullptr;
  m_blockC = nullptr;
  m_blockB1 = nullptr;
  m_blockB2 = nullptr;
  m_parts.setCount(0);
  m_golemTags.setCount(0);
  m_materials.setCount(0);
  m_decals.setCount(0);
  m_properties.setCount(0);
  m_rules.setCount(0);
  m_modelName = "";
  m_name = "";
  m_word = 0;
  // The constructor also runs through here, so these are the texts of a variant that was never
  // loaded.
  m_reportedText = "none";
  m_secondText = "a";
  m_boneName = "";
  m_furtherText = "";
}

bool CCharacterInfoVariant::loadBinary(CInStream* stream, String& error, int64_t byteLimit) {
  // Comes before any read, so a record refused for its version leaves an empty variant, not the
  // previous one.
  release();
  SCibReader r(stream, &error, byteLimit);
  uint32_t version = 0;
  if (!r.u32(version, "variant version")) return false;
  if (version != uint32_t(kCharacterVariantVersion)) {
    error.sprintf("CCharacterInfoVariant::loadBinary - Bad version %d should be %d", int32_t(version),
                  kCharacterVariantVersion);
    return false;
  }
  // Each count is checked against the bytes left by itself, then all of
  // them together, before any array is sized.
  uint32_t parts = 0, materials = 0, decals = 0, golemTags = 0, properties = 0, rules = 0;
  // The results are ignored because a failed count clears r.ok, which is tested once after the
  // last of them.
  r.count(parts, kMinPartBytes, "part count");
  r.count(materials, kMinMaterialBytes, "material count");
  r.count(decals, kMinMaterialBytes, "decal count");
  r.count(golemTags, kMinGolemTagBytes, "golem tag count");
  r.count(properties, kMinPropertyBytes, "property count");
  r.count(rules, kMinRuleBytes, "rule count");
  if (!r.ok) return false;
  // Counts can fit singly but not together: with 60 bytes left, 2 parts (42 bytes) and 3 rules (30
  // bytes) each pass, but their sum of 72 is refused.
  const int64_t needed = int64_t(parts) * kMinPartBytes + int64_t(materials + decals) * kMinMaterialBytes +
                         int64_t(golemTags) * kMinGolemTagBytes + int64_t(properties) * kMinPropertyBytes +
                         int64_t(rules) * kMinRuleBytes;
  if (needed > r.left()) {
    r.fail("Bad variant counts: %lld bytes needed, %lld left", static_cast<long long>(needed),
           static_cast<long long>(r.left()));
    return false;
  }
  m_parts.setCount(int32_t(parts));
  m_materials.setCount(int32_t(materials));
  m_decals.setCount(int32_t(decals));
  m_golemTags.setCount(int32_t(golemTags));
  m_properties.setCount(int32_t(properties));
  m_rules.setCount(int32_t(rules));

  // The sequence of reads from here on is the record's layout; moving one shifts everything after
  // it.
  for (SVariantPart& part : m_parts) {
    r.u32(part.flags, "part flags");
    r.i32(part.value, "part value");
    r.i32(part.link, "part link");
    r.i32(part.extra1, "part value");
    r.i32(part.extra2, "part value");
    r.name(part.name, "part name");
  }
  r.name(m_modelName, "model name");
  r.name(m_name, "variant name");
  r.u32(m_word, "variant word");
  r.name(m_reportedText, "variant text");
  r.name(m_secondText, "variant text");
  r.name(m_boneName, "bone name");
  r.name(m_furtherText, "variant text");
  if (!r.ok) return false;
  if (!readMaterials(r, m_materials, "material") || !readMaterials(r, m_decals, "decal")) return false;

  for (SGolemTag& tag : m_golemTags) {
    r.name(tag.first, "golem tag name");
    r.name(tag.second, "golem tag name");
    uint32_t count = 0;
    // Checked at once, unlike the plain fields, because the next line sizes an array from it. One
    // byte is the size of an empty name.
    if (!r.count(count, 1, "golem tag name count")) return false;
    tag.names.setCount(int32_t(count));
    for (String& name : tag.names) r.name(name, "golem tag name");
  }
  for (SVariantProperty& property : m_properties) {
    r.name(property.kind, "property kind");
    r.name(property.name, "property name");
    r.name(property.value, "property value");
    r.name(property.tag, "property tag");
  }
  // Part indices and types are stored as read. They can't be checked against a model until applyTo
  // has an instance.
  for (CCharacterInfoRule& rule : m_rules) {
    r.i32(rule.type, "rule type");
    uint32_t count = 0;
    if (!r.count(count, 2, "rule part count")) return false;
    rule.parts.setCount(int32_t(count));
    for (uint16_t& part : rule.parts) r.u16(part, "rule part");
    r.u16(rule.condition, "rule condition");
  }
  if (!r.ok) return false;

  bool present = false;
  // The same variable serves all four blocks, so the read's own result is tested too; a failed
  // read must not act on the previous block's answer.
  if (r.boolean(present, "block present word") && present) {
    // Stored in the member at once, so release frees the block if a later read fails.
    m_blockA = new SVariantBlockA;
    SVariantBlockA& a = *m_blockA;
    r.i32(a.mode, "block value");
    r.f32(a.rate, "block value");
    r.name(a.effectName1, "effect name");
    r.name(a.effectName2, "effect name");
    r.name(a.modelName, "block model name");
    readTiming(r, a.timing1);
    readTiming(r, a.timing2);
    r.f32(a.scale, "block value");
    r.name(a.physicsObjectName, "physics object name");
    r.boolean(a.flag1, "block flag");
    r.boolean(a.flag2, "block flag");
    r.f32(a.value1, "block value");
    readTiming(r, a.timing3);
    r.boolean(a.flag3, "block flag");
    r.f32(a.value2, "block value");
    r.f32(a.value3, "block value");
    r.name(a.text, "block text");
    r.f32(a.value4, "block value");
    // The checks come before the lookup, so a name from a failed read never reaches the model
    // cache.
    if (!r.ok || !checkContentName(r, a.modelName, "model")) return false;
    if (!a.modelName.isEmpty()) {
      String reason;
      a.model = CModelCache::findModel(a.modelName, &reason, nullptr);
      if (a.model == nullptr) {
        r.fail("Can't load model %s.  %s", a.modelName.c_str(), reason.c_str());
        return false;
      }
    }
  }
  // Both blocks have one layout, so a loop fills the two members through their addresses, in
  // stored order.
  SVariantBlockB** blocksB[2] = {&m_blockB1, &m_blockB2};
  for (SVariantBlockB** block : blocksB) {
    if (r.boolean(present, "block present word") && present) {
      *block = new SVariantBlockB;
      readTiming(r, (*block)->timing);
      r.f32((*block)->scale, "block value");
    }
  }
  // Last in the record. Its reads, like those of the B blocks, are judged only by the final r.ok.
  if (r.boolean(present, "block present word") && present) {
    m_blockC = new SVariantBlockC;
    SVariantBlockC& c = *m_blockC;
    r.f32(c.rate, "block value");
    r.name(c.effectName1, "effect name");
    r.name(c.effectName2, "effect name");
    readTiming(r, c.timing1);
    readTiming(r, c.timing2);
    r.f32(c.scale, "block value");
    r.name(c.physicsObjectName, "physics object name");
    r.f32(c.value1, "block value");
    readTiming(r, c.timing3);
    r.boolean(c.flag, "block flag");
    r.f32(c.value2, "block value");
    r.f32(c.value3, "block value");
    r.name(c.text, "block text");
  }
  return r.ok;
}

// ------------------------------------------------------------- part reads

bool CCharacterInfoVariant::isSimulatedPart(int32_t index) const {
  return index >= 0 && index < m_parts.count() && (m_parts[index].flags & 1u) != 0;
}

int32_t CCharacterInfoVariant::getPartLink(int32_t index) const {
  // The stored link is hidden unless bit 0 is set: flags 0 with link 9 gives -1.
  return isSimulatedPart(index) ? m_parts[index].link : -1;
}

int32_t CCharacterInfoVariant::getPartExtra1(int32_t index) const {
  // Needs no bit 0, unlike the link. A stored 0 looks the same as an index outside the parts.
  return index >= 0 && index < m_parts.count() ? m_parts[index].extra1 : 0;
}

int32_t CCharacterInfoVariant::getPartExtra2(int32_t index) const {
  return index >= 0 && index < m_parts.count() ? m_parts[index].extra2 : 0;
}

bool CCharacterInfoVariant::isBoneTag(const char* tag) {
  // Case counts and the underscore is needed: "cloth_" alone is a bone tag, while "helper" and
  // "Bone_root" are not.
  return std::strncmp(tag, "bone_", 5) == 0 || std::strncmp(tag, "cloth_", 6) == 0 ||
         std::strncmp(tag, "helper_", 7) == 0;
}

// ---------------------------------------------------------------- applying

bool CCharacterInfoVariant::applyTo(CDeformableModelInstance* instance, String& error, CStrList* warnings) const {
  if (instance == nullptr || instance->getModel() == nullptr || m_parts.isEmpty()) {
    error = "No model or parts";
    return false;
  }
  // Ignores case, so "HERO" fits "hero". This must stay ahead of the first change to the instance.
  if (strcmpNoCase(instance->getModelName(), m_modelName) != 0) {
    error.sprintf("Model name mismatch %s - %s", instance->getModelName(), m_modelName.c_str());
    return false;
  }
  const CDeformableModel& model = *instance->getModel();
  // Kept apart from partCount, which may shrink below: the rules are checked against the model's
  // full count.
  const int32_t modelParts = instance->getPartCount();
  int32_t partCount = m_parts.count();
  if (partCount != modelParts) {
    // A variant made for an older cut of the model: apply what both have.
    if (warnings != nullptr)
      warnings->addf("Variant '%s' lists %d parts, model '%s' has %d", m_name.c_str(), partCount,
                     instance->getModelName(), modelParts);
    if (modelParts < partCount) partCount = modelParts;
  }
  // Bit 1 has the value 2, so flags 3 shows the part and flags 1 hides it. Model parts beyond the
  // variant's list keep their current status.
  for (int32_t i = 0; i < partCount; ++i) instance->setPartStatus(i, (m_parts[i].flags & 2u) != 0);

  // Undoes the replacements of an earlier variant, which would otherwise stay and leave the target
  // names unmatched.
  instance->copyModelMaterials();
  for (const SVariantMaterial& entry : m_materials)
    if (entry.material != nullptr && !entry.target.isEmpty())
      instance->replaceMaterialByName(entry.target, entry.material->name);

  // Tags are only checked here, nothing is attached. A missing one returns before any rule has
  // run.
  for (const SVariantProperty& property : m_properties) {
    if (property.tag.isEmpty()) continue;
    if (isBoneTag(property.tag)) {
      const CSkeleton* skeleton = instance->getSkeletonPtr();
      if (skeleton == nullptr || skeleton->findBone(property.tag) < 0) {
        error.sprintf("Can't find model bone %s\n", property.tag.c_str());
        return false;
      }
    } else if (model.findTag(property.tag) < 0) {
      error.sprintf("Can't find model tag %s\n", property.tag.c_str());
      return false;
    }
  }

  // Stored order matters, since each rule sees the visibility left by the one before it.
  for (const CCharacterInfoRule& rule : m_rules) {
    String reason;
    if (!rule.isValidFor(modelParts, reason)) {
      if (warnings != nullptr)
        warnings->addf("Variant '%s': rule of type %d skipped (%s)", m_name.c_str(), rule.type, reason.c_str());
      // A skipped rule draws no random number, so under a fixed seed it changes what later rules
      // pick.
      continue;
    }
    rule.apply(*instance);
  }
  return true;
}

bool CCharacterInfoVariant::precacheAssets(String& error, CStrList* warnings) const {
  if (!cacheMaterialTextures(m_materials, error, warnings) || !cacheMaterialTextures(m_decals, error, warnings))
    return false;
  for (const SVariantProperty& property : m_properties) {
    // Values of other kinds are left alone, even when they look like a path.
    if (property.kind == "fx" || property.kind == "fx_ambient") {
      if (!cacheEffect(property.value, error)) return false;
    } else if (property.kind == "physics_object") {
      if (!cachePhysicsObject(property.value, error, warnings)) return false;
    }
  }
  if (m_blockA != nullptr) {
    if (m_blockA->model != nullptr && !m_blockA->model->cacheMaterials(&error, warnings, 1)) return false;
    if (!cacheEffect(m_blockA->effectName1, error) || !cacheEffect(m_blockA->effectName2, error) ||
        !cachePhysicsObject(m_blockA->physicsObjectName, error, warnings))
      return false;
  }
  if (m_blockC != nullptr) {
    if (!cacheEffect(m_blockC->effectName1, error) || !cacheEffect(m_blockC->effectName2, error) ||
        !cachePhysicsObject(m_blockC->physicsObjectName, error, warnings))
      return false;
  }
  return true;
}
