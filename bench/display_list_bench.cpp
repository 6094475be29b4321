// Display-list benchmark: a plain program that prints entries per second
// recorded through CDisplayList::addPrimitive (with and without copied
// data, under a pushed transform), µs per SCullSlabList::build of clipped
// polyhedra, µs per morphed 5,000-vertex skinned packet (no device: the
// blend alone) and µs per 64-bone palette. Run by hand:
// build/bench/bench_display_list

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "render/material.h"
#include "render/mini3d.h"
#include "render/vertex_types.h"
#include "scene/display_list.h"
#include "scene/render_context.h"
#include "world/convex_polyhedron.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs four separate timings one after another: recording display-list entries, building slab
// lists from clipped boxes, morphing a skinned packet and loading a bone palette. Each prepares
// its input before its clock starts, repeats the work for a fixed number of rounds, and prints a
// rate or a time per round. The input is generated from fixed seeds and formulas, so runs repeat
// the same work. The morph test replaces the global draw callbacks, and its replacements are still
// installed when the palette test runs.
double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The draw callback handed over with each entry. It can be empty because the lists here are only
// recorded and reset.
void noDraw(SRenderContext*) {}

void benchEntries() {
  auto list = std::make_unique<CDisplayList>();
  CBoundingBox box;
  box.min.set(-1, -2, -3);
  box.max.set(1, 2, 3);
  CMatrix rotation;
  rotation.setEulerAngles(CEulerAngles(0.3f, 0.2f, 0.1f));
  const int32_t frames = 2000;
  uint8_t data[64] = {};
  for (int32_t variant = 0; variant < 3; ++variant) {
    const auto start = Clock::now();
    uint64_t entries = 0;
    for (int32_t f = 0; f < frames; ++f) {
      list->reset();
      // Pushed after the reset and not popped, so each frame relies on reset to start again from
      // depth 0.
      if (variant == 2) list->pushMatrix(CVector(5, 0, 0), rotation);
      for (uint32_t i = 0; i < kDisplayListEntries; ++i) {
        // Adds 1 for an accepted entry and 0 for a null return, so refused entries do not inflate
        // the rate. Only variant 1 passes a size, which asks for the 64 bytes to be copied.
        entries += list->addPrimitive(box, noDraw, 0x45, variant == 1 ? 64 : 0, data) != nullptr;
      }
    }
    const double s = secondsSince(start);
    static const char* names[] = {"depth 0, pointer", "depth 0, 64 bytes copied", "depth 1, pointer"};
    std::printf("addPrimitive (%s): %.1f M entries/s\n", names[variant], entries / s / 1e6);
  }
}

void benchSlabs() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::vector<std::unique_ptr<CConvexPolyhedron>> polys;
  // The polyhedra share the global pools (512 vertices): a dozen at a time.
  for (int32_t i = 0; i < 12; ++i) {
    auto poly = std::make_unique<CConvexPolyhedron>();
    CBoundingBox box;
    box.min.set(-10, -5, -8);
    box.max.set(10, 5, 8);
    poly->setFromBox(box);
    for (int32_t c = 0; c < 10; ++c) {
      CVector n(unit(rng), unit(rng), unit(rng));
      const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      // A very short vector gives no dependable direction when scaled to unit length. Skipping it
      // still uses up the turn, so a polyhedron can get fewer than 10 cuts.
      if (len < 0.1f) continue;
      n.set(n.x / len, n.y / len, n.z / len);
      // The random value plus 1 lies between 0 and 2, so the plane distance lies between 3 and 9;
      // a draw of 0 gives 6.
      poly->clipByPlane(n, 3.0f + 3.0f * (unit(rng) + 1.0f));
    }
    // The cuts can leave nothing, and the averages printed below divide by the polyhedra kept
    // here.
    if (!poly->isEmpty()) polys.push_back(std::move(poly));
  }
  int32_t faces = 0;
  for (const auto& p : polys) {
    for (SPolyFace* f = p->faces; f != nullptr; f = f->next) ++faces;
  }
  SCullSlabList slabs;
  const int32_t rounds = 10000;
  const auto start = Clock::now();
  uint32_t total = 0;
  for (int32_t r = 0; r < rounds; ++r) {
    for (const auto& p : polys) {
      slabs.build(*p);
      total += slabs.count;
    }
  }
  const double s = secondsSince(start);
  std::printf("SCullSlabList::build: %.3f us per build (%.1f faces per polyhedron, %.1f slabs out)\n",
              s * 1e6 / (rounds * polys.size()), static_cast<double>(faces) / polys.size(),
              static_cast<double>(total) / (rounds * polys.size()));
}

void benchMorph() {
  const int32_t vertices = 5000;
  std::vector<uint8_t> data(static_cast<size_t>(vertices) * kBoneVertexBytes, 0);
  std::vector<uint16_t> faces(5000 * 3, 0);
  CRenderPacket packet;
  packet.init();
  packet.description = vertexDescBone();
  packet.vertexCount = vertices;
  packet.faceCount = 5000;
  packet.vertexData = data.data();
  packet.faceData = faces.data();
  // Four targets, each moving a quarter of the vertices.
  CMorphTarget targets[4];
  for (int32_t t = 0; t < 4; ++t) {
    targets[t].vertexChannel = t % 2;
    targets[t].setMorphCount(vertices / 4);
    for (int32_t i = 0; i < vertices / 4; ++i) {
      // The index i * 4 + t interleaves the targets: target 0 moves vertices 0, 4, 8 up to 4996
      // and target 3 moves 3 up to 4999, so each of the 5,000 vertices is moved by exactly one
      // target.
      targets[t].vertices[i] = {static_cast<uint32_t>(i * 4 + t), {0.1f, 0.2f, 0.3f}, {0, 0.1f, 0},
                                {0.1f, 0, 0}, {0, 0, 0.1f}};
    }
  }
  packet.morphCount = 4;
  packet.morphTargets = targets;
  SMorphWeights weights;
  weights.clear();
  weights.count = 4;
  for (int32_t t = 0; t < 4; ++t) {
    weights.targets[t] = t;
    weights.weights[t] = 0.25f;
  }
  // Starting from the defaults keeps the other callbacks filled in; the two replaced below would
  // otherwise select a material and draw.
  SContextDrawOps ops = defaultContextDrawOps();
  ops.select = [](CMaterialGen3*) {};
  ops.triangleList = [](const void*, int32_t, const uint16_t*, int32_t) {};
  setContextDrawOps(ops);
  CMaterialGen3 material;
  SRenderContext ctx;
  ctx.init();
  ctx.kind = kContextAsSet;
  const int32_t rounds = 2000;
  const auto start = Clock::now();
  for (int32_t r = 0; r < rounds; ++r) {
    CDemonSet::renderBoneMeshWithParams(&ctx, &packet, &material, &weights);
  }
  const double s = secondsSince(start);
  std::printf("morphed 5,000-vertex packet (4 targets, 5,000 moved vertices): %.1f us\n", s * 1e6 / rounds);
  // The arrays belong to this function, and targets, declared after packet, is destroyed before
  // it. Clearing the pointers leaves the packet's destructor no way to reach them.
  packet.vertexData = nullptr;
  packet.faceData = nullptr;
  packet.morphTargets = nullptr;
}

void benchPalette() {
  std::vector<float> bones(100 * 16, 0.0f);
  std::vector<float> offsets(100 * 3, 0.5f);
  for (int32_t b = 0; b < 100; ++b) {
    // Indices 0, 5, 10 and 15 are the diagonal, so each matrix is an identity with small extra
    // terms, such as 0.12 at index 12.
    for (int32_t i = 0; i < 16; ++i) bones[b * 16 + i] = (i % 5 == 0) ? 1.0f : 0.01f * i;
  }
  std::vector<uint32_t> list(65);
  // Element 0 holds the count and the 64 bone numbers follow it. As 37 shares no factor with 100,
  // the numbers 0, 37, 74, 11 and so on do not repeat.
  list[0] = 64;
  for (int32_t k = 0; k < 64; ++k) list[1 + k] = static_cast<uint32_t>((k * 37) % 100);
  const int32_t rounds = 200000;
  const auto start = Clock::now();
  volatile float sink = 0;
  for (int32_t r = 0; r < rounds; ++r) {
    CMini3D::setBonePalette(bones.data(), 100, list.data(), offsets.data());
    // Storing a result in a volatile each round keeps the compiler from dropping the work.
    sink = sink + CMini3D::getBonePalette()[12];
  }
  const double s = secondsSince(start);
  std::printf("setBonePalette (64 of 100 bones, with pivots): %.3f us\n", s * 1e6 / rounds);
}

}  // namespace

int main() {
  benchEntries();
  benchSlabs();
  benchMorph();
  benchPalette();
  return 0;
}
