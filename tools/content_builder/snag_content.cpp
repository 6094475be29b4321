#include "snag_content.h"

#include "first_level_set.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "first_level_set.h"
#include "lake_boat_content.h"
#include "model_writer/model_writer.h"
#include "model_writer/weed_model.h"
#include "npc_lake_content.h"
#include "render_fixtures/material_writer.h"

namespace snag_content {
namespace {

constexpr const char* kStumpMaterial = "lake\\stump";
constexpr const char* kWeedMaterial = "lake\\weedbed";
constexpr uint32_t kStumpMaterialId = 240;
constexpr uint32_t kWeedMaterialId = 241;
/// Clumps of crossed blades a weed bed's model holds.
constexpr int32_t kWeedClumps = 14;
constexpr float kWeedBladeHalfWidth = 0.6f;

// A small generator of its own: the placement must not move when another
// part of the builder draws from a shared one.
struct SDraw {
  uint32_t state;
  uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  float unit() { return static_cast<float>(next()) / 16777216.0f; }
};

uint32_t keySeed(const std::string& key) {
  uint32_t h = 2166136261u;
  for (char c : key) {
    h ^= static_cast<uint8_t>(c);
    h *= 16777619u;
  }
  return h;
}

// The height of a model reaching from a floor to a top: whole steps (up or
// down), at least one, the tallest for deeper water.
float modelHeight(float floor, float top, bool roundUp) {
  const float exact = (top - floor) / kSnagModelStep;
  const float steps = roundUp ? std::ceil(exact - 1e-4f) : std::floor(exact + 1e-4f);
  return std::clamp(steps, 1.0f, kSnagModelTallest / kSnagModelStep) * kSnagModelStep;
}

std::string numbered(const char* stem, int32_t n) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%02d", stem, n);
  return text;
}

std::string feet(float x, float y, float z) {
  char text[64];
  std::snprintf(text, sizeof text, "%g, %g, %g", x, y, z);
  return text;
}

// A stump of the given height: a broken trunk with a stub of a branch
// near its top and a root flare at its foot, in bark.
model_writer::SModelDesc stumpModel(float height) {
  const float h = kStumpTrunkSide * 0.5f;
  return joinedBoxes({
      {kStumpMaterial, CVector(-h, 0.0f, -h), CVector(h, height, h)},
      {kStumpMaterial, CVector(-h - 0.5f, 0.0f, -h - 0.5f), CVector(h + 0.5f, std::min(1.5f, height), h + 0.5f)},
      {kStumpMaterial, CVector(h, height * 0.8f, -0.3f), CVector(h + 1.6f, height * 0.8f + 0.6f, 0.3f)},
  });
}

// A blade in the vertical plane along (dx, dz) at (x, z), both faces.
void addBlade(model_writer::SRenderPartDesc& part, float x, float z, float dx, float dz, float height) {
  const uint16_t base = static_cast<uint16_t>(part.vertices.size());
  const float w = kWeedBladeHalfWidth;
  const float nx = -dz, nz = dx;
  part.vertices.push_back({{x - w * dx, 0.0f, z - w * dz}, {nx, 0, nz}, {0, 1}});
  part.vertices.push_back({{x - w * dx * 0.3f, height, z - w * dz * 0.3f}, {nx, 0, nz}, {0, 0}});
  part.vertices.push_back({{x + w * dx * 0.3f, height, z + w * dz * 0.3f}, {nx, 0, nz}, {1, 0}});
  part.vertices.push_back({{x + w * dx, 0.0f, z + w * dz}, {nx, 0, nz}, {1, 1}});
  for (uint16_t i : {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}) part.faces.push_back(static_cast<uint16_t>(base + i));
}

// A weed bed reaching the given height: clumps of crossed blades over its
// square, each clump of its own height, in one part (one draw).
model_writer::SModelDesc weedBedModel(float height) {
  model_writer::SModelDesc m;
  m.materials = {{kWeedMaterial, std::nullopt}};
  model_writer::SRenderPartDesc blades;
  blades.name = "weeds";
  SDraw draw{static_cast<uint32_t>(height * 16.0f) + 7u};
  const float half = kWeedBedSide * 0.5f - kWeedBladeHalfWidth;
  for (int32_t i = 0; i < kWeedClumps; ++i) {
    const float x = (draw.unit() * 2.0f - 1.0f) * half;
    const float z = (draw.unit() * 2.0f - 1.0f) * half;
    const float tall = height * (0.6f + 0.4f * draw.unit());
    const float turn = draw.unit() * 3.14159265f;
    const float dx = std::cos(turn), dz = std::sin(turn);
    addBlade(blades, x, z, dx, dz, tall);
    addBlade(blades, x, z, -dz, dx, tall);
  }
  // The tallest clump reaches the whole height.
  addBlade(blades, 0.0f, 0.0f, 1.0f, 0.0f, height);
  addBlade(blades, 0.0f, 0.0f, 0.0f, 1.0f, height);
  m.renderParts = {blades};
  m.boundsMin = CVector(-kWeedBedSide * 0.5f, 0.0f, -kWeedBedSide * 0.5f);
  m.boundsMax = CVector(kWeedBedSide * 0.5f, height, kWeedBedSide * 0.5f);
  return m;
}

std::vector<uint8_t> materialBytes(uint32_t id, const char* texture) {
  render_fixtures::SMaterialDesc desc;
  desc.id = id;
  desc.flags = 0x2;
  render_fixtures::SMaterialTextureDesc stage;
  stage.file = texture;
  desc.textures.push_back(stage);
  return render_fixtures::materialFile(desc);
}

}  // namespace

SSnagWater firstLakeSnagWater() {
  SSnagWater water;
  water.grid = kLakeFishWater;
  water.isFishWaterCell = [](float x, float z) { return isFishWaterCell(x, z); };
  water.floorHeight = [](float, float) { return kLakeSurfaceHeight - kLakeFishWaterDepth; };
  water.surface = kLakeSurfaceHeight;
  water.startX = kLakeHeroStartX;
  water.startZ = kLakeHeroStartZ;
  return water;
}

SSnagWater lakeSnagWater(int32_t lake) {
  SSnagWater water = firstLakeSnagWater();
  if (lake <= 0) return water;
  water.isFishWaterCell = [lake](float x, float z) { return isFishWaterCell(x, z, lake); };
  water.floorHeight = [lake](float x, float z) { return lakeFloorHeight(lake, x, z); };
  return water;
}

std::vector<SSnag> lakeSnags(const std::string& level, const SSnagWater& water) {
  std::string lakeKey = level;
  size_t longest = 0;
  for (const std::string& key : lakeWatersKeys()) {
    if (key.size() > longest && level.compare(0, key.size(), key) == 0) {
      longest = key.size();
      lakeKey = key;
    }
  }
  const SFishWaterGrid& g = water.grid;
  const auto fish = [&](int32_t i, int32_t j) {
    return i >= 0 && j >= 0 && i < g.cellsX && j < g.cellsZ &&
           water.isFishWaterCell(g.minX + g.cell * float(i), g.minZ + g.cell * float(j));
  };
  // The cells by the shore: fish water with a side on land or on the
  // water's edge. Stumps stand along them; weed beds too, in the
  // shallows.
  std::vector<std::pair<int32_t, int32_t>> shore;
  for (int32_t j = 0; j < g.cellsZ; ++j) {
    for (int32_t i = 0; i < g.cellsX; ++i) {
      if (!fish(i, j)) continue;
      if (fish(i - 1, j) && fish(i + 1, j) && fish(i, j - 1) && fish(i, j + 1)) continue;
      shore.emplace_back(i, j);
    }
  }
  SDraw draw{keySeed(lakeKey)};
  // A shuffle by the lake's own draw: each lake its own places.
  for (size_t k = shore.size(); k > 1; --k) std::swap(shore[k - 1], shore[draw.next() % k]);

  // Stumps and weed beds in turn, in the share of their counts, so that a
  // small lake with room for few has some of each.
  std::vector<SSnag> snags;
  int32_t stumps = 0, beds = 0;
  for (const auto& [i, j] : shore) {
    if (stumps == kStumpsPerLake && beds == kWeedBedsPerLake) break;
    const bool bedsBehind = beds * kStumpsPerLake < stumps * kWeedBedsPerLake;
    const ESnagKind kind =
        stumps == kStumpsPerLake || (bedsBehind && beds < kWeedBedsPerLake) ? ESnagKind::WeedBed : ESnagKind::Stump;
    const float foot = kind == ESnagKind::Stump ? kStumpSnagSide : kWeedBedSide;
    // Somewhere inside the cell with the whole foot in it.
    const float room = std::max(0.0f, g.cell - foot);
    const float x = g.minX + g.cell * float(i) + foot * 0.5f + room * draw.unit();
    const float z = g.minZ + g.cell * float(j) + foot * 0.5f + room * draw.unit();
    if (std::hypot(x - water.startX, z - water.startZ) < kSnagClearRadius) continue;
    bool crowded = false;
    for (const SSnag& other : snags) crowded = crowded || std::hypot(x - other.x, z - other.z) < kSnagSpacing;
    if (crowded) continue;
    SSnag snag;
    snag.kind = kind;
    snag.x = x;
    snag.z = z;
    snag.floor = water.floorHeight(x, z);
    const float wanted =
        kind == ESnagKind::Stump ? water.surface + kStumpAboveSurface : water.surface - kWeedTopUnderSurface;
    if (!(wanted > snag.floor + 0.5f)) continue;  // no water above the floor there
    snag.top = snag.floor + modelHeight(snag.floor, wanted, kind == ESnagKind::Stump);
    snag.volumeTop = water.surface - kSnagVolumeUnderSurface;
    if (kind == ESnagKind::Stump) snag.volumeTop = std::min(snag.volumeTop, snag.top);
    snag.side = foot;
    snags.push_back(snag);
    (kind == ESnagKind::Stump ? stumps : beds) += 1;
  }
  std::stable_sort(snags.begin(), snags.end(),
                   [](const SSnag& a, const SSnag& b) { return a.kind == ESnagKind::Stump && b.kind != a.kind; });
  return snags;
}

std::string snagModelName(const SSnag& snag) {
  char name[48];
  std::snprintf(name, sizeof name, "LAKE\\%s_%d.smf", snag.kind == ESnagKind::Stump ? "STUMP" : "WEEDBED",
                static_cast<int32_t>(std::lround(snag.top - snag.floor)));
  return name;
}

std::vector<SLevelActor> snagActors(const std::vector<SSnag>& snags) {
  std::vector<SLevelActor> actors;
  int32_t stumps = 0, beds = 0;
  for (const SSnag& snag : snags) {
    const bool stump = snag.kind == ESnagKind::Stump;
    const int32_t n = stump ? ++stumps : ++beds;
    const std::string at = feet(snag.x, snag.floor, snag.z);
    actors.push_back({numbered(stump ? "Stump" : "WeedBed", n), "CProp",
                      {{"pos", at}, {"modelInstance", snagModelName(snag)}}});
    actors.push_back({numbered(stump ? "StumpSnag" : "WeedBedSnag", n), "CSnagVol",
                      {{"pos", at}, {"size", feet(snag.side, snag.volumeTop - snag.floor, snag.side)}}});
  }
  return actors;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> snagModelFiles() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (float h = kSnagModelStep; h <= kSnagModelTallest + 1e-3f; h += kSnagModelStep) {
    const int32_t n = static_cast<int32_t>(std::lround(h));
    files.emplace_back("models\\LAKE\\STUMP_" + std::to_string(n) + ".smb", model_writer::writeModel(stumpModel(h)));
    files.emplace_back("models\\LAKE\\WEEDBED_" + std::to_string(n) + ".smb",
                       model_writer::writeModel(weedBedModel(h)));
  }
  return files;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> snagMaterials() {
  return {
      {std::string("materials\\") + kStumpMaterial + ".mtb", materialBytes(kStumpMaterialId, "lake\\stump.tga")},
      {std::string("materials\\") + kWeedMaterial + ".mtb", materialBytes(kWeedMaterialId, "lake\\weedbed.tga")},
  };
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> snagTextures() {
  return {
      // Grey-brown bark in vertical streaks.
      {"art\\lake\\stump.tex",
       paintedTextureFile(32, [](int32_t x, int32_t) { return (x / 3) % 3 == 0 ? 0xFF3A3026u : 0xFF54463Au; })},
      // Weed green, lighter along each blade's middle.
      {"art\\lake\\weedbed.tex", paintedTextureFile(32, [](int32_t x, int32_t) {
         return std::abs(x - 16) < 5 ? 0xFF4E8A34u : 0xFF2F6224u;
       })},
  };
}

std::string weedsSetupText(const std::string& stringData) {
  return "  MOV [8], %" + std::to_string(kAnglerWeedPieces) + "\n" +
         "  MOVS [12], " + stringData + "\n" +
         "  MOV [16], %" + std::to_string(kAnglerWeedLowest) + "\n" +
         "  MOV [20], %" + std::to_string(kAnglerWeedHighest) + "\n" +
         "  MOV [24], z\n"
         "  MOV [28], z\n"
         "  CALL %N\"void setupGrass(int,string,int,int,bool,bool)\", z, #8\n";
}

std::string weedModelStringText() {
  std::string text;
  for (const char* c = model_writer::kHydrillaName; *c != '\0'; ++c) {
    if (*c == '\\') text += '\\';
    text += *c;
  }
  return text;
}

}  // namespace snag_content
