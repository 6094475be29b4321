/*
 * Builds the water of the lake levels: the wave frames, the textures and materials it draws with,
 * and the data the fish swim by. One sum of sines feeds both the wave frames and the bump texture,
 * so the lighting follows the shape of the waves. One cell test decides where fish water lies, and
 * addLakeToSet uses it for the navigation volume and again for the floor beneath, so the two cover
 * the same cells. The set's rooms, with their bounds and outdoor flags, have to be filled in
 * before that call.
 */
#include "lake_content.h"

#include "bvt_writer/bvt_writer.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "base/io/memory_stream.h"
#include "lake_shapes.h"
#include "nav_writer.h"
#include "render_fixtures/material_writer.h"
#include "render_fixtures/texture_writer.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr uint32_t kLakeFrames = 32;
constexpr uint32_t kLakeGrid = 64;
// A full sample of 127 stands for 0.4 feet, so a crest over the surface at -6.5 reaches at most
// -6.1.
constexpr float kLakeHeightScale = 0.4f / 127.0f;

// One sine of the sum: whole wave numbers along x and z over the grid, whole
// turns over the frames, amplitude as a share of the sum.
struct SWaveTerm {
  int32_t kx, kz, turns;
  double amplitude;
};
// The amplitudes add up to 1 (0.45 + 0.3 + 0.15 + 0.1). A larger total could push 127 times the
// sum out of the signed byte each sample is stored in.
constexpr SWaveTerm kWaveTerms[] = {
    {1, 2, 1, 0.45},
    {-3, 1, 2, 0.3},
    {5, -4, 3, 0.15},
    {2, 7, -4, 0.1},
};

double waveAt(double x, double z, double frame) {
  double sum = 0.0;
  for (const SWaveTerm& t : kWaveTerms) {
    // One grid width or one frame loop adds whole turns to every term: 32 frames on, the third has
    // turned 3 times and the fourth -4, so the last frame leads back into the first without a
    // jump.
    sum += t.amplitude *
           std::sin(kTwoPi * ((t.kx * x + t.kz * z) / kLakeGrid + t.turns * frame / kLakeFrames));
  }
  return sum;  // within +-1
}


std::vector<uint8_t> materialBytes(uint32_t id, const char* texture, int32_t blendMode) {
  render_fixtures::SMaterialDesc desc;
  desc.id = id;
  desc.blendMode = blendMode;
  desc.flags = 0x2;
  render_fixtures::SMaterialTextureDesc stage;
  stage.file = texture;
  desc.textures.push_back(stage);
  return render_fixtures::materialFile(desc);
}

// The fish water: the generator's volume grid without islands, moved to the
// grid's corner and its band set from the surface down.
std::vector<uint8_t> fishWaterNavigation(const SFishWaterGrid& grid, int32_t lake, float depth) {
  SNavLakeSettings settings;
  settings.cellsX = grid.cellsX;
  settings.cellsZ = grid.cellsZ;
  settings.cellSize = grid.cell;
  settings.islandChance = 0.0f;
  settings.volume = true;
  settings.volumeMask = 2u;
  for (int32_t z = 0; z < grid.cellsZ; ++z) {
    for (int32_t x = 0; x < grid.cellsX; ++x) {
      const float cellX = grid.minX + float(x) * grid.cell, cellZ = grid.minZ + float(z) * grid.cell;
      // Cells go in row by row along z with x running fastest. A negative lake picks the first
      // level's test, since the career test takes 0 to 9 only.
      settings.cells.push_back((lake < 0 ? isFishWaterCell(cellX, cellZ) : isFishWaterCell(cellX, cellZ, lake)) ? 1 : 0);
    }
  }
  SNavFileDescription nav = generateNavLake(settings);
  const float bottom = kLakeSurfaceHeight - depth;
  for (size_t i = 0; i + 2 < nav.vertices.size(); i += 3) {
    nav.vertices[i] += grid.minX;
    // The height is replaced, not shifted: x and z move by the grid's corner, while y becomes the
    // bottom, -26.5 at the default depth of 20.
    nav.vertices[i + 1] = bottom;
    nav.vertices[i + 2] += grid.minZ;
  }
  // Each polygon keeps a centre and heights of its own, which have to move along with the vertices
  // or they would disagree with them.
  for (SNavFilePoly& poly : nav.polys) {
    poly.centre[0] += grid.minX;
    poly.centre[1] = bottom;
    poly.centre[2] += grid.minZ;
    poly.bottomHeight = bottom;
    poly.topHeight = kLakeSurfaceHeight;
  }
  return navBlockBytes(nav);
}

}  // namespace

std::vector<uint8_t> paintedTextureFile(int32_t side, const std::function<uint32_t(int32_t, int32_t)>& paint) {
  std::vector<uint8_t> texels;
  texels.reserve(size_t(side) * side * 4);
  for (int32_t y = 0; y < side; ++y) {
    for (int32_t x = 0; x < side; ++x) {
      const uint32_t argb = paint(x, y);
      // Lowest byte first, so a texel is stored blue, green, red, alpha: 0xA0305870 becomes 70 58
      // 30 A0.
      for (int32_t shift = 0; shift < 32; shift += 8) texels.push_back(static_cast<uint8_t>(argb >> shift));
    }
  }
  render_fixtures::STextureHeader header;
  header.format = 3;
  header.width = side;
  header.height = side;
  render_fixtures::CTextureWriter writer;
  writer.file(header, texels);
  return writer.bytes;
}

void addLakeToSet(SSetDescription& set, const SFishWaterGrid& grid, int32_t lake, float depth) {
  set.navigation = fishWaterNavigation(grid, lake, depth);
  set.hasWater = true;
  set.waterSurfaceHeight = kLakeSurfaceHeight;
  set.waterMaterialName = "set\\water";
  set.waterTileSizeU = 16.0f;
  set.waterTileSizeV = 16.0f;
  set.waterOpacity = 0.75f;
  // Cleared first so that the flags stay one per room, in room order, even if the set already had
  // some.
  set.roomWaterFlags.clear();
  for (const SSetRoomDesc& room : set.rooms) set.roomWaterFlags.push_back(room.outdoor ? 1 : 0);
  // The lake's floor under the fish water: collision only (nothing draws
  // it), so that a ray down from the surface finds the bottom and the
  // water has its depth (the fish spawn and swim by it).
  const float floor = kLakeSurfaceHeight - depth;
  for (SSetRoomDesc& room : set.rooms) {
    // A room that brings its own collision keeps it, which also means a second call adds no second
    // floor.
    if (!room.outdoor || !room.collisionTree.empty()) continue;
    std::vector<SBvtSoupTriangle> soup;
    // The index the floor part will get when it is pushed below; no part may be added to the room
    // in between, or the triangles would name the wrong one.
    const uint32_t part = uint32_t(room.parts.size());
    // Starts inside out in x and z so that the first cell sets both ends; y is already the floor's
    // height.
    CBoundingBox extent(CVector(1e30f, floor, 1e30f), CVector(-1e30f, floor, -1e30f));
    for (int32_t j = 0; j < grid.cellsZ; ++j) {
      for (int32_t i = 0; i < grid.cellsX; ++i) {
        const float x = grid.minX + grid.cell * float(i);
        const float z = grid.minZ + grid.cell * float(j);
        const float cx = x + grid.cell * 0.5f, cz = z + grid.cell * 0.5f;
        // The cell's centre decides which room it belongs to, while the fish water test takes its
        // low corner. A floor may thus reach up to half a cell past the room's bounds.
        if (cx < room.bounds.min.x || cx > room.bounds.max.x || cz < room.bounds.min.z || cz > room.bounds.max.z ||
            !(lake < 0 ? isFishWaterCell(x, z) : isFishWaterCell(x, z, lake)))
          continue;
        const float e = grid.cell;
        // Two triangles facing up.
        const CVector a(x, floor, z), b(x + e, floor, z), c(x, floor, z + e), d(x + e, floor, z + e);
        // The corner order sets the facing: (c - a) x (b - a) points along +y, and so does the
        // second triangle's. Swapping two corners would turn the triangle over.
        const CVector corners[2][3] = {{a, c, b}, {b, c, d}};
        for (const auto& tri : corners) {
          SBvtSoupTriangle t;
          for (int32_t k = 0; k < 3; ++k) t.v[k] = tri[k];
          t.flags = 0;
          t.part = part;
          soup.push_back(t);
        }
        extent.min = CVector(std::min(extent.min.x, x), floor, std::min(extent.min.z, z));
        extent.max = CVector(std::max(extent.max.x, x + e), floor, std::max(extent.max.z, z + e));
      }
    }
    if (soup.empty()) continue;
    room.collisionTree = writeBvtBlock(soup);
    SSetPartDesc bottom;
    bottom.name = "lake_floor";
    bottom.bounds = extent;
    room.parts.push_back(bottom);
  }
}

bool isLakeTile(float x, float z) { return x >= 20.0f && z >= -20.0f && z < 40.0f; }

bool isFishWaterCell(float x, float z) {
  const float end = kLakeFishWaterCell;
  // Only a cell wholly inside the rectangle counts as under the yard. The cell at (0, 0) does and
  // is no lake tile, so it is dry; the one at (20, 0) does too but is a lake tile, so it is water.
  const bool underYard = x >= -60.0f && x + end <= 60.0f && z >= -20.0f && z + end <= 80.0f;
  const bool underHouse = x >= -20.0f && x + end <= 20.0f && z >= 80.0f && z + end <= 110.0f;
  return !(underYard && !isLakeTile(x, z)) && !underHouse;
}

bool isFishWaterCell(float x, float z, int32_t lake) {
  const float e = kLakeFishWaterCell;
  if (lake == 0) {
    return isFishWaterCell(x, z) && x >= kLakeFrameMinX && x + e <= kLakeFrameMaxX && z >= kLakeFrameMinZ &&
           z + e <= kLakeFrameMaxZ;
  }
  // The whole cell on the water: land may touch its rim, not reach in.
  if (!(lakeShoreDistance(lake, x + 0.5f * e, z + 0.5f * e) > 0.0f)) return false;
  for (const float cx : {x, x + e})
    for (const float cz : {z, z + e})
      if (lakeShoreDistance(lake, cx, cz) < 0.0f) return false;
  return true;
}

SWdfDescription makeLakeWaveFrames() {
  SWdfDescription d;
  d.frameCount = kLakeFrames;
  d.gridSize = kLakeGrid;
  d.heightScale = kLakeHeightScale;
  d.samples.reserve(size_t(kLakeFrames) * kLakeGrid * kLakeGrid);
  for (uint32_t f = 0; f < kLakeFrames; ++f) {
    for (uint32_t z = 0; z < kLakeGrid; ++z) {
      for (uint32_t x = 0; x < kLakeGrid; ++x) {
        // Samples run frame by frame, then by z, with x fastest.
        d.samples.push_back(int8_t(std::lround(127.0 * waveAt(x, z, f))));
      }
    }
  }
  return d;
}

SContentFiles lakeSetFiles() {
  COutStreamMemory out;
  writeWdf(out, makeLakeWaveFrames());
  const uint8_t* data = static_cast<const uint8_t*>(out.getData());
  // The bytes are copied out here because the stream that holds them ends with this function.
  return {{"sets\\MAINMENU_OUTDOOR.wdf", std::vector<uint8_t>(data, data + out.getLength())}};
}

SContentFiles lakeMaterials() {
  return {
      {"materials\\set\\water.mtb", materialBytes(200, "set\\water.tga", 8)},
      {"materials\\water_refract_mask.mtb", materialBytes(201, "set\\water.tga", 0)},
      {"materials\\church_water.mtb", materialBytes(202, "church_water.tga", 8)},
  };
}

SContentFiles lakeTextures() {
  // The bump texture: the waves' slopes as a normal map (x in red, z in
  // green, up in blue), one texel per wave cell of the first frame.
  const auto bump = [](int32_t x, int32_t y) {
    const double h = 1e-3;
    // The slope comes from a central difference, with x and y in wave cells and the height as a
    // share of the full wave.
    const double dx = (waveAt(x + h, y, 0) - waveAt(x - h, y, 0)) / (2 * h);
    const double dz = (waveAt(x, y + h, 0) - waveAt(x, y - h, 0)) / (2 * h);
    const double nx = -dx * 0.5, nz = -dz * 0.5, ny = 1.0;
    const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    const auto channel = [](double v) { return uint32_t(std::lround((v * 0.5 + 0.5) * 255.0)); };
    // Each channel maps -1..1 to 0..255, so none spills into its neighbour. Level water, normal
    // (0, 1, 0), gives 0xFF8080FF.
    return 0xFF000000u | channel(nx / len) << 16 | channel(nz / len) << 8 | channel(ny / len);
  };
  return {
      {"art\\wavesbump.tex", paintedTextureFile(int32_t(kLakeGrid), bump)},
      {"art\\set\\water.tex", paintedTextureFile(16, [](int32_t, int32_t) { return 0xA0305870u; })},
      {"art\\church_water.tex", paintedTextureFile(16, [](int32_t x, int32_t y) {
         // Diagonal stripes four texels wide; the pattern repeats every 8, which divides the side
         // of 16, so it tiles without a seam.
         return (x + y) % 8 < 4 ? 0xB0406880u : 0xB0385F78u;
       })},
  };
}

SLevelActor lakePoolActor() {
  // Properties as the level reader takes them; the material stays the
  // class's default ("church_water").
  return {"Pool", "CWaterActor",
          {{"pos", "-30, -5.5, 10"}, {"size", "8, 1, 8"}, {"maxWaterX", "16"}, {"maxWaterZ", "16"}}};
}
