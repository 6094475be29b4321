/*
 * Builds a fish from formulas and one table of clips: a skinned mesh, a five-bone skeleton, its
 * animations, a material and a small texture. fishModelFiles runs the whole chain and pairs each
 * result with its path. The table from clips() feeds the skeleton's entries, the animation files
 * and the name list, which keeps names and frame counts in step. EFishBone numbers the bones for
 * the offsets, bounds, parents and palettes alike.
 */
#include "bfm_writer/fish_model.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

namespace bfm_writer {

namespace {

constexpr float kHalf = kFishModelLength * 0.5f;
constexpr float kBodyBack = -0.25f;  ///< z where the body meets the tail
constexpr float kHalfWidth = 0.09f;
constexpr float kHalfHeight = 0.13f;

// Depth-first order: a parent comes before its children and a subtree is one unbroken run, which
// lastDescendant in fishSkeleton relies on (the body's run ends at the mouth, 3). A new bone
// shifts the tables there and in fishModel.
enum EFishBone : int32_t { eRoot, eBody, eHead, eMouth, eTail, eBoneCount };

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The skin's rows from the back (v 0) down to the belly (v 1), across the
// body's height and the fins over it: a dark back, a flank with its darker
// lateral band, a pale belly, as the lakes' fish are shaded.
constexpr uint32_t kSkinRows[] = {0xFF2E3A1E, 0xFF2E3A1E, 0xFF3C4A26, 0xFF4E5C30, 0xFF6E7A42, 0xFF8A9052,
                                  0xFF3E4628, 0xFF3E4628, 0xFF9A9A60, 0xFFB8B482, 0xFFD6D2A8, 0xFFE6E2C4,
                                  0xFFEEEBD4, 0xFFEEEBD4, 0xFFEEEBD4, 0xFFEEEBD4};
constexpr int32_t kSkinWidth = 4;
constexpr float kSkinTop = kHalfHeight * 1.6f;  ///< the dorsal fin's tip

// The normal points straight out from the z axis; the small term keeps a point on the axis from
// dividing by zero, and its normal comes out as zero. The texture's v runs down the height: y
// 0.208 gives 0, y 0 gives 0.208 / 0.351 = 0.59 and y -0.143 gives 1.
SBfmVertex vertex(float x, float y, float z, int16_t entry) {
  SBfmVertex v;
  v.position = {x, y, z};
  const float len = std::sqrt(x * x + y * y) + 1e-6f;
  v.normal = {x / len, y / len, 0.0f};
  v.uv = {0.5f, std::clamp((kSkinTop - y) / (kSkinTop + kHalfHeight * 1.1f), 0.0f, 1.0f)};
  v.indices = {entry, 0, 0, 0};
  return v;
}

// Lists the triangle in both windings, so back-face culling cannot hide it from either side. One
// call adds six indices, and both sides share the vertices and their normals.
void addTwoSided(SBfmPacket& p, uint16_t a, uint16_t b, uint16_t c) {
  for (uint16_t i : {a, b, c, a, c, b}) p.faces.push_back(i);
}

// The body: rings of an ellipse section along z, widest a third of the way
// back from the nose, closed at the nose and where the tail starts.
SBfmPacket bodyPacket() {
  SBfmPacket p;
  p.palette = 0;
  p.showParts = {0};
  // The two arrays are read in parallel, one ring per pair. Scale 0 puts all eight vertices of the
  // first ring on the nose, so half of the triangles behind it have no area.
  const float zs[] = {kHalf, 0.38f, 0.2f, 0.0f, -0.15f, kBodyBack};
  const float scale[] = {0.0f, 0.55f, 0.95f, 1.0f, 0.7f, 0.25f};
  constexpr int32_t kRing = 8;
  for (size_t r = 0; r < std::size(zs); ++r) {
    for (int32_t k = 0; k < kRing; ++k) {
      const float a = float(k) / kRing * 6.2831853f;
      p.vertices.push_back(
          vertex(std::cos(a) * kHalfWidth * scale[r], std::sin(a) * kHalfHeight * scale[r], zs[r], 0));
    }
  }
  for (size_t r = 0; r + 1 < std::size(zs); ++r) {
    for (int32_t k = 0; k < kRing; ++k) {
      // The modulo joins the last column to the first: for ring 0 and k 7, a is 7, b is 0, c is 15
      // and d is 8.
      const uint16_t a = uint16_t(r * kRing + k), b = uint16_t(r * kRing + (k + 1) % kRing);
      const uint16_t c = uint16_t(a + kRing), d = uint16_t(b + kRing);
      addTwoSided(p, a, b, d);
      addTwoSided(p, a, d, c);
    }
  }
  // A dorsal fin along the back.
  const uint16_t f0 = uint16_t(p.vertices.size());
  p.vertices.push_back(vertex(0, kHalfHeight * 0.95f, 0.2f, 0));
  p.vertices.push_back(vertex(0, kHalfHeight * 1.6f, 0.0f, 0));
  p.vertices.push_back(vertex(0, kHalfHeight * 0.7f, -0.15f, 0));
  addTwoSided(p, f0, uint16_t(f0 + 1), uint16_t(f0 + 2));
  // Pectoral fins, flat, seen from above as two small wings.
  for (float side : {-1.0f, 1.0f}) {
    const uint16_t v0 = uint16_t(p.vertices.size());
    p.vertices.push_back(vertex(side * kHalfWidth * 0.9f, -0.02f, 0.2f, 0));
    p.vertices.push_back(vertex(side * kHalfWidth * 2.0f, -0.05f, 0.08f, 0));
    p.vertices.push_back(vertex(side * kHalfWidth * 0.9f, -0.02f, 0.08f, 0));
    addTwoSided(p, v0, uint16_t(v0 + 1), uint16_t(v0 + 2));
  }
  return p;
}

// The forked tail on its own bone: a stalk and two lobes spread flat enough
// to show from above as well as from the side.
SBfmPacket tailPacket() {
  SBfmPacket p;
  // Palette 1 holds just the tail bone, so entry 0 in these vertices means the tail, while in
  // bodyPacket it means the body.
  p.palette = 1;
  p.showParts = {1};
  const float z0 = kBodyBack, z1 = -kHalf;
  // The stalk starts 0.02 ft inside the body to cover the joint. Vertex 3 is the notch of the
  // fork; 1 and 2 are the upright tips, 4 and 5 the flat ones.
  p.vertices = {vertex(0, 0, z0 + 0.02f, 0),
                vertex(-0.05f, kHalfHeight * 1.1f, z1, 0),
                vertex(0.05f, -kHalfHeight * 1.1f, z1, 0),
                vertex(0, 0, z1 + 0.07f, 0),
                vertex(-0.12f, 0.02f, z1 - 0.02f, 0),
                vertex(0.12f, -0.02f, z1 - 0.02f, 0)};
  addTwoSided(p, 0, 1, 3);
  addTwoSided(p, 0, 3, 2);
  addTwoSided(p, 0, 4, 3);
  addTwoSided(p, 0, 3, 5);
  return p;
}

// Stores angles as 16-bit fractions of a half turn: 20 degrees become 20 / 180 * 32768, cut to
// 3640. Degrees must stay below 180, which would give 32768, one more than int16_t holds.
SAniTrack yawKeys(const std::vector<std::pair<int32_t, float>>& keys) {
  SAniTrack t;
  t.type = 2;
  t.count = uint32_t(keys.size());
  SByteWriter w;
  for (const auto& [frame, degrees] : keys) encodeAngleKey(w, frame, {int16_t(degrees / 180.0f * 32768.0f)});
  t.keys = w.bytes;
  return t;
}

// Moves the root in a straight line toward the nose, with one key on the first frame and one on
// the last: a clip of 41 frames has its second key at 40. The count has to match the keys encoded.
SAniTrack forward(int32_t frames, float distance) {
  SAniTrack t;
  t.type = 0;
  t.count = 2;
  SByteWriter w;
  encodeVectorKey(w, 0, 0, 0, 0);
  encodeVectorKey(w, frames - 1, 0, 0, distance);
  t.keys = w.bytes;
  return t;
}

struct SFishClip {
  std::string name;
  int32_t frames;
  float beat;      ///< tail swing, degrees
  float turn;      ///< body bend, degrees (negative left)
  float distance;  ///< root motion over the clip, feet
  bool loops;
};

std::string fileOf(const std::string& clip) { return "fish_" + lower(clip) + ".ani"; }

std::vector<SFishClip> clips() {
  std::vector<SFishClip> c = {
      {"Idle", 31, 8, 0, 0, true},
      {"SlowSwim", kFishSlowSwimFrames, 20, 0, kFishSlowSwimDistance, true},
      {"FastSwim", kFishFastSwimFrames, 30, 0, kFishFastSwimDistance, true},
      {"TurnL", 21, 20, -25, 0.3f, false},
      {"TurnR", 21, 20, 25, 0.3f, false},
      {"TurnL_Fast", 15, 30, -35, 0.4f, false},
      {"TurnR_Fast", 15, 30, 35, 0.4f, false},
      {"SlowSwim_Cirle", 41, 20, 15, 1.0f, true},
      {"SlowSwim_Feed", 41, 15, 0, 0.6f, true},
      {"FastSwim_Feed", 21, 25, 0, 1.0f, true},
      {"FightSwim", 15, 40, 0, 1.0f, true},
      {"Idle_AboveWater", 31, 35, 0, 0, true},
      {"Slow_Glide", 41, 4, 0, 1.0f, true},
      {"Fast_Glide", 21, 4, 0, 1.5f, true},
      {"Jump_01_FastSwim", 31, 30, 0, 1.5f, false},
      {"Jump_02_FastSwim", 31, 30, 0, 1.5f, false},
      {"Jump_03", 31, 30, 0, 1.5f, false},
      {"JumpFight", 31, 40, 0, 0.5f, false},
      {"JumpFight_01", 31, 40, 0, 0.5f, false},
      {"JumpFight_02", 31, 40, 0, 0.5f, false},
      {"Fight", 21, 40, 0, 0.5f, true},
      {"Fight_02", 21, 40, 0, 0.5f, true},
      {"Strike_01", 15, 30, 0, 1.0f, false},
      {"Strike_02", 15, 30, 0, 1.0f, false},
      {"Nibble", 21, 10, 0, 0.1f, false},
      {"Ignore", 21, 15, 20, 0.5f, false},
      {"Escape_Hook", 21, 40, 0, 1.0f, false},
      {"Feed_Surface", 31, 10, 0, 0.3f, false},
      {"Jump", 31, 30, 0, 1.5f, false},
  };
  // The swim-turn names of the swim table.
  const SFishClip bases[] = {{"SlowSwim", kFishSlowSwimFrames, 20, 20, kFishSlowSwimDistance, true},
                             {"FastSwim", kFishFastSwimFrames, 30, 25, kFishFastSwimDistance, true},
                             {"Jump", 31, 30, 20, 1.5f, false},
                             {"Slow_Glide", 41, 4, 15, 1.0f, true},
                             {"Fast_Glide", 21, 4, 15, 1.5f, true},
                             {"Strike_02", 15, 30, 20, 1.0f, false},
                             {"Nibble", 21, 10, 15, 0.1f, false}};
  // A base gives two clips that differ in the sign of the body's bend: "SlowSwimTurnRight" bends
  // by 20 degrees, "SlowSwimTurnLeft" by -20.
  for (const SFishClip& b : bases) {
    c.push_back({b.name + "TurnRight", b.frames, b.beat, b.turn, b.distance, b.loops});
    c.push_back({b.name + "TurnLeft", b.frames, b.beat, -b.turn, b.distance, b.loops});
  }
  return c;
}

// The tail swings over and back once per clip, and its first and last keys are equal, so a loop
// closes without a jump. The body sways against it by a fifth of the beat around its bend: with
// beat 20 and bend 20 the tail goes -20, 20, -20 and the body 24, 16, 24. Both channels name bones
// that no description renames, so one set of files serves every fish.
SAniFile clipFile(const SFishClip& clip) {
  SAniFile f;
  f.frameCount = clip.frames;
  const int32_t last = clip.frames - 1;
  const int32_t half = last / 2;
  f.channels = {{"tail", yawKeys({{0, -clip.beat}, {half, clip.beat}, {last, -clip.beat}})},
                {"body", yawKeys({{0, clip.turn + clip.beat * 0.2f}, {half, clip.turn - clip.beat * 0.2f},
                                  {last, clip.turn + clip.beat * 0.2f}})}};
  if (clip.distance > 0.0f) f.rootTranslation = forward(clip.frames, clip.distance);
  return f;
}

// The skin's own texture: a material without one would draw the fish with
// whatever texture the draw before it left bound.
render_fixtures::SMaterialDesc fishSkinMaterial() {
  render_fixtures::SMaterialDesc m = skinnedMaterial();
  render_fixtures::SMaterialTextureDesc skin;
  skin.file = kFishSkinTexture;
  m.textures.push_back(skin);
  return m;
}

std::vector<uint8_t> fishSkinTexture() {
  std::vector<uint8_t> texels;
  for (uint32_t argb : kSkinRows) {
    for (int32_t x = 0; x < kSkinWidth; ++x) {
      // Bytes go out from the lowest up: 0xFF2E3A1E is written as 1E 3A 2E FF.
      for (int32_t shift = 0; shift < 32; shift += 8) texels.push_back(static_cast<uint8_t>(argb >> shift));
    }
  }
  render_fixtures::STextureHeader header;
  header.format = 3;
  header.width = kSkinWidth;
  header.height = static_cast<int32_t>(std::size(kSkinRows));
  render_fixtures::CTextureWriter writer;
  writer.file(header, texels);
  return writer.bytes;
}

}  // namespace

std::vector<std::string> fishAnimationNames() {
  std::vector<std::string> names;
  for (const SFishClip& c : clips()) names.push_back(c.name);
  return names;
}

SBfmFile fishModel(const SFishModelDesc& desc) {
  SBfmFile f;
  f.skeletonName = lower(desc.skeletonName) + ".skb";
  f.boneCount = eBoneCount;
  // Head and mouth add up along the chain: 0.25 and 0.25 more reach the nose at 0.5.
  f.boneOffsets = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0.25f}, {0, 0, 0.25f}, {0, 0, kBodyBack}};
  f.childBones = {1, 2, 3, -1, -1};
  f.parts = {{"body", eBody, {-kHalfWidth, -kHalfHeight, kBodyBack, kHalfWidth, kHalfHeight, kHalf}},
             {"tail", eTail, {-0.12f, -kHalfHeight * 1.1f, -kHalf - 0.02f, 0.12f, kHalfHeight * 1.1f, kBodyBack}}};
  f.boneBounds.assign(eBoneCount, {1e37f, 1e37f, 1e37f, -1e37f, -1e37f, -1e37f});
  f.boneBounds[eBody] = f.parts[0].box;
  f.boneBounds[eTail] = f.parts[1].box;
  for (const char* name : {"Claim", "LegClaim", "hook", "LrgClaim", "LrgCatch"}) {
    SBfmTag tag;
    tag.name = name;
    tag.bone = eMouth;
    tag.transform[14] = 0.02f;
    f.tags.push_back(tag);
  }
  f.materials = {{kFishMaterial, std::nullopt}};
  f.palettes = {{eBody}, {eTail}};
  f.packets = {bodyPacket(), tailPacket()};
  return f;
}

SSkbFile fishSkeleton(const SFishModelDesc& desc) {
  SSkbFile s;
  const std::string names[eBoneCount] = {"root", "body", desc.headBone, desc.mouthBone, "tail"};
  // The tail hangs on the root and not on the body, so the body's bend does not turn it as well.
  const int32_t parents[eBoneCount] = {-1, 0, 1, 2, 0};
  const uint32_t last[eBoneCount] = {4, 3, 3, 3, 4};
  // The eel's head and mouth are one bone.
  const bool oneHeadBone = desc.headBone == desc.mouthBone;
  for (int32_t i = 0; i < eBoneCount; ++i) {
    SSkbBone bone;
    bone.name = (oneHeadBone && i == eMouth) ? "jaw" : names[i];
    bone.parent = parents[i];
    bone.lastDescendant = last[i];
    s.bones.push_back(bone);
  }
  s.headBone = eHead;
  s.ranges = {"turnAni", "jumpAni"};
  if (desc.proceduralVariables) {
    for (const char* name : {"heading", "bend", "twist", "dummy"}) {
      if (desc.omitVariable == name) continue;
      SSkbVariable v;
      v.name = name;
      v.minimum = -1.0f;
      v.maximum = 1.0f;
      s.variables.push_back(v);
    }
  }
  for (const SFishClip& c : clips()) {
    // Drops the skeleton's entry alone: fishModelFiles still writes the clip's file and
    // fishAnimationNames still lists it.
    if (std::find(desc.omitAnimations.begin(), desc.omitAnimations.end(), c.name) != desc.omitAnimations.end()) continue;
    SSkbAnimation a;
    a.name = c.name;
    a.fileName = fileOf(c.name);
    a.frameCount = c.frames;
    a.nextAnimation = c.loops ? -2 : -1;
    // Position 0 means a prefix, so "TurnL" is marked and "SlowSwimTurnLeft" is not. The mark's
    // first value is an index into s.ranges, so the order there counts; the mark spans the whole
    // clip, 0 to 20 for 21 frames.
    if (c.name.rfind("Turn", 0) == 0) a.rangeMarks = {{0, 0.0f, float(c.frames - 1), {}}};
    if (c.name.rfind("Jump", 0) == 0) a.rangeMarks = {{1, 0.0f, float(c.frames - 1), {}}};
    s.animations.push_back(a);
  }
  return s;
}

// The skeleton's path has to equal the name fishModel stores, so both lower-case it. Clips,
// material and texture do not depend on desc: several fish written to one folder repeat the same
// files.
std::vector<SSampleFile> fishModelFiles(const SFishModelDesc& desc) {
  std::vector<SSampleFile> files;
  files.push_back({"skeletal/" + lower(desc.modelName) + ".bfm", writeBfmFile(fishModel(desc))});
  files.push_back({"skeletal/" + lower(desc.skeletonName) + ".skb", writeSkeletonFile(fishSkeleton(desc))});
  files.push_back({std::string("materials/") + kFishMaterial + ".mtb", render_fixtures::materialFile(fishSkinMaterial())});
  files.push_back({std::string("art/") + kFishSkinTextureFile, fishSkinTexture()});
  for (const SFishClip& c : clips()) files.push_back({"animations/" + fileOf(c.name), writeAnimationFile(clipFile(c))});
  return files;
}

}  // namespace bfm_writer
