/*
 * Turns the sample writers' output into archive entries, each a backslashed path paired with its
 * bytes. The angler files are filtered and their materials rebuilt, while the cinematic prop's
 * cloth and character info are described in structs and then serialised. The functions share no
 * state and return their lists by value, so they can be called in any order.
 */
#include "character_content.h"

#include "angler_content.h"
#include "bfm_writer/sample_angler.h"
#include "bfm_writer/sample_character.h"
#include "cib_writer.h"
#include "softbody_writer.h"

const char* const kBuiltAnglerModels[2] = {"Angler_CAU_M", "Angler_CAU_F"};

namespace {

// Swaps one character for one, so the length and every offset stay as they were; anglerModelFiles
// relies on this.
std::string withBackslashes(std::string name) {
  for (char& c : name) c = c == '/' ? '\\' : c;
  return name;
}

}  // namespace

std::vector<SCharacterContentFile> anglerModelFiles() {
  std::vector<SCharacterContentFile> files;
  const std::vector<std::string> names(std::begin(kBuiltAnglerModels), std::end(kBuiltAnglerModels));
  // The bodies themselves come from angler_content on the angler skeleton.
  // The sample body's materials draw their colours like the appearance's.
  const std::string folder = "materials/";
  const std::string extension = ".mtb";
  for (const bfm_writer::SSampleFile& file : bfm_writer::sampleAnglerFiles(names)) {
    // A match at position 0 is a prefix test; the sample's skeletal files are dropped here.
    if (file.path.rfind("skeletal/", 0) == 0) continue;
    const std::string path = withBackslashes(file.path);
    // The size test keeps the name between folder and extension from being empty: "materials/.mtb"
    // has 14 characters, not more than 10 + 4, and is passed through unchanged.
    const bool material = file.path.rfind(folder, 0) == 0 && file.path.size() > folder.size() + extension.size() &&
                          file.path.compare(file.path.size() - extension.size(), extension.size(), extension) == 0;
    if (!material) {
      files.emplace_back(path, file.bytes);
      continue;
    }
    // Offsets measured with forward slashes fit the converted path too:
    // "materials\chars\skin\skin_default.mtb" gives "chars\skin\skin_default".
    const std::string name = path.substr(folder.size(), path.size() - folder.size() - extension.size());
    files.emplace_back(path, anglerMaterialFile(name));
  }
  return files;
}

std::vector<SCharacterContentFile> cinematicModelFiles() {
  // The right arm swings as one spring, a foot out along its bone.
  softbody_writer::SJugFile cloth;
  softbody_writer::SJugSim arm;
  arm.name = "arm_r";
  arm.stiffness = 2.0f;
  arm.inertia = 0.5f;
  arm.offset[0] = 1.0f;
  // The list takes a copy of arm, so its fields must be set before this.
  cloth.sims = {arm};
  const std::string text = softbody_writer::writeJug(cloth);
  return {{"skeletal\\hero.jug", std::vector<uint8_t>(text.begin(), text.end())}};
}

std::vector<SCharacterContentFile> cinematicCharacterInfoFiles() {
  // Counted from the sample model itself, so the variants follow when its parts change.
  const int32_t parts = static_cast<int32_t>(bfm_writer::sampleCharacterModel().parts.size());
  SCibVariant plain = makeCibVariant(bfm_writer::kSampleCharacter, "Plain", parts);
  SCibVariant caped = makeCibVariant(bfm_writer::kSampleCharacter, "Caped", parts);
  caped.word = 1;  // cloth stepped once a frame
  SCibVariant breezy = makeCibVariant(bfm_writer::kSampleCharacter, "Breezy", parts);
  breezy.word = 2;  // cloth stepped twice a frame at half the time
  SCibFile file;
  file.dependencies = {"source\\cinematic_hero.cit"};
  file.name = kCinematicCharacterInfo;
  file.variants = {plain, caped, breezy};
  return {{"data\\cinematic_hero.cib", writeCibFile(file)}};
}
