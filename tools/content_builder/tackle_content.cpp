#include "tackle_content.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "anim_writer.h"
#include "bfm_writer/sample_character.h"
#include "drawn_art.h"
#include "level_writer.h"
#include "model_writer/model_writer.h"

namespace {

/// Where the reel sits on the rod: this far up its axis from the hand, feet.
constexpr float kReelHeight = 0.6f;

/// The catalogue's reel kinds.
constexpr int32_t kBaitcastReel = 1;
constexpr int32_t kSpinningReel = 2;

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

// The sample figure's skeleton under a model's name: its last bone named
// tipBone and its animation number animation named animationName, each when
// given.
void addTackleSkeleton(std::vector<STackleFile>& out, const std::string& name, const char* tipBone,
                       int32_t animation, const char* animationName) {
  SSkbFile skeleton = bfm_writer::sampleCharacterSkeleton();
  if (tipBone != nullptr) skeleton.bones.back().name = tipBone;
  if (animation >= 0) skeleton.animations[static_cast<size_t>(animation)].name = animationName;
  out.push_back({"skeletal\\" + name + ".skb", writeSkeletonFile(skeleton)});
}

// A four-sided tube along the segment from a to b, half-widths ra at a and
// rb at b across x and z, every vertex on palette entry; both windings, so
// no cull mode hides a side.
void addTube(bfm_writer::SBfmPacket& packet, const CVector& a, float ra, const CVector& b, float rb, int16_t entry) {
  const uint16_t first = static_cast<uint16_t>(packet.vertices.size());
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int32_t end = 0; end < 2; ++end) {
    const CVector& c = end == 0 ? a : b;
    const float r = end == 0 ? ra : rb;
    for (const auto& k : corners) {
      bfm_writer::SBfmVertex v;
      v.position = {c.x + k[0] * r, c.y, c.z + k[1] * r};
      v.normal = {k[0] * 0.7071068f, 0.0f, k[1] * 0.7071068f};
      v.indices = {entry, 0, 0, 0};
      packet.vertices.push_back(v);
    }
  }
  const auto face = [&](uint16_t i, uint16_t j, uint16_t k) {
    for (uint16_t n : {i, j, k, i, k, j}) packet.faces.push_back(static_cast<uint16_t>(first + n));
  };
  for (uint16_t side = 0; side < 4; ++side) {
    const uint16_t next = static_cast<uint16_t>((side + 1) % 4);
    face(side, next, static_cast<uint16_t>(next + 4));
    face(side, static_cast<uint16_t>(next + 4), static_cast<uint16_t>(side + 4));
  }
  face(0, 1, 2);
  face(0, 2, 3);
  face(4, 5, 6);
  face(4, 6, 7);
}

// The box around a bone's geometry, relative to the bone's rest position.
std::array<float, 6> boneBox(const bfm_writer::SBfmPacket& packet, int16_t entry, const CVector& bone) {
  std::array<float, 6> box = {1e37f, 1e37f, 1e37f, -1e37f, -1e37f, -1e37f};
  for (const bfm_writer::SBfmVertex& v : packet.vertices) {
    if (v.indices[0] != entry) continue;
    const float p[3] = {v.position[0] - bone.x, v.position[1] - bone.y, v.position[2] - bone.z};
    for (int32_t i = 0; i < 3; ++i) {
      box[static_cast<size_t>(i)] = std::min(box[static_cast<size_t>(i)], p[i]);
      box[static_cast<size_t>(3 + i)] = std::max(box[static_cast<size_t>(3 + i)], p[i]);
    }
  }
  return box;
}

// The sample figure's bones at rest (its skeleton keeps the figure's
// offsets): the hips 3 ft above the root, the chest 1.5 ft above them, the
// last bone 1 ft out and 1 ft up from the chest.
const CVector kRestHips(0.0f, 3.0f, 0.0f);
const CVector kRestChest(0.0f, 4.5f, 0.0f);
const CVector kRestLast(1.0f, 5.5f, 0.0f);

// The rods' blank, one flat colour of its own (a material without a texture
// would draw with whatever texture the last thing drawn left bound).
struct SRodMaterial {
  const char* name;
  uint32_t rgb;
};
constexpr SRodMaterial kRodMaterial = {"tackle\\rod_blank", 0x3A3530u};

// A rod on the sample skeleton: the line leaves from the skeleton's last
// bone ("Bone_Tip", 5.5 ft up and 1 ft out from where the hand holds the
// rod), so the rod is a thin tapering shaft straight from a grip below the
// hand to that bone, its lower part on the hips and its upper part on the
// chest (what the idle sways); the reel sits on it just above the hand.
bfm_writer::SBfmFile rodModel(const std::string& name) {
  bfm_writer::SBfmFile model = bfm_writer::sampleCharacterModel();
  model.skeletonName = name + ".skb";
  const auto onAxis = [](float y) { return CVector(kRestLast.x * y / kRestLast.y, y, 0.0f); };
  bfm_writer::SBfmPacket shaft;
  shaft.palette = 0;
  shaft.showParts = {0};
  addTube(shaft, onAxis(-0.5f), 0.06f, onAxis(0.3f), 0.05f, 0);
  addTube(shaft, onAxis(0.3f), 0.03f, onAxis(kRestChest.y), 0.018f, 0);
  addTube(shaft, onAxis(kRestChest.y), 0.018f, kRestLast, 0.008f, 1);
  model.parts = {{"blank", 1, boneBox(shaft, 0, kRestHips)}};
  model.palettes = {{1, 2}};
  model.boneBounds.assign(5, {1e37f, 1e37f, 1e37f, -1e37f, -1e37f, -1e37f});
  model.boneBounds[1] = boneBox(shaft, 0, kRestHips);
  model.boneBounds[2] = boneBox(shaft, 1, kRestChest);
  model.packets = {shaft};
  bfm_writer::SBfmTag reel;
  reel.name = "Reel";
  reel.bone = 1;
  const CVector at = onAxis(kReelHeight) - kRestHips;
  reel.transform[12] = at.x;
  reel.transform[13] = at.y;
  reel.transform[14] = at.z;
  model.tags = {reel};
  model.morphNames.clear();
  model.materials = {{kRodMaterial.name, std::nullopt}};
  return model;
}

// The reels' materials, each one flat colour: the housing, the spool and
// its rim, the handle's knob and a baitcaster's side plates.
enum EReelMaterial : uint32_t { kReelHousing, kReelSpool, kReelKnob, kReelPlate, kReelMaterialCount };
struct SReelMaterial {
  const char* name;
  uint32_t rgb;
};
constexpr SReelMaterial kReelMaterials[kReelMaterialCount] = {
    {"tackle\\reel_housing", 0x30343Cu},
    {"tackle\\reel_spool", 0xC8CDD2u},
    {"tackle\\reel_knob", 0xD9B36Au},
    {"tackle\\reel_plate", 0x8C2A22u},
};

// A closed cone frustum from a (radius ra) to b (radius rb) of the given
// sides, on palette entry 0: its sides lit round (normals out from the
// axis) and its two ends flat, both windings so no cull mode hides a face.
void addFrustum(bfm_writer::SBfmPacket& packet, const CVector& a, const CVector& b, float ra, float rb,
                int32_t sides) {
  CVector axis = b - a;
  axis.normalize();
  CVector u = std::fabs(axis.y) < 0.9f ? axis.crossProduct(CVector(0.0f, 1.0f, 0.0f))
                                        : axis.crossProduct(CVector(1.0f, 0.0f, 0.0f));
  u.normalize();
  const CVector v = axis.crossProduct(u);
  const auto vertex = [&packet](const CVector& at, const CVector& normal) {
    bfm_writer::SBfmVertex vertex;
    vertex.position = {at.x, at.y, at.z};
    vertex.normal = {normal.x, normal.y, normal.z};
    packet.vertices.push_back(vertex);
    return static_cast<uint16_t>(packet.vertices.size() - 1);
  };
  const auto face = [&packet](uint16_t i, uint16_t j, uint16_t k) {
    for (uint16_t n : {i, j, k, i, k, j}) packet.faces.push_back(n);
  };
  const auto around = [&](int32_t side) {
    const float angle = 6.2831853f * static_cast<float>(side) / static_cast<float>(sides);
    return u * std::cos(angle) + v * std::sin(angle);
  };
  const uint16_t first = static_cast<uint16_t>(packet.vertices.size());
  for (int32_t side = 0; side < sides; ++side) {
    const CVector out = around(side);
    vertex(a + out * ra, out);
    vertex(b + out * rb, out);
  }
  for (int32_t side = 0; side < sides; ++side) {
    const uint16_t here = static_cast<uint16_t>(first + 2 * side);
    const uint16_t next = static_cast<uint16_t>(first + 2 * ((side + 1) % sides));
    face(here, next, static_cast<uint16_t>(next + 1));
    face(here, static_cast<uint16_t>(next + 1), static_cast<uint16_t>(here + 1));
  }
  for (const CVector* end : {&a, &b}) {
    const CVector normal = end == &a ? axis * -1.0f : axis;
    const float radius = end == &a ? ra : rb;
    const uint16_t centre = vertex(*end, normal);
    for (int32_t side = 0; side < sides; ++side) vertex(*end + around(side) * radius, normal);
    for (int32_t side = 0; side < sides; ++side) {
      face(centre, static_cast<uint16_t>(centre + 1 + side), static_cast<uint16_t>(centre + 1 + (side + 1) % sides));
    }
  }
}

// A closed cylinder from a to b of the given radius and sides.
void addCylinder(bfm_writer::SBfmPacket& packet, const CVector& a, const CVector& b, float radius,
                 int32_t sides) {
  addFrustum(packet, a, b, radius, radius, sides);
}

// A reel around its origin (the rod's "Reel" tag), off the rod on its -z
// side, on the sample skeleton's hips: a round housing on a foot, a silver
// spool with a rim, and a crank arm out to the side with its knob. A
// spinning reel's spool points up the rod, in front of the housing; a
// baitcaster's lies across the rod between two red side plates.
bfm_writer::SBfmFile reelModel(const std::string& name, int32_t kind) {
  bfm_writer::SBfmFile model = bfm_writer::sampleCharacterModel();
  model.skeletonName = name + ".skb";
  model.materials.clear();
  for (const SReelMaterial& m : kReelMaterials) model.materials.push_back({m.name, std::nullopt});
  std::vector<bfm_writer::SBfmPacket> packets(kReelMaterialCount);
  for (uint32_t m = 0; m < kReelMaterialCount; ++m) {
    packets[m].material = m;
    packets[m].palette = 0;
    packets[m].showParts = {0};
  }
  const auto cylinder = [&packets](EReelMaterial m, const CVector& a, const CVector& b, float radius,
                                   int32_t sides) { addCylinder(packets[m], a, b, radius, sides); };
  if (kind == kSpinningReel) {
    const float z = -0.12f;
    cylinder(kReelHousing, CVector(0.0f, 0.0f, -0.01f), CVector(0.0f, 0.0f, z + 0.04f), 0.012f, 6);  // foot
    cylinder(kReelHousing, CVector(0.0f, -0.07f, z), CVector(0.0f, 0.01f, z), 0.05f, 16);
    cylinder(kReelSpool, CVector(0.0f, 0.01f, z), CVector(0.0f, 0.09f, z), 0.042f, 16);
    cylinder(kReelSpool, CVector(0.0f, 0.09f, z), CVector(0.0f, 0.105f, z), 0.055f, 16);  // the rim
    cylinder(kReelHousing, CVector(0.05f, -0.03f, z), CVector(0.12f, -0.03f, z - 0.05f), 0.009f, 6);  // the arm
    cylinder(kReelKnob, CVector(0.12f, -0.03f, z - 0.05f), CVector(0.155f, -0.03f, z - 0.05f), 0.02f, 12);
  } else {
    const float z = -0.07f;
    cylinder(kReelHousing, CVector(0.0f, 0.0f, -0.01f), CVector(0.0f, 0.0f, z + 0.03f), 0.014f, 6);  // foot
    cylinder(kReelPlate, CVector(-0.065f, 0.0f, z), CVector(-0.045f, 0.0f, z), 0.06f, 16);
    cylinder(kReelPlate, CVector(0.045f, 0.0f, z), CVector(0.065f, 0.0f, z), 0.06f, 16);
    cylinder(kReelSpool, CVector(-0.045f, 0.0f, z), CVector(0.045f, 0.0f, z), 0.04f, 16);
    cylinder(kReelHousing, CVector(-0.045f, 0.04f, z - 0.02f), CVector(0.045f, 0.04f, z - 0.02f), 0.012f, 6);  // the bar
    cylinder(kReelHousing, CVector(0.075f, -0.06f, z), CVector(0.075f, 0.06f, z), 0.009f, 6);  // the arm
    cylinder(kReelHousing, CVector(0.065f, 0.0f, z), CVector(0.075f, 0.0f, z), 0.015f, 8);
    for (float y : {-0.06f, 0.06f}) cylinder(kReelKnob, CVector(0.075f, y, z), CVector(0.105f, y, z), 0.018f, 12);
  }
  model.packets = packets;
  bfm_writer::SBfmPacket all;
  for (const bfm_writer::SBfmPacket& p : packets) all.vertices.insert(all.vertices.end(), p.vertices.begin(), p.vertices.end());
  model.parts = {{"reel", 1, boneBox(all, 0, kRestHips)}};
  model.palettes = {{1}};
  model.boneBounds.assign(5, {1e37f, 1e37f, 1e37f, -1e37f, -1e37f, -1e37f});
  model.boneBounds[1] = boneBox(all, 0, kRestHips);
  model.tags.clear();
  model.morphNames.clear();
  return model;
}

// The lure's materials, each one flat colour: a chartreuse crankbait with a
// dark back, a pale lip, dark metal for its tie and hooks, black eyes. The
// catalogue's lures wear skins of their own over the body and the back.
enum ELureMaterial : uint32_t { kLureBody, kLureBack, kLureLip, kLureMetal, kLureEye, kLureMaterialCount };
constexpr SReelMaterial kLureMaterials[kLureMaterialCount] = {
    {kLureBodyMaterial, 0xC8D838u},
    {kLureBackMaterial, 0x2E5E34u},
    {"tackle\\lure_lip", 0xD8DCE0u},
    {"tackle\\lure_metal", 0x4A4E54u},
    {"tackle\\lure_eye", 0x141414u},
};

// A lure's geometry in the figure's units, one packet a material, built
// about its nose: the nose, where the line is tied, at the origin, the
// lure behind it along -z (it swims nose first along its heading, +z).
struct SLureShape {
  std::vector<bfm_writer::SBfmPacket> packets = std::vector<bfm_writer::SBfmPacket>(kLureMaterialCount);
  void frustum(ELureMaterial m, const CVector& a, const CVector& b, float ra, float rb, int32_t sides) {
    addFrustum(packets[m], kRestHips + a, kRestHips + b, ra, rb, sides);
  }
  // A treble hook hanging from (0, y, z): a shank down and three points.
  void treble(float y, float z) {
    frustum(kLureMetal, CVector(0, y, z), CVector(0, y - 0.75f, z), 0.05f, 0.05f, 6);
    for (int32_t point = 0; point < 3; ++point) {
      const float angle = 2.0943951f * static_cast<float>(point);
      frustum(kLureMetal, CVector(0, y - 0.75f, z),
              CVector(0.28f * std::cos(angle), y - 0.55f, z + 0.28f * std::sin(angle)), 0.04f, 0.03f, 5);
    }
  }
  void eyes(float halfWidth, float y, float z, float radius) {
    for (const float side : {-1.0f, 1.0f}) {
      frustum(kLureEye, CVector(side * halfWidth, y, z), CVector(side * (halfWidth + 0.09f), y, z), radius, radius, 10);
    }
  }
  // The line's tie at the nose.
  void tie() { frustum(kLureMetal, CVector(-0.1f, 0, 0), CVector(0.1f, 0, 0), 0.1f, 0.1f, 8); }
  // The body and back made flat top to bottom, as thin as scale of their height.
  void flatten(float scale) {
    for (ELureMaterial m : {kLureBody, kLureBack}) {
      for (bfm_writer::SBfmVertex& v : packets[m].vertices) {
        v.position[1] = kRestHips.y + (v.position[1] - kRestHips.y) * scale;
        CVector n(v.normal[0], v.normal[1] / scale, v.normal[2]);
        n.normalize();
        v.normal = {n.x, n.y, n.z};
      }
    }
  }
};

// A crankbait: round and widest a third of the way back, tapering to the
// tail, a dark back, the lip reaching forward and down from the chin, two
// hooks under the belly and an eye on each side.
void crankbaitShape(SLureShape& s) {
  const float y = -0.2f;
  s.frustum(kLureBody, {0, y, -0.15f}, {0, y, -0.7f}, 0.35f, 0.58f, 14);
  s.frustum(kLureBody, {0, y, -0.7f}, {0, y, -1.8f}, 0.58f, 0.66f, 14);
  s.frustum(kLureBody, {0, y, -1.8f}, {0, y, -3.2f}, 0.66f, 0.48f, 14);
  s.frustum(kLureBody, {0, y, -3.2f}, {0, y, -4.3f}, 0.48f, 0.16f, 14);
  s.frustum(kLureBack, {0, y + 0.22f, -0.5f}, {0, y + 0.24f, -1.8f}, 0.42f, 0.5f, 12);
  s.frustum(kLureBack, {0, y + 0.24f, -1.8f}, {0, y + 0.16f, -3.6f}, 0.5f, 0.28f, 12);
  // The lip: a thin disc from the chin, tilted forward and down.
  s.frustum(kLureLip, {0, y - 0.42f, 0.05f}, {0, y - 0.48f, 0.11f}, 0.42f, 0.42f, 12);
  s.tie();
  s.treble(y - 0.64f, -1.4f);
  s.treble(y - 0.44f, -3.9f);
  s.eyes(0.38f, y + 0.12f, -0.55f, 0.13f);
}

// A popper: a short stout body with a dark cupped face, a stripe along its
// back, two hooks and a feathered tail in the back's colour.
void topwaterShape(SLureShape& s) {
  s.frustum(kLureBody, {0, 0, -0.1f}, {0, 0, -0.6f}, 0.5f, 0.6f, 14);
  s.frustum(kLureBody, {0, 0, -0.6f}, {0, 0, -2.6f}, 0.6f, 0.5f, 14);
  s.frustum(kLureBody, {0, 0, -2.6f}, {0, 0, -3.6f}, 0.5f, 0.16f, 14);
  s.frustum(kLureEye, {0, 0, -0.04f}, {0, 0, -0.12f}, 0.44f, 0.44f, 14);
  s.frustum(kLureBack, {0, 0.24f, -0.6f}, {0, 0.22f, -3.0f}, 0.42f, 0.3f, 12);
  s.frustum(kLureBack, {0, 0, -3.5f}, {0, 0.05f, -4.6f}, 0.12f, 0.38f, 8);
  s.tie();
  s.treble(-0.6f, -1.3f);
  s.treble(-0.45f, -3.3f);
  s.eyes(0.5f, 0.2f, -0.5f, 0.14f);
}

// A spinnerbait: a bent wire from the tie, its upper arm carrying a willow
// blade over the lure, its lower arm the painted head, the skirt flaring
// behind it over the hook.
void spinnerbaitShape(SLureShape& s) {
  s.frustum(kLureMetal, {0, 0, 0}, {0, 1.4f, -2.2f}, 0.04f, 0.04f, 5);
  s.frustum(kLureMetal, {0, 0, 0}, {0, -0.5f, -0.5f}, 0.04f, 0.04f, 5);
  s.frustum(kLureLip, {0, 1.4f, -2.2f}, {0, 1.4f, -2.8f}, 0.05f, 0.42f, 10);
  s.frustum(kLureLip, {0, 1.4f, -2.8f}, {0, 1.4f, -3.6f}, 0.42f, 0.05f, 10);
  s.frustum(kLureBack, {0, -0.5f, -0.45f}, {0, -0.5f, -0.75f}, 0.18f, 0.38f, 12);
  s.frustum(kLureBack, {0, -0.5f, -0.75f}, {0, -0.5f, -1.1f}, 0.38f, 0.2f, 12);
  s.frustum(kLureBody, {0, -0.5f, -1.05f}, {0, -0.5f, -2.2f}, 0.25f, 0.55f, 12);
  s.frustum(kLureBody, {0, -0.5f, -2.2f}, {0, -0.5f, -3.8f}, 0.55f, 0.75f, 12);
  s.frustum(kLureMetal, {0, -0.5f, -1.0f}, {0, -0.5f, -3.3f}, 0.05f, 0.05f, 6);
  s.frustum(kLureMetal, {0, -0.5f, -3.3f}, {0, -0.05f, -3.1f}, 0.05f, 0.03f, 6);
  s.eyes(0.28f, -0.38f, -0.7f, 0.09f);
}

// A soft plastic worm: a thin body waving gently down its length, its tail
// in the back's colour, the hook's shank in its nose.
void wormShape(SLureShape& s) {
  constexpr int32_t kSegments = 9;
  const auto at = [](int32_t i) {
    const float z = -0.1f - 0.5f * static_cast<float>(i);
    return CVector(0.0f, 0.22f * std::sin(1.1f * z), z);
  };
  for (int32_t i = 0; i < kSegments; ++i) {
    const float ra = 0.27f - 0.015f * static_cast<float>(i);
    const float rb = i + 1 == kSegments ? 0.05f : ra - 0.015f;
    s.frustum(i >= kSegments - 2 ? kLureBack : kLureBody, at(i), at(i + 1), ra, rb, 10);
  }
  s.tie();
  s.frustum(kLureMetal, {0, 0, 0}, {0, 0, -1.0f}, 0.05f, 0.05f, 6);
  s.frustum(kLureMetal, {0, 0, -1.0f}, {0, -0.45f, -0.8f}, 0.05f, 0.03f, 6);
}

// A jig: a round painted head with eyes, a weed guard rising over it, the
// skirt flaring behind it and the hook turning up out of the skirt.
void jigShape(SLureShape& s) {
  const float y = -0.1f;
  s.frustum(kLureBack, {0, y, -0.05f}, {0, y, -0.35f}, 0.2f, 0.5f, 12);
  s.frustum(kLureBack, {0, y, -0.35f}, {0, y, -0.8f}, 0.5f, 0.28f, 12);
  s.frustum(kLureBody, {0, y, -0.75f}, {0, y, -2.0f}, 0.3f, 0.6f, 12);
  s.frustum(kLureBody, {0, y, -2.0f}, {0, y, -3.6f}, 0.6f, 0.8f, 12);
  s.frustum(kLureMetal, {0, y + 0.3f, -0.5f}, {0, y + 0.95f, -1.6f}, 0.04f, 0.03f, 5);
  s.frustum(kLureMetal, {0, y, -0.7f}, {0, y, -2.8f}, 0.05f, 0.05f, 6);
  s.frustum(kLureMetal, {0, y, -2.8f}, {0, y + 0.7f, -2.5f}, 0.05f, 0.03f, 6);
  s.tie();
  s.eyes(0.42f, y + 0.15f, -0.4f, 0.11f);
}

// A spoon: a flat oval, dished in the back's colour, a treble hook on its
// tail.
void spoonShape(SLureShape& s) {
  s.frustum(kLureBody, {0, 0, -0.2f}, {0, 0, -1.2f}, 0.15f, 0.6f, 14);
  s.frustum(kLureBody, {0, 0, -1.2f}, {0, 0, -2.6f}, 0.6f, 0.7f, 14);
  s.frustum(kLureBody, {0, 0, -2.6f}, {0, 0, -3.6f}, 0.7f, 0.2f, 14);
  s.frustum(kLureBack, {0, 0.2f, -1.0f}, {0, 0.2f, -2.6f}, 0.45f, 0.55f, 12);
  s.frustum(kLureBack, {0, 0.2f, -2.6f}, {0, 0.2f, -3.3f}, 0.55f, 0.2f, 12);
  s.flatten(0.25f);
  s.tie();
  s.frustum(kLureMetal, {0, 0, -3.6f}, {0, 0, -3.9f}, 0.12f, 0.12f, 8);
  s.treble(0.0f, -3.9f);
}

// The lure model on the sample figure's skeleton (named skeleton + ".skb"):
// the shape on the hips, so the action swings it about its nose, a "Tip"
// tag at the nose where the line is tied, made kLureModelScale times as
// large (a lure under a fifth of a foot long).
bfm_writer::SBfmFile lureModel(const std::string& skeleton, void (*shape)(SLureShape&)) {
  bfm_writer::SBfmFile model = bfm_writer::sampleCharacterModel();
  model.skeletonName = skeleton + ".skb";
  model.materials.clear();
  for (const SReelMaterial& m : kLureMaterials) model.materials.push_back({m.name, std::nullopt});
  SLureShape s;
  shape(s);
  model.packets.clear();
  bfm_writer::SBfmPacket all;
  for (uint32_t m = 0; m < kLureMaterialCount; ++m) {
    bfm_writer::SBfmPacket& p = s.packets[m];
    if (p.vertices.empty()) continue;
    p.material = m;
    p.palette = 0;
    p.showParts = {0};
    all.vertices.insert(all.vertices.end(), p.vertices.begin(), p.vertices.end());
    model.packets.push_back(p);
  }
  model.parts = {{"lure", 1, boneBox(all, 0, kRestHips)}};
  model.palettes = {{1}};
  model.boneBounds.assign(5, {1e37f, 1e37f, 1e37f, -1e37f, -1e37f, -1e37f});
  model.boneBounds[1] = boneBox(all, 0, kRestHips);
  bfm_writer::SBfmTag tip;
  tip.name = "Tip";
  tip.bone = 1;
  model.tags = {tip};
  model.morphNames.clear();
  scaleModel(model, kLureModelScale);
  return model;
}

// The catalogue's lure shapes by name.
struct SLureShapeRow {
  const char* name;
  void (*shape)(SLureShape&);
};
const SLureShapeRow kLureShapes[] = {
    {kLureShapeCrankbait, crankbaitShape}, {kLureShapeTopwater, topwaterShape}, {kLureShapeSpinnerbait, spinnerbaitShape},
    {kLureShapeWorm, wormShape},           {kLureShapeJig, jigShape},           {kLureShapeSpoon, spoonShape},
};

// Each flat colour of a tackle model as its material file and texture.
void addFlatMaterials(std::vector<STackleFile>& out, const SReelMaterial* materials, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const SReelMaterial& m = materials[i];
    render_fixtures::SMaterialDesc desc = bfm_writer::skinnedMaterial();
    render_fixtures::SMaterialTextureDesc diffuse;
    diffuse.file = std::string(m.name) + ".tga";
    desc.textures.push_back(diffuse);
    out.push_back({std::string("materials\\") + m.name + ".mtb", render_fixtures::materialFile(desc)});
    drawn_art::SPicture flat;
    flat.width = flat.height = 8;
    flat.argb.assign(64, 0xFF000000u | m.rgb);
    out.push_back({std::string("art\\") + m.name + ".tex", drawn_art::textureFile(flat)});
  }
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
  /// The store's lure class, stored as the lure category: 0 crankbait,
  /// 1 jerkbait, 2 topwater (rides the surface), 4 soft plastic, 5 tube,
  /// 7 jig.
  int32_t category;
  float motion[9];  ///< motion values 0 to 8
};

// One lure of each motion kind. Names carry the product words the catalogue
// reader takes the lure flags from (drop shot, topwater glide, tube hop,
// jig without straight pull).
const SLureRow kLures[] = {
    {"Tarvo Floating Minnow", 1, {2.0f, 0.0f, 2.0f, -1.0f, -3.0f, 3.0f, 4.0f, 3.0f, 6.0f}},
    {"Tarvo Deep Crank", 0, {1.0f, 0.0f, 4.0f, -4.0f, -12.0f, 2.0f, 3.0f, 2.0f, 6.0f}},
    {"Tarvo Sinking Stickbait", 4, {-0.5f, 0.0f, 1.5f, -2.0f, -5.0f, 3.0f, 3.0f, 3.0f, 5.0f}},
    {"Tarvo Quillback Drop Shot Worm", 4, {-1.0f, 0.0f, 1.0f, -6.0f, -8.0f, 4.0f, 2.0f, 2.0f, 4.0f}},
    {"Tarvo Skitterjack Glider", 2, {3.0f, 0.0f, 0.5f, 0.0f, -0.5f, 3.0f, 5.0f, 4.0f, 5.0f}},
    {"Tarvo Hollowbody Tube", 5, {-1.5f, 0.0f, 1.5f, -6.0f, -8.0f, 2.0f, 2.0f, 3.0f, 4.0f}},
    {"Tarvo Finesse Jig", 7, {-2.0f, 0.0f, 2.0f, -8.0f, -10.0f, 0.0f, 2.0f, 2.0f, 4.0f}},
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
  int32_t kind;  ///< kBaitcastReel or kSpinningReel
  float factor;
  int32_t reelClass;
};

const SReelRow kReels[] = {{"Kelvane Baitcast Reel", "KWD_Kelvane_Baitcast_Reel", kBaitcastReel, 1.0f, 1},
                           {"Tarvo Spinning Reel", "Tarvo_Spinning_Reel", kSpinningReel, 1.25f, 0}};

const int32_t kLinePounds[] = {8, 12, 20};

}  // namespace

std::vector<STackleFile> tackleModelFiles() {
  std::vector<STackleFile> out;
  for (const char* rod : {"KWD_Kelvane_ZQN_60_Trigg_Rod", "Tarvo_Spinning_Rod"}) {
    out.push_back({std::string("skeletal\\") + rod + ".bfm", bfm_writer::writeBfmFile(rodModel(rod))});
    addTackleSkeleton(out, rod, "Bone_Tip", bfm_writer::kSampleWave, "rod_bend_forward");
  }
  for (const SReelRow& row : kReels) {
    out.push_back({std::string("skeletal\\") + row.model + ".bfm",
                   bfm_writer::writeBfmFile(reelModel(row.model, row.kind))});
    addTackleSkeleton(out, row.model, nullptr, -1, nullptr);
  }
  addFlatMaterials(out, kReelMaterials, kReelMaterialCount);
  const SReelMaterial rodBlank[] = {{kRodMaterial.name, kRodMaterial.rgb}};
  addFlatMaterials(out, rodBlank, 1);
  // A lure under a fifth of a foot long (the lure actor's bounds are 0.2
  // feet a side): the retrieve camera follows it 2 feet behind, where a
  // larger one fills the view. Its action is the figure's walk, which
  // swings it about its nose.
  out.push_back({"skeletal\\Tarvo_Lure.bfm", bfm_writer::writeBfmFile(lureModel("Tarvo_Lure", crankbaitShape))});
  addTackleSkeleton(out, "Tarvo_Lure", nullptr, bfm_writer::kSampleWalk, "ACTION_1");
  addFlatMaterials(out, kLureMaterials, kLureMaterialCount);
  // The catalogue's lures: a shape of each kind, each lure its own colours
  // as skins over the shape's body and back.
  for (const SLureShapeRow& row : kLureShapes) {
    out.push_back({std::string("skeletal\\") + row.name + ".bfm", bfm_writer::writeBfmFile(lureModel(row.name, row.shape))});
    addTackleSkeleton(out, row.name, nullptr, bfm_writer::kSampleWalk, "ACTION_1");
  }
  for (const SCatalogueLureLook& look : gameCatalogueLureLooks()) {
    for (int32_t i = 0; i < 2; ++i) {
      const SReelMaterial skin = {look.skins[i].c_str(), look.rgb[i]};
      addFlatMaterials(out, &skin, 1);
    }
  }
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
