/*
 * Makes what the map devices need on the lakes: a painted map texture and its material for each
 * lake, the device as a level actor, copies of the first level's set files under a lake's set
 * name, and the marker buoy's model. A map is painted by asking, for each texel, what ground lies
 * at its centre. The maps all span the same bounds, and the material and texture files both take
 * their names from lakeMapMaterial, which keeps them matched.
 */
#include "lake_map_content.h"

#include <cstdio>

#include "first_level_set.h"
#include "lake_boat_content.h"
#include "lake_content.h"
#include "lake_shapes.h"
#include "model_writer/model_writer.h"
#include "npc_lake_content.h"
#include "render_fixtures/material_writer.h"
#include "render_fixtures/texture_writer.h"

namespace lake_map_content {

namespace {

// Ids of their own, apart from the other HUD and device materials': the
// first lake's, and the other lakes' from kOtherMapMaterialIds on.
constexpr uint32_t kMapMaterialId = 0x7E000013u;
// The lake's number is added to this, so lake 1 gets 0x7E000101; lake 0 has its own id above.
constexpr uint32_t kOtherMapMaterialIds = 0x7E000100u;
// The marker buoy is painted in the map arrow's red, apart from the lake's
// dark buoys beside it.
constexpr const char* kMarkerMaterial = "equipment\\map_arrow";

std::string vectorText(float x, float y, float z) {
  char text[96];
  std::snprintf(text, sizeof text, "%g, %g, %g", x, y, z);
  return text;
}

}  // namespace

// Worked out on the first call and kept, since it builds the whole first lake set just to read its
// rooms.
CBoundingBox firstLakeBounds() {
  // Every lake's rooms are the first lake's.
  static const CBoundingBox kBounds = [] {
    CBoundingBox bounds;
    bounds.setEmpty();
    for (const SSetRoomDesc& room : makeFirstLakeSet().rooms) {
      const CBoundingBox& b = room.bounds;
      // A room whose bounds are inside out has no extent, and its corners would only stretch the
      // map.
      if (b.max.x < b.min.x || b.max.y < b.min.y || b.max.z < b.min.z) continue;
      bounds.includePoint(b.min);
      bounds.includePoint(b.max);
    }
    return bounds;
  }();
  return kBounds;
}

std::string lakeSetName(int32_t lake) { return lakeKey(lake); }

std::string lakeMapMaterial(int32_t lake) {
  // The map devices take the set's name up to its first underscore.
  const std::string set = lakeSetName(lake);
  // A name without an underscore is taken whole. Lake names must differ before their first
  // underscore, or two lakes would write the same map files.
  return "equipment\\GPSMAP_" + set.substr(0, set.find('_'));
}

int32_t mapGroundKind(float x, float z) { return mapGroundKind(0, x, z); }

int32_t mapGroundKind(int32_t lake, float x, float z) {
  // Water is asked first, so it wins where landing ground overlaps it. The result is also the
  // index into mapTexelColour's colours, so the two must keep the same order.
  if (isLakeWater(lake, x, z)) return 0;
  return isLandingGround(x, z) ? 1 : 2;
}

uint32_t mapTexelColour(const CBoundingBox& bounds, int32_t column, int32_t row, int32_t lake) {
  const float x = bounds.min.x + (float(column) + 0.5f) / float(kMapSide) * (bounds.max.x - bounds.min.x);
  // Rows run down from the highest z: row 0 lies half a texel below bounds.max.z, while column 0
  // lies half a texel above bounds.min.x.
  const float z = bounds.max.z - (float(row) + 0.5f) / float(kMapSide) * (bounds.max.z - bounds.min.z);
  static const uint32_t colours[3] = {kMapWaterColour, kMapYardColour, kMapLandColour};
  return colours[mapGroundKind(lake, x, z)];
}

// Only file names change; the contents are copied as they are. Files whose name does not hold the
// first level's set name are left out.
std::vector<SNamedFile> lakeSetCopies(const std::vector<SNamedFile>& firstLevelFiles, int32_t lake) {
  const std::string from = kFirstLevelSetName;
  const std::string to = lakeSetName(lake);
  std::vector<SNamedFile> copies;
  for (const SNamedFile& file : firstLevelFiles) {
    std::string name = file.first;
    bool renamed = false;
    for (size_t at = name.find(from); at != std::string::npos; at = name.find(from, at)) {
      name.replace(at, from.size(), to);
      // Steps past the text just put in, so a new name that contains the old one cannot be
      // replaced over and over.
      at += to.size();
      renamed = true;
    }
    if (renamed) copies.emplace_back(name, file.second);
  }
  return copies;
}

std::vector<SNamedFile> firstLakeSetCopies(const std::vector<SNamedFile>& firstLevelFiles) {
  return lakeSetCopies(firstLevelFiles, 0);
}

std::vector<SNamedFile> lakeMapMaterials() {
  std::vector<SNamedFile> files;
  for (int32_t lake = 0; lake < kLakeCount; ++lake) {
    render_fixtures::SMaterialDesc desc;
    desc.id = lake == 0 ? kMapMaterialId : kOtherMapMaterialIds + uint32_t(lake);
    desc.geometryTypes = 63;
    desc.textures = {{"diffuse", lakeMapMaterial(lake) + ".tga", 0, 0, 0, 0, 0}};
    // The shader sets have to cover the same geometry types as the mask above, 63 in both places.
    desc.shaderSets = render_fixtures::shaderSetBlockCovering(63);
    files.emplace_back("materials\\" + lakeMapMaterial(lake) + ".mtb", render_fixtures::materialFile(desc));
  }
  return files;
}

std::vector<SNamedFile> lakeMapTextures() {
  const CBoundingBox bounds = firstLakeBounds();
  std::vector<SNamedFile> files;
  for (int32_t lake = 0; lake < kLakeCount; ++lake) {
    std::vector<uint8_t> texels;
    texels.reserve(size_t(kMapSide) * kMapSide * 4);
    for (int32_t row = 0; row < kMapSide; ++row) {
      for (int32_t column = 0; column < kMapSide; ++column) {
        const uint32_t argb = mapTexelColour(bounds, column, row, lake);
        for (int32_t shift = 0; shift < 32; shift += 8) texels.push_back(uint8_t(argb >> shift));
      }
    }
    render_fixtures::STextureHeader header;
    header.format = 3;
    header.width = kMapSide;
    header.height = kMapSide;
    render_fixtures::CTextureWriter writer;
    writer.file(header, texels);
    files.emplace_back("art\\" + lakeMapMaterial(lake) + ".tex", writer.bytes);
  }
  return files;
}

SLevelActor mapDeviceActor() {
  return {kMapDeviceName,
          "MapDevice",
          {{"pos", vectorText(kLakePlayerBoatPosition.x, kLakePlayerBoatPosition.y, kLakePlayerBoatPosition.z)},
           {"orient", vectorText(kMapDeviceYawDegrees, 0.0f, 0.0f)},
           {"zoomedIn", "0"}}};
}

std::vector<SNamedFile> markerBuoyModelFiles() {
  // The box stands on its origin, 2 feet wide and 3 high, so the buoy's position is the middle of
  // its base.
  return {{"models\\manmade\\buoy_round.smb",
           model_writer::writeModel(
               lakeBoxModel(kMarkerMaterial, CVector(-1.0f, 0.0f, -1.0f), CVector(1.0f, 3.0f, 1.0f)))}};
}

std::string markerTerritoryName() { return npcLakeTerritoryName(npcLakeShoreSpawner()); }

// Needs the list to hold the territory node already: it marks the first actor matching both name
// and class, and returns false with nothing changed if there is none. A second call would append
// the property again.
bool markTerritoryMarker(std::vector<SLevelActor>& actors) {
  const std::string name = markerTerritoryName();
  for (SLevelActor& actor : actors) {
    if (actor.name != name || actor.className != "CTerritoryNode") continue;
    actor.properties.emplace_back("m_bSpawnMarker", "1");
    return true;
  }
  return false;
}

}  // namespace lake_map_content
