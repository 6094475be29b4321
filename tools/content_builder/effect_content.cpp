#include "effect_content.h"

#include <algorithm>
#include <cmath>

#include "effect_writer/effect_writer.h"
#include "effect_writer/particle_module_fields.h"
#include "effect_writer/sample_effects.h"
#include "render_fixtures/material_writer.h"
#include "render_fixtures/texture_writer.h"

namespace {

SFxQuadRenderer dropletLook() {
  SFxQuadRenderer look;
  look.useMaterial = true;
  look.materialName = kDropletMaterialName;
  return look;
}

// Drops of water as large as drops are (a quarter of an inch or so), each
// turned to the camera: the views that follow the lure and the fish stand
// two or three feet from them with a narrow lens, where a larger drop
// covers the picture.
sample_effects::SSplashShape waterDrops() {
  sample_effects::SSplashShape shape;
  shape.sizeLow = 0.008f;
  shape.sizeHigh = 0.016f;
  shape.growth = 1.0f;
  shape.faceCamera = true;
  return shape;
}

}  // namespace

std::string dropletEffectText() { return effectText(sample_effects::splash(dropletLook())); }

std::string landingSplashEffectText() {
  sample_effects::SSplashShape shape = waterDrops();
  shape.burst = true;
  shape.count = 30.0f;
  shape.life = 0.8f;
  shape.speedLow = 2.0f;
  shape.speedHigh = 3.5f;
  return effectText(sample_effects::splash(dropletLook(), shape));
}

std::string lureWakeEffectText() {
  sample_effects::SSplashShape shape = waterDrops();
  shape.count = 25.0f;
  shape.life = 0.35f;
  shape.speedLow = 0.6f;
  shape.speedHigh = 1.2f;
  shape.sizeLow = 0.005f;
  shape.sizeHigh = 0.01f;
  return effectText(sample_effects::splash(dropletLook(), shape));
}

std::string fishSplashEffectText() {
  sample_effects::SSplashShape shape = waterDrops();
  shape.count = 40.0f;
  shape.life = 0.8f;
  shape.speedLow = 2.0f;
  shape.speedHigh = 3.5f;
  return effectText(sample_effects::splash(dropletLook(), shape));
}

std::string fishTrailEffectText() {
  sample_effects::SSplashShape shape = waterDrops();
  shape.count = 12.0f;
  shape.life = 1.2f;
  shape.speedLow = 0.05f;
  shape.speedHigh = 0.2f;
  shape.fall = -0.5f;
  shape.sizeLow = 0.004f;
  shape.sizeHigh = 0.008f;
  shape.brightness = 0.5f;
  return effectText(sample_effects::splash(dropletLook(), shape));
}

std::string propWashEffectText() { return effectText(sample_effects::propWash(dropletLook())); }

std::vector<std::pair<std::string, std::vector<uint8_t>>> dropletMaterialFiles() {
  render_fixtures::SMaterialDesc droplet;
  droplet.id = 230;
  droplet.blendMode = 8;  // additive, as the splash's quads blend
  render_fixtures::SMaterialTextureDesc stage;
  stage.file = kDropletTextureName;
  droplet.textures.push_back(stage);
  return {{std::string("materials\\") + kDropletMaterialName + ".mtb", render_fixtures::materialFile(droplet)}};
}

std::pair<std::string, std::vector<uint8_t>> dropletTexture() {
  // Bright in the middle, nothing at the edge: added to the view, a drop
  // reads round, not as a square.
  constexpr int32_t kSide = 16;
  std::vector<uint8_t> texels;
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      const float dx = (float(x) + 0.5f) / kSide * 2.0f - 1.0f;
      const float dy = (float(y) + 0.5f) / kSide * 2.0f - 1.0f;
      const float v = std::max(0.0f, 1.0f - (dx * dx + dy * dy));
      const uint32_t c = static_cast<uint32_t>(std::lround(v * v * 255.0f));
      const uint32_t argb = c << 24 | c << 16 | c << 8 | c;
      for (int32_t shift = 0; shift < 32; shift += 8) texels.push_back(static_cast<uint8_t>(argb >> shift));
    }
  }
  render_fixtures::STextureHeader header;
  header.format = 3;
  header.width = kSide;
  header.height = kSide;
  render_fixtures::CTextureWriter writer;
  writer.file(header, texels);
  return {"art\\fx_droplet.tex", writer.bytes};
}

std::vector<std::pair<std::string, std::string>> underwaterEffectFiles() {
  // The droplet material adds its white whole, whatever the colour: the
  // shafts of light, as large as they are, keep their plain texture, which
  // the lake's views do not draw.
  return {{"fx\\fx_water_beams.pyx", effectText(sample_effects::underwaterBeams())},
          {"fx\\fx_water_bubbles_submerge.pyx", effectText(sample_effects::underwaterBubbles(dropletLook()))},
          {"fx\\fx_water_debris.pyx", effectText(sample_effects::underwaterDebris(dropletLook()))},
          {"fx\\Minnows_school_silver.pyx", effectText(sample_effects::minnowSchool(dropletLook()))}};
}

STestSoundDefinition underwaterLoopDefinition() {
  STestSoundDefinition d = makeTestDefinition("underwater_loop", {makeTestSound("underwater_loop", 1)});
  d.volume = 0.6f;
  return d;
}

std::pair<std::string, std::vector<uint8_t>> underwaterLoopSample() {
  constexpr int32_t kRate = 22050;
  CSampleTestWriter sample;
  sample.sampleRate = kRate;
  for (int32_t f = 0; f < kRate; ++f) {
    // 60 Hz under a slow swell: whole cycles of both, so the loop joins.
    const double t = double(f) / kRate;
    constexpr double kTwoPi = 6.283185307179586;
    const double v = 6000.0 * (0.6 + 0.4 * std::sin(kTwoPi * t)) * std::sin(kTwoPi * 60.0 * t);
    const int16_t s = static_cast<int16_t>(std::lround(v));
    sample.data.push_back(static_cast<uint8_t>(s & 0xFF));
    sample.data.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
  }
  return {"sound\\underwater_loop.smp", sample.build()};
}

std::pair<std::string, std::vector<uint8_t>> waterNoiseTexture() {
  constexpr int32_t kSide = 32;
  std::vector<uint8_t> texels;
  uint32_t word = 20261215u;
  for (int32_t i = 0; i < kSide * kSide; ++i) {
    word = word * 1103515245u + 12345u;
    const uint32_t v = (word >> 16) & 0xFF;
    const uint32_t argb = 0xFF000000u | v << 16 | v << 8 | v;
    for (int32_t shift = 0; shift < 32; shift += 8) texels.push_back(static_cast<uint8_t>(argb >> shift));
  }
  render_fixtures::STextureHeader header;
  header.format = 3;
  header.width = kSide;
  header.height = kSide;
  render_fixtures::CTextureWriter writer;
  writer.file(header, texels);
  return {"art\\noise.tex", writer.bytes};
}
