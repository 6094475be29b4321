#pragma once

// The foliage effect files in our effect format (sys/d3d9/effect.h): the
// forest effect "ArborKit.fx" split over the files the shader-file preloader
// reads ("CompileCommands.fx" defaults, "Utility.fx" parameters and shared
// code, one file per tree part, the shadow files), and the grass effect
// "GrassKit.fx". The forest effect has the ten techniques and every constant
// the forest looks up.

#include <string>
#include <vector>

namespace foliage_writer {

struct SEffectFile {
  std::string name;  ///< "ArborKit.fx"
  std::string text;
};

/// The eleven files in the preloader's order.
std::vector<SEffectFile> foliageEffectFiles();

/// The forest's technique names and constant names, as the forest looks
/// them up (tests check the compiled effect holds them all).
const std::vector<std::string>& forestTechniqueNames();
const std::vector<std::string>& forestConstantNames();

/// Damaged effect files, each with one fault the preprocessor or the reader
/// refuses; name says the fault.
std::vector<SEffectFile> damagedEffectFiles();

}  // namespace foliage_writer
