#include "music_content.h"

#include <cmath>

STestSoundDefinition fishOnMusicDefinition() {
  STestSoundDefinition d = makeTestDefinition(kFishOnMusicName, {makeTestSound(kFishOnMusicName, 0, 1)});
  d.volume = 0.5f;
  return d;
}

std::pair<std::string, std::vector<uint8_t>> fishOnMusicSample() {
  CSampleTestWriter sample;
  sample.sampleRate = kFishOnMusicRate;
  constexpr double kTwoPi = 6.283185307179586;
  for (int32_t f = 0; f < kFishOnMusicFrames; ++f) {
    // A fifth and its octave by turns, a beat each half second, under a
    // swell that fades the piece in and out.
    const double t = double(f) / kFishOnMusicRate;
    const double note = (f / (kFishOnMusicRate / 2)) % 2 == 0 ? 220.0 : 330.0;
    const double swell = std::sin(kTwoPi * 0.5 * t / 8.0);
    const double v = 7000.0 * swell * std::sin(kTwoPi * note * t);
    const int16_t s = static_cast<int16_t>(std::lround(v));
    sample.data.push_back(static_cast<uint8_t>(s & 0xFF));
    sample.data.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
  }
  return {std::string("sound\\") + kFishOnMusicName + ".smp", sample.build()};
}
