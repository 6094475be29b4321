#include "tour_content.h"

#include <cstdint>
#include <vector>

#include "base/io/pod_test_writer.h"
#include "level_writer.h"
#include "model_writer/model_writer.h"
#include "model_writer/weed_model.h"
#include "render_fixtures/material_writer.h"
#include "render_fixtures/texture_writer.h"
#include "script/script_assembler.h"

namespace level_actors_tour {

namespace {

// The level's program: set-up puts the main view on the camera path
// (gMainView.setCameraPathActor(LakeCamera, 0, 0, 0)); main idles while the
// level runs.
const char* kProgram = R"asm(
.export C "void __MAINMENU_OUTDOOR_init()" init
.export C "void setupLevel()" setup
.export C "void main()" main
init:
  RET
setup:
  MOV [8], @D"@CGameView gMainView"
  MOV [12], %D"CCameraPathActor LakeCamera"
  MOV [16], z
  MOV [20], z
  MOV [24], z
  CALL %N"void CGameView::setCameraPathActor{@CGameView}(@CCameraPathActor,float,float,int)", z, #8
  RET
main:
loop:
  CALL %N"void idle()", z, #-1
  JEQI #loop, z, z
  RET
)asm";

constexpr const char* kBlockModel = "TOUR\\RED_BLOCK.smf";

// A 2-foot cube around its origin, each face written both ways round, in
// the material "tour\red_block" (one solid red texture).
std::vector<uint8_t> blockModel() {
  model_writer::SRenderPartDesc part;
  part.name = "block";
  const float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int32_t axis = 0; axis < 3; ++axis) {
    for (float side : {-1.0f, 1.0f}) {
      const float* n = axes[axis];
      const float* u = axes[(axis + 1) % 3];
      const float* v = axes[(axis + 2) % 3];
      const uint16_t first = static_cast<uint16_t>(part.vertices.size());
      const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (const auto& c : corners) {
        model_writer::SModelVertex vertex = {};
        for (int32_t k = 0; k < 3; ++k) {
          vertex.position[k] = side * n[k] + c[0] * u[k] + c[1] * v[k];
          vertex.normal[k] = side * n[k];
        }
        vertex.uv[0] = 0.5f * (c[0] + 1.0f);
        vertex.uv[1] = 0.5f * (c[1] + 1.0f);
        part.vertices.push_back(vertex);
      }
      const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
      for (int32_t k = 0; k < 6; ++k) part.faces.push_back(static_cast<uint16_t>(first + quad[k]));
      for (int32_t k = 0; k < 6; k += 3) {
        part.faces.insert(part.faces.end(), {static_cast<uint16_t>(first + quad[k]),
                                             static_cast<uint16_t>(first + quad[k + 2]),
                                             static_cast<uint16_t>(first + quad[k + 1])});
      }
    }
  }
  model_writer::SModelDesc model;
  model.materials = {{"tour\\red_block", std::nullopt}};
  model.renderParts = {part};
  model.boundsMin = CVector(-1, -1, -1);
  model.boundsMax = CVector(1, 1, 1);
  return model_writer::writeModel(model);
}

std::vector<uint8_t> blockTexture() {
  std::vector<uint8_t> texels;
  for (int32_t i = 0; i < 16 * 16; ++i) {
    for (int32_t shift = 0; shift < 32; shift += 8) texels.push_back(static_cast<uint8_t>(kBlockColour >> shift));
  }
  render_fixtures::STextureHeader header;
  header.format = 3;
  header.width = 16;
  header.height = 16;
  render_fixtures::CTextureWriter writer;
  writer.file(header, texels);
  return writer.bytes;
}

std::vector<uint8_t> blockMaterial() {
  render_fixtures::SMaterialDesc desc;
  desc.id = 0x7E0000F1u;  // apart from the builder's own
  desc.geometryTypes = 63;
  desc.textures = {{"diffuse", "tour\\red_block.tga", 0, 0, 0, 0, 0}};
  desc.shaderSets = render_fixtures::shaderSetBlockCovering(63);
  return render_fixtures::materialFile(desc);
}

std::string lakeLevel(float cameraHeight) {
  const std::string height = std::to_string(cameraHeight);
  SLevelDescription level;
  level.setName = "WEED_LAKE";
  level.actors = {
      {"LakeCamera", "CCameraPathActor", {{"pos", "98, " + height + ", 98"}}},
      // A steady breeze across the path for the flag to wave in.
      {"Breeze", "CWindActor", {{"pos", "100, 0, 100"}, {"heading", "90"}, {"magMax", "12"}, {"magMin", "6"}}},
      {"Weeds",
       "CGrass",
       {{"pos", "128, 0, 128"},
        {"size", "40, 10, 40"},
        {"pieceCount", "80"},
        {"modelInstance", model_writer::kHydrillaName}}},
      {"Flag",
       "CBoneSimActorBase",
       {{"pos", "110, 6, 110"}, {"modelInstance", "flag"}, {"hasClothSim", "1"}, {"hasSoftBodySim", "0"}}},
      // A red block, the gizmo six feet in front of it looking along +z, and
      // the screen showing the gizmo's picture left of the path (actors a
      // property names come first: names resolve as the level is read).
      {kBlockName, "CProp", {{"pos", "107, 2, 103"}, {"modelInstance", kBlockModel}}},
      {kGizmoName, "CRTTGizmo", {{"pos", "107, 2, 97"}, {"farClip", "40"}}},
      {kScreenName,
       "CRTTGizmoScreen",
       {{"pos", "104, 1, 110"},
        {"orient", "45, 0, 0"},  // heading first: turned towards the path
        {"gizmo", kGizmoName},
        {"target", kBlockName},
        {"width", "4"},
        {"height", "3"}}},
      {"Panel",
       "MenuActor",
       {{"pos", "112, 5, 116"},
        {"CpyState0", "1"},
        {"State", "0"},
        {"MenuText", "Weed lake"},
        {"TextScale", "1"}}},
  };
  // Slowly along the diagonal past the flag and the panel into the patch,
  // looking ahead. Key positions are offsets from the path actor's place.
  std::vector<SLevelSplineKey> keys(2);
  keys[0].keyName = "K0";
  keys[0].duration = 600.0f;  // seconds from this key to the next
  keys[1].keyName = "K1";
  keys[1].position[0] = 40.0f;
  keys[1].position[2] = 40.0f;
  // Facing along the diagonal (heading 45 degrees), a little downwards.
  for (SLevelSplineKey& key : keys) {
    key.orient[0] = 0.15f;
    key.orient[1] = 0.7853982f;
  }
  level.splineKeys = {{"LakeCamera", keys}};
  level.heroes = {"LakeCamera"};
  return levelText(level);
}

}  // namespace

bool writeTourArchive(const std::string& folder, bool cameraBelowWater, std::string& error) {
  std::string program;
  std::string problem;
  if (!CMirtoAssembler::assemble(kProgram, program, problem)) {
    error = "program: " + problem;
    return false;
  }
  CPodTestWriter test(3);
  test.text1 = "Level actors fixture";
  test.priority = 10;  // searched before the common archive
  test.addFile("world\\MAINMENU_OUTDOOR.lvl", lakeLevel(cameraBelowWater ? -3.0f : 4.0f));
  test.addFile("world\\MAINMENU_OUTDOOR.mirto", program);
  test.addFile("models\\TOUR\\RED_BLOCK.smb", blockModel());
  test.addFile("materials\\tour\\red_block.mtb", blockMaterial());
  test.addFile("art\\tour\\red_block.tex", blockTexture());
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  if (!test.writeFile(base + "TEST.POD")) {
    error = "can't write " + base + "TEST.POD";
    return false;
  }
  return true;
}

}  // namespace level_actors_tour
