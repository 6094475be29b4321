/*
 * Builds two small skinned characters, a five-bone humanoid and a three-bone bass, along with the
 * key encoding their animations share. For each, a model function and a skeleton function fill
 * plain structures, and a files function serialises them and adds the material and animations
 * under relative paths. Bones, animations and files are tied together by name strings and by array
 * position, so reordering a table or renaming a bone has to be followed through the model, the
 * skeleton and the animation channels. One function also writes the humanoid's files to a folder
 * on disk.
 */
#include "bfm_writer/sample_character.h"

#include <filesystem>
#include <fstream>

namespace bfm_writer {

// Packs each angle into a signed 16-bit number where 32768 stands for 180 degrees: 90 becomes
// 16384, and -30 becomes -5461 after truncation. The range is -180 up to but not including 180,
// because 180 itself would need 32768, one more than the type holds. The callers pass type 2 to
// turn about y, 3 about x and 4 about z.
SAniTrack angleKeys(uint32_t type, const std::vector<std::pair<int32_t, float>>& keys) {
  SAniTrack t;
  t.type = type;
  t.count = static_cast<uint32_t>(keys.size());
  SByteWriter w;
  for (const auto& [frame, degrees] : keys) {
    encodeAngleKey(w, frame, {static_cast<int16_t>(degrees / 180.0f * 32768.0f)});
  }
  t.keys = w.bytes;
  return t;
}

namespace {

struct SBoneDesc {
  const char* name;
  int32_t parent;
  uint32_t lastDescendant;
  std::array<float, 3> offset;  ///< from the parent, feet
};

// A parent stands before its children and a subtree is contiguous, so bone i's descendants are i +
// 1 to lastDescendant: the chest (2) covers 3 and 4, while the head (3) covers none. The child
// list, parts, tags and palettes of the model use these positions as bone numbers.
const SBoneDesc kBones[5] = {
    {"root", -1, 4, {0, 0, 0}},
    {"hips", 0, 4, {0, 3, 0}},
    {"chest", 1, 4, {0, 1.5f, 0}},
    {"head", 2, 3, {0, 1.5f, 0}},
    {"arm_r", 2, 4, {1, 1, 0}},
};

// Adds the offsets from the bone up to the root, whose parent of -1 ends the walk. Plain addition
// is enough because the table holds no rotations: arm_r comes to (1, 1, 0) + (0, 1.5, 0) + (0, 3,
// 0) = (1, 5.5, 0).
std::array<float, 3> restPosition(int32_t bone) {
  std::array<float, 3> p = {0, 0, 0};
  for (int32_t b = bone; b >= 0; b = kBones[b].parent) {
    for (int32_t i = 0; i < 3; ++i) p[i] += kBones[b].offset[i];
  }
  return p;
}

// A box packet around a bone's rest position, every vertex on one palette
// entry, wound both ways so no cull mode hides it.
SBfmPacket boxPacket(const SBfmPart& part, uint32_t palette, int16_t entry) {
  SBfmPacket p;
  p.palette = palette;
  p.showParts = {0};
  const std::array<float, 3> at = restPosition(part.bone);
  // Bit i of the corner number picks the box's maximum on axis i, otherwise its minimum: corner 5
  // (binary 101) has maximum x, minimum y and maximum z. The quads below depend on this numbering.
  for (int32_t c = 0; c < 8; ++c) {
    SBfmVertex v;
    for (int32_t i = 0; i < 3; ++i) {
      v.position[i] = at[i] + ((c >> i) & 1 ? part.box[3 + i] : part.box[i]);
    }
    v.indices = {entry, 0, 0, 0};
    p.vertices.push_back(v);
  }
  // The faces in order are minimum and maximum z, minimum and maximum y, minimum and maximum x.
  // Corners go round the edge of the face, so that cutting from the first to the third gives two
  // triangles that cover it.
  const uint16_t quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (const auto& q : quads) {
    for (uint16_t i : {q[0], q[1], q[2], q[0], q[2], q[3], q[0], q[2], q[1], q[0], q[3], q[2]}) {
      p.faces.push_back(i);
    }
  }
  return p;
}

SAniTrack rotZTrack(const std::vector<std::pair<int32_t, float>>& keys) { return angleKeys(4, keys); }

// Both windings of a triangle, so no cull mode hides it.
void addTwoSided(SBfmPacket& p, uint16_t a, uint16_t b, uint16_t c) {
  for (uint16_t i : {a, b, c, a, c, b}) p.faces.push_back(i);
}

// Leaves the bone indices at their defaults; each bass palette holds a single bone, so there is no
// entry to choose.
SBfmVertex fishVertex(float x, float y, float z) {
  SBfmVertex v;
  v.position = {x, y, z};
  return v;
}

SAniTrack translationTrack(const std::vector<std::pair<int32_t, std::array<float, 3>>>& keys) {
  SAniTrack t;
  t.type = 0;
  t.count = static_cast<uint32_t>(keys.size());
  SByteWriter w;
  for (const auto& [frame, v] : keys) encodeVectorKey(w, frame, v[0], v[1], v[2]);
  t.keys = w.bytes;
  return t;
}

SAniFile animation(int32_t frames, std::vector<SAniChannel> channels) {
  SAniFile f;
  f.frameCount = frames;
  f.channels = std::move(channels);
  return f;
}

}  // namespace

SBfmFile sampleCharacterModel() {
  SBfmFile f;
  f.skeletonName = "hero.skb";
  f.boneCount = 5;
  for (const SBoneDesc& b : kBones) f.boneOffsets.push_back(b.offset);
  // Holds one child per bone: the chest has two, the head and the arm, and lists the head, the
  // first of them.
  f.childBones = {1, 2, 3, -1, -1};
  f.parts = {{"legs", 1, {-0.5f, -3, -0.3f, 0.5f, 0, 0.3f}},
             {"torso", 2, {-0.7f, 0, -0.3f, 0.7f, 1.5f, 0.3f}},
             {"head", 3, {-0.4f, 0, -0.4f, 0.4f, 0.8f, 0.4f}},
             {"arm", 4, {0, -0.2f, -0.2f, 1.5f, 0.2f, 0.2f}},
             {"c_hat", 3, {-0.5f, 0.8f, -0.5f, 0.5f, 1.2f, 0.5f}}};
  for (const SBfmPart& part : f.parts) {
    std::array<float, 6> box = part.box;
    // Only the first pass changes the size. The filler box has its minimum above its maximum, so
    // it encloses nothing, and the root, which has no part, keeps it.
    f.boneBounds.resize(5, {1e37f, 1e37f, 1e37f, -1e37f, -1e37f, -1e37f});
    f.boneBounds[part.bone] = box;
  }
  SBfmTag hand;
  hand.name = "hand_r";
  hand.bone = 4;
  // Elements 12 to 14 of a tag's transform are its translation, measured from its bone: 1.5 along
  // x is the far end of the arm's box, and 1.2 up on the next tag is the top of the hat.
  hand.transform[12] = 1.5f;
  SBfmTag top;
  top.name = "head_top";
  top.bone = 3;
  top.transform[13] = 1.2f;
  SBfmTag feet;
  feet.name = "feet";
  f.tags = {hand, top, feet};
  f.materials = {{kSampleMaterial, std::nullopt}};
  f.palettes = {{1, 2}, {3}, {4}};
  f.morphNames = {"smile"};
  // Legs and torso share palette 0 (one upload), head and hat palette 1.
  const uint32_t palettes[5] = {0, 0, 1, 2, 1};
  // Together with the palette number this must lead back to the part's own bone: the torso uses
  // palette 0, entry 1, which is bone 2, the chest.
  const int16_t entries[5] = {0, 1, 0, 0, 0};
  for (uint16_t i = 0; i < 5; ++i) {
    SBfmPacket p = boxPacket(f.parts[i], palettes[i], entries[i]);
    p.showParts = {i};
    f.packets.push_back(p);
  }
  // Reordered so that the run of palette 1 is head then hat.
  std::swap(f.packets[3], f.packets[4]);
  return f;
}

SSkbFile sampleCharacterSkeleton() {
  SSkbFile s;
  for (const SBoneDesc& b : kBones) {
    SSkbBone bone;
    bone.name = b.name;
    bone.parent = b.parent;
    bone.lastDescendant = b.lastDescendant;
    s.bones.push_back(bone);
  }
  // The walk's range mark further down spans frames 0 to 30, the first and last frames of the
  // 31-frame walk animation.
  s.ranges = {"walkAni"};
  SSkbVariable speed;
  speed.name = "speed";
  s.variables = {speed};
  SSkbAnimation home;
  home.name = "home";
  home.fileName = "hero_home.ani";
  SSkbAnimation walk;
  walk.name = "walk";
  walk.fileName = "hero_walk.ani";
  walk.nextAnimation = -2;
  SSkbEvent step1;
  step1.frame = 0;
  step1.value = 1;
  step1.userData = {{"strength", 2, "", 0, 0.5f}};
  // Copied so that both steps carry the same user data; frame 15 is where the arm reaches the
  // other end of its swing.
  SSkbEvent step2 = step1;
  step2.frame = 15;
  step2.value = 2;
  walk.events = {step1, step2};
  walk.rangeMarks = {{0, 0.0f, 30.0f, {}}};
  SSkbAnimation wave;
  wave.name = "wave";
  wave.fileName = "hero_wave.ani";
  wave.nextAnimation = kSampleIdle;
  wave.exitTime = 0.1f;
  SSkbAnimation idle;
  idle.name = "idle";
  idle.fileName = "hero_idle.ani";
  idle.nextAnimation = -2;
  SSkbAnimation stride;
  stride.name = "stride";
  stride.hasBlend = true;
  stride.blendKind = 1;
  // Stride has no file of its own: it blends two other animations by variable 0, "speed". The
  // sources are positions in the animation list, so the order of that list below must agree with
  // the constants used here.
  stride.blendSources[0] = kSampleIdle;
  stride.blendSources[1] = kSampleWalk;
  stride.blendVariable = 0;
  stride.nextAnimation = -2;
  s.animations = {home, walk, wave, idle, stride};
  return s;
}

std::vector<SSampleFile> sampleCharacterFiles() {
  std::vector<SSampleFile> files;
  files.push_back({"skeletal/hero.bfm", writeBfmFile(sampleCharacterModel())});
  files.push_back({"skeletal/hero.skb", writeSkeletonFile(sampleCharacterSkeleton())});
  files.push_back({std::string("materials/") + kSampleMaterial + ".mtb",
                   render_fixtures::materialFile(skinnedMaterial())});
  for (SSampleFile& file : sampleAnimationFiles("hero", "arm_r")) files.push_back(std::move(file));
  return files;
}

// Frames are counted from zero, so the last key belongs at frames - 1, as in the animations below.
SAniFile sampleBoneTurnAnimation(int32_t frames, const std::string& bone,
                                 const std::vector<std::pair<int32_t, float>>& zDegreeKeys) {
  return animation(frames, {{bone, rotZTrack(zDegreeKeys)}});
}

// The prefix must match the file names in the skeleton that will play these. The arm bone is the
// caller's choice, but the idle animation turns a bone called "chest", so the skeleton needs one
// by that name.
std::vector<SSampleFile> sampleAnimationFiles(const std::string& prefix, const std::string& armBone) {
  std::vector<SSampleFile> files;
  const std::string folder = "animations/" + prefix;
  files.push_back({folder + "_home.ani", writeAnimationFile(animation(1, {}))});
  // The last key repeats the first, so the arm swing joins up when the walk loops, while the root
  // moves kSampleWalkSpeed along z over the same 30 frames.
  SAniFile walk = animation(31, {{armBone, rotZTrack({{0, -30}, {15, 30}, {30, -30}})}});
  walk.rootTranslation = translationTrack({{0, {0, 0, 0}}, {30, {0, 0, kSampleWalkSpeed}}});
  files.push_back({folder + "_walk.ani", writeAnimationFile(walk)});
  files.push_back({folder + "_wave.ani",
                   writeAnimationFile(animation(20, {{armBone, rotZTrack({{0, 0}, {19, 90}})}}))});
  files.push_back({folder + "_idle.ani",
                   writeAnimationFile(animation(40, {{"chest", rotZTrack({{0, 0}, {20, 5}, {39, 0}})}}))});
  return files;
}

// The bass: a spindle of a body, nose at +z, and a flat triangular tail on a
// bone of its own at the back of the body.
namespace {

constexpr float kBassHalfLength = 0.35f;
constexpr float kBassHalfHeight = 0.12f;
constexpr float kBassHalfWidth = 0.06f;
constexpr float kBassTailLength = 0.2f;
constexpr float kBassTailHalfSpan = 0.12f;

SBfmPacket bassBodyPacket() {
  SBfmPacket p;
  p.palette = 0;
  p.showParts = {0};
  p.vertices = {fishVertex(0, 0, kBassHalfLength),  fishVertex(0, 0, -kBassHalfLength),
                fishVertex(0, kBassHalfHeight, 0),  fishVertex(0, -kBassHalfHeight, 0),
                fishVertex(-kBassHalfWidth, 0, 0), fishVertex(kBassHalfWidth, 0, 0)};
  // Vertices 2, 4, 3 and 5 form a ring round the middle. Joining each of its four edges to the
  // nose (0) and then to the rear point (1) makes the eight faces of the spindle.
  for (uint16_t end : {0, 1}) {
    addTwoSided(p, end, 2, 4);
    addTwoSided(p, end, 4, 3);
    addTwoSided(p, end, 3, 5);
    addTwoSided(p, end, 5, 2);
  }
  return p;
}

SBfmPacket bassTailPacket() {
  SBfmPacket p;
  p.palette = 1;
  p.showParts = {1};
  // Packet vertices are in model space, so the tail starts at z = -0.35 and ends at -0.55, whereas
  // the tail part's box is measured from its bone and runs from 0 to -0.2.
  p.vertices = {fishVertex(0, 0, -kBassHalfLength), fishVertex(0, kBassTailHalfSpan, -kBassHalfLength - kBassTailLength),
                fishVertex(0, -kBassTailHalfSpan, -kBassHalfLength - kBassTailLength)};
  addTwoSided(p, 0, 1, 2);
  return p;
}

}  // namespace

SBfmFile sampleBassModel() {
  SBfmFile f;
  f.skeletonName = "largemouthbass.skb";
  f.boneCount = 3;
  f.boneOffsets = {{0, 0, 0}, {0, 0, 0}, {0, 0, -kBassHalfLength}};
  f.childBones = {1, 2, -1};
  f.parts = {{"body", 1, {-kBassHalfWidth, -kBassHalfHeight, -kBassHalfLength, kBassHalfWidth, kBassHalfHeight, kBassHalfLength}},
             {"tail", 2, {-0.01f, -kBassTailHalfSpan, -kBassTailLength, 0.01f, kBassTailHalfSpan, 0}}};
  f.boneBounds = {{1e37f, 1e37f, 1e37f, -1e37f, -1e37f, -1e37f}, f.parts[0].box, f.parts[1].box};
  f.materials = {{kSampleBassMaterial, std::nullopt}};
  f.palettes = {{1}, {2}};
  f.packets = {bassBodyPacket(), bassTailPacket()};
  return f;
}

SSkbFile sampleBassSkeleton() {
  SSkbFile s;
  const char* names[3] = {"root", "body", "tail"};
  for (int32_t i = 0; i < 3; ++i) {
    SSkbBone bone;
    bone.name = names[i];
    bone.parent = i - 1;
    bone.lastDescendant = 2;
    s.bones.push_back(bone);
  }
  SSkbAnimation swim;
  swim.name = kSampleBassAnimation;
  swim.fileName = "largemouthbass_fastswim.ani";
  swim.nextAnimation = -2;
  s.animations = {swim};
  return s;
}

std::vector<SSampleFile> sampleBassFiles() {
  std::vector<SSampleFile> files;
  files.push_back({"skeletal/largemouthbass.bfm", writeBfmFile(sampleBassModel())});
  files.push_back({"skeletal/largemouthbass.skb", writeSkeletonFile(sampleBassSkeleton())});
  files.push_back({std::string("materials/") + kSampleBassMaterial + ".mtb",
                   render_fixtures::materialFile(skinnedMaterial())});
  // The tail beats from side to side, the body answering against it.
  const int32_t last = kSampleBassSwimFrames - 1;
  // The middle key must fall strictly between the first and last, which takes at least three
  // frames: 3 gives keys at 0, 1 and 2. The end keys are equal so that the beat closes on itself.
  const int32_t half = kSampleBassSwimFrames / 2;
  files.push_back({"animations/largemouthbass_fastswim.ani",
                   writeAnimationFile(animation(kSampleBassSwimFrames,
                                                {{"body", angleKeys(2, {{0, 6}, {half, -6}, {last, 6}})},
                                                 {"tail", angleKeys(2, {{0, -30}, {half, 30}, {last, -30}})}}))});
  return files;
}

// Stops at the first file that fails and leaves those already written in place. The error code
// from creating the folder is not read, because a missing folder makes the open fail and the
// stream test below reports it.
bool writeSampleCharacter(const std::string& folder) {
  for (const SSampleFile& file : sampleCharacterFiles()) {
    const std::filesystem::path path = std::filesystem::path(folder) / file.path;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.bytes.data()),
              static_cast<std::streamsize>(file.bytes.size()));
    if (!out) return false;
  }
  return true;
}

}  // namespace bfm_writer
