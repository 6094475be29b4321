/*
 * Generates a texture, a hair model and two sounds from formulas and fixed figures, and returns
 * them as archive names with bytes or as sound definitions. The sounds come in two halves that
 * share their names: ambientSoundDefinitions sets how each one plays, while ambientSoundSamples
 * synthesises its 16-bit mono wave at kSampleRate and packs it through pcmBytes.
 */
#include "decoration_content.h"

#include <cmath>

#include "model_writer/model_writer.h"
#include "render_fixtures/material_writer.h"
#include "render_fixtures/texture_writer.h"

namespace {

constexpr int32_t kSquareSide = 64;
constexpr int32_t kSampleRate = 22050;
constexpr float kPi = 3.14159265358979f;

std::vector<uint8_t> pcmBytes(const std::vector<int16_t>& values) {
  CSampleTestWriter writer;
  writer.sampleRate = kSampleRate;
  writer.channels = 1;
  for (int16_t value : values) {
    // Low byte first: -2 is stored as FE FF.
    writer.data.push_back(static_cast<uint8_t>(value & 0xFF));
    writer.data.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
  }
  return writer.build();
}

STestSoundDefinition ambientDefinition(const char* name) {
  STestSoundDefinition d = makeTestDefinition(name, {makeTestSound(name)});
  d.is3D = 1;
  d.maxInstances = 2;
  d.minDistance = 10.0f;
  d.maxDistance = 80.0f;
  d.volume = 0.5f;
  return d;
}

}  // namespace

SNamedBytes volLiteSquareTexture() {
  std::vector<uint8_t> texels;
  for (int32_t y = 0; y < kSquareSide; ++y) {
    for (int32_t x = 0; x < kSquareSide; ++x) {
      // Distance to the nearest edge, 1 at the middle.
      const float half = kSquareSide * 0.5f;
      const float dx = 1.0f - std::fabs(x + 0.5f - half) / half;
      const float dy = 1.0f - std::fabs(y + 0.5f - half) / half;
      // The slope of 3 gives a narrow soft border. Along a middle row, texel 0 comes out at -0.05
      // and is clamped to 0, texel 2 gives 0.13, or 34 of 255, and from texel 12 the value stays
      // at 1 until the far border.
      const float s = std::fmax(0.0f, std::fmin(1.0f, 3.0f * std::fmin(dx, dy) - 0.1f));
      const uint32_t v = static_cast<uint32_t>(std::lround(s * 255.0f));
      const uint32_t argb = v << 24 | v << 16 | v << 8 | v;
      for (int32_t shift = 0; shift < 32; shift += 8) texels.push_back(static_cast<uint8_t>(argb >> shift));
    }
  }
  render_fixtures::STextureHeader header;
  header.format = 3;
  header.width = kSquareSide;
  header.height = kSquareSide;
  render_fixtures::CTextureWriter writer;
  writer.file(header, texels);
  return {"art\\vollite_square.tex", writer.bytes};
}

SNamedBytes hairModelFile() {
  model_writer::SModelDesc m;
  render_fixtures::SMaterialDesc hair;
  hair.id = 71;
  m.materials = {{"hair_spiky", hair}};
  // Crossed upright quads, each turned a little, make the tuft.
  model_writer::SRenderPartDesc tuft = model_writer::quadPart("tuft", 0, -0.3f, 0.0f, 0.3f, 0.35f, 0.0f);
  model_writer::SRenderPartDesc side = model_writer::quadPart("tuft_side", 0, -0.3f, 0.0f, 0.3f, 0.3f, 0.05f);
  m.renderParts = {tuft, side};
  // The bounds are set by hand, not measured from the quads; their top of 0.35 repeats the taller
  // quad's figure, so change the two together.
  m.boundsMin = CVector(-0.3f, 0.0f, -0.3f);
  m.boundsMax = CVector(0.3f, 0.35f, 0.3f);
  return {"models\\HAIRS\\HAIR_MALE_SPIKY_CAUCASIAN_YOUNG.smb", model_writer::writeModel(m)};
}

std::vector<STestSoundDefinition> ambientSoundDefinitions() {
  return {ambientDefinition("ambient_bubbles"), ambientDefinition("ambient_loon")};
}

std::vector<SNamedBytes> ambientSoundSamples() {
  // The loon: 1.2 s falling from 900 to 600 Hz with a slow swell.
  std::vector<int16_t> loon;
  const int32_t loonFrames = kSampleRate * 12 / 10;
  double phase = 0.0;
  for (int32_t f = 0; f < loonFrames; ++f) {
    const float t = static_cast<float>(f) / loonFrames;
    // Adding up the phase sample by sample keeps the wave unbroken while the pitch falls; t is the
    // fraction of the call already played.
    phase += 2.0 * kPi * (900.0 - 300.0 * t) / kSampleRate;
    // Half a sine wave: the call starts from silence, is loudest midway and fades out again.
    const float envelope = std::sin(kPi * t);
    loon.push_back(static_cast<int16_t>(std::lround(9000.0 * envelope * std::sin(phase))));
  }
  // The bubbles: 0.8 s of a low tone pulsing eight times a second.
  std::vector<int16_t> bubbles;
  const int32_t bubbleFrames = kSampleRate * 8 / 10;
  for (int32_t f = 0; f < bubbleFrames; ++f) {
    // Here t is in seconds, unlike the loon's fraction, so the 8 and 180 below are in hertz.
    const float t = static_cast<float>(f) / kSampleRate;
    const float pulse = 0.5f + 0.5f * std::sin(2.0f * kPi * 8.0f * t);
    bubbles.push_back(static_cast<int16_t>(std::lround(7000.0 * pulse * std::sin(2.0 * kPi * 180.0 * t))));
  }
  return {{"sound\\ambient_loon.smp", pcmBytes(loon)}, {"sound\\ambient_bubbles.smp", pcmBytes(bubbles)}};
}
