#include "bfm_writer/sample_boat.h"

#include <array>

namespace bfm_writer {

namespace {

struct SBoatBone {
  const char* name;
  int32_t parent;
  uint32_t lastDescendant;
  std::array<float, 3> offset;  ///< from the parent, feet
};

// The motor hangs off the transom, the propeller below it, the wheel at the
// console ahead of the middle; the casting deck's place at the bow carries
// the "Fishing" tag and turns with the deck aim.
constexpr int32_t kBoatBoneCount = 5;
constexpr int32_t kDeckBone = 4;
const SBoatBone kBoatBones[kBoatBoneCount] = {
    {"root", -1, 4, {0, 0, 0}},
    {"Bone_Engine_Back", 0, 2, {0, 0.5f, -7.5f}},
    {"Bone_Back_Propeller", 1, 2, {0, -2.0f, -0.6f}},
    {"Bone_Steering", 0, 3, {0.8f, 1.6f, 1.0f}},
    {"Bone_Deck", 0, 4, {0, 1.0f, 5.5f}},
};
/// The deck aim's range in degrees ("FishingSweep"), and the motor's tilt
/// while trolling.
constexpr float kDeckSweepDegrees = 20.0f;
constexpr float kTrollingTilt = -40.0f;

std::array<float, 3> bonePosition(int32_t bone) {
  std::array<float, 3> p = {0, 0, 0};
  for (int32_t b = bone; b >= 0; b = kBoatBones[b].parent) {
    for (int32_t i = 0; i < 3; ++i) p[i] += kBoatBones[b].offset[i];
  }
  return p;
}

// A box around a bone, on palette entry 0 of its own palette, wound both
// ways so that no cull mode hides it.
SBfmPacket boxPacket(uint16_t part, int32_t bone, const std::array<float, 6>& box) {
  SBfmPacket p;
  p.palette = static_cast<uint32_t>(part);
  p.showParts = {part};
  const std::array<float, 3> at = bonePosition(bone);
  for (int32_t c = 0; c < 8; ++c) {
    SBfmVertex v;
    for (int32_t i = 0; i < 3; ++i) v.position[i] = at[i] + ((c >> i) & 1 ? box[3 + i] : box[i]);
    v.indices = {0, 0, 0, 0};
    p.vertices.push_back(v);
  }
  const uint16_t quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (const auto& q : quads) {
    for (uint16_t i : {q[0], q[1], q[2], q[0], q[2], q[3], q[0], q[2], q[1], q[0], q[3], q[2]}) p.faces.push_back(i);
  }
  return p;
}

SBfmTag tagAt(const char* name, float x, float y, float z) {
  SBfmTag t;
  t.name = name;
  t.bone = 0;
  t.transform[12] = x;
  t.transform[13] = y;
  t.transform[14] = z;
  return t;
}

// The motor tilts about x, the deck turns about y.
SAniTrack tiltTrack(const std::vector<std::pair<int32_t, float>>& keys) { return angleKeys(3, keys); }
SAniTrack yawTrack(const std::vector<std::pair<int32_t, float>>& keys) { return angleKeys(2, keys); }

SAniFile tiltAnimation(float from, float to) {
  SAniFile f;
  f.frameCount = 15;
  f.channels = {{"Bone_Engine_Back", tiltTrack({{0, from}, {14, to}})}};
  return f;
}

// The aiming pose that "m_angler_aiming" sweeps through: the deck turned
// from one end of its range at the first frame to the other at the last
// (straight ahead at the middle frame), the motor tilted for trolling
// throughout.
constexpr int32_t kDeckSweepFrames = 41;
SAniFile deckSweepAnimation() {
  SAniFile f;
  f.frameCount = kDeckSweepFrames;
  f.channels = {{"Bone_Engine_Back", tiltTrack({{0, kTrollingTilt}, {kDeckSweepFrames - 1, kTrollingTilt}})},
                {"Bone_Deck", yawTrack({{0, -kDeckSweepDegrees}, {kDeckSweepFrames - 1, kDeckSweepDegrees}})}};
  return f;
}

}  // namespace

SBfmFile sampleBoatModel(const std::string& name) {
  SBfmFile f;
  f.skeletonName = name + ".skb";
  f.boneCount = kBoatBoneCount;
  for (const SBoatBone& b : kBoatBones) f.boneOffsets.push_back(b.offset);
  f.childBones = {1, 2, -1, -1, -1};
  f.parts = {{"hull", 0, {-3, -1, -8, 3, 1, 8}},
             {"motor", 1, {-0.5f, -1.8f, -0.6f, 0.5f, 0.8f, 0.6f}},
             {"propeller", 2, {-0.3f, -0.3f, -0.1f, 0.3f, 0.3f, 0.1f}},
             {"wheel", 3, {-0.4f, -0.4f, -0.05f, 0.4f, 0.4f, 0.05f}}};
  f.boneBounds.resize(kBoatBoneCount, {1e37f, 1e37f, 1e37f, -1e37f, -1e37f, -1e37f});
  for (const SBfmPart& part : f.parts) f.boneBounds[part.bone] = part.box;
  SBfmTag fishing = tagAt("Fishing", 0.0f, 0.0f, 0.0f);
  fishing.bone = kDeckBone;
  f.tags = {tagAt("Seat", 0.8f, 1.0f, 0.0f), fishing, tagAt("Claiming", 0.0f, 1.0f, 3.0f)};
  f.materials = {{kSampleBoatMaterial, std::nullopt}};
  f.palettes = {{0}, {1}, {2}, {3}};
  for (uint16_t i = 0; i < 4; ++i) f.packets.push_back(boxPacket(i, f.parts[i].bone, f.parts[i].box));
  return f;
}

SSkbFile sampleBoatSkeleton(const std::string& name, bool withSweep) {
  SSkbFile s;
  for (const SBoatBone& b : kBoatBones) {
    SSkbBone bone;
    bone.name = b.name;
    bone.parent = b.parent;
    bone.lastDescendant = b.lastDescendant;
    s.bones.push_back(bone);
  }
  SSkbAnimation down;
  down.name = "boat_trolling";
  down.fileName = name + "_trolling.ani";
  SSkbAnimation up;
  up.name = "boat_trolling_up";
  up.fileName = name + "_trolling_up.ani";
  s.animations = {down, up};
  if (withSweep) {
    SSkbVariable sweep;
    sweep.name = "FishingSweep";
    sweep.minimum = -kDeckSweepDegrees;
    sweep.maximum = kDeckSweepDegrees;
    s.variables = {sweep};
    // While the angler fishes from the deck the boat plays "m_angler_aiming":
    // the sweep's frame follows "FishingSweep", so the deck (and the angler
    // at its "Fishing" tag) turns by the deck aim.
    SSkbAnimation deck;
    deck.name = "boat_deck_sweep";
    deck.fileName = name + "_deck_sweep.ani";
    deck.frameCount = kDeckSweepFrames;
    SSkbAnimation aiming;
    aiming.name = "m_angler_aiming";
    aiming.frameCount = kDeckSweepFrames;
    aiming.hasBlend = true;
    aiming.blendKind = 4;  // sweep
    aiming.blendSources[0] = static_cast<int32_t>(s.animations.size());
    aiming.blendVariable = 0;
    s.animations.push_back(deck);
    s.animations.push_back(aiming);
  }
  return s;
}

std::vector<SSampleFile> sampleBoatFiles(const std::string& name, bool withSweep) {
  std::vector<SSampleFile> files;
  files.push_back({"skeletal/" + name + ".bfm", writeBfmFile(sampleBoatModel(name))});
  files.push_back({"skeletal/" + name + ".skb", writeSkeletonFile(sampleBoatSkeleton(name, withSweep))});
  files.push_back({std::string("materials/") + kSampleBoatMaterial + ".mtb",
                   render_fixtures::materialFile(skinnedMaterial())});
  // The motor tilts up out of the water for trolling and back down to drive.
  files.push_back({"animations/" + name + "_trolling.ani", writeAnimationFile(tiltAnimation(0.0f, kTrollingTilt))});
  files.push_back({"animations/" + name + "_trolling_up.ani", writeAnimationFile(tiltAnimation(kTrollingTilt, 0.0f))});
  if (withSweep) {
    files.push_back({"animations/" + name + "_deck_sweep.ani", writeAnimationFile(deckSweepAnimation())});
  }
  return files;
}

}  // namespace bfm_writer
