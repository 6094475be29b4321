// Tests of character variants: the stored record read back field by field,
// applying to an instance of the sample model (visibility, materials, tags,
// seeded rules), the refusals and precaching.

#include "characters/character_variant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/core/str_list.h"
#include "base/io/memory_stream.h"
#include "base/math/random.h"
#include "characters/character_test_support.h"
#include "base/io/effect_cache_seam.h"
#include "render/material.h"
#include "skinned/deformable_model_instance.h"

namespace {

// Makes EXPECT_EQ compare and print the characters themselves.
std::string text(const String& s) { return s.c_str(); }

// Gives each test a freshly loaded sample instance and an empty variant. Records go through real
// bytes, so each load also exercises the reader.
class CharacterVariantTest : public CCharacterTest {
 protected:
  void SetUp() override {
    CCharacterTest::SetUp();
    String error;
    ASSERT_TRUE(instance.loadModel(kHero, error)) << text(error);
    // visibility() reads exactly kHeroParts parts, so the count is settled before any test body
    // runs; a fatal failure here keeps the body from running.
    ASSERT_EQ(instance.getPartCount(), kHeroParts);
  }
  void TearDown() override {
    // The members are destroyed only after TearDown, so both are released by hand to drop their
    // references before the base class cleans up.
    variant.release();
    instance.release();
    CCharacterTest::TearDown();
  }
  // Reads v through its stored record.
  bool load(const SCibVariant& v, String& error) {
    SByteWriter w;
    writeCibVariant(w, v);
    CInStreamMemory stream(w.bytes.data(), int32_t(w.bytes.size()));
    // No byte limit is passed, so loadBinary runs with its default of -1.
    return variant.loadBinary(&stream, error);
  }
  // A failed ASSERT_TRUE leaves only this helper; the calling test is marked as failed but carries
  // on.
  void loadOrFail(const SCibVariant& v) {
    String error;
    ASSERT_TRUE(load(v, error)) << text(error);
  }
  // One character per part, part 0 leftmost: "10100" means that parts 0 and 2 are shown.
  std::string visibility() const {
    std::string s;
    for (int32_t i = 0; i < kHeroParts; ++i) s += instance.getPartStatus(i) != 0 ? '1' : '0';
    return s;
  }
  std::string materialName(int32_t i) const { return instance.getMaterials()[i]->name; }

  CDeformableModelInstance instance;
  CCharacterInfoVariant variant;
};

// The numbers are chosen to differ between neighbouring fields, so two reads in the wrong order
// show up as a wrong value.
TEST_F(CharacterVariantTest, WrittenVariantReadsBackFieldByField) {
  SCibVariant v = makeCibVariant(kHero, "Camo", 2);
  v.parts[0] = {3, 7, 4, 11, 12, "legs"};
  // Flags 0 together with a link of 9 checks that getPartLink hides a link that is stored but not
  // in force.
  v.parts[1] = {0, -1, 9, 0, 0, "torso"};
  // Four different bytes with the top bit set, so a swapped byte order or a lost half would show.
  v.word = 0xA1B2C3D4;
  v.reportedText = "camo";
  v.secondText = "an";
  v.boneName = "helper_head";
  v.furtherText = "extra";
  // The second entry has no material name: it must load with a null material and still keep its
  // target.
  v.materials = {{"hero_red", "hero_skin"}, {"", "unused"}};
  v.decals = {{"hero_red", "decal_slot"}};
  v.golemTags = {{"first", "second", {"n1", "n2", "n3"}}};
  v.properties = {{"fx", "smoke", "fx/smoke", "bone_root"}, {"speed", "walk", "2.5", ""}};
  // Rule part 4 lies outside this two-part variant, yet the load must succeed, because indices are
  // checked only when the variant is applied.
  v.rules = {{2, {0, 1, 4}, 0xFFFF}, {3, {2}, 1}};
  SCibBlockA a;
  a.mode = 5;
  a.rate = 0.25f;
  a.effectName1 = "fx/a1";
  a.effectName2 = "fx/a2";
  a.timing1 = {1.5f, 101, 102, 103};
  a.timing2 = {2.5f, 201, 202, 203};
  a.scale = 0.02f;
  a.physicsObjectName = "phys/a";
  a.flag1 = 1;
  a.flag2 = 0;
  a.value1 = 3.5f;
  a.timing3 = {4.5f, 401, 402, 403};
  // Not 1 on purpose: the flag must read back as true for another nonzero value as well.
  a.flag3 = 7;
  a.value2 = 5.5f;
  a.value3 = 6.5f;
  a.text = "block a";
  a.value4 = 7.5f;
  v.blockA = a;
  // B1 is left out while B2 is present, which shows that each block has its own present word and
  // that the second fills the right member.
  v.blockB2 = SCibBlockB{{8.5f, 801, 802, 803}, 0.03f};
  SCibBlockC c;
  c.rate = 0.35f;
  c.effectName1 = "fx/c1";
  c.effectName2 = "fx/c2";
  c.timing1 = {9.5f, 901, 902, 903};
  c.timing2 = {10.5f, 1001, 1002, 1003};
  c.scale = 0.04f;
  c.physicsObjectName = "phys/c";
  c.value1 = 11.5f;
  c.timing3 = {12.5f, 1201, 1202, 1203};
  c.flag = 1;
  c.value2 = 13.5f;
  c.value3 = 14.5f;
  c.text = "block c";
  v.blockC = c;
  loadOrFail(v);

  ASSERT_EQ(variant.getPartCount(), 2);
  const SVariantPart& p0 = variant.getPart(0);
  EXPECT_EQ(p0.flags, 3u);
  EXPECT_EQ(p0.value, 7);
  EXPECT_EQ(p0.link, 4);
  EXPECT_EQ(p0.extra1, 11);
  EXPECT_EQ(p0.extra2, 12);
  EXPECT_STREQ(p0.name, "legs");
  EXPECT_TRUE(variant.isSimulatedPart(0));
  EXPECT_FALSE(variant.isSimulatedPart(1));
  // Index 2 is the first one past the two parts.
  EXPECT_FALSE(variant.isSimulatedPart(2));
  EXPECT_EQ(variant.getPartLink(0), 4);
  EXPECT_EQ(variant.getPartLink(1), -1);  // stored 9, but not simulated
  EXPECT_EQ(variant.getPartLink(-1), -1);
  EXPECT_EQ(variant.getPartExtra1(0), 11);
  EXPECT_EQ(variant.getPartExtra2(5), 0);
  EXPECT_STREQ(variant.getModelName(), kHero);
  EXPECT_STREQ(variant.getName(), "Camo");
  EXPECT_EQ(variant.getWord(), 0xA1B2C3D4u);
  EXPECT_STREQ(variant.getReportedText(), "camo");
  EXPECT_STREQ(variant.getSecondText(), "an");
  EXPECT_STREQ(variant.getBoneName(), "helper_head");
  EXPECT_STREQ(variant.getFurtherText(), "extra");

  ASSERT_EQ(variant.getMaterials().count(), 2);
  ASSERT_NE(variant.getMaterials()[0].material, nullptr);
  EXPECT_STREQ(variant.getMaterials()[0].material->name, "hero_red");
  EXPECT_STREQ(variant.getMaterials()[0].target, "hero_skin");
  EXPECT_EQ(variant.getMaterials()[1].material, nullptr);
  EXPECT_STREQ(variant.getMaterials()[1].target, "unused");
  ASSERT_EQ(variant.getDecals().count(), 1);
  EXPECT_STREQ(variant.getDecals()[0].target, "decal_slot");

  ASSERT_EQ(variant.getGolemTags().count(), 1);
  const SGolemTag& g = variant.getGolemTags()[0];
  EXPECT_STREQ(g.first, "first");
  EXPECT_STREQ(g.second, "second");
  ASSERT_EQ(g.names.count(), 3);
  EXPECT_STREQ(g.names[2], "n3");

  ASSERT_EQ(variant.getProperties().count(), 2);
  const SVariantProperty& fx = variant.getProperties()[0];
  EXPECT_STREQ(fx.kind, "fx");
  EXPECT_STREQ(fx.name, "smoke");
  EXPECT_STREQ(fx.value, "fx/smoke");
  EXPECT_STREQ(fx.tag, "bone_root");
  EXPECT_STREQ(variant.getProperties()[1].value, "2.5");

  ASSERT_EQ(variant.getRules().count(), 2);
  const CCharacterInfoRule& r0 = variant.getRules()[0];
  EXPECT_EQ(r0.type, 2);
  ASSERT_EQ(r0.parts.count(), 3);
  EXPECT_EQ(r0.parts[2], 4);
  EXPECT_EQ(r0.condition, 0xFFFF);
  EXPECT_EQ(variant.getRules()[1].condition, 1);

  const SVariantBlockA* ra = variant.getBlockA();
  ASSERT_NE(ra, nullptr);
  EXPECT_EQ(ra->mode, 5);
  EXPECT_FLOAT_EQ(ra->rate, 0.25f);
  EXPECT_STREQ(ra->effectName2, "fx/a2");
  // The block is there but names no model, so no lookup takes place and the pointer stays null.
  EXPECT_EQ(ra->model, nullptr);
  EXPECT_EQ(ra->timing1.c, 103);
  EXPECT_FLOAT_EQ(ra->timing2.value, 2.5f);
  EXPECT_FLOAT_EQ(ra->scale, 0.02f);
  EXPECT_STREQ(ra->physicsObjectName, "phys/a");
  EXPECT_TRUE(ra->flag1);
  EXPECT_FALSE(ra->flag2);
  EXPECT_FLOAT_EQ(ra->value1, 3.5f);
  EXPECT_EQ(ra->timing3.a, 401);
  EXPECT_TRUE(ra->flag3);
  EXPECT_FLOAT_EQ(ra->value3, 6.5f);
  EXPECT_STREQ(ra->text, "block a");
  EXPECT_FLOAT_EQ(ra->value4, 7.5f);
  EXPECT_EQ(variant.getBlockB1(), nullptr);
  ASSERT_NE(variant.getBlockB2(), nullptr);
  EXPECT_EQ(variant.getBlockB2()->timing.b, 802);
  EXPECT_FLOAT_EQ(variant.getBlockB2()->scale, 0.03f);
  const SVariantBlockC* rc = variant.getBlockC();
  ASSERT_NE(rc, nullptr);
  EXPECT_FLOAT_EQ(rc->rate, 0.35f);
  EXPECT_STREQ(rc->effectName1, "fx/c1");
  EXPECT_EQ(rc->timing1.a, 901);
  EXPECT_EQ(rc->timing2.c, 1003);
  EXPECT_FLOAT_EQ(rc->scale, 0.04f);
  EXPECT_STREQ(rc->physicsObjectName, "phys/c");
  EXPECT_FLOAT_EQ(rc->value1, 11.5f);
  EXPECT_EQ(rc->timing3.b, 1202);
  EXPECT_TRUE(rc->flag);
  EXPECT_FLOAT_EQ(rc->value2, 13.5f);
  EXPECT_FLOAT_EQ(rc->value3, 14.5f);
  EXPECT_STREQ(rc->text, "block c");
}

TEST_F(CharacterVariantTest, EmptyRecordKeepsTheDefaultTexts) {
  SCibVariant v = makeCibVariant(kHero, "Plain", 1);
  // The record carries both texts itself, so the first checks see stored values. Only the check
  // after release shows a default being set again.
  v.reportedText = "none";
  v.secondText = "a";
  loadOrFail(v);
  EXPECT_STREQ(variant.getReportedText(), "none");
  EXPECT_STREQ(variant.getSecondText(), "a");
  EXPECT_STREQ(variant.getBoneName(), "");
  EXPECT_EQ(variant.getBlockA(), nullptr);
  EXPECT_EQ(variant.getBlockC(), nullptr);
  // TearDown releases once more, so this test also runs release twice in a row.
  variant.release();
  EXPECT_EQ(variant.getPartCount(), 0);
  EXPECT_STREQ(variant.getReportedText(), "none");
}

TEST_F(CharacterVariantTest, VisibilityComesFromBitOne) {
  // The capitals are deliberate: the model is "hero", and the name comparison must ignore case.
  SCibVariant v = makeCibVariant("HERO", "Mixed", kHeroParts);
  // Only the values 2 and 3 contain bit 1. 0xFFFFFFFD has every bit except that one and must still
  // hide its part, which gives "10100".
  const uint32_t flags[kHeroParts] = {2, 0, 3, 1, 0xFFFFFFFD};
  for (int32_t i = 0; i < kHeroParts; ++i) v.parts[i].flags = flags[i];
  loadOrFail(v);
  String error;
  ASSERT_TRUE(variant.applyTo(&instance, error)) << text(error);
  EXPECT_EQ(visibility(), "10100");
}

TEST_F(CharacterVariantTest, MaterialsAreRestoredThenSwappedByTarget) {
  ASSERT_EQ(instance.getMaterialCount(), 1);
  ASSERT_EQ(materialName(0), "hero_skin");
  SCibVariant red = makeCibVariant(kHero, "Red", kHeroParts);
  // The first target differs from the model's name only in case and must match. The second exists
  // nowhere and must be passed over without failing the call.
  red.materials = {{"hero_red", "HERO_SKIN"}, {"hero_red", "no_such_target"}};
  loadOrFail(red);
  String error;
  ASSERT_TRUE(variant.applyTo(&instance, error)) << text(error);
  EXPECT_EQ(materialName(0), "hero_red");
  // A variant without replacements puts the model's own material back.
  loadOrFail(makeCibVariant(kHero, "Plain", kHeroParts));
  // The instance still wears hero_red at this point, so only a restore inside applyTo can bring
  // hero_skin back.
  ASSERT_TRUE(variant.applyTo(&instance, error)) << text(error);
  EXPECT_EQ(materialName(0), "hero_skin");
}

TEST_F(CharacterVariantTest, OtherModelChangesNothing) {
  SCibVariant v = makeCibVariant("angler", "Other", kHeroParts);
  // Hidden parts and a material swap would both be visible if anything were applied, so the
  // unchanged state below proves that the name check comes first.
  for (SCibPart& p : v.parts) p.flags = 0;
  v.materials = {{"hero_red", "hero_skin"}};
  // Loading succeeds even so: the model name is compared with an instance only in applyTo.
  loadOrFail(v);
  String error;
  EXPECT_FALSE(variant.applyTo(&instance, error));
  EXPECT_EQ(text(error), "Model name mismatch hero - angler");
  EXPECT_EQ(visibility(), "11111");
  EXPECT_EQ(materialName(0), "hero_skin");
}

TEST_F(CharacterVariantTest, NoInstanceOrNoPartsIsRefused) {
  String error;
  // The instance is fine here; the variant has never been loaded and so has no parts.
  EXPECT_FALSE(variant.applyTo(&instance, error));
  EXPECT_EQ(text(error), "No model or parts");
  loadOrFail(makeCibVariant(kHero, "v", 1));
  // Cleared so that the text from the first refusal can't satisfy the second check.
  error = "";
  EXPECT_FALSE(variant.applyTo(nullptr, error));
  EXPECT_EQ(text(error), "No model or parts");
}

TEST_F(CharacterVariantTest, TagsAreCheckedAgainstBonesOrModelTags) {
  struct SCase {
    const char* tag;
    const char* error;  // null: applies
  } cases[] = {
      {"bone_root", nullptr},
      {"cloth_hips", nullptr},
      {"helper_head", nullptr},
      {"hand_r", nullptr},
      {"feet", nullptr},
      {"", nullptr},
      {"bone_hand", "Can't find model bone bone_hand\n"},
      {"cloth_", "Can't find model bone cloth_\n"},
      {"helper_x", "Can't find model bone helper_x\n"},
      // Without one of the three prefixes a tag is a model tag, even when a
      // bone has that name.
      {"chest", "Can't find model tag chest\n"},
      {"Bone_root", "Can't find model tag Bone_root\n"},
      {"helper", "Can't find model tag helper\n"},
      {"bonehead", "Can't find model tag bonehead\n"},
  };
  for (const SCase& c : cases) {
    SCibVariant v = makeCibVariant(kHero, "Tagged", kHeroParts);
    // One hidden part makes the expected "11110" differ from the freshly loaded "11111", so a call
    // that changed nothing would be noticed in the first round.
    v.parts[4].flags = 0;
    v.properties = {{"value", "n", "1", c.tag}};
    loadOrFail(v);
    String error;
    // Compares two bools, so one line covers both the cases that must apply and those that must be
    // refused.
    EXPECT_EQ(variant.applyTo(&instance, error), c.error == nullptr) << c.tag;
    if (c.error != nullptr) {
      EXPECT_EQ(text(error), c.error);
    }
    // Visibility was set before the tags were checked.
    EXPECT_EQ(visibility(), "11110") << c.tag;
  }
}

// Rules run in order after the flags, each drawing from the one generator:
// the expected picks come from replaying the seed through iRand.
TEST_F(CharacterVariantTest, SeededRulesPickTheDrawnParts) {
  SCibVariant v = makeCibVariant(kHero, "Random", kHeroParts);
  // The two rules share no part, so the expected string is simply three characters from the first
  // and two from the second.
  v.rules = {{2, {0, 1, 2}, 0xFFFF}, {1, {3, 4}, 0xFFFF}};
  loadOrFail(v);
  int32_t none = 0;
  for (uint32_t seed = 1; seed <= 64; ++seed) {
    randomSeed = seed;
    // These draws must copy apply in order and range: 0 to 3 for at most one of three parts, then
    // 0 to 1 for exactly one of two.
    const int32_t atMostOne = iRand(0, 3);
    const int32_t exactlyOne = iRand(0, 1);
    std::string expected = "000";
    // A draw of 1 gives "010" and a draw of 3 leaves "000". With a second draw of 0 the first case
    // becomes "01010".
    if (atMostOne < 3) expected[size_t(atMostOne)] = '1';
    expected += exactlyOne == 0 ? "10" : "01";
    none += atMostOne == 3;
    // The replay above has moved the generator on, so the seed is set again for applyTo to meet
    // the same numbers.
    randomSeed = seed;
    String error;
    ASSERT_TRUE(variant.applyTo(&instance, error)) << text(error);
    ASSERT_EQ(visibility(), expected) << seed;
  }
  // Shows that the 64 seeds reached both outcomes of the first rule, none shown and one shown;
  // otherwise the loop could pass without testing one of them.
  EXPECT_GT(none, 0);
  EXPECT_LT(none, 64);
}

TEST_F(CharacterVariantTest, ConditionRulesFollowTheConditionPart) {
  struct SCase {
    uint32_t conditionFlags;
    int32_t type;
    const char* visibility;
  } cases[] = {
      {0, 3, "00000"},  // hidden condition hides the listed parts
      {2, 3, "11111"},
      {2, 4, "10001"},  // visible condition hides the listed parts
      {0, 4, "01110"},
  };
  for (const SCase& c : cases) {
    SCibVariant v = makeCibVariant(kHero, "Cond", kHeroParts);
    // Parts 0 and 4 aren't listed in the rule, so they keep these flags and frame the result. Only
    // part 0 is the condition.
    v.parts[0].flags = c.conditionFlags;
    v.parts[4].flags = c.conditionFlags;
    // Listed parts start hidden for type 3 so copying visibility shows.
    if (c.type == 3)
      for (int32_t i = 1; i < 4; ++i) v.parts[size_t(i)].flags = c.conditionFlags == 0 ? 2 : 0;
    // With type 4 and a visible condition, parts 1 to 3 go dark and "10001" remains. With a hidden
    // condition the rule does nothing and they stay at "01110".
    v.rules = {{c.type, {1, 2, 3}, 0}};
    loadOrFail(v);
    String error;
    ASSERT_TRUE(variant.applyTo(&instance, error)) << text(error);
    EXPECT_EQ(visibility(), c.visibility) << c.type << " " << c.conditionFlags;
  }
}

TEST_F(CharacterVariantTest, PartCountsThatDifferApplyTheSmallerWithAWarning) {
  SCibVariant few = makeCibVariant(kHero, "Few", 3);
  // The three listed parts are hidden, while parts 3 and 4 of the model aren't mentioned and stay
  // visible, hence "00011".
  for (SCibPart& p : few.parts) p.flags = 0;
  loadOrFail(few);
  String error;
  CStrList warnings;
  ASSERT_TRUE(variant.applyTo(&instance, error, &warnings)) << text(error);
  EXPECT_EQ(visibility(), "00011");
  ASSERT_EQ(warnings.getCount(), 1);
  EXPECT_STREQ(warnings.get(0), "Variant 'Few' lists 3 parts, model 'hero' has 5");

  SCibVariant many = makeCibVariant(kHero, "Many", 8);
  for (SCibPart& p : many.parts) p.flags = 0;
  // Only part 1 is shown. Entries 5 to 7 have no counterpart in the five-part model and must be
  // ignored, not written.
  many.parts[1].flags = 2;
  loadOrFail(many);
  // Emptied so that the count of one below belongs to the second call alone.
  warnings.clear();
  ASSERT_TRUE(variant.applyTo(&instance, error, &warnings)) << text(error);
  EXPECT_EQ(visibility(), "01000");
  EXPECT_EQ(warnings.getCount(), 1);
}

TEST_F(CharacterVariantTest, RulesOutsideTheModelAreSkippedWithAWarning) {
  SCibVariant v = makeCibVariant(kHero, "Broken", kHeroParts);
  // The first four each break a different check: no parts, part 9, the default condition 65535,
  // and condition 5, which is just past the last index 4.
  v.rules = {{1, {}, 0xFFFF}, {2, {0, 9}, 0xFFFF}, {3, {1}, 0xFFFF}, {4, {2}, 5}, {4, {3}, 0}};
  loadOrFail(v);
  String error;
  CStrList warnings;
  // Skipped rules only warn; the call as a whole still succeeds.
  ASSERT_TRUE(variant.applyTo(&instance, error, &warnings)) << text(error);
  // Only the last rule ran: part 0 is visible, so part 3 is hidden.
  EXPECT_EQ(visibility(), "11101");
  ASSERT_EQ(warnings.getCount(), 4);
  EXPECT_STREQ(warnings.get(0), "Variant 'Broken': rule of type 1 skipped (a type 1 rule without parts)");
  EXPECT_STREQ(warnings.get(1), "Variant 'Broken': rule of type 2 skipped (part 9 outside the model's 5 parts)");
  EXPECT_STREQ(warnings.get(2),
               "Variant 'Broken': rule of type 3 skipped (condition part 65535 outside the model's 5 parts)");
}

bool s_failEffects = false;
// Kept outside the fixture because recordEffect is a plain function with no object to store its
// calls in.
std::vector<std::string> s_effects;
bool recordEffect(const char* name, String& error) {
  // Noted before the result is decided, so a failing name appears in the list too.
  s_effects.push_back(name);
  if (s_failEffects) error.sprintf("no effect %s", name);
  return !s_failEffects;
}

TEST_F(CharacterVariantTest, PrecacheReportsTheFirstFailure) {
  setEffectCacheFunction(recordEffect);
  s_effects.clear();
  s_failEffects = false;
  SCibVariant v = makeCibVariant(kHero, "Fx", 1);
  v.materials = {{"hero_red", "hero_skin"}};
  // The middle property holds a path but has a plain kind, so it must not reach the effect
  // function.
  v.properties = {{"fx", "a", "fx/one", ""}, {"value", "b", "fx/not_an_effect", ""},
                  {"fx_ambient", "c", "fx/two", ""}};
  SCibBlockC c;
  c.effectName1 = "fx/three";
  v.blockC = c;
  loadOrFail(v);
  String error;
  CStrList warnings;
  EXPECT_TRUE(variant.precacheAssets(error, &warnings)) << text(error);
  // Fixes the order as well as the content: properties in their stored order, then block C. The
  // block's second effect name is empty and causes no call.
  EXPECT_EQ(s_effects, (std::vector<std::string>{"fx/one", "fx/two", "fx/three"}));

  s_effects.clear();
  s_failEffects = true;
  // Every effect would fail now, so a single recorded call shows that precaching stops at the
  // first one.
  EXPECT_FALSE(variant.precacheAssets(error, &warnings));
  EXPECT_EQ(text(error), "no effect fx/one");
  EXPECT_EQ(s_effects.size(), 1u);

  s_failEffects = false;
  v.properties = {{"fx", "a", "..\\fx\\one", ""}};
  // The load accepts this name; it is refused only when precaching, before the effect function is
  // called.
  loadOrFail(v);
  EXPECT_FALSE(variant.precacheAssets(error, &warnings));
  EXPECT_EQ(text(error), "Refused effect name '..\\fx\\one': not a relative content name");

  // The failing physics object stands ahead of a good effect, so an empty call list proves that
  // properties are handled in order and the rest is dropped.
  v.properties = {{"physics_object", "p", "phys/missing", ""}, {"fx", "a", "fx/one", ""}};
  loadOrFail(v);
  s_effects.clear();
  error = "";
  EXPECT_FALSE(variant.precacheAssets(error, &warnings));
  // The wording comes from the physics object lookup, so the test asks only that there is some
  // text.
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(s_effects.empty());
  // The function is set outside the fixture and would stay in place for later tests. The checks
  // above don't leave the test body when they fail, so this line is still reached.
  setEffectCacheFunction(nullptr);
}

}  // namespace
