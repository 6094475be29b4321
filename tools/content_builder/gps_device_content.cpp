#include "gps_device_content.h"

#include <array>

#include "anim_writer.h"
#include "bfm_writer/bfm_writer.h"
#include "bfm_writer/sample_character.h"
#include "panel_content.h"
#include "render_fixtures/material_writer.h"

namespace gps_device_content {

namespace {

constexpr const char* kModel = "GPS_FF_MESH";
/// How far the figure's mesh is moved back along -z, feet.
constexpr float kFigureBehindScreen = 2.5f;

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
};

std::array<float, 3> offset(const CVector& to, const CVector& from) {
  return {to.x - from.x, to.y - from.y, to.z - from.z};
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
  // The figure stands behind its screen: nothing of it between the screen
  // and a viewer in front.
  for (bfm_writer::SBfmPacket& packet : model.packets)
    for (bfm_writer::SBfmVertex& vertex : packet.vertices) vertex.position[2] -= kFigureBehindScreen;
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
