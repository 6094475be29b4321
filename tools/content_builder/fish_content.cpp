#include "fish_content.h"

#include <set>

#include "bfm_writer/fish_model.h"
#include "cib_writer.h"
#include "effect_content.h"
#include "effect_writer/sample_effects.h"

namespace {

struct SFishRow {
  const char* base;
  const char* mouth;
  const char* head;
  bool large;
  bool legendary;
};

// The species in index order: model base name, mouth and head bones, and
// which of the large and legendary models they have.
const SFishRow kFishRows[] = {
    {"Black_Crappie", "Mouth_03", "Head_01", false, true},
    {"CATFISH", "Mouth_02", "Head_01", false, true},
    {"LargeMouthBass", "Mouth_02", "Head_01", true, true},
    {"Musky", "Mouth_01", "Head_01", false, true},
    {"Northern_Pikepose", "Mouth_01", "Head_01", false, true},
    {"Smouth_Bass", "Mouth_03", "Head_01", true, true},
    {"Spotted_Bass", "Mouth_03", "Head_01", false, true},
    {"StripedBass", "Mouth_03", "Head_01", true, true},
    {"Sunfish", "Mouth_03", "Head_01", false, false},
    {"Walleye", "Mouth_03", "Head_01", false, true},
    {"White_Crappie", "Mouth_03", "Head_01", false, true},
    {"Trout", "Mouth_03", "Head_01", true, true},
    {"EEL", "joint8", "joint8", false, false},
};

std::vector<std::string> modelNames(const SFishRow& row) {
  std::vector<std::string> names = {row.base};
  if (row.large) names.push_back(std::string(row.base) + "_lg");
  if (row.legendary) names.push_back(std::string(row.base) + "_xl");
  return names;
}

std::string backslashes(std::string s) {
  for (char& c : s) c = c == '/' ? '\\' : c;
  return s;
}

std::vector<uint8_t> infoFile(const std::string& model, const std::string& infoName) {
  SCibVariant variant = makeCibVariant(model + ".dfm", "default", 2);
  variant.parts[0].name = "body";
  variant.parts[1].name = "tail";
  SCibFile file;
  file.name = infoName;
  file.variants = {variant};
  return writeCibFile(file);
}

}  // namespace

std::vector<SFishContentFile> fishModelContentFiles() {
  std::vector<SFishContentFile> out;
  std::set<std::string> written;
  for (const SFishRow& row : kFishRows) {
    for (const std::string& model : modelNames(row)) {
      bfm_writer::SFishModelDesc desc;
      desc.modelName = model;
      desc.skeletonName = row.base;
      desc.mouthBone = row.mouth;
      desc.headBone = row.head;
      for (bfm_writer::SSampleFile& file : bfm_writer::fishModelFiles(desc)) {
        // The shared animations and the material once.
        if (!written.insert(file.path).second) continue;
        out.emplace_back(backslashes(file.path), std::move(file.bytes));
      }
    }
  }
  return out;
}

std::vector<SFishContentFile> fishCharacterInfoFiles() {
  std::vector<SFishContentFile> out;
  for (const SFishRow& row : kFishRows) {
    for (const std::string& model : modelNames(row)) {
      out.emplace_back("data\\" + model + ".cib", infoFile(model, model + ".cit"));
    }
  }
  out.emplace_back("data\\fish.cib", infoFile("Smouth_Bass", "fish.cit"));
  return out;
}

std::vector<STestSoundDefinition> fishSoundDefinitions() {
  std::vector<STestSoundDefinition> out = {
      makeTestDefinition("fish_takenoutofwater", {makeTestSound("fish_takenoutofwater")}),
      makeTestDefinition("underwaterSplash", {makeTestSound("fish_underwater_splash")}),
      // A fish has no voice folder: its situation sound is the splash.
      makeTestDefinition("character/none/unknownSituation", {makeTestSound("fish_underwater_splash")})};
  for (STestSoundDefinition& d : out) {
    d.is3D = 1;
    d.minDistance = 5.0f;
    d.maxDistance = 120.0f;
  }
  // The strike is the player's cue, heard wherever the camera is.
  out.push_back(makeTestDefinition("fish_strike", {makeTestSound("fish_strike")}));
  return out;
}

std::vector<SFishContentFile> fishSoundSamples() {
  // The strike: three quick rising tones the player cannot miss.
  constexpr int32_t kRate = 22050;
  return {{"sound\\fish_takenoutofwater.smp", makeTestPcmSample(6000).build()},
          {"sound\\fish_underwater_splash.smp", makeTestPcmSample(4000).build()},
          {"sound\\fish_strike.smp",
           makeTestToneSample({990.0f, 1320.0f, 1760.0f}, kRate * 7 / 100, 9000.0f, kRate).build()}};
}

std::vector<std::pair<std::string, std::string>> fishFightEffectFiles() {
  // At the surface a hooked fish throws drops; under it, where the camera
  // of the fight follows it a few feet away, it leaves a few bubbles.
  const std::string splash = fishSplashEffectText();
  const std::string trail = fishTrailEffectText();
  std::vector<std::pair<std::string, std::string>> files;
  for (const char* name : {"fx_fish_fight.pyx", "fx_item_unlock.pyx", "fx_unlock_legendary.pyx",
                           "fx_fish_pullout.pyx", "fx_fish_jump.pyx"})
    files.emplace_back(std::string("fx\\") + name, splash);
  for (const char* name : {"fx_water_fish_trail.pyx", "fx_unlock_fishtrail.pyx", "fx_water_fish_disturbance_trail.pyx"})
    files.emplace_back(std::string("fx\\") + name, trail);
  return files;
}

std::pair<std::string, std::string> fishSplashEffectFile() {
  return {"fx\\fx_water_splash_fish.pyx", fishSplashEffectText()};
}
