// Mixer benchmark: a plain program that prints nanoseconds per output frame
// of the 5.1 mix for several voice loads (PCM and MS-ADPCM sources, pitch
// resampling, 2D and averaged 3D matrices), rendered in 1024-frame blocks as
// the audio thread does. Run by hand: build/bench/bench_audio

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "sys/audio/adpcm.h"
#include "sys/audio/mixer.h"
#include "sys/audio/spatial.h"

namespace {

constexpr int32_t kBlock = 1024;
constexpr int32_t kSourceFrames = 48000;

struct SScene {
  const char* name;
  int32_t voices;
  bool adpcm;
  float pitch;
  int32_t listeners;  // 0: 2D matrix only; else 3D matrices averaged per block
};

// Writes the sine as 16-bit samples, low byte first, which makes 96000 bytes. The amplitude of
// 8000 stays well inside the 16-bit range.
std::vector<uint8_t> makePcm() {
  std::vector<uint8_t> bytes(kSourceFrames * 2);
  for (int32_t i = 0; i < kSourceFrames; ++i) {
    const int16_t s = static_cast<int16_t>(8000.0 * std::sin(i * 0.02));
    bytes[2 * i] = static_cast<uint8_t>(s & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
  }
  return bytes;
}

// Fills f as well as returning the data, and the mixer needs both to match. A mono MS-ADPCM block
// has a 7-byte header that already holds two samples; the other 254 take 4 bits each, 127 bytes,
// which gives the 134 bytes for 256 samples.
std::vector<uint8_t> makeAdpcm(SAdpcmFormat& f) {
  f.channels = 1;
  f.blockAlign = 134;
  f.samplesPerBlock = 256;
  setStandardAdpcmCoefficients(f);
  // Only whole blocks are encoded: 48000 / 256 gives 187, so the last 128 frames are dropped.
  const int32_t blocks = kSourceFrames / 256;
  std::vector<int16_t> pcm(blocks * 256);
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<int16_t>(8000.0 * std::sin(i * 0.02));
  std::vector<uint8_t> bytes(blocks * 134);
  for (int32_t b = 0; b < blocks; ++b)
    encodeAdpcmBlock(f, pcm.data() + b * 256, 256, bytes.data() + b * 134);
  return bytes;
}

// Each call builds its own mixer, so no voice state carries over between scenes. Creating and
// starting the voices happens before the clock starts.
double runScene(const SScene& scene, const std::vector<uint8_t>& pcm,
                const std::vector<uint8_t>& adpcm, const SAdpcmFormat& adpcmFormat) {
  CMixer mixer(kMixerDefaultSampleRate, 128);
  SMixerFormat format;
  // At the 48 kHz output even pitch 1.0 resamples, stepping 0.91875 source frames per output
  // frame; pitch 1.1 steps about 1.01.
  format.sampleRate = 44100;
  if (scene.adpcm) {
    format.formatTag = eMixerFormatAdpcm;
    format.bitsPerSample = 4;
    format.blockAlign = 134;
    format.adpcm = adpcmFormat;
  }
  const std::vector<uint8_t>& data = scene.adpcm ? adpcm : pcm;
  std::vector<int32_t> voices;
  for (int32_t i = 0; i < scene.voices; ++i) {
    const int32_t v = mixer.createVoice(format, 4.0f, nullptr);
    SMixerBuffer b;
    // All voices read the same caller-owned vector, which must outlive the mixer.
    b.data = data.data();
    b.bytes = static_cast<int32_t>(data.size());
    // The 200 blocks render 204800 frames, several times the source length, so without looping the
    // voices would run dry and the load would fall.
    b.loopForever = true;
    mixer.submitBuffer(v, b);
    mixer.setFrequencyRatio(v, scene.pitch, kMixerCommitNow);
    mixer.start(v, kMixerCommitNow);
    voices.push_back(v);
  }
  SSpatialListener listeners[8];
  for (int32_t l = 0; l < 8; ++l) listeners[l].position = CVector(l * 3.0f, 0.0f, 0.0f);
  std::vector<float> out(kBlock * kMixerOutputChannels);
  const int32_t blocks = 200;
  const auto start = std::chrono::steady_clock::now();
  for (int32_t b = 0; b < blocks; ++b) {
    if (scene.listeners > 0) {
      // One device update per block: matrices for every voice and listener.
      for (size_t i = 0; i < voices.size(); ++i) {
        SSpatialEmitter e;
        // The distance grows with the block number, from 20 to 39.9 over the run, so the matrices
        // are computed for new positions each time.
        e.position = CVector(static_cast<float>(i), 0.0f, 20.0f + b * 0.1f);
        e.curveDistanceScaler = 100.0f;
        e.curvePointCount = 3;
        e.curve[0] = {0.0f, 1.0f};
        e.curve[1] = {0.1f, 1.0f};
        e.curve[2] = {1.0f, 0.0f};
        float sum[6] = {};
        for (int32_t l = 0; l < scene.listeners; ++l) {
          float m[6];
          calculateSpatialMatrix(listeners[l], e, m);
          for (int32_t k = 0; k < 6; ++k) sum[k] += m[k];
        }
        // Turns the sum over the listeners into a mean. With 128 voices and 8 listeners the loops
        // compute 1024 matrices per block, all inside the timed part.
        for (float& s : sum) s /= static_cast<float>(scene.listeners);
        mixer.setOutputMatrix(voices[i], 1, sum, 1);
      }
      // Commits the matrices queued under number 1 before the block is rendered.
      mixer.commit(1);
    }
    mixer.render(out.data(), kBlock);
  }
  const auto end = std::chrono::steady_clock::now();
  const double ns = std::chrono::duration<double, std::nano>(end - start).count();
  // Divides by output frames, not by voices, so scenes with more voices show a higher figure.
  return ns / (static_cast<double>(blocks) * kBlock);
}

}  // namespace

int main() {
  const SScene scenes[] = {
      {"1 PCM voice, pitch 1.0", 1, false, 1.0f, 0},
      {"32 PCM voices, pitch 1.1", 32, false, 1.1f, 0},
      {"128 PCM voices, pitch 1.1", 128, false, 1.1f, 0},
      {"128 ADPCM voices, pitch 1.1", 128, true, 1.1f, 0},
      {"128 PCM voices, 3D, 1 listener", 128, false, 1.1f, 1},
      {"128 PCM voices, 3D, 8 listeners", 128, false, 1.1f, 8},
  };
  const std::vector<uint8_t> pcm = makePcm();
  SAdpcmFormat adpcmFormat;
  // Must run before any scene, as it also fills the adpcmFormat passed to runScene.
  const std::vector<uint8_t> adpcm = makeAdpcm(adpcmFormat);
  std::printf("%-36s %14s %16s\n", "scene (48 kHz 5.1 output)", "ns/frame", "x real time");
  for (const SScene& s : scenes) {
    runScene(s, pcm, adpcm, adpcmFormat);  // warm-up
    const double ns = runScene(s, pcm, adpcm, adpcmFormat);
    // One second of output has to be made within 1e9 ns, which at 48 kHz leaves about 20833 ns per
    // frame. A cost of 100 ns per frame is thus printed as 208.3 times real time.
    std::printf("%-36s %14.1f %16.1f\n", s.name, ns, 1e9 / kMixerDefaultSampleRate / ns);
  }
  return 0;
}
