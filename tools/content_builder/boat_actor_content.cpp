#include "boat_actor_content.h"

#include <cmath>
#include <cstdint>

#include "effect_content.h"
#include "effect_writer/sample_effects.h"

namespace {

constexpr int32_t kSampleRate = 22050;
constexpr double kPi = 3.14159265358979;

struct SBoatTone {
  const char* name;
  bool loops;
  float seconds;
  float startHz;   ///< base pitch at the start
  float endHz;     ///< base pitch at the end (a sweep when it differs)
  float pulseHz;   ///< amplitude pulse rate, 0 for none
  float amplitude;
};

// The engine loops take a second each, a whole number of cycles so that they
// loop without a click.
const SBoatTone kTones[] = {
    {"boatMotorIdle", true, 1.0f, 55.0f, 55.0f, 6.0f, 7000.0f},
    {"boatMotorStart", false, 1.2f, 40.0f, 70.0f, 10.0f, 8000.0f},
    {"boatMotorStop", false, 1.0f, 70.0f, 30.0f, 8.0f, 7000.0f},
    {"boatMotorRPMLow", true, 1.0f, 80.0f, 80.0f, 0.0f, 7000.0f},
    {"boatMotorRPMMed", true, 1.0f, 120.0f, 120.0f, 0.0f, 7000.0f},
    {"boatMotorRPMHigh", true, 1.0f, 170.0f, 170.0f, 0.0f, 7000.0f},
    {"boatMotorReverse", true, 1.0f, 65.0f, 65.0f, 4.0f, 7000.0f},
    {"motorboat_troll_loop", true, 1.0f, 240.0f, 240.0f, 0.0f, 4000.0f},
    {"motorboat_wake_loop", true, 2.0f, 150.0f, 150.0f, 3.0f, 3000.0f},
    {"lake_waveslapping_light_loop", true, 2.0f, 200.0f, 200.0f, 1.5f, 2500.0f},
    {"boat_collision", false, 0.4f, 140.0f, 60.0f, 0.0f, 12000.0f},
    // A motor opening up as it passes: the buoys' wash when a boat comes near.
    {"motorboat_accel", false, 1.5f, 90.0f, 180.0f, 0.0f, 7000.0f},
};

std::vector<uint8_t> toneSample(const SBoatTone& tone) {
  const int32_t frames = static_cast<int32_t>(tone.seconds * kSampleRate);
  CSampleTestWriter writer;
  writer.sampleRate = kSampleRate;
  writer.channels = 1;
  double phase = 0.0;
  for (int32_t f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / frames;
    phase += 2.0 * kPi * (tone.startHz + (tone.endHz - tone.startHz) * t) / kSampleRate;
    // A second harmonic gives the hum an engine's edge.
    double v = std::sin(phase) + 0.4 * std::sin(2.0 * phase);
    if (tone.pulseHz > 0.0f) v *= 0.6 + 0.4 * std::sin(2.0 * kPi * tone.pulseHz * f / kSampleRate);
    // One-shots fade out; loops keep their level to the end.
    if (!tone.loops) v *= 1.0 - t;
    const int16_t s = static_cast<int16_t>(std::lround(tone.amplitude / 1.4 * v));
    writer.data.push_back(static_cast<uint8_t>(s & 0xFF));
    writer.data.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
  }
  return writer.build();
}

}  // namespace

std::vector<STestSoundDefinition> boatSoundDefinitions() {
  std::vector<STestSoundDefinition> out;
  for (const SBoatTone& tone : kTones) {
    STestSoundDefinition d = makeTestDefinition(tone.name, {makeTestSound(tone.name, tone.loops ? 1 : 0)});
    d.is3D = 1;
    d.maxInstances = 8;
    d.minDistance = 15.0f;
    d.maxDistance = 400.0f;
    d.volume = 0.6f;
    out.push_back(d);
  }
  return out;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> boatSoundSamples() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  for (const SBoatTone& tone : kTones) out.emplace_back(std::string("sound\\") + tone.name + ".smp", toneSample(tone));
  return out;
}

std::vector<std::pair<std::string, std::string>> boatEffectFiles() {
  const std::string ribbon = effectText(sample_effects::wakeRibbon());
  const std::string droplets = dropletEffectText();
  // The idling motor's wash plays at the stern under the water line, where
  // the camera following a lure near the boat sees it from under the water.
  const std::string wash = propWashEffectText();
  const std::pair<const char*, const std::string*> effects[] = {
      {"fx_water_tail", &ribbon},         {"fx_water_tail_spray", &droplets}, {"fx_water_tail_reverse", &ribbon},
      {"fx_water_cut", &droplets},        {"fx_water_cut_shadow", &ribbon},   {"fx_water_boat_motor", &droplets},
      {"fx_water_cut_slow", &droplets},   {"fx_water_boat_idle", &wash},      {"fx_water_boat_ripple", &ribbon},
  };
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [name, text] : effects) out.emplace_back(std::string("fx\\") + name + ".pyx", *text);
  return out;
}
