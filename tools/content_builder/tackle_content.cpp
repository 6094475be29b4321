#include "tackle_content.h"

#include "anim_writer.h"
#include "bfm_writer/sample_character.h"
#include "level_writer.h"
#include "model_writer/model_writer.h"

namespace {

// The model's geometry, bones and tags made scale times as large.
void scaleModel(bfm_writer::SBfmFile& model, float scale) {
  for (bfm_writer::SBfmPacket& packet : model.packets) {
    for (bfm_writer::SBfmVertex& v : packet.vertices) {
      for (float& c : v.position) c *= scale;
    }
  }
  for (std::array<float, 3>& offset : model.boneOffsets) {
    for (float& c : offset) c *= scale;
  }
  for (std::array<float, 6>& box : model.boneBounds) {
    if (box[0] > box[3]) continue;  // a bone without geometry keeps its empty box
    for (float& c : box) c *= scale;
  }
  for (bfm_writer::SBfmPart& part : model.parts) {
    for (float& c : part.box) c *= scale;
  }
  for (bfm_writer::SBfmTag& tag : model.tags) {
    for (int32_t i = 12; i < 15; ++i) tag.transform[static_cast<size_t>(i)] *= scale;
  }
}

// A skinned tackle model: the sample figure under a name of its own, its
// last bone renamed, one tag and one animation renamed, scale times the
// figure's size.
void addSkinnedModel(std::vector<STackleFile>& out, const std::string& name, const char* tipBone,
                     const char* tagFrom, const char* tagTo, int32_t animation, const char* animationName,
                     float scale = 1.0f) {
  bfm_writer::SBfmFile model = bfm_writer::sampleCharacterModel();
  if (scale != 1.0f) scaleModel(model, scale);
  model.skeletonName = name + ".skb";
  for (bfm_writer::SBfmTag& tag : model.tags) {
    if (tagFrom != nullptr && tag.name == tagFrom) tag.name = tagTo;
  }
  SSkbFile skeleton = bfm_writer::sampleCharacterSkeleton();
  if (tipBone != nullptr) skeleton.bones.back().name = tipBone;
  if (animation >= 0) skeleton.animations[static_cast<size_t>(animation)].name = animationName;
  out.push_back({"skeletal\\" + name + ".bfm", bfm_writer::writeBfmFile(model)});
  out.push_back({"skeletal\\" + name + ".skb", writeSkeletonFile(skeleton)});
}

// A rigid model of one quad in the stock black material (no texture).
void addRigidModel(std::vector<STackleFile>& out, const std::string& name, float half) {
  model_writer::SModelDesc m;
  m.materials = {{"stock\\black", std::nullopt}};
  m.renderParts = {model_writer::quadPart("body", 0, -half, -half, half, half, 0.0f)};
  m.boundsMin = CVector(-half, -half, -0.01f);
  m.boundsMax = CVector(half, half, 0.01f);
  out.push_back({"models\\" + name + ".smb", model_writer::writeModel(m)});
}

struct SLureRow {
  const char* name;
  int32_t category;            ///< 2: topwater
  float motion[9];             ///< motion values 0 to 8
};

// One lure of each motion kind. Names carry the product words the catalogue
// reader takes the lure flags from (drop shot, topwater glide, tube hop,
// jig without straight pull).
const SLureRow kLures[] = {
    {"Tarvo Floating Minnow", 1, {2.0f, 0.0f, 2.0f, -1.0f, -3.0f, 3.0f, 4.0f, 3.0f, 6.0f}},
    {"Tarvo Deep Crank", 1, {1.0f, 0.0f, 4.0f, -4.0f, -12.0f, 2.0f, 3.0f, 2.0f, 6.0f}},
    {"Tarvo Sinking Stickbait", 0, {-0.5f, 0.0f, 1.5f, -2.0f, -5.0f, 3.0f, 3.0f, 3.0f, 5.0f}},
    {"Tarvo Quillback Drop Shot Worm", 0, {-1.0f, 0.0f, 1.0f, -6.0f, -8.0f, 4.0f, 2.0f, 2.0f, 4.0f}},
    {"Tarvo Skitterjack Glider", 2, {3.0f, 0.0f, 0.5f, 0.0f, -0.5f, 3.0f, 5.0f, 4.0f, 5.0f}},
    {"Tarvo Hollowbody Tube", 0, {-1.5f, 0.0f, 1.5f, -6.0f, -8.0f, 2.0f, 2.0f, 3.0f, 4.0f}},
    {"Tarvo Finesse Jig", 0, {-2.0f, 0.0f, 2.0f, -8.0f, -10.0f, 0.0f, 2.0f, 2.0f, 4.0f}},
};

// A fish investigating the lure loses its interest (4 to 10 s of it, 8 to
// 25 s in the second game mode) by the lure's bite rating over 7 a second,
// and commits to the lure when none is left: the bite rating is the
// species' rating plus the bonus of the retrieve's speed class (0 at rest,
// then slow, medium and fast reeling; our reels reel slowly at most). A bass
// rates our lures 5 + 2 = 7 on a slow retrieve, a second of interest a
// second, so that it takes the lure within the few seconds it follows one
// being reeled past it; a lure left at rest draws it more slowly, and the
// other species more slowly still.
constexpr int32_t kBassRating = 5;
constexpr int32_t kOtherSpeciesRating = 3;
constexpr int32_t kRetrieveBonus[4] = {0, 2, 1, 0};

// Largemouth, smallmouth and spotted bass (species 2, 5 and 6).
bool isBassSpecies(int32_t species) { return species == 2 || species == 5 || species == 6; }

struct SRodRow {
  const char* name;
  const char* model;
  int32_t action;  ///< 0 to 2
};

const SRodRow kRods[] = {{"Kelvane ZQN 60 Trigger Rod", "KWD_Kelvane_ZQN_60_Trigg_Rod", 1},
                         {"Tarvo Heavy Trigger Rod", "KWD_Kelvane_ZQN_60_Trigg_Rod", 2},
                         {"Tarvo Spinning Rod", "Tarvo_Spinning_Rod", 0}};

struct SReelRow {
  const char* name;
  const char* model;
  int32_t kind;  ///< 1 baitcast, 2 spinning
  float factor;
  int32_t reelClass;
};

const SReelRow kReels[] = {{"Kelvane Baitcast Reel", "KWD_Kelvane_Baitcast_Reel", 1, 1.0f, 1},
                           {"Tarvo Spinning Reel", "Tarvo_Spinning_Reel", 2, 1.25f, 0}};

const int32_t kLinePounds[] = {8, 12, 20};

}  // namespace

std::vector<STackleFile> tackleModelFiles() {
  std::vector<STackleFile> out;
  for (const char* rod : {"KWD_Kelvane_ZQN_60_Trigg_Rod", "Tarvo_Spinning_Rod"}) {
    addSkinnedModel(out, rod, "Bone_Tip", "hand_r", "Reel", bfm_writer::kSampleWave, "rod_bend_forward");
  }
  for (const char* reel : {"KWD_Kelvane_Baitcast_Reel", "Tarvo_Spinning_Reel"}) {
    addSkinnedModel(out, reel, nullptr, nullptr, nullptr, -1, nullptr);
  }
  // The figure is over 7 feet tall; a lure is about a third of a foot long
  // (the lure actor's bounds are 0.2 feet a side), and the retrieve camera
  // follows it 2 feet behind, where a figure-sized lure fills the view.
  addSkinnedModel(out, "Tarvo_Lure", nullptr, "head_top", "Tip", bfm_writer::kSampleWalk, "ACTION_1",
                  kLureModelScale);
  addRigidModel(out, "LURES\\DRP_SINKER", 0.1f);
  addRigidModel(out, "CASTPOWER", 1.0f);
  addRigidModel(out, "placeholder", 0.5f);
  return out;
}

std::vector<STestSoundDefinition> tackleSoundDefinitions() {
  STestSoundDefinition whirr = makeTestDefinition("rodcasting", {makeTestSound("tackle_whirr", 1)});
  STestSoundDefinition reel = makeTestDefinition("reel_bait", {makeTestSound("tackle_reel", 1)});
  STestSoundDefinition splash = makeTestDefinition("lure_splash", {makeTestSound("tackle_splash")});
  std::vector<STestSoundDefinition> out = {whirr, reel, splash};
  for (STestSoundDefinition& d : out) {
    d.is3D = 1;
    d.minDistance = 5.0f;
    d.maxDistance = 120.0f;
  }
  return out;
}

std::vector<STackleFile> tackleSoundSamples() {
  return {{"sound\\tackle_whirr.smp", makeTestPcmSample(11025).build()},
          {"sound\\tackle_reel.smp", makeTestPcmSample(5512).build()},
          {"sound\\tackle_splash.smp", makeTestPcmSample(8000).build()}};
}

std::vector<SCatalogueItemDef> tackleCatalogueItems() {
  std::vector<SCatalogueItemDef> items;
  for (const SRodRow& row : kRods) {
    SCatalogueItemDef def = makeCatalogueItem(1, row.name, 80.0 + 40.0 * row.action);
    def.modelName = std::string(row.model) + ".dfm";
    def.skinned = 1;
    def.ints = {5, row.action, 6};
    items.push_back(def);
  }
  for (const SReelRow& row : kReels) {
    SCatalogueItemDef def = makeCatalogueItem(3, row.name, 60.0);
    def.modelName = std::string(row.model) + ".dfm";
    def.skinned = 1;
    def.ints = {row.kind, row.reelClass};
    def.floats = {row.factor};
    items.push_back(def);
  }
  for (int32_t pounds : kLinePounds) {
    SCatalogueItemDef def = makeCatalogueItem(2, "Tarvo Line " + std::to_string(pounds) + " lb", pounds);
    def.ints = {pounds, 0, 0, 0, 0};
    items.push_back(def);
  }
  for (const SLureRow& row : kLures) {
    SCatalogueItemDef def = makeCatalogueItem(0, row.name, 5.0);
    def.modelName = "Tarvo_Lure.dfm";
    def.skinned = 1;
    def.ints.assign(27, 0);
    for (int32_t s = 0; s < 12; ++s) {
      def.ints[static_cast<size_t>(s)] = isBassSpecies(s) ? kBassRating : kOtherSpeciesRating;
    }
    def.ints[12] = row.category;
    for (int32_t c = 0; c < 4; ++c) def.ints[static_cast<size_t>(16 + c)] = kRetrieveBonus[c];
    def.floats.assign(row.motion, row.motion + 9);
    items.push_back(def);
  }
  return items;
}

std::string tackleLevelText() {
  SLevelDescription level;
  level.setName = "MAINMENU_OUTDOOR";
  level.actors = {
      {"YardCamera", "CCameraPathActor", {{"pos", "0, 10, 0"}}},
      {"Brook",
       "CSoundActor",
       {{"pos", "10, 0, 5"},
        {"m_soundName", "lure_splash"},
        {"m_volume", "0.8"},
        {"m_radiusOverride", "1"},
        {"m_minRadius", "4"},
        {"m_maxRadius", "30"},
        {"m_loopType", "2"},
        {"m_minReps", "0"},
        {"m_maxReps", "0"},
        {"m_minDelay", "2"},
        {"m_maxDelay", "5"}}},
      {"Marker", "CAttachmentModel", {{"pos", "-4, 0, 12"}}},
      {"Stump", "CSnagVol", {{"pos", "20, -6, 30"}, {"size", "4, 2, 4"}}},
      {"Weeds", "CSnagVol", {{"pos", "-15, -4, 40"}, {"size", "10, 1, 6"}}},
  };
  std::vector<SLevelSplineKey> keys(2);
  keys[0].keyName = "K0";
  keys[0].position[1] = 10.0f;
  keys[1].keyName = "K1";
  keys[1].position[0] = 50.0f;
  keys[1].position[1] = 10.0f;
  keys[1].duration = 10.0f;
  level.splineKeys = {{"YardCamera", keys}};
  level.heroes = {"YardCamera"};
  return levelText(level);
}
