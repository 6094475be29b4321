#include "angler_content.h"

#include "bfm_writer/angler_figure.h"
#include "bfm_writer/sample_angler.h"
#include "character_content.h"
#include "cib_writer.h"
#include "effect_writer/sample_effects.h"

namespace {

std::string withBackslashes(std::string name) {
  for (char& c : name) c = c == '/' ? '\\' : c;
  return name;
}

}  // namespace

std::vector<SAnglerContentFile> anglerFigureModelFiles() {
  std::vector<SAnglerContentFile> files;
  const std::vector<std::string> names(std::begin(kBuiltAnglerModels), std::end(kBuiltAnglerModels));
  for (const bfm_writer::SSampleFile& file : bfm_writer::anglerFigureFiles(names))
    files.emplace_back(withBackslashes(file.path), file.bytes);
  return files;
}

std::vector<SAnglerContentFile> anglerCharacterInfoFiles() {
  std::vector<SAnglerContentFile> files;
  const char* const infos[2] = {"angler_cau_m", "angler_cau_f"};
  for (int32_t i = 0; i < 2; ++i) {
    SCibFile file;
    file.dependencies = {std::string("source\\") + infos[i] + ".cit"};
    file.name = std::string(infos[i]) + ".cit";
    file.variants = {makeCibVariant(kBuiltAnglerModels[i], "Default", bfm_writer::kSampleAnglerPartCount)};
    files.emplace_back(std::string("data\\") + infos[i] + ".cib", writeCibFile(file));
  }
  return files;
}

std::vector<SAnglerContentFile> anglerContentFiles() {
  std::vector<SAnglerContentFile> files = anglerFigureModelFiles();
  for (SAnglerContentFile& file : anglerCharacterInfoFiles()) files.push_back(std::move(file));
  return files;
}

std::vector<std::pair<std::string, std::string>> anglerEffectFiles() {
  std::string splash;
  for (const sample_effects::SFile& file : sample_effects::files())
    if (file.path == "fx/fx_splash.pyx") splash = file.text;
  std::vector<std::string> names = {"fx_ring_score.pyx",       "fx_unlock_lures.pyx",
                                    "fx_unlock_giftcard.pyx",  "fx_unlock_reputation.pyx",
                                    "fx_water_lure_splash.pyx", "fx_water_lure_surface_splash.pyx",
                                    "fx_water_lure_surface_splash_close.pyx", "fx_water_lure_surface_splash_Yarv.pyx"};
  for (int32_t points : {5, 10, 15, 20, 30, 45, 60}) names.push_back("fx_Points_" + std::to_string(points) + ".pyx");
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& name : names) files.emplace_back("fx\\" + name, splash);
  return files;
}
