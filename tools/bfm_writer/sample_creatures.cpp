/*
 * Builds the model, skeleton and animations of four small box figures in memory and returns them
 * as paths with bytes; nothing here touches the disk. Two tables drive the output: a creature's
 * bone table shapes both model and skeleton, and its clip table yields both the skeleton's
 * animation entries and the animation files. Model and skeleton walk the bone table in the same
 * order, so an index names the same bone in both. Each result is computed afresh from the creature
 * alone, with no shared state, so calls may come in any order.
 */
#include "bfm_writer/sample_creatures.h"

#include <cmath>

namespace bfm_writer {

namespace {

// One row of a bone table. No rotation is stored, so the rest pose comes from the offsets alone;
// the box lists its three minima, then its three maxima.
struct SCreatureBone {
  const char* name;
  int32_t parent;
  std::array<float, 3> offset;  ///< from the parent, feet
  std::array<float, 6> box;     ///< the part around the bone, bone frame
};

// A parent must stand before its children, because creatureSkeleton climbs to ancestors through
// falling indices. A bone's descendants must follow it without a gap, because the skeleton stores
// only the index of the last one.
std::vector<SCreatureBone> bonesOf(ECreature creature) {
  switch (creature) {
    case ECreature::kAnimal:
      return {{"root", -1, {0, 0, 0}, {-0.3f, 0, -0.3f, 0.3f, 0.3f, 0.3f}},
              {"body", 0, {0, 1.5f, 0}, {-0.6f, -0.5f, -1.5f, 0.6f, 0.5f, 1.5f}},
              {"head", 1, {0, 0.5f, 1.5f}, {-0.3f, -0.3f, 0, 0.3f, 0.3f, 0.8f}},
              {"tail", 1, {0, 0, -1.5f}, {-0.1f, -0.1f, -1.0f, 0.1f, 0.1f, 0}}};
    case ECreature::kAlligator:
      return {{"root", -1, {0, 0, 0}, {-0.3f, 0, -0.3f, 0.3f, 0.3f, 0.3f}},
              {"body", 0, {0, 0.6f, 0}, {-1.2f, -0.5f, -4.0f, 1.2f, 0.5f, 4.0f}},
              {"head", 1, {0, 0, 4.0f}, {-0.6f, -0.3f, 0, 0.6f, 0.3f, 2.5f}},
              {"tail", 1, {0, 0, -4.0f}, {-0.4f, -0.2f, -4.5f, 0.4f, 0.2f, 0}}};
    case ECreature::kMallard:
      return {{"root", -1, {0, 0, 0}, {-0.1f, 0, -0.1f, 0.1f, 0.1f, 0.1f}},
              {"body", 0, {0, 0.5f, 0}, {-0.3f, -0.25f, -0.6f, 0.3f, 0.25f, 0.6f}},
              {"head", 1, {0, 0.4f, 0.6f}, {-0.15f, 0, -0.15f, 0.15f, 0.3f, 0.25f}},
              {"wing_l", 1, {-0.3f, 0.1f, 0}, {-1.2f, -0.02f, -0.3f, 0, 0.02f, 0.3f}},
              {"wing_r", 1, {0.3f, 0.1f, 0}, {0, -0.02f, -0.3f, 1.2f, 0.02f, 0.3f}}};
    case ECreature::kHuman:
    default:
      return {{"root", -1, {0, 0, 0}, {-0.2f, 0, -0.2f, 0.2f, 0.2f, 0.2f}},
              {"hips", 0, {0, 3, 0}, {-0.5f, -3, -0.3f, 0.5f, 0, 0.3f}},
              {"chest", 1, {0, 1.5f, 0}, {-0.7f, 0, -0.3f, 0.7f, 1.5f, 0.3f}},
              {"head", 2, {0, 1.5f, 0}, {-0.4f, 0, -0.4f, 0.4f, 0.8f, 0.4f}},
              {"arm_r", 2, {1, 1, 0}, {0, -0.2f, -0.2f, 1.5f, 0.2f, 0.2f}},
              {"arm_l", 2, {-1, 1, 0}, {-1.5f, -0.2f, -0.2f, 0, 0.2f, 0.2f}}};
  }
}

// Adds the offsets from the bone up to the root, whose parent of -1 ends the loop. The human
// "arm_r" gives (1, 1, 0) + (0, 1.5, 0) + (0, 3, 0) + 0 = (1, 5.5, 0).
std::array<float, 3> restPosition(const std::vector<SCreatureBone>& bones, int32_t bone) {
  std::array<float, 3> p = {0, 0, 0};
  for (int32_t b = bone; b >= 0; b = bones[size_t(b)].parent) {
    for (int32_t i = 0; i < 3; ++i) p[i] += bones[size_t(b)].offset[i];
  }
  return p;
}

// A box around a bone's rest position on the bone's own palette, wound
// both ways so no cull mode hides it.
SBfmPacket boxAround(const std::array<float, 3>& at, const std::array<float, 6>& box, uint32_t palette,
                     uint16_t part) {
  SBfmPacket p;
  p.palette = palette;
  p.showParts = {part};
  // The bits of c choose the corner: bit 0 takes the maximum in x, bit 1 in y, bit 2 in z. Corner
  // 5 (binary 101) has maximum x, minimum y and maximum z.
  for (int32_t c = 0; c < 8; ++c) {
    SBfmVertex v;
    for (int32_t i = 0; i < 3; ++i) v.position[size_t(i)] = at[size_t(i)] + ((c >> i) & 1 ? box[size_t(3 + i)] : box[size_t(i)]);
    // The index counts within the packet's palette, not the skeleton. creatureModel gives each
    // palette one bone, so slot 0 is the only valid one.
    v.indices = {0, 0, 0, 0};
    p.vertices.push_back(v);
  }
  // Each row runs around one side of the box in corner numbers, so the diagonal from its first to
  // its third entry splits it into two triangles. Changing the corner numbering above means
  // changing this table too.
  const uint16_t quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (const auto& q : quads) {
    // Two triangles, then the same two with their last corners swapped: 12 indices a side, 72 for
    // the box.
    for (uint16_t i : {q[0], q[1], q[2], q[0], q[2], q[3], q[0], q[2], q[1], q[0], q[3], q[2]}) p.faces.push_back(i);
  }
  return p;
}

// The count is taken from the same list that is encoded, so the header and the key bytes can't
// disagree.
SAniTrack vectorKeys(const std::vector<std::pair<int32_t, std::array<float, 3>>>& keys) {
  SAniTrack t;
  t.type = 0;
  t.count = uint32_t(keys.size());
  SByteWriter w;
  for (const auto& [frame, v] : keys) encodeVectorKey(w, frame, v[0], v[1], v[2]);
  t.keys = w.bytes;
  return t;
}

// Turns about z, one 16-bit angle a key (type 4).
SAniTrack rollKeys(const std::vector<std::pair<int32_t, float>>& keys) {
  SAniTrack t;
  t.type = 4;
  t.count = uint32_t(keys.size());
  SByteWriter w;
  // Half a turn maps to 32768, so 30 degrees becomes 5461 and -30 becomes -5461. Keep angles below
  // 180 degrees, as 32768 itself doesn't fit a signed 16-bit value.
  for (const auto& [frame, degrees] : keys) encodeAngleKey(w, frame, {int16_t(std::lround(degrees / 180.0f * 32768.0f))});
  t.keys = w.bytes;
  return t;
}

// Without rootEnd the clip plays in place, its root staying at the origin.
SCreatureClip clip(const char* name, int32_t frames, float rate, std::array<float, 3> rootEnd = {0, 0, 0}) {
  SCreatureClip c;
  c.name = name;
  c.frames = frames;
  c.rate = rate;
  c.rootEnd = rootEnd;
  return c;
}

std::string lowerName(const std::string& name) {
  std::string out = name;
  for (char& ch : out) ch = char(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  return out;
}

// Both the skeleton entry and the written file take their name from here, which is what keeps them
// matched: the alligator's "SWIM_IDLE" becomes "alligator_swim_idle.ani" in both.
std::string clipFileName(ECreature creature, const SCreatureClip& c) {
  return std::string(creatureName(creature)) + "_" + lowerName(c.name) + ".ani";
}

}  // namespace

const char* creatureName(ECreature creature) {
  switch (creature) {
    case ECreature::kAnimal:
      return "animal";
    case ECreature::kAlligator:
      return "alligator";
    case ECreature::kMallard:
      return "mallard";
    case ECreature::kHuman:
    default:
      return "human";
  }
}

// The position in the list is the animation's index in the skeleton, so "Rest" must stay first. A
// clip of n frames spans n - 1 intervals: 11 frames at 10 per second last 1.0 s.
std::vector<SCreatureClip> creatureClips(ECreature creature) {
  switch (creature) {
    case ECreature::kAnimal:
    case ECreature::kAlligator:
      // The sided clips move straight ahead like the plain ones, unlike the human's. A run covers
      // 6 ft in 5 intervals of 0.1 s, which is 12 ft per second.
      return {clip("Rest", 1, 10), clip("Idle", 11, 10), clip("Walk", 11, 10, {0, 0, 2}), clip("WalkRight", 11, 10, {0, 0, 2}),
              clip("WalkLeft", 11, 10, {0, 0, 2}), clip("Run", 6, 10, {0, 0, 6}), clip("RunRight", 6, 10, {0, 0, 6}),
              clip("RunLeft", 6, 10, {0, 0, 6}), clip("Right", 11, 10), clip("Left", 11, 10),
              clip("InjuredRun", 11, 10, {0, 0, 3}), clip("InjuredRunRight", 11, 10, {0, 0, 3}),
              clip("InjuredRunLeft", 11, 10, {0, 0, 3}), clip("SWIM", 21, 10, {0, 0, 4}), clip("SWIM_IDLE", 11, 10),
              clip("Fall", 11, 10)};
    case ECreature::kMallard:
      return {clip("Rest", 1, 10), clip("Idle", 11, 10), clip("FLY", 9, 30), clip("MALLARD_TAKESOFF", 16, 30),
              clip("Walk", 11, 10, {0, 0, 1})};
    case ECreature::kHuman:
    default:
      // Right is +x and forward +z in the root motions. "Walk" makes 2 ft per second, "Run" 6 ft
      // in 15 / 30 s, or 12 ft per second.
      return {clip("Rest", 1, 30),
              clip("Idle", 41, 30),
              clip("Walk", 31, 30, {0, 0, 2}),
              clip("WalkBack", 31, 30, {0, 0, -2}),
              clip("WalkRight", 31, 30, {2, 0, 0}),
              clip("WalkLeft", 31, 30, {-2, 0, 0}),
              clip("WalkRightOnly", 31, 30, {3, 0, 0}),
              clip("WalkLeftOnly", 31, 30, {-3, 0, 0}),
              clip("Run", 16, 30, {0, 0, 6}),
              clip("RunBack", 16, 30, {0, 0, -6}),
              clip("RunRight", 16, 30, {6, 0, 0}),
              clip("RunLeft", 16, 30, {-6, 0, 0}),
              clip("RunRightOnly", 16, 30, {9, 0, 0}),
              clip("RunLeftOnly", 16, 30, {-9, 0, 0}),
              clip("TurnRight", 11, 30),
              clip("TurnLeft", 11, 30),
              clip("LeanLeft", 41, 30),
              clip("LeanRight", 41, 30),
              clip("GetUpFront", 21, 30),
              clip("GetUpBack", 21, 30),
              clip("RiseFront", 21, 30),
              clip("RiseBack", 21, 30),
              clip("Fall", 11, 30),
              clip("Aim", 11, 30)};
  }
}

std::vector<std::string> creatureBones(ECreature creature) {
  std::vector<std::string> names;
  for (const SCreatureBone& b : bonesOf(creature)) names.push_back(b.name);
  return names;
}

// Bone i also gets part i, palette i and packet i, so one index links them all, and each box moves
// rigidly with its own bone.
SBfmFile creatureModel(ECreature creature) {
  const std::vector<SCreatureBone> bones = bonesOf(creature);
  SBfmFile f;
  f.skeletonName = std::string(creatureName(creature)) + ".skb";
  f.boneCount = uint32_t(bones.size());
  f.childBones.assign(bones.size(), -1);
  for (size_t i = 0; i < bones.size(); ++i) {
    f.boneOffsets.push_back(bones[i].offset);
    f.boneBounds.push_back(bones[i].box);
    const int32_t parent = bones[i].parent;
    // Only the first child is kept, and a bone without children stays at -1. The mallard's body
    // has head, "wing_l" and "wing_r" as children and records 2, the head.
    if (parent >= 0 && f.childBones[size_t(parent)] < 0) f.childBones[size_t(parent)] = int32_t(i);
    f.parts.push_back({bones[i].name, int32_t(i), bones[i].box});
    f.palettes.push_back({uint32_t(i)});
    // Vertices are stored in model space at the rest pose, while the part's box above stays in the
    // bone's frame.
    f.packets.push_back(boxAround(restPosition(bones, int32_t(i)), bones[i].box, uint32_t(i), uint16_t(i)));
  }
  f.materials = {{kSampleMaterial, std::nullopt}};
  return f;
}

SSkbFile creatureSkeleton(ECreature creature) {
  const std::vector<SCreatureBone> bones = bonesOf(creature);
  SSkbFile s;
  for (size_t i = 0; i < bones.size(); ++i) {
    SSkbBone bone;
    bone.name = bones[i].name;
    bone.parent = bones[i].parent;
    uint32_t last = uint32_t(i);
    // Climbs from each later bone until the index is no longer above i; landing exactly on i
    // proves descent. For the human chest (2), bones 3, 4 and 5 all land on it, so its last
    // descendant is 5; the head (3) keeps itself.
    for (size_t j = i + 1; j < bones.size(); ++j) {
      int32_t p = bones[j].parent;
      while (p > int32_t(i)) p = bones[size_t(p)].parent;
      if (p == int32_t(i)) last = uint32_t(j);
    }
    bone.lastDescendant = last;
    s.bones.push_back(bone);
  }
  const bool human = creature == ECreature::kHuman;
  // The order matters: the range marks below refer to these names by position, 0 to 3.
  if (human) s.ranges = {"getupAni", "waitingToGetUp", "walkAni", "aimedAni"};
  for (const SCreatureClip& c : creatureClips(creature)) {
    SSkbAnimation a;
    a.name = c.name;
    a.fileName = clipFileName(creature, c);
    a.frameRate = c.rate;
    a.frameCount = c.frames;
    // rfind with start 0 can match only at the beginning, so this is a prefix test: it takes
    // "GetUpFront" and "GetUpBack" alike.
    const bool getUp = c.name.rfind("GetUp", 0) == 0;
    const bool rise = c.name.rfind("Rise", 0) == 0;
    // Loops repeat; get-ups, rises and the fall hold their last frame.
    a.nextAnimation = getUp || rise || c.name == "Fall" || c.name == "MALLARD_TAKESOFF" ? -1 : -2;
    // Marks run to the last frame, which is the frame count less one: 0 to 20 for a get-up of 21
    // frames.
    if (human && (getUp || rise)) a.rangeMarks.push_back({0, 0.0f, float(c.frames - 1), {}});
    if (human && getUp) a.rangeMarks.push_back({1, 5.0f, 15.0f, {}});
    // The prefix covers all six human walks, the sided and "Only" clips included.
    if (human && c.name.rfind("Walk", 0) == 0) a.rangeMarks.push_back({2, 0.0f, float(c.frames - 1), {}});
    if (human && c.name == "Aim") a.rangeMarks.push_back({3, 0.0f, float(c.frames - 1), {}});
    s.animations.push_back(a);
  }
  return s;
}

std::vector<SSampleFile> creatureFiles(ECreature creature) {
  const std::string name = creatureName(creature);
  std::vector<SSampleFile> files;
  files.push_back({"skeletal/" + name + ".bfm", writeBfmFile(creatureModel(creature))});
  files.push_back({"skeletal/" + name + ".skb", writeSkeletonFile(creatureSkeleton(creature))});
  for (const SCreatureClip& c : creatureClips(creature)) {
    SAniFile f;
    f.frameCount = c.frames;
    // Two keys suffice for a steady motion. "Rest" has a single frame, so both of its keys fall on
    // frame 0 with the same origin.
    f.rootTranslation = vectorKeys({{0, {0, 0, 0}}, {c.frames - 1, c.rootEnd}});
    if (c.name == "LeanLeft" || c.name == "LeanRight") {
      const float degrees = c.name == "LeanLeft" ? 30.0f : -30.0f;
      // Equal keys at both ends hold the lean for the whole clip, so any frame shows the full
      // angle.
      f.channels = {{"chest", rollKeys({{0, degrees}, {c.frames - 1, degrees}})}};
    }
    // The creature is checked because the animal and the alligator also have a "Run" but no
    // "chest" bone to turn.
    if (creature == ECreature::kHuman && c.name == "Run") {
      f.channels = {{"chest", rollKeys({{0, 0.0f}, {c.frames - 1, 30.0f}})}};
    }
    files.push_back({"animations/" + clipFileName(creature, c), writeAnimationFile(f)});
  }
  return files;
}

}  // namespace bfm_writer
