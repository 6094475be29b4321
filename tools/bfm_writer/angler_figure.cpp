#include "bfm_writer/angler_figure.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string>
#include <cstdio>

#include "bfm_writer/sample_angler.h"

namespace bfm_writer {

const char* const kAnglerFigureNamedAnimations[20] = {
    "angler_idle",
    "angler_waiting",
    "a_spinning_sweep",
    "a_trigger_sweep",
    "a_fighting_blend",
    "STAND_RIGHT_BACKCAST_SINGLE_ROD",
    "STAND_RIGHT_FOREWARD_SINGLE_ROD",
    "STAND_RIGHT_EXIT_SINGLE_ROD",
    "STAND_BACKCAST_SIDE_ROD",
    "STAND_FORWARD_SIDE_ROD",
    "STAND_EXIT_SIDE_ROD",
    "STAND_BACKWARDS_UNDERHAND_CAST",
    "STAND_FORWARDS_UNDERHAND_CAST",
    "STAND_EXIT_UNDERHAND_CAST",
    "CLAIM",
    "CLAIM_TWOHANDS",
    "CLAIM_LRG_CATCH",
    "DRIVE_BOAT_LEFT",
    "DRIVE_BOAT_NEUTRAL",
    "DRIVE_BOAT_RIGHT",
};

namespace {

SBfmTag tag(const char* name, int32_t bone, float x, float y, float z) {
  SBfmTag t;
  t.name = name;
  t.bone = bone;
  t.transform[12] = x;
  t.transform[13] = y;
  t.transform[14] = z;
  return t;
}

SSkbAnimation looping(const std::string& name, const char* file) {
  SSkbAnimation a;
  a.name = name;
  a.fileName = file;
  a.nextAnimation = -2;
  return a;
}

bool named(const std::string& name, const char* word) {
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find(word) != std::string::npos;
}

SSkbAnimation once(const std::string& name) {
  SSkbAnimation a;
  a.name = name;
  a.fileName = "angler_wave.ani";
  if (name == "CLAIM" || name == "CLAIM_TWOHANDS") a.fileName = "angler_claim.ani";
  if (name == "CLAIM_LRG_CATCH") a.fileName = "angler_claim_lrg_catch.ani";
  // The casts swing the rod arm back and forward; their ends let it down.
  if (named(name, "back")) a.fileName = "angler_backcast.ani";
  if (named(name, "forw") || named(name, "forew") || named(name, "castfo")) a.fileName = "angler_forecast.ani";
  if (named(name, "exit")) a.fileName = "angler_home.ani";
  // Reeling brings the other hand forward to the reel.
  if (named(name, "sweep")) a.fileName = "angler_reel.ani";
  return a;
}

/// The figure's bones where its 3.6-ft body is: the hips at the top of the
/// legs, the chest in the torso, the neck under the head, and each arm at
/// its shoulder (the one arm, "Arm_L", at +x; the rod arm, "Arm_R", at -x).
constexpr std::array<float, 3> kFigureBoneOffsets[kAnglerFigureBones] = {
    {0.0f, 0.0f, 0.0f}, {0.0f, 1.7f, 0.0f}, {0.0f, 0.6f, 0.0f}, {0.0f, 0.6f, 0.0f},
    {kAnglerFigureShoulderX, kAnglerFigureShoulderHeight - 2.3f, 0.0f},
    {-kAnglerFigureShoulderX, kAnglerFigureShoulderHeight - 2.3f, 0.0f}};

constexpr float kHandDrop = kAnglerFigureHandDrop;
constexpr float kHandOut = kAnglerFigureHandOut;

/// A small number from a part's name, the same on every build: which
/// cut of its location the part is.
uint32_t cutOf(const std::string& name) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return h % 4u;
}

/// The packet becomes a box from lo to hi (feet, model space) on its first
/// vertex's palette entry, every face two-sided like the sample's triangles.
void makeBox(SBfmPacket& p, std::array<float, 3> lo, std::array<float, 3> hi) {
  const int16_t entry = p.vertices.empty() ? 0 : p.vertices[0].indices[0];
  p.vertices.clear();
  p.faces.clear();
  // Each face: the axis it faces along, its side, then four corners.
  for (int32_t axis = 0; axis < 3; ++axis) {
    for (int32_t side = 0; side < 2; ++side) {
      const int32_t u = (axis + 1) % 3;
      const int32_t v = (axis + 2) % 3;
      const uint16_t first = static_cast<uint16_t>(p.vertices.size());
      for (int32_t corner = 0; corner < 4; ++corner) {
        SBfmVertex vertex;
        vertex.position[axis] = side == 0 ? lo[axis] : hi[axis];
        vertex.position[u] = (corner == 1 || corner == 2) ? hi[u] : lo[u];
        vertex.position[v] = corner >= 2 ? hi[v] : lo[v];
        vertex.normal = {0, 0, 0};
        vertex.normal[axis] = side == 0 ? -1.0f : 1.0f;
        vertex.indices = {entry, 0, 0, 0};
        p.vertices.push_back(vertex);
      }
      for (uint16_t i : {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}) p.faces.push_back(static_cast<uint16_t>(first + i));
    }
  }
}

/// The box a part of a location fills: a figure about 3.6 ft tall, the
/// hair and torso cuts of different sizes so that a look shows.
void shapePart(SBfmPacket& p, const char* prefix, uint32_t cut) {
  const float c = static_cast<float>(cut);
  const std::string location = prefix;
  if (location == "eyes") makeBox(p, {-0.2f, 3.2f, 0.3f}, {0.2f, 3.28f, 0.34f});
  if (location == "hair") makeBox(p, {-0.33f, 3.45f, -0.33f}, {0.33f, 3.55f + 0.08f * c, 0.33f});
  if (location == "head") makeBox(p, {-0.3f, 2.9f, -0.3f}, {0.3f, 3.5f, 0.3f});
  if (location == "torso") makeBox(p, {-0.55f - 0.06f * c, 1.7f, -0.3f}, {0.55f + 0.06f * c, 2.9f, 0.3f});
  if (location == "pant") makeBox(p, {-0.45f, 0.2f, -0.25f}, {0.45f, 1.7f, 0.25f});
  if (location == "shoe") makeBox(p, {-0.5f, 0.0f, -0.3f}, {0.5f, 0.2f, 0.4f});
}

// A rod tag's rows (each the image of the rod's local axis): the rod's own
// roll R about its z axis comes after the tag, so the tag is the rod's
// frame along the direction d (its y axis on d, its z axis up and back
// across d) turned back by R: row i = F (Rz(-R) e_i), with F the columns
// (y x z, d, z).
SBfmTag rodTag(SBfmTag t, float elevationDegrees) {
  float d[3];
  anglerFigureRodDirection(elevationDegrees, d);
  // z: perpendicular to d in the plane of d and the figure's up, up and back.
  float z[3] = {0.0f, d[2], -d[1]};
  const float zl = std::sqrt(z[1] * z[1] + z[2] * z[2]);
  z[1] /= zl;
  z[2] /= zl;
  const float x[3] = {d[1] * z[2] - d[2] * z[1], d[2] * z[0] - d[0] * z[2], d[0] * z[1] - d[1] * z[0]};
  const float c = std::cos(-kAnglerFigureRodRoll);
  const float s = std::sin(-kAnglerFigureRodRoll);
  // Rz(-R) takes e_x to (c, s, 0), e_y to (-s, c, 0), e_z to e_z.
  const float turned[3][3] = {{c, s, 0.0f}, {-s, c, 0.0f}, {0.0f, 0.0f, 1.0f}};
  for (int32_t row = 0; row < 3; ++row) {
    for (int32_t k = 0; k < 3; ++k) {
      t.transform[static_cast<size_t>(4 * row + k)] =
          turned[row][0] * x[k] + turned[row][1] * d[k] + turned[row][2] * z[k];
    }
  }
  return t;
}

}  // namespace

void anglerFigureRodDirection(float elevationDegrees, float out[3]) {
  const float e = elevationDegrees * 3.14159265f / 180.0f;
  out[0] = 0.0f;
  out[1] = std::sin(e);
  out[2] = std::cos(e);
}

SBfmFile anglerFigureModel() {
  SBfmFile f = sampleAnglerModel();
  f.skeletonName = kAnglerFigureSkeleton;
  // Bones: 2 chest, 3 neck, 4 the left arm, 5 the rod arm; the hands hang
  // at the arms' ends, so a pose that swings an arm carries its hand and
  // what it holds.
  f.boneCount = kAnglerFigureBones;
  f.boneOffsets.assign(std::begin(kFigureBoneOffsets), std::end(kFigureBoneOffsets));
  f.childBones = {1, 2, 3, -1, -1, -1};
  f.boneBounds.resize(kAnglerFigureBones, {1e37f, 1e37f, 1e37f, -1e37f, -1e37f, -1e37f});
  for (int32_t arm : {4, 5}) f.boneBounds[static_cast<size_t>(arm)] = {-0.3f, -1.3f, -0.3f, 0.3f, 0.2f, 0.3f};
  f.palettes.push_back({5});
  // "HandR" and "Cast" hold the rod's grip at the rod arm's hand, pointing
  // it up and ahead once the rod's own roll is applied.
  const float handY = -kHandDrop;
  const SBfmTag right = rodTag(tag("HandR", 5, -kHandOut, handY, 0.0f), kAnglerFigureHandRodElevation);
  const SBfmTag cast = rodTag(tag("Cast", 5, -kHandOut, handY, 0.0f), kAnglerFigureCastElevation);
  // "Claim" and "LegClaim": where a landed fish is held up, in front of the
  // chest at the right and in the middle (the fish names the tag it is
  // carried at by its size), on the root so the claim pose keeps it there.
  // The fish lies across the chest, its flank to whoever faces the angler:
  // its length (the model's z) runs to the angler's left (+x), its side
  // (x) faces forward. Held along the tag's own axes, it pointed its nose
  // at the camera and buried its body in the chest, and a heavy fish looked
  // no longer than a light one.
  SBfmTag claim = tag("Claim", 0, -0.5f, 2.5f, 0.9f);
  SBfmTag legClaim = tag("LegClaim", 0, 0.0f, 2.5f, 0.9f);
  for (SBfmTag* held : {&claim, &legClaim}) {
    std::array<float, 16>& m = held->transform;
    m[0] = 0.0f;  // the fish's x: the angler's forward
    m[2] = 1.0f;
    m[8] = -1.0f;  // the fish's z (nose): the angler's right
    m[10] = 0.0f;
  }
  f.tags = {tag("HandL", 4, kHandOut, handY, 0), right,
            tag("weapon_rifle_R", 5, -kHandOut, handY, 0.0f), cast,
            tag("head_top", 3, 0, 0.7f, 0), tag("feet", 0, 0, 0, 0),
            claim, legClaim};
  return f;
}

SBfmFile customizedAnglerFigureModel(const std::vector<std::string>& partNames) {
  const SBfmFile figure = anglerFigureModel();
  // The sample body's parts stand for their locations: its packets and part
  // records are copied under the new names.
  struct SLocation {
    const char* prefix;
    int32_t samplePart;
  };
  const SLocation locations[] = {{"eyes", kAnglerEyesMale}, {"hair", kAnglerHair},   {"head", kAnglerHeadYoung},
                                 {"torso", kAnglerTorsoTee}, {"pant", kAnglerPants}, {"shoe", kAnglerShoes}};
  SBfmFile f = figure;
  f.parts.clear();
  f.packets.clear();
  std::vector<uint16_t> torsos, hairs;
  for (size_t i = 0; i < partNames.size(); ++i) {
    const std::string& name = partNames[i];
    int32_t sample = kAnglerTorsoTee;
    for (const SLocation& location : locations) {
      if (name.rfind(location.prefix, 0) == 0) {
        sample = location.samplePart;
        break;
      }
    }
    SBfmPart part = figure.parts[static_cast<size_t>(sample)];
    part.name = name;
    f.parts.push_back(part);
    SBfmPacket packet = figure.packets[static_cast<size_t>(sample)];
    packet.showParts = {static_cast<uint16_t>(i)};
    for (const SLocation& location : locations) {
      if (name.rfind(location.prefix, 0) == 0) shapePart(packet, location.prefix, cutOf(name));
    }
    f.packets.push_back(packet);
    if (sample == kAnglerTorsoTee) torsos.push_back(static_cast<uint16_t>(i));
    if (sample == kAnglerHair) hairs.push_back(static_cast<uint16_t>(i));
  }
  // The hands, watch and hair-card packets follow the parts in the sample;
  // a packet shows at most 12 parts, so longer lists take several copies.
  constexpr size_t kMostShown = 12;
  for (int32_t extra = 0; extra < 3; ++extra) {
    const std::vector<uint16_t>& shown = extra < 2 ? torsos : hairs;
    for (size_t first = 0; first < shown.size(); first += kMostShown) {
      const size_t last = first + kMostShown < shown.size() ? first + kMostShown : shown.size();
      const std::vector<uint16_t> parts(shown.begin() + static_cast<std::ptrdiff_t>(first),
                                        shown.begin() + static_cast<std::ptrdiff_t>(last));
      SBfmPacket packet = figure.packets[static_cast<size_t>(kSampleAnglerPartCount + extra)];
      packet.showParts = parts;
      if (extra != 0) {
        // The watch and hair cards as the sample has them.
        f.packets.push_back(packet);
        continue;
      }
      // The arms at the torso's sides, each from its shoulder down to its
      // hand, on its own arm bone (palettes 2 and 3 hold bones 4 and 5).
      for (int32_t side : {1, -1}) {
        SBfmPacket arm = packet;
        arm.palette = side > 0 ? 2u : 3u;
        for (SBfmVertex& v : arm.vertices) v.indices = {0, 0, 0, 0};
        const float inner = 0.56f * static_cast<float>(side);
        const float outer = 0.8f * static_cast<float>(side);
        makeBox(arm, {std::min(inner, outer), kAnglerFigureShoulderHeight - kHandDrop - 0.15f, -0.13f},
                {std::max(inner, outer), kAnglerFigureShoulderHeight + 0.1f, 0.13f});
        f.packets.push_back(arm);
      }
    }
  }
  return f;
}

SSkbFile anglerFigureSkeleton() {
  SSkbFile s = sampleCharacterSkeleton();
  // The sample's own animations play the angler's copies, whose arm tracks
  // name the renamed arm.
  for (SSkbAnimation& a : s.animations) {
    if (a.fileName.rfind("hero_", 0) == 0) a.fileName = "angler_" + a.fileName.substr(5);
  }
  s.bones[0].name = "Angler_root";
  s.bones[3].name = "Neck_2";
  s.bones[4].name = "Arm_L";
  SSkbBone rodArm;
  rodArm.name = "Arm_R";
  rodArm.parent = 2;
  rodArm.lastDescendant = 5;
  s.bones.push_back(rodArm);
  for (int32_t b : {0, 1, 2}) s.bones[static_cast<size_t>(b)].lastDescendant = 5;
  for (const char* name : {"AimPitch", "AimHeading", "reelPosition"}) {
    SSkbVariable v;
    v.name = name;
    s.variables.push_back(v);
  }
  for (const char* name : kAnglerFigureNamedAnimations) {
    const std::string n = name;
    // The steering poses are scrubbed by frame, so the sides run once.
    const bool loops =
        n == "angler_idle" || n == "angler_waiting" || n == "a_fighting_blend" || n == "DRIVE_BOAT_NEUTRAL";
    s.animations.push_back(loops ? looping(n, "angler_idle.ani") : once(n));
  }
  // Locomotion: walk and run forward and back, turns both ways, empty
  // handed and with the rod; the aim, retrieve and pull actions walk too.
  char buffer[96];
  for (const char* gait : {"walk", "run", "turn"}) {
    for (const char* action : {"neutral", "left_reel", "pullbackward"}) {
      for (const char* hands : {"empty", "rod"}) {
        for (const char* direction : {"forward", "backward", "right", "left"}) {
          const bool turn = std::string(gait) == "turn";
          const std::string d = direction;
          if (turn != (d == "right" || d == "left")) continue;
          std::snprintf(buffer, sizeof buffer, "%s_%s_%s_%s", gait, action, hands, direction);
          s.animations.push_back(looping(buffer, turn ? "angler_idle.ani" : "angler_walk.ani"));
        }
      }
    }
  }
  for (const char* action : {"neutral", "castbackwards", "reel", "pullbackward", "castfoward", "pullleft", "pullright"}) {
    for (const char* hands : {"empty", "rod"}) {
      std::snprintf(buffer, sizeof buffer, "stand_%s_%s", action, hands);
      const std::string a = action;
      s.animations.push_back(a.rfind("cast", 0) == 0 ? once(buffer) : looping(buffer, "angler_idle.ani"));
    }
  }
  return s;
}

std::vector<SSampleFile> anglerFigureFiles(const std::vector<std::string>& modelNames) {
  std::vector<SSampleFile> files;
  const std::vector<uint8_t> body = writeBfmFile(anglerFigureModel());
  for (const std::string& name : modelNames) files.push_back({"skeletal/" + name + ".bfm", body});
  files.push_back({std::string("skeletal/") + kAnglerFigureSkeleton, writeSkeletonFile(anglerFigureSkeleton())});
  for (SSampleFile& file : sampleAnimationFiles("angler", "Arm_L")) files.push_back(std::move(file));
  // The claims: the arm reaches down to the water by frame 55, holds the
  // fish up from 80 and lowers it over the last frames.
  const auto claim = [](int32_t frames) {
    return writeAnimationFile(sampleBoneTurnAnimation(
        frames, "Arm_L", {{0, 0}, {25, -30}, {55, -60}, {80, 70}, {frames - 20, 70}, {frames - 1, 0}}));
  };
  files.push_back({"animations/angler_claim.ani", claim(kAnglerFigureClaimFrames)});
  files.push_back({"animations/angler_claim_lrg_catch.ani", claim(kAnglerFigureLargeClaimFrames)});
  // The cast: the rod arm lifts the hand in front of the chest, tipping the
  // rod back over the shoulder, then swings it down and forward, the rod
  // sweeping over to point ahead; reeling lifts the other hand to the reel.
  const auto turn = [](const char* bone, const std::vector<std::pair<int32_t, float>>& xDegreeKeys) {
    SAniFile a;
    a.frameCount = 20;
    a.channels = {{bone, angleKeys(3, xDegreeKeys)}};
    return writeAnimationFile(a);
  };
  files.push_back({"animations/angler_backcast.ani", turn("Arm_R", {{0, 0}, {19, -kAnglerFigureBackcastDegrees}})});
  files.push_back({"animations/angler_forecast.ani",
                   turn("Arm_R", {{0, -kAnglerFigureBackcastDegrees}, {19, kAnglerFigureForecastDegrees}})});
  files.push_back({"animations/angler_reel.ani", turn("Arm_L", {{0, 0}, {19, -45}})});
  return files;
}

}  // namespace bfm_writer
