#include "gps_device_content.h"

#include <array>
#include <utility>
#include <vector>

#include "anim_writer.h"
#include "bfm_writer/bfm_writer.h"
#include "bfm_writer/sample_character.h"
#include "panel_content.h"
#include "render_fixtures/material_writer.h"

namespace gps_device_content {

namespace {

constexpr const char* kModel = "GPS_FF_MESH";

struct SMaterialRow {
  const char* name;
  uint32_t id;
  const char* texture;
  const char* art;
  uint32_t colour;
};

// Ids of their own, apart from the other HUD materials'.
const SMaterialRow kMaterials[] = {
    {"equipment\\map_arrow", 0x7E000011u, "equipment\\map_arrow.tga", "art\\equipment\\map_arrow.tex", kArrowColour},
    {"equipment\\GPSMAP_WEED", 0x7E000012u, "equipment\\GPSMAP_WEED.tga", "art\\equipment\\GPSMAP_WEED.tex",
     kLakeMapColour},
    {"equipment\\gps_housing", 0x7E000014u, "equipment\\gps_housing.tga", "art\\equipment\\gps_housing.tex",
     kHousingColour},
};
constexpr const char* kHousingMaterial = "equipment\\gps_housing";

std::array<float, 3> offset(const CVector& to, const CVector& from) {
  return {to.x - from.x, to.y - from.y, to.z - from.z};
}

// Boxes of the device's mesh in model space, every vertex on the first
// palette entry (the bottom-left corner bone, which never moves), wound both
// ways so no cull mode hides them.
bfm_writer::SBfmPacket boxesPacket(const std::vector<std::pair<CVector, CVector>>& boxes, uint16_t part) {
  bfm_writer::SBfmPacket p;
  p.palette = 0;
  p.showParts = {part};
  for (const auto& [lo, hi] : boxes) {
    const uint16_t first = static_cast<uint16_t>(p.vertices.size());
    for (int32_t c = 0; c < 8; ++c) {
      bfm_writer::SBfmVertex v;
      v.position = {c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z};
      v.indices = {0, 0, 0, 0};
      p.vertices.push_back(v);
    }
    const uint16_t quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& q : quads) {
      for (uint16_t i : {q[0], q[1], q[2], q[0], q[2], q[3], q[0], q[2], q[1], q[0], q[3], q[2]})
        p.faces.push_back(static_cast<uint16_t>(first + i));
    }
  }
  return p;
}

bfm_writer::SBfmPart partAround(const char* name, const CVector& lo, const CVector& hi) {
  const CVector at = screenBottomLeft();
  return {name, 1, {lo.x - at.x, lo.y - at.y, lo.z - at.z, hi.x - at.x, hi.y - at.y, hi.z - at.z}};
}

}  // namespace

std::vector<SNamedFile> gpsDeviceModelFiles() {
  // The sample figure's bones: root, hips (under root), chest (under hips),
  // head and arm (under chest). Hips, chest, head and arm become the
  // bottom-left, top-left, top-right and bottom-right corners.
  bfm_writer::SBfmFile model = bfm_writer::sampleCharacterModel();
  model.skeletonName = std::string(kModel) + ".skb";
  const CVector origin(0, 0, 0);
  model.boneOffsets = {{0, 0, 0},
                       offset(screenBottomLeft(), origin),
                       offset(screenTopLeft(), screenBottomLeft()),
                       offset(screenTopRight(), screenTopLeft()),
                       offset(screenBottomRight(), screenTopLeft())};
  // The mesh is the housing behind the screen, the bezel round it and the
  // post under it, on the corner bone that stays put. The screen is drawn a
  // hair before the housing's face, within the bezel.
  const float t = kFrameWidth;
  const CVector tl = screenTopLeft();
  const CVector br = screenBottomRight();
  const std::vector<std::pair<CVector, CVector>> frame = {
      {CVector(tl.x - t, br.y - t, -kHousingDepth), CVector(br.x + t, tl.y + t, 0.0f)},  // housing
      {CVector(tl.x - t, tl.y, 0.0f), CVector(br.x + t, tl.y + t, kBezelDepth)},         // bezel: top
      {CVector(tl.x - t, br.y - t, 0.0f), CVector(br.x + t, br.y, kBezelDepth)},         // bottom
      {CVector(tl.x - t, br.y, 0.0f), CVector(tl.x, tl.y, kBezelDepth)},                 // left
      {CVector(br.x, br.y, 0.0f), CVector(br.x + t, tl.y, kBezelDepth)},                 // right
  };
  model.parts = {partAround("frame", frameMin(), frameMax()), partAround("post", postMin(), postMax())};
  model.packets = {boxesPacket(frame, 0), boxesPacket({{postMin(), postMax()}}, 1)};
  model.materials = {{kHousingMaterial, std::nullopt}};
  model.palettes = {{1}};
  model.boneBounds.assign(5, {1e37f, 1e37f, 1e37f, -1e37f, -1e37f, -1e37f});
  const CVector at = screenBottomLeft();
  model.boneBounds[1] = {frameMin().x - at.x, postMin().y - at.y, frameMin().z - at.z,
                         frameMax().x - at.x, frameMax().y - at.y, frameMax().z - at.z};
  SSkbFile skeleton = bfm_writer::sampleCharacterSkeleton();
  const char* const names[5] = {"root", "gps_bl", "gps_tl", "gps_tr", "gps_br"};
  for (size_t i = 0; i < skeleton.bones.size() && i < 5; ++i) skeleton.bones[i].name = names[i];
  return {{std::string("skeletal\\") + kModel + ".bfm", bfm_writer::writeBfmFile(model)},
          {std::string("skeletal\\") + kModel + ".skb", writeSkeletonFile(skeleton)}};
}

std::vector<SNamedFile> gpsDeviceMaterials() {
  std::vector<SNamedFile> files;
  for (const SMaterialRow& m : kMaterials) {
    render_fixtures::SMaterialDesc desc;
    desc.id = m.id;
    desc.geometryTypes = 63;
    desc.textures = {{"diffuse", m.texture, 0, 0, 0, 0, 0}};
    desc.shaderSets = render_fixtures::shaderSetBlockCovering(63);
    files.emplace_back(std::string("materials\\") + m.name + ".mtb", render_fixtures::materialFile(desc));
  }
  return files;
}

std::vector<SNamedFile> gpsDeviceTextures() {
  std::vector<SNamedFile> files;
  for (const SMaterialRow& m : kMaterials) {
    files.emplace_back(m.art, panel_content::panelPictureFile({m.art, m.colour}));
  }
  return files;
}

}  // namespace gps_device_content
