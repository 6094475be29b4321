#include "angler_content.h"

#include "bfm_writer/angler_figure.h"
#include "bfm_writer/sample_angler.h"
#include "character_content.h"
#include "cib_writer.h"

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
