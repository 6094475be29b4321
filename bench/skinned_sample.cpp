// The sample character as a new user would try it: loads "hero" (the model,
// its skeleton and animations), plays its walk for 10 seconds at 30 frames a
// second, prints the root motion and the positions of its tags each second
// and the events it met, then draws it on the OpenGL device (SDL's offscreen
// driver unless another is chosen) and saves the picture as a PPM file.
//
//   build/bench/skinned_sample [data folder] [picture.ppm]
//
// Without a data folder the sample character is written into a fresh
// temporary one first. The picture goes to "hero_sample.ppm" in the folder
// the program started in unless named.

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anim/anim_cache.h"
#include "base/core/engine_string.h"
#include "base/io/file_system.h"
#include "base/math/scalar_math.h"
#include "bench_graphics.h"
#include "bfm_writer/sample_character.h"
#include "platform/renderer_table.h"
#include "render/material_select.h"
#include "render/mini3d.h"
#include "render/render_device.h"
#include "scene/render_context.h"
#include "skinned/deformable_model.h"
#include "skinned/deformable_model_cache.h"
#include "skinned/deformable_model_instance.h"
#include "skinned/deformable_pose.h"
#include "sys/d3d9/device.h"

namespace {

// These sizes go to startBenchGraphics and also bound the loops of readBackBuffer and fill the PPM
// header, so the back buffer must be at least this large.
constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;
constexpr float kDt = 1.0f / 30.0f;
// 300 steps of 1/30 s make the 10 seconds that the closing line names in its text, and the print
// at each 30th step counts on 30 steps a second; change these together.
constexpr int32_t kSteps = 300;

// Counts the walk's footstep events.
class CEventCounter : public IDeformableModelPoser {
 public:
  void onAnimationEvent(const SAnimEvent& event) override {
    ++count;
    last = event.number;
  }
  int32_t count = 0;
  int32_t last = 0;
};

// Values outside 0 to 1 are clamped first, since a half-float buffer can hold them and the cast to
// 8 bits would wrap; 0.5 gives 127.5, which lround takes to 128.
uint8_t channel(float value) {
  const float clamped = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
  return static_cast<uint8_t>(std::lround(clamped * 255.0f));
}

// The back buffer as 8-bit RGB rows; false when it cannot be read.
bool readBackBuffer(std::vector<uint8_t>& rgb) {
  IRenderTexture* master = g_renderer.masterBackBuffer;
  if (master == nullptr) return false;
  SSurfaceDesc desc = {};
  master->getLevelDesc(0, &desc);
  SLockedRect locked = {};
  if (master->lockRect(0, &locked, nullptr, kLockReadOnly) != kResultOk) return false;
  rgb.assign(static_cast<size_t>(kWidth) * kHeight * 3, 0);
  for (int32_t y = 0; y < kHeight; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(locked.bits) + y * locked.pitch;
    for (int32_t x = 0; x < kWidth; ++x) {
      // The output is packed without padding: x = 2, y = 1 starts at (320 + 2) * 3 = 966.
      uint8_t* out = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
      if (desc.format == kFmtA16B16G16R16F) {
        uint16_t h[4];
        // Four 16-bit halves make 8 bytes a pixel, red first; memcpy avoids reading them through a
        // misaligned or wrongly typed pointer. The fourth is dropped, as PPM has no alpha.
        std::memcpy(h, row + x * 8, sizeof(h));
        out[0] = channel(halfToFloat(h[0]));
        out[1] = channel(halfToFloat(h[1]));
        out[2] = channel(halfToFloat(h[2]));
      } else {
        // Other formats are taken as 32-bit words with red in bits 16 to 23: 0xFF203040 becomes
        // 32, 48, 64.
        uint32_t c = 0;
        std::memcpy(&c, row + x * 4, 4);
        out[0] = static_cast<uint8_t>(c >> 16);
        out[1] = static_cast<uint8_t>(c >> 8);
        out[2] = static_cast<uint8_t>(c);
      }
    }
  }
  master->unlockRect(0);
  return true;
}

bool savePpm(const std::string& path, const std::vector<uint8_t>& rgb) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::fprintf(file, "P6\n%d %d\n255\n", kWidth, kHeight);
  const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
  // fclose stands first so that the file is closed even after a short write; it also reports data
  // that failed to reach the disk when the buffer was flushed.
  return std::fclose(file) == 0 && ok;
}

void printTag(CDeformableModelInstance& hero, const char* name) {
  CXform tag;
  float weight = 0.0f;
  if (hero.getTagMatrix(name, tag, &weight)) {
    std::printf("  %-9s (%7.3f, %7.3f, %7.3f)", name, tag.m[3][0], tag.m[3][1], tag.m[3][2]);
  } else {
    std::printf("  %-9s (missing)", name);
  }
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  char started[4096];
  // Taken before either chdir below, because the default picture path is built from the starting
  // folder.
  if (getcwd(started, sizeof started) == nullptr) return 1;
  const std::string picture =
      argc > 2 ? std::string(argv[2]) : std::string(started) + "/hero_sample.ppm";
  if (argc > 1) {
    if (chdir(argv[1]) != 0) {
      std::fprintf(stderr, "can't enter %s\n", argv[1]);
      return 1;
    }
  } else {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array, and the
    // message below prints the real folder.
    char folder[] = "/tmp/hero_sample.XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
    if (!bfm_writer::writeSampleCharacter(".")) return 1;
    std::printf("sample character written to %s\n", folder);
  }
  invalidateDiskPathCache();
  if (!startBenchGraphics(kWidth, kHeight)) return 1;
  activateAnimCaches();
  CDeformableModelCache::setActive(true);

  auto hero = std::make_unique<CDeformableModelInstance>();
  hero->loadModel(bfm_writer::kSampleCharacter);
  String error;
  if (!hero->reloadModel(1, error, 0)) {
    std::fprintf(stderr, "Can't load %s: %s\n", bfm_writer::kSampleCharacter, error.c_str());
    return 1;
  }
  CEventCounter events;
  hero->setPoser(&events);
  const CDeformableModel& model = *hero->getModel();
  std::printf("%s: %d bones, %d parts, %d tags, %d packets, %d animations\n", model.getName(),
              model.getBoneCount(), model.getPartCount(), model.getTagCount(),
              model.getLod(0).packetCount, hero->getSkeletonPtr()->getAnimationCount());
  hero->playAnimation(bfm_writer::kSampleWalk, 0.0f, 0.0f, 0);
  CVector travelled(0.0f, 0.0f, 0.0f);
  for (int32_t step = 1; step <= kSteps; ++step) {
    // Cleared before each advance so that getRootTranslation gives this step's motion alone;
    // otherwise the sum would count earlier steps again.
    hero->clearRootMotion();
    hero->advance(kDt);
    hero->updateBones();
    travelled += hero->getRootTranslation();
    if (step % 30 == 0) {
      std::printf("t=%4.1fs root (%6.3f, %6.3f, %6.3f)", step * kDt, travelled.x, travelled.y,
                  travelled.z);
      printTag(*hero, "hand_r");
      printTag(*hero, "head_top");
      std::printf("\n");
    }
  }
  // length() measures the straight line from start to end, which equals the distance walked only
  // if the root keeps one direction.
  std::printf("walked %.3f feet in 10 s (the walk moves %.1f feet a second); %d footstep events\n",
              travelled.length(), bfm_writer::kSampleWalkSpeed, events.count);

  CMini3D::beginScene();
  CMini3D::clearWithColour(1 | 2, 0xFF203040);
  deselectMaterial();
  CMini3D::setShaderMode(0);
  CMini3D::setAmbientColor(1.0f, 1.0f, 1.0f);
  CMini3D::setColorARGB(0xFFFFFFFF);
  CXform place;
  place.setTranslation(CVector(0.0f, -4.0f, 14.0f));
  CMini3D::pushMatrix(&place.m[0][0]);
  SRenderContext ctx;
  ctx.init();
  ctx.kind = kContextAsSet;
  hero->draw(&ctx, SModelDrawParams{});
  CMini3D::popMatrix();
  CMini3D::endScene();
  std::vector<uint8_t> rgb;
  // Read before flip, while the finished frame is still in the back buffer; the result is checked
  // afterwards, so the frame is presented either way.
  const bool read = readBackBuffer(rgb);
  CMini3D::flip();
  if (!read || !savePpm(picture, rgb)) {
    std::fprintf(stderr, "can't save %s\n", picture.c_str());
    return 1;
  }
  std::printf("picture saved to %s\n", picture.c_str());
  // The poser is a local of this function, so it is detached before the instance goes. The
  // instance is destroyed before the purge, so that its own use of the model no longer counts as a
  // reference.
  hero->setPoser(nullptr);
  hero.reset();
  CDeformableModelCache::purgeUnreferenced();
  purgeAnimCaches();
  return 0;
}
