// Spinner, sign and light benchmark: µs per spinner per frame (100 spinners at full
// speed, each throwing its spot light into the frame's light list, which is
// cleared every frame), and µs per sign per frame at 255 characters (the
// scroll and the clipped quads of its three copies) beside CBitFont::print
// of the same text on the OpenGL device; light-list adds per frame with 100
// light bulbs, 50 spinners and 50 emitters.
//
// Run by hand: SDL_VIDEODRIVER=offscreen build/bench/bench_spinner_sign

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/core/str_list.h"
#include "bench_graphics.h"
#include "font_writer.h"
#include "level_actors/effect_emitter.h"
#include "level_actors/light_bulb.h"
#include "level_actors/sign.h"
#include "level_actors/spinner.h"
#include "level_actors_bench_support.h"
#include "render/bit_font.h"
#include "render/mini3d.h"
#include "render/render_packet.h"
#include "render/texture_cache.h"
#include "services/engine_services.h"
#include "world/light_list.h"

namespace {

constexpr float kFrame = 1.0f / 32.0f;

double spinnerMicroseconds() {
  constexpr int32_t kSpinners = 100;
  constexpr int32_t kFrames = 2000;
  std::vector<std::unique_ptr<CSpinner>> spinners;
  String error;
  CStrList warnings;
  for (int32_t i = 0; i < kSpinners; ++i) {
    auto s = std::make_unique<CSpinner>();
    s->modelType = 2;
    s->rpm = 30.0f + static_cast<float>(i);
    s->axisOfRotationType = i % 3;
    s->axisOfRotation = CVector(0.3f, 1.0f, 0.1f * static_cast<float>(i % 5));
    if (!s->runSetup(error, &warnings)) {
      std::printf("spinner set-up failed: %s\n", error.c_str());
      return -1.0;
    }
    s->emitLight = 1;  // the texture slot stays unlinked; the list copies it
    s->spinUp();
    spinners.push_back(std::move(s));
  }
  const BenchClock::time_point start = BenchClock::now();
  for (int32_t f = 0; f < kFrames; ++f) {
    gLightList->clear();
    for (auto& s : spinners) s->process(kFrame);
  }
  return benchMicroseconds(BenchClock::now() - start) / (kFrames * kSpinners);
}

/// Light-list adds per frame and µs per frame for 100 bulbs (set up
/// without textures: no gobos), 50 spinners and 50 glowing emitters.
void lightListAdds() {
  constexpr int32_t kFrames = 1000;
  std::vector<std::unique_ptr<CActorBase>> actors;
  String error;
  CStrList warnings;
  for (int32_t i = 0; i < 100; ++i) {
    auto bulb = std::make_unique<CLiteBulb>();
    bulb->goboCount = 0;
    bulb->useFlicker = i % 2 == 0;
    bulb->interpolateFlicker = true;
    bulb->offRGB = 0x202020;
    actors.push_back(std::move(bulb));
  }
  for (int32_t i = 0; i < 50; ++i) {
    auto s = std::make_unique<CSpinner>();
    s->modelType = 2;
    s->rpm = 60.0f;
    if (!s->runSetup(error, &warnings)) return;
    s->emitLight = 1;
    s->spinUp();
    actors.push_back(std::move(s));
  }
  for (int32_t i = 0; i < 50; ++i) {
    auto e = std::make_unique<CEmitter>();
    e->addGlow = 1;
    e->glowRadius = 10.0f;
    e->shouldFlicker = 1;
    e->startColor = 0x402010;
    e->endColor = 0xFF8040;
    if (!e->runSetup(error, &warnings)) return;
    actors.push_back(std::move(e));
  }
  int64_t adds = 0;
  const BenchClock::time_point start = BenchClock::now();
  for (int32_t f = 0; f < kFrames; ++f) {
    gLightList->clear();
    for (auto& a : actors) a->process(kFrame);
    adds += gLightList->count;
  }
  const double us = benchMicroseconds(BenchClock::now() - start) / kFrames;
  std::printf("light list: %.1f adds per frame (list holds %d) with 100 bulbs, 50 spinners, 50 emitters; %.2f us "
              "per frame\n",
              static_cast<double>(adds) / kFrames, kLightListCapacity, us);
}

/// A white 256 x 256 page named name; the cache takes the pixels over.
void makePage(const char* name) {
  STextureRef ref = {};
  ref.setName(name);
  constexpr int32_t kSide = 256;
  auto* pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(kSide) * kSide * 4));
  std::memset(pixels, 0xFF, static_cast<size_t>(kSide) * kSide * 4);
  STextureEntry image = {};
  image.format = 3;
  image.width = kSide;
  image.height = kSide;
  image.lastMip = 0;
  image.pixels = pixels;
  CMini3D::setTextureFromMemory(&ref, &image);
}

}  // namespace

int main() {
  installEngineServices();
  CLevelActorBench bench(1);
  if (!bench.ok()) return 1;
  std::printf("spinner: %.3f us per spinner per frame (100 spinners, light each frame)\n", spinnerMicroseconds());
  lightListAdds();

  if (!startBenchGraphics(640, 480)) return 1;
  CMini3D::allocTextureCache(64);
  makePage("bench.tga");
  font_writer::SFontHeader header;
  header.height = 12;
  std::vector<font_writer::SGlyphLine> glyphs = {font_writer::glyphFor(" ", 0, 0, 3, 12)};
  for (char c = 'A'; c <= 'Z'; ++c) {
    const char key[2] = {c, '\0'};
    glyphs.push_back(font_writer::glyphFor(key, 8 * (c - 'A'), 16, 6 + (c % 3), 12));
  }
  std::filesystem::create_directories("data");
  if (!font_writer::writeFontFile("data/bench.fnt", font_writer::fontVersion3(header, glyphs))) return 1;
  CBitFont font;
  if (!font.load("bench.fnt")) return 1;
  font.createTexture();
  CBitFont::setDefaultFont(&font);
  std::string text;
  for (int32_t i = 0; i < 255; ++i) text += i % 7 == 6 ? ' ' : static_cast<char>('A' + i % 26);

  CSign sign;
  sign.setMessage(text.c_str());
  sign.width = 200.0f;
  String error;
  CStrList warnings;
  if (!sign.runSetup(error, &warnings)) return 1;
  constexpr int32_t kFrames = 2000;
  std::vector<SSignVertex> quads;
  quads.reserve(4 * 3 * 255);
  int32_t made = 0;
  BenchClock::time_point start = BenchClock::now();
  for (int32_t f = 0; f < kFrames; ++f) {
    sign.process(kFrame);
    quads.clear();
    made += sign.buildQuads(quads);
  }
  const double signUs = benchMicroseconds(BenchClock::now() - start) / kFrames;
  start = BenchClock::now();
  for (int32_t f = 0; f < kFrames; ++f) {
    CMini3D::beginScene();
    font.print(text.c_str(), 0, 100, 0xFFFFFFFF);
    CMini3D::endScene();  // flushes every font
    CRenderPacket::resetDynamicHeap();
  }
  const double printUs = benchMicroseconds(BenchClock::now() - start) / kFrames;
  std::printf("sign: %.3f us per sign per frame at 255 characters (%d quads a frame)\n", signUs, made / kFrames);
  std::printf("CBitFont::print of the same text: %.3f us per call (ratio sign/print %.2f)\n", printUs,
              signUs / printUs);
  CBitFont::setDefaultFont(nullptr);
  return 0;
}
