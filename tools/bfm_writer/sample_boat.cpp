#include "bfm_writer/sample_boat.h"

#include <array>

#include "render_fixtures/texture_writer.h"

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
// the "Fishing" tag and turns with the deck aim. The transom, the deck's
// place and the wheel's height follow the hull's length and console.
constexpr int32_t kBoatBoneCount = 5;
constexpr int32_t kDeckBone = 4;
using SBoatBones = std::array<SBoatBone, kBoatBoneCount>;
SBoatBones boatBones(const SBoatHullShape& shape) {
  return {{
      {"root", -1, 4, {0, 0, 0}},
      {"Bone_Engine_Back", 0, 2, {0, 0.5f, 0.5f - shape.halfLength}},
      {"Bone_Back_Propeller", 1, 2, {0, -2.0f, -0.6f}},
      {"Bone_Steering", 0, 3, {0.8f, shape.consoleHeight - 0.4f, 1.0f}},
      {"Bone_Deck", 0, 4, {0, 1.0f, shape.halfLength - 2.5f}},
  }};
}
/// The deck aim's range in degrees ("FishingSweep"), and the motor's tilt
/// while trolling.
constexpr float kDeckSweepDegrees = 20.0f;
constexpr float kTrollingTilt = -40.0f;

std::array<float, 3> bonePosition(const SBoatBones& bones, int32_t bone) {
  std::array<float, 3> p = {0, 0, 0};
  for (int32_t b = bone; b >= 0; b = bones[b].parent) {
    for (int32_t i = 0; i < 3; ++i) p[i] += bones[b].offset[i];
  }
  return p;
}

// The hull's materials, each one flat colour (0xAARRGGBB): the topsides
// and gunwales (white on the sample hull), a charcoal carpet on the deck, an
// off-white console, the black motor, propeller and wheel; a hull of its own
// adds its trim.
enum EBoatMaterial : uint32_t { kBoatHull, kBoatDeck, kBoatConsole, kBoatMotor, kBoatTrim };
struct SBoatMaterial {
  std::string name;
  uint32_t argb;
};
std::vector<SBoatMaterial> boatMaterials(const std::string& name, const SBoatHullShape& shape) {
  const bool sample = name == kSampleBoatModel;
  std::vector<SBoatMaterial> materials = {
      {sample ? std::string(kSampleBoatMaterial) : name + "_hull", shape.hull},
      {sample ? std::string("boat_deck") : name + "_deck", shape.deck},
      {"boat_console", 0xFFD2D4CEu},
      {"boat_motor", 0xFF26282Cu},
  };
  if (!sample) materials.push_back({name + "_trim", shape.trim});
  return materials;
}
// Boxes (model space, feet) on palette entry 0 of the packet's palette, each
// face lit flat by its own normal and wound both ways so that no cull mode
// hides it.
SBfmPacket boxesPacket(uint16_t part, uint32_t palette, uint32_t material,
                       const std::vector<std::array<float, 6>>& boxes) {
  SBfmPacket p;
  p.palette = palette;
  p.material = material;
  p.showParts = {part};
  for (const std::array<float, 6>& box : boxes) {
    for (int32_t axis = 0; axis < 3; ++axis) {
      for (int32_t side = 0; side < 2; ++side) {
        const int32_t u = (axis + 1) % 3;
        const int32_t v = (axis + 2) % 3;
        const uint16_t first = static_cast<uint16_t>(p.vertices.size());
        for (int32_t corner = 0; corner < 4; ++corner) {
          SBfmVertex vertex;
          vertex.position[axis] = box[static_cast<size_t>(side == 0 ? axis : 3 + axis)];
          vertex.position[u] = box[static_cast<size_t>((corner == 1 || corner == 2) ? 3 + u : u)];
          vertex.position[v] = box[static_cast<size_t>(corner >= 2 ? 3 + v : v)];
          vertex.normal = {0, 0, 0};
          vertex.normal[axis] = side == 0 ? -1.0f : 1.0f;
          vertex.indices = {0, 0, 0, 0};
          p.vertices.push_back(vertex);
        }
        for (uint16_t i : {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}) p.faces.push_back(static_cast<uint16_t>(first + i));
      }
    }
  }
  return p;
}

// A box around a bone's rest place.
std::array<float, 6> around(const SBoatBones& bones, int32_t bone, const std::array<float, 6>& box) {
  const std::array<float, 3> at = bonePosition(bones, bone);
  return {at[0] + box[0], at[1] + box[1], at[2] + box[2], at[0] + box[3], at[1] + box[4], at[2] + box[5]};
}

// An 8 x 8 texture of one colour, 32 bits a texel.
std::vector<uint8_t> flatTexture(uint32_t argb) {
  std::vector<uint8_t> texels;
  for (int32_t i = 0; i < 64; ++i) {
    for (int32_t shift = 0; shift < 32; shift += 8) texels.push_back(static_cast<uint8_t>(argb >> shift));
  }
  render_fixtures::STextureHeader header;
  header.format = 3;
  header.width = 8;
  header.height = 8;
  render_fixtures::CTextureWriter writer;
  writer.file(header, texels);
  return writer.bytes;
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

SBfmFile sampleBoatModel(const std::string& name, const SBoatHullShape& shape) {
  const SBoatBones bones = boatBones(shape);
  const float l = shape.halfLength;
  const float w = shape.halfBeam;
  SBfmFile f;
  f.skeletonName = name + ".skb";
  f.boneCount = kBoatBoneCount;
  for (const SBoatBone& b : bones) f.boneOffsets.push_back(b.offset);
  f.childBones = {1, 2, -1, -1, -1};
  f.parts = {{"hull", 0, {-w, -1, -l, w, 1, l}},
             {"motor", 1, {-0.5f, -1.8f, -0.6f, 0.5f, 0.8f, 0.6f}},
             {"propeller", 2, {-0.3f, -0.3f, -0.1f, 0.3f, 0.3f, 0.1f}},
             {"wheel", 3, {-0.4f, -0.4f, -0.05f, 0.4f, 0.4f, 0.05f}}};
  // The bounds the boat's physics is built from are the parts' boxes: what
  // the hull shows beyond its box (the gunwales and the console) stays
  // within the wheel's height.
  f.boneBounds.resize(kBoatBoneCount, {1e37f, 1e37f, 1e37f, -1e37f, -1e37f, -1e37f});
  for (const SBfmPart& part : f.parts) f.boneBounds[part.bone] = part.box;
  SBfmTag fishing = tagAt("Fishing", 0.0f, 0.0f, 0.0f);
  fishing.bone = kDeckBone;
  // The bow's GPS map unit stands at "GPS", its screen turned aft.
  SBfmTag gps = tagAt("GPS", kSampleBoatGpsX + 3.0f - w, 1.0f, kSampleBoatGpsZ + l - 8.0f);
  gps.transform[0] = -1.0f;
  gps.transform[10] = -1.0f;
  f.tags = {tagAt("Seat", 0.8f, 1.0f, 0.0f), fishing, tagAt("Claiming", 0.0f, 1.0f, 3.0f), gps};
  const std::vector<SBoatMaterial> materials = boatMaterials(name, shape);
  for (const SBoatMaterial& m : materials) f.materials.push_back({m.name, std::nullopt});
  f.palettes = {{0}, {1}, {2}, {3}};
  // The hull under a carpeted deck framed by its gunwales; the console ahead
  // of the seat carries the wheel on its aft face. A stepped bow narrows
  // and rises toward the stem, decked over to its point.
  const bool stepped = shape.bowSteps > 0;
  const float waist = stepped ? l - shape.bowLength : l;
  std::vector<std::array<float, 6>> hull = {{-w, -1.0f, -l, w, 0.9f, waist}};
  std::vector<std::array<float, 6>> trim = {{-w, 0.9f, -l, -w + 0.3f, 1.3f, waist},
                                            {w - 0.3f, 0.9f, -l, w, 1.3f, waist}};
  if (!stepped) trim.push_back({-w + 0.3f, 0.9f, l - 0.3f, w - 0.3f, 1.3f, l});
  trim.push_back({-w + 0.3f, 0.9f, -l, w - 0.3f, 1.3f, -l + 0.3f});
  std::vector<std::array<float, 6>> deck = {{-w + 0.3f, 0.9f, -l + 0.3f, w - 0.3f, 1.0f, stepped ? waist : l - 0.3f}};
  const float step = stepped ? shape.bowLength / static_cast<float>(shape.bowSteps) : 0.0f;
  for (int32_t i = 0; i < shape.bowSteps; ++i) {
    const float narrow = 1.0f - static_cast<float>(i + 1) / static_cast<float>(shape.bowSteps + 1);
    const float z0 = waist + step * static_cast<float>(i);
    const float bottom = -1.0f + 0.5f * static_cast<float>(i + 1);
    hull.push_back({-w * narrow, bottom, z0, w * narrow, 0.9f, z0 + step});
    deck.push_back({-w * narrow, 0.9f, z0, w * narrow, 1.0f, z0 + step});
  }
  if (shape.stripe) {
    trim.push_back({-w - 0.05f, 0.2f, -l, -w, 0.55f, waist});
    trim.push_back({w, 0.2f, -l, w + 0.05f, 0.55f, waist});
  }
  std::vector<std::array<float, 6>> console = {{0.0f, 1.0f, 1.05f, 1.6f, shape.consoleHeight, 2.1f}};
  if (shape.windshield) trim.push_back({-0.1f, shape.consoleHeight, 1.9f, 1.7f, shape.consoleHeight + 0.7f, 2.0f});
  if (materials.size() > kBoatTrim) {
    f.packets.push_back(boxesPacket(0, 0, kBoatHull, hull));
    f.packets.push_back(boxesPacket(0, 0, kBoatTrim, trim));
  } else {
    hull.insert(hull.end(), trim.begin(), trim.end());
    f.packets.push_back(boxesPacket(0, 0, kBoatHull, hull));
  }
  f.packets.push_back(boxesPacket(0, 0, kBoatDeck, deck));
  f.packets.push_back(boxesPacket(0, 0, kBoatConsole, console));
  f.packets.push_back(boxesPacket(1, 1, kBoatMotor, {around(bones, 1, f.parts[1].box)}));
  f.packets.push_back(boxesPacket(2, 2, kBoatMotor, {around(bones, 2, f.parts[2].box)}));
  f.packets.push_back(boxesPacket(3, 3, kBoatMotor, {around(bones, 3, f.parts[3].box)}));
  return f;
}

SSkbFile sampleBoatSkeleton(const std::string& name, bool withSweep) {
  SSkbFile s;
  for (const SBoatBone& b : boatBones({})) {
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

std::vector<SSampleFile> sampleBoatFiles(const std::string& name, bool withSweep, const SBoatHullShape& shape) {
  std::vector<SSampleFile> files;
  files.push_back({"skeletal/" + name + ".bfm", writeBfmFile(sampleBoatModel(name, shape))});
  files.push_back({"skeletal/" + name + ".skb", writeSkeletonFile(sampleBoatSkeleton(name, withSweep))});
  for (const SBoatMaterial& m : boatMaterials(name, shape)) {
    render_fixtures::SMaterialDesc material = skinnedMaterial();
    render_fixtures::SMaterialTextureDesc diffuse;
    diffuse.file = m.name + ".tga";
    material.textures.push_back(diffuse);
    files.push_back({"materials/" + m.name + ".mtb", render_fixtures::materialFile(material)});
    files.push_back({"art/" + m.name + ".tex", flatTexture(m.argb)});
  }
  // The motor tilts up out of the water for trolling and back down to drive.
  files.push_back({"animations/" + name + "_trolling.ani", writeAnimationFile(tiltAnimation(0.0f, kTrollingTilt))});
  files.push_back({"animations/" + name + "_trolling_up.ani", writeAnimationFile(tiltAnimation(kTrollingTilt, 0.0f))});
  if (withSweep) {
    files.push_back({"animations/" + name + "_deck_sweep.ani", writeAnimationFile(deckSweepAnimation())});
  }
  return files;
}

}  // namespace bfm_writer
