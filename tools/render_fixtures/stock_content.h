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

}  // namespace render_fixtures
