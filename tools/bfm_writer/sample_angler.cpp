/*
 * Dresses the sample character's skeleton as an angler made of plain triangles and lists the
 * material files that go with it. sampleAnglerModel takes the character model and swaps its parts,
 * packets and materials; sampleAnglerFiles then writes that one body under the names asked for.
 * Part names and kParts are matched by position, and packets refer to materials by index, so
 * reordering one list means changing its partner too.
 */
#include "bfm_writer/sample_angler.h"

namespace bfm_writer {

const char* const kSampleAnglerPartNames[kSampleAnglerPartCount] = {
    "eyes_m_cau_mid", "eyes_f_cau_mid", "hair_short", "head_m_cau_yng", "head_m_cau_old",
    "torso_m_hoodie", "torso_m_tee",    "pants_m",    "shoes",
};

const char* const kSampleAnglerMaterialNames[kSampleAnglerMaterialCount] = {
    "chars\\skin\\skin_m_cau",         "chars\\hair\\haircap_brown", "chars\\hair\\haircards_brown",
    "chars\\skin\\hands_m_cau",        "chars\\eyes\\eyes_brown",    "chars\\shirt\\torso_m_tee_white",
    "chars\\pants\\pants_blue",        "chars\\shoes\\shoes_white",  "chars\\misc\\watch_steel",
};

namespace {

// The sample skeleton's bones the parts hang on (hips 1, chest 2, head 3)
// and where each bone sits in the sample character's palettes {1, 2}, {3}.
struct SBoneSlot {
  int32_t bone;
  uint32_t palette;
  int16_t entry;
};
constexpr SBoneSlot kHips = {1, 0, 0};
constexpr SBoneSlot kChest = {2, 0, 1};
constexpr SBoneSlot kHead = {3, 1, 0};

struct SPartDesc {
  SBoneSlot slot;
  int32_t material;
};

const SPartDesc kParts[kSampleAnglerPartCount] = {
    {kHead, kAnglerEyesMaterial},   {kHead, kAnglerEyesMaterial},   {kHead, kAnglerHairCapMaterial},
    {kHead, kAnglerSkinMaterial},   {kHead, kAnglerSkinMaterial},   {kChest, kAnglerTorsoMaterial},
    {kChest, kAnglerTorsoMaterial}, {kHips, kAnglerPantsMaterial},  {kHips, kAnglerShoesMaterial},
};

// One two-sided triangle on a bone's palette entry.
SBfmPacket trianglePacket(const SBoneSlot& slot, int32_t material, std::vector<uint16_t> show) {
  SBfmPacket p;
  p.palette = slot.palette;
  p.material = static_cast<uint32_t>(material);
  p.showParts = std::move(show);
  // The bone number doubles as the height, so triangles on different bones do not overlap: hips
  // from 1 to 1.5, chest from 2 to 2.5, head from 3 to 3.5.
  const float y = static_cast<float>(slot.bone);
  const float corners[3][3] = {{-0.3f, y, 0}, {0.3f, y, 0}, {0, y + 0.5f, 0}};
  for (const auto& c : corners) {
    SBfmVertex v;
    v.position = {c[0], c[1], c[2]};
    v.indices = {slot.entry, 0, 0, 0};
    p.vertices.push_back(v);
  }
  for (uint16_t i : {0, 1, 2, 0, 2, 1}) p.faces.push_back(i);
  return p;
}

}  // namespace

SBfmFile sampleAnglerModel() {
  // What is not cleared below stays as the character model has it. The palette numbers and entries
  // in kHips, kChest and kHead depend on its palettes, so a change there has to be followed here.
  SBfmFile f = sampleCharacterModel();
  f.parts.clear();
  f.packets.clear();
  f.materials.clear();
  for (const char* name : kSampleAnglerMaterialNames) f.materials.push_back({name, std::nullopt});
  for (int32_t i = 0; i < kSampleAnglerPartCount; ++i) {
    f.parts.push_back({kSampleAnglerPartNames[i], kParts[i].slot.bone, {-0.3f, 0, -0.1f, 0.3f, 0.5f, 0.1f}});
    // Packet i lists part i alone, so the two head cuts, for example, can be shown one at a time.
    f.packets.push_back(trianglePacket(kParts[i].slot, kParts[i].material, {static_cast<uint16_t>(i)}));
  }
  // The last three packets have no part of their own: hands and watch go with either torso, the
  // hair cards with the hair.
  f.packets.push_back(trianglePacket(kChest, kAnglerHandsMaterial, {kAnglerTorsoHoodie, kAnglerTorsoTee}));
  f.packets.push_back(trianglePacket(kChest, kAnglerWatchMaterial, {kAnglerTorsoHoodie, kAnglerTorsoTee}));
  f.packets.push_back(trianglePacket(kHead, kAnglerHairCardMaterial, {kAnglerHair}));
  return f;
}

std::vector<std::string> sampleAnglerMaterialFiles() {
  // The model's own materials come first; the names added below are ones the model does not use
  // itself, there for a body whose materials are exchanged.
  std::vector<std::string> names(std::begin(kSampleAnglerMaterialNames), std::end(kSampleAnglerMaterialNames));
  for (const char* name :
       {"chars\\eyes\\eyes_default", "chars\\hair\\haircap_default", "chars\\skin\\skin_default",
        "chars\\shirt\\torso_default", "chars\\pants\\pants_default", "chars\\shoes\\shoes_default",
        "chars\\skin\\hands_default", "chars\\hair\\haircards_default", "chars\\eyes\\eyes_blue",
        "chars\\skin\\skin_m_cau_y_shaved_brown", "chars\\shirt\\torso_m_hoodie_green", "chars\\pants\\pants_brown",
        "chars\\shoes\\shoes_brown", "chars\\skin\\hands_m_cau_tan"}) {
    names.push_back(name);
  }
  return names;
}

std::vector<SSampleFile> sampleAnglerFiles(const std::vector<std::string>& modelNames) {
  std::vector<SSampleFile> files;
  // Serialised once, since the bytes do not depend on the file's name.
  const std::vector<uint8_t> body = writeBfmFile(sampleAnglerModel());
  for (const std::string& name : modelNames) files.push_back({"skeletal/" + name + ".bfm", body});
  const std::vector<uint8_t> material = render_fixtures::materialFile(skinnedMaterial());
  // The loop takes a copy because it edits the name: "chars\\pants\\pants_blue" becomes
  // "materials/chars/pants/pants_blue.mtb".
  for (std::string name : sampleAnglerMaterialFiles()) {
    for (char& c : name) c = c == '\\' ? '/' : c;
    files.push_back({"materials/" + name + ".mtb", material});
  }
  return files;
}

}  // namespace bfm_writer
