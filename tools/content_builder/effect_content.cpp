#include "effect_content.h"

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

}  // namespace

std::string dropletEffectText() { return effectText(sample_effects::splash(dropletLook())); }

std::string landingSplashEffectText() {
  sample_effects::SSplashShape shape;
  shape.burst = true;
  shape.count = 30.0f;
  shape.life = 0.8f;
  shape.speedLow = 2.0f;
  shape.speedHigh = 3.5f;
  shape.sizeLow = 0.04f;
  shape.sizeHigh = 0.08f;
  return effectText(sample_effects::splash(dropletLook(), shape));
}

std::string lureWakeEffectText() {
  sample_effects::SSplashShape shape;
  shape.count = 25.0f;
  shape.life = 0.35f;
  shape.speedLow = 0.6f;
  shape.speedHigh = 1.2f;
  shape.sizeLow = 0.02f;
  shape.sizeHigh = 0.04f;
  return effectText(sample_effects::splash(dropletLook(), shape));
}

std::string propWashEffectText() { return effectText(sample_effects::propWash(dropletLook())); }

std::vector<std::pair<std::string, std::vector<uint8_t>>> dropletMaterialFiles() {
  render_fixtures::SMaterialDesc droplet;
  droplet.id = 230;
  droplet.blendMode = 8;  // additive, as the splash's quads blend
  render_fixtures::SMaterialTextureDesc stage;
  stage.file = "white.tga";
  droplet.textures.push_back(stage);
  return {{std::string("materials\\") + kDropletMaterialName + ".mtb", render_fixtures::materialFile(droplet)}};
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
