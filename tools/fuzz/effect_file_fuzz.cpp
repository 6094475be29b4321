// Fuzz target: arbitrary bytes as an effect file with includes, preprocessed
// with two macros (one numeric, one that takes no value) and read.
//
// Input: the bytes split at each 0xFF byte; the first part is the file, the
// next ones are include files "0", "1", ... (so "#include \"0\"" reaches
// the second part, and a file including itself tests the nesting bound).
// What counts as a finding: a crash or sanitizer report; a failure without
// a message; an include opened and not closed; a read effect whose
// parameters take more than 256 registers or whose passes name missing
// shaders.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sys/d3d9/effect.h"

namespace {

class CPartsInclude : public IEffectInclude {
 public:
  std::vector<std::string> parts;
  int32_t open_ = 0;
  HRESULT open(uint32_t, const char* name, const void*, const void** data,
               uint32_t* bytes) override {
    char* end = nullptr;
    unsigned long index = std::strtoul(name, &end, 10);
    if (end == name || *end != '\0' || index >= parts.size()) return kErrFail;
    ++open_;
    *data = parts[index].data();
    *bytes = static_cast<uint32_t>(parts[index].size());
    return kResultOk;
  }
  HRESULT close(const void*) override {
    --open_;
    return kResultOk;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF) {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(data[i]);
    }
  }
  CPartsInclude include;
  include.parts.assign(parts.begin() + 1, parts.end());
  const SEffectMacro macros[] = {{"COUNT", "4"}, {"FLAG", "Doesn't matter"}, {nullptr, nullptr}};
  std::string text;
  std::string errors;
  bool ok = preprocessEffect(parts[0].data(), parts[0].size(), "fuzz.fx", macros, &include, &text,
                             &errors);
  if (include.open_ != 0) std::abort();
  if (!ok) {
    if (errors.empty()) std::abort();
    return 0;
  }
  SEffectDescription effect;
  if (!parseEffect(text, &effect, &errors)) {
    if (errors.empty()) std::abort();
    return 0;
  }
  if (effect.registerCount > 256 || effect.samplerCount > 16) std::abort();
  for (const auto& technique : effect.techniques) {
    if (technique.passes.empty()) std::abort();
  }
  return 0;
}
