/*
 * Builds the characters and files that the character animation tests run on. SetUp registers the
 * test character's class, writes skeletons, animations and character data for two nearly equal
 * heroes, and installs a shake handler that records into the static list shakes. A test then opens
 * a level with openWith, picks characters by name with animated and puts them on an exact frame
 * with playAt. TearDown removes the handler before the scene goes.
 */
#include "characters/character_animation_fixture.h"

#include "anim_writer.h"
#include "bfm_writer/sample_character.h"
#include "entity/startup_registrations.h"
#include "skinned/deformable_model_instance.h"

namespace {

int32_t s_animVersion = 1;
CEntity* makeAnimCharacter() { return new CAnimCharacter(); }

SAniTrack vectorTrack(const std::vector<std::pair<int32_t, CVector>>& keys) {
  SAniTrack t;
  t.type = 0;
  t.count = static_cast<uint32_t>(keys.size());
  SByteWriter w;
  for (const auto& [frame, v] : keys) encodeVectorKey(w, frame, v.x, v.y, v.z);
  t.keys = w.bytes;
  return t;
}

SAniFile hugFile(int32_t frames) {
  SAniFile f;
  f.frameCount = frames;
  SAniTag sync;
  sync.name = "sync";
  // Equal keys on the first and last frame, 0 and 30 for 31 frames, hold the tag still, so tests
  // know its place on whatever frame plays.
  sync.translation = vectorTrack({{0, CVector(2, 0, 3)}, {frames - 1, CVector(2, 0, 3)}});
  sync.scale = vectorTrack({{0, CVector(1, 1, 1)}, {frames - 1, CVector(1, 1, 1)}});
  f.tags = {sync};
  return f;
}

SSkbEvent numbered(int16_t frame, uint32_t number, std::vector<SUserDataEntry> values = {}) {
  SSkbEvent e;
  e.frame = frame;
  e.kind = 0;
  e.value = number;
  e.userData = std::move(values);
  return e;
}

SUserDataEntry strength(float value) { return {"strength", 2, "", 0, value}; }

SSkbFile skeleton(bool second) {
  SSkbFile s = bfm_writer::sampleCharacterSkeleton();
  s.bones[3].name = "bip01 head";
  s.ranges = {"walkAni", "noGravity", "dodgeAni", "noCollision"};
  SSkbAnimation& wave = s.animations[kAnimWave];
  // The first number of a mark is an index into s.ranges above: 1 is noGravity, 2 is dodgeAni.
  wave.rangeMarks = {{1, 0.0f, 10.0f, {}}, {2, 0.0f, 19.0f, {}}};
  wave.events = {numbered(5, 903), numbered(12, 903, {strength(3.0f)}), numbered(15, 7)};
  s.animations[kAnimIdle].rangeMarks = {{3, 0.0f, 39.0f, {}}};
  SSkbAnimation hug;
  hug.name = "hug";
  hug.fileName = second ? "hero_hug2.ani" : "hero_hug.ani";
  hug.nextAnimation = -2;
  hug.events = {numbered(10, 903, {strength(0.2f)}), numbered(20, 903, {strength(0.3f)}),
                numbered(28, 903, {strength(0.4f)})};
  // Order counts: kAnimHug and kAnimSolo are positions in this list. The push may also move the
  // elements, so wave is not used after it.
  s.animations.push_back(hug);
  if (second) {
    SSkbAnimation solo;
    solo.name = "solo";
    solo.fileName = "hero_idle.ani";
    s.animations.push_back(solo);
  }
  return s;
}

}  // namespace

CEntityClassType CAnimCharacter::s_classType("CAnimCharacter", makeAnimCharacter, &s_animVersion, 1,
                                             &CSampleCharacter::s_classType, sizeof(CAnimCharacter));

std::vector<SShake> CCharacterAnimationTest::shakes;

void CCharacterAnimationTest::SetUp() {
  CCharacterSceneTest::SetUp();
  registerEntityClass(g_entityClassRegistry, CAnimCharacter::s_classType);
  // The class type is static and outlives a test, so its members are taken over once.
  if (CAnimCharacter::s_classType.getMemberCount() == 0) CAnimCharacter::s_classType.inheritFromParent();
  writeFile("skeletal/hero.skb", writeSkeletonFile(skeleton(false)));
  writeFile("skeletal/hero2.skb", writeSkeletonFile(skeleton(true)));
  bfm_writer::SBfmFile model = bfm_writer::sampleCharacterModel();
  model.skeletonName = "hero2.skb";
  writeFile("skeletal/hero2.bfm", bfm_writer::writeBfmFile(model));
  writeFile("animations/hero_hug.ani", writeAnimationFile(hugFile(31)));
  writeFile("animations/hero_hug2.ani", writeAnimationFile(hugFile(32)));
  writeCib("Hero", cibFile("Hero.cit", {makeCibVariant(kHero, "Green", kHeroParts)}));
  writeCib("Hero2", cibFile("Hero2.cit", {makeCibVariant("hero2", "Green", kHeroParts)}));
  // The list is static and may still hold the last test's shakes.
  shakes.clear();
  setCharacterViewShake([](float s, float d, float up, float down) { shakes.push_back({s, d, up, down}); });
}

void CCharacterAnimationTest::TearDown() {
  setCharacterViewShake(nullptr);
  CCharacterSceneTest::TearDown();
}

void CCharacterAnimationTest::openWith(int32_t walkers, const std::vector<std::string>& names) {
  std::vector<SLevelActor> extra;
  for (const std::string& name : names) {
    const bool second = name.rfind("Two", 0) == 0;
    extra.push_back({name, "CAnimCharacter", {{"charInfoFilename", second ? "Hero2.cit" : "Hero.cit"}}});
  }
  openCourse(walkers, extra);
}

CAnimCharacter* CCharacterAnimationTest::animated(const char* name) {
  // The cast is unchecked: the name must belong to a CAnimCharacter, such as those openWith adds
  // by name.
  return static_cast<CAnimCharacter*>(asCharacter(game->findActorByName(name)));
}

void CCharacterAnimationTest::playAt(CCharacter* c, int32_t animation, float frame) {
  c->getModelInstanceOf()->playAnimation(animation, frame, 0.0f, 0);
}
