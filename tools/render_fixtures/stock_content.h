#pragma once

// The stock content the drawing layer expects to find at start-up, as files
// the content builder puts where the game's file layer looks: one function
// per kind, each giving (name, bytes) pairs written field by field.

#include <cstdint>
#include <string>
#include <vector>

namespace render_fixtures {

struct SContentFile {
  std::string name;  ///< path as the file layer asks for it ("art\\white.tex")
  std::vector<uint8_t> bytes;
};

/// The five stock textures (texture files, version 7): "white" (opaque
/// white, 4 x 4 with its mips), "_swatch_gray_000" (mid grey 0xFF808080),
/// "whitecube" and "blackcube" (cube maps, 4 x 4 faces) and "_flat_bump"
/// (the flat normal 0xFF8080FF).
std::vector<SContentFile> stockTextureFiles();

/// The five default light textures (texture files, version 7, 32 x 32, one
/// level, greys with opaque alpha), where the lights look for them
/// ("art\\lights\\default_spot.tex" for "lights\\default_spot.tga"):
/// "default_spot" and "default_fake_spot" a round spot fading to black at
/// its rim, "default_omni_falloff" a radial fade from the centre, and
/// "default_spot_falloff" and "default_fake_spot_falloff" a fade along u
/// from full at u = 0 to black at u = 1.
std::vector<SContentFile> defaultLightTextureFiles();

/// The five stock materials (material files, version 411), under
/// "materials\stock\": "white_diffuse" and "white_self_illuminated" on
/// "white.tga", "black" and "heinous" without textures, "texture_diffuse" on
/// "white.tga" in stage 0 for callers to replace. Each covers geometry types
/// 63 with an empty shader-set block, so that drawing with them uses the
/// built-in shaders.
std::vector<SContentFile> stockMaterialFiles();

/// Writes the files below the current folder, their '\\' separators as '/',
/// making the folders they need; false when one cannot be written.
bool writeContentFiles(const std::vector<SContentFile>& files);

}  // namespace render_fixtures
