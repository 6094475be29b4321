// Skinned model drawing on the OpenGL device (SDL's offscreen driver on Mesa
// when run headless): 30 instances of the sample character walking, each
// frame advanced, posed, added to the display list as a primitive and drawn
// entry by entry. Prints the bytes copied into the display list and the
// palette uploads per instance per frame, the same figures for drawing at
// once (CDeformableModelInstance::draw), and ms per frame for both.
// A plain program. Run by hand:
//   SDL_VIDEODRIVER=offscreen build/bench/bench_skinned_model

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "anim/anim_cache.h"
#include "bench_graphics.h"
#include "bfm_writer/sample_character.h"
#include "base/core/engine_string.h"
#include "base/io/file_system.h"
#include "render/material_select.h"
#include "render/mini3d.h"
#include "render/render_packet.h"
#include "scene/display_list.h"
#include "scene/render_context.h"
#include "skinned/deformable_model_cache.h"
#include "skinned/deformable_model_instance.h"

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int32_t kCharacters = 30;
constexpr int32_t kFrames = 300;
constexpr float kDt = 1.0f / 30.0f;

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A grid seven wide, 4 units apart across and 5 units apart up, all at the same depth. Character
// 29 is in column 1 of row 4, at (-8, 12, 40); the last row holds only two.
CVector placeOf(int32_t i) {
  return CVector(-12.0f + 4.0f * static_cast<float>(i % 7), -8.0f + 5.0f * static_cast<float>(i / 7),
                 40.0f);
}

// Resets material and shader mode so that a frame does not start with what the previous one left
// selected. Both runs use it together with endFrame, so they differ only in how the characters are
// submitted.
void beginFrame() {
  CMini3D::beginScene();
  CMini3D::clear(1 | 2);
  deselectMaterial();
  CMini3D::setShaderMode(0);
}

void endFrame() {
  CMini3D::endScene();
  CMini3D::flip();
  // Comes after the flip, when the frame's packets have been drawn.
  CRenderPacket::resetDynamicHeap();
}

void animate(std::vector<std::unique_ptr<CDeformableModelInstance>>& characters) {
  for (auto& c : characters) {
    // Cleared before each step so that the walk's root motion does not pile up over the frames;
    // the characters are placed by placeOf alone.
    c->clearRootMotion();
    c->advance(kDt);
    // Has to follow advance, so that the pose belongs to the new time.
    c->updateBones();
  }
}

// The time covers animation as well as drawing. The other two figures are averages per character
// per frame.
struct SResult {
  double msPerFrame;
  double bytesPerInstance;
  double uploadsPerInstance;
};

SResult runDisplayList(std::vector<std::unique_ptr<CDeformableModelInstance>>& characters) {
  CDisplayList& list = g_displayList;
  resetSkinnedDrawStats();
  const auto start = std::chrono::steady_clock::now();
  for (int32_t f = 0; f < kFrames; ++f) {
    animate(characters);
    beginFrame();
    list.reset();
    for (int32_t i = 0; i < kCharacters; ++i) {
      list.pushTranslation(placeOf(i));
      characters[static_cast<size_t>(i)]->addPrimitive(&list, kEntryOpaque, SModelDrawParams{});
      // Takes the translation off again by hand; otherwise the next character's would be pushed on
      // top of it.
      --list.depth;
    }
    // Runs over the list's own count, since addPrimitive decides how many entries a character
    // adds.
    for (uint32_t e = 0; e < list.entryCount; ++e) {
      SRenderContext ctx;
      ctx.init();
      ctx.kind = kContextAsSet;
      ctx.currentItem = &list.entries[e];
      ctx.list = &list;
      // The views are not built yet: the entry's translation is pushed here.
      CXform place;
      place.setTranslation(CVector(list.entries[e].origin[0], list.entries[e].origin[1],
                                   list.entries[e].origin[2]));
      CMini3D::pushMatrix(&place.m[0][0]);
      list.entries[e].draw(&ctx);
      CMini3D::popMatrix();
    }
    endFrame();
  }
  // Read before the list is reset, so that the last cleanup is not timed.
  const double total = seconds(start);
  list.reset();
  const SSkinnedDrawStats& stats = getSkinnedDrawStats();
  const double draws = static_cast<double>(kFrames) * kCharacters;
  // 300 frames of 30 characters make 9000 draws; a total of 3 s would give 10 ms per frame.
  return {1000.0 * total / kFrames, stats.bytesCopied / draws, stats.paletteUploads / draws};
}

// Animates and places the characters as runDisplayList does but draws them directly, which leaves
// the cost of filling and walking the list out of the time.
SResult runImmediate(std::vector<std::unique_ptr<CDeformableModelInstance>>& characters) {
  resetSkinnedDrawStats();
  const auto start = std::chrono::steady_clock::now();
  for (int32_t f = 0; f < kFrames; ++f) {
    animate(characters);
    beginFrame();
    for (int32_t i = 0; i < kCharacters; ++i) {
      CXform place;
      place.setTranslation(placeOf(i));
      CMini3D::pushMatrix(&place.m[0][0]);
      SRenderContext ctx;
      ctx.init();
      ctx.kind = kContextAsSet;
      characters[static_cast<size_t>(i)]->draw(&ctx, SModelDrawParams{});
      CMini3D::popMatrix();
    }
    endFrame();
  }
  const double total = seconds(start);
  const SSkinnedDrawStats& stats = getSkinnedDrawStats();
  const double draws = static_cast<double>(kFrames) * kCharacters;
  return {1000.0 * total / kFrames, stats.bytesCopied / draws, stats.paletteUploads / draws};
}

}  // namespace

int main() {
  // The zero keeps a driver already chosen in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X's.
  char folder[] = "/tmp/bench_skinned.XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
  if (!bfm_writer::writeSampleCharacter(".")) return 1;
  // The working folder has changed and new files were written, so remembered path lookups are
  // dropped before anything is loaded.
  invalidateDiskPathCache();
  if (!startBenchGraphics(kWidth, kHeight)) return 1;
  // The caches have to be active before the first model is loaded below.
  activateAnimCaches();
  CDeformableModelCache::setActive(true);

  std::vector<std::unique_ptr<CDeformableModelInstance>> characters;
  for (int32_t i = 0; i < kCharacters; ++i) {
    auto c = std::make_unique<CDeformableModelInstance>();
    c->loadModel(bfm_writer::kSampleCharacter);
    String error;
    if (!c->reloadModel(1, error, 0)) {
      std::fprintf(stderr, "hero: %s\n", error.c_str());
      return 1;
    }
    // With 30 characters the start values are 0 to 29, so no two walk in step.
    c->playAnimation(bfm_writer::kSampleWalk, static_cast<float>(i % 30), 0.0f, 0);
    characters.push_back(std::move(c));
  }
  const SResult listed = runDisplayList(characters);
  // Uses the same characters, whose animations carry on from where the first run left them.
  const SResult immediate = runImmediate(characters);
  std::printf("%d sample characters (5 bones, 5 packets, 3 palettes), %d frames, %dx%d\n",
              kCharacters, kFrames, kWidth, kHeight);
  std::printf("%-28s %12s %16s %18s\n", "", "ms/frame", "bytes/instance", "uploads/instance");
  std::printf("%-28s %12.3f %16.1f %18.2f\n", "display list primitives", listed.msPerFrame,
              listed.bytesPerInstance, listed.uploadsPerInstance);
  std::printf("%-28s %12.3f %16.1f %18.2f\n", "drawn at once", immediate.msPerFrame,
              immediate.bytesPerInstance, immediate.uploadsPerInstance);
  // The characters are destroyed before the purges, so that they no longer hold the models and
  // animations to be dropped.
  characters.clear();
  CDeformableModelCache::purgeUnreferenced();
  purgeAnimCaches();
  return 0;
}
