// Particle-module benchmark: a plain program that prints a table. Run by
// hand: build/bench/bench_particles
//
// A steady effect of about 10,000 particles (a sphere emitter of 5,000 a
// second, 2 s lifetimes, acceleration, drag, a colour ramp, a size
// multiplier over life and a quad renderer), unsorted and sorted
// farthest first: particles simulated and drawn per second and ms per frame
// split into process, bounds and drawing (quads handed to the recording
// device), beside a plain loop over an array of the same particles doing the
// same steps (emit, forces, motion, size, colour, lifetime, bounds, depth
// sort, quad vertices) in the same run; the ratio is the module system's
// overhead. Then the same on the OpenGL device (SDL's offscreen window):
// the modules' frames drawn through the drawing layer beside a bare OpenGL
// loop (sys/d3d9/gl_bench_loop.h) stepping the same plain particles and
// drawing the same number of quads of about the same size on screen. The
// 256-instance manager figures are bench_effects_manager's.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <algorithm>

#include "base/io/memory_stream.h"
#include "base/math/bounding_box.h"
#include "platform/main_window.h"
#include "platform/renderer_table.h"
#include "render/render_device.h"
#include "render/vertex_types.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/renderer_start.h"
#include "render/texture_cache.h"
#include "sys/d3d9/gl_bench_loop.h"
#include "sys/d3d9/recording_device.h"
#include "render/device_startup.h"
#include "render/render_state_cache.h"
#include "base/math/color_pack.h"
#include "base/math/random.h"
#include "base/text/property_reader.h"
#include "effect_writer/effect_writer.h"
#include "effect_writer/particle_module_fields.h"
#include "effects/effect.h"
#include "effects/effect_instance.h"
#include "effects/effects_heap.h"
#include "effects/emitter_modules.h"
#include "effects/force_modules.h"
#include "effects/lifetime_modules.h"
#include "effects/particle_system.h"
#include "effects/quad_renderer.h"
#include "effects/variable.h"

namespace {

using Clock = std::chrono::steady_clock;

// At 5,000 particles a second living 2 s each, the steady population is about 5,000 x 2 = 10,000.
// particleEffect and SPlainSystem both read these constants, so a change here moves both sides
// together. The start size, the growth curve and the colours are written out separately in each
// and have to be edited in pairs.
constexpr float kRate = 5000.0f;
constexpr float kLife = 2.0f;
constexpr float kSpeed = 6.0f;
constexpr float kGravity = -32.0f;
constexpr float kDrag = 0.5f;
constexpr float kDt = 1.0f / 60.0f;
// 180 frames of 1/60 s make 3 s, longer than one 2 s lifetime, so deaths already balance births
// when timing starts. A longer kLife needs more warm-up frames, or the timed ones would include a
// population still growing.
constexpr int32_t kWarmFrames = 180;
constexpr int32_t kFrames = 600;
constexpr int32_t kGlWidth = 640;
constexpr int32_t kGlHeight = 480;

// Writes the description out as text and parses it back through CReader, then calls cache() before
// handing the effect over. A failed read ends the program, so callers get a loaded effect and
// don't test for null.
std::unique_ptr<CEffect> load(const SFxEffect& fx) {
  const std::string text = effectText(fx);
  CInStreamMemory stream(text.data(), static_cast<int32_t>(text.size()));
  CReader reader(&stream);
  auto effect = std::make_unique<CEffect>();
  String error;
  if (!effect->read(reader, error)) {
    std::printf("read failed: %s\n", error.c_str());
    std::exit(1);
  }
  effect->cache();
  return effect;
}

CKeyFramedARGB colourRamp() {
  CKeyFramedARGB ramp;
  ramp.type = CKeyFramedARGB::kTypeClamp;
  // The four values after the time are the end points SPlainSystem::step blends by hand: 1.0 -
  // 0.7u there runs from the second value here, 1.0, to 0.3 in the next key. Change both places
  // together.
  ramp.addKey(SColorKey{0.0f, 1.0f, 1.0f, 0.8f, 0.2f});
  ramp.addKey(SColorKey{1.0f, 0.0f, 0.3f, 0.3f, 0.3f});
  return ramp;
}

SFxEffect particleEffect(int32_t sortType) {
  SFxEffect fx;
  // Modules name their variables by position in this list: 0 rate, 1 life, 2 speed, 3 gravity, 4
  // drag, 5 grow, 6 size. The emitter's 2 and 0 below are speed and rate, and fxDragFields(4, 0)
  // takes drag. Inserting an entry in the middle shifts each later index.
  fx.variables = {fxFloatConstant("rate", kRate), fxFloatConstant("life", kLife), fxFloatConstant("speed", kSpeed),
                  fxVectorConstant("gravity", CVector(0.0f, kGravity, 0.0f)), fxFloatConstant("drag", kDrag),
                  fxFloatConstantCurve("grow", fxKeyCurve({0.0f, 1.0f, 1.0f, 3.0f})), fxFloatConstant("size", 0.5f)};
  SFxModule system;
  system.name = "system";
  system.type = eModule_ParticleSystem;
  system.base.frameIndex = 0;
  // These are positions in fx.modules, where the system is 0 and the quad renderer is last at 8.
  // runModules and runModulesGl fetch modules 0 and 8 by number, so reordering the list breaks
  // their casts as well as this one.
  system.base.children = {1, 2, 3, 4, 5, 6, 7, 8};
  system.own = fxParticleSystemFields(0);
  SFxModule emitter = fxModule("emitter", eModule_Emitter, 0, fxEmitterFields(32, true, 2, 0, false, -3, -3));
  emitter.base.shapeType = 3;  // sphere
  // A surface-only sphere of radius 1 matches the plain loop, which starts each particle at a unit
  // normal and sends it outwards along that normal.
  emitter.base.shapeFields = SFxFields().b("surfaceOnly", true).f("thickness", 0.0f).f("radius", 1.0f).b("hemisphere",
                                                                                                          false);
  SFxQuadRenderer quad;
  quad.sortType = sortType;
  quad.blendMode = 2;
  SFxModule quads = fxModule("quads", eModule_QuadRenderer, eFrameIndex_World, fxQuadRendererFields(32, quad));
  fx.modules = {system,
                emitter,
                fxModule("life", eModule_Lifetime, -3, fxLifetimeFields(1)),
                fxModule("size", eModule_InitialSize, -3, fxInitialSizeFields(32, false, -3, 6, 6)),
                fxModule("gravity", eModule_Acceleration, 0, fxAccelerationFields(3)),
                fxModule("drag", eModule_Drag, -3, fxDragFields(4, 0)),
                fxModule("colour", eModule_Color, -3, fxColorFields(colourRamp())),
                fxModule("grow", eModule_SizeMultiplier, -3, fxSizeMultiplierFields(5, 5, -3)), quads};
  fx.effectBase.children = {0};
  return fx;
}

// The same particles as plain structs.
struct SPlainParticle {
  CVector position;
  CVector velocity;
  CVector initialSize;
  CVector currentSize;
  // Negative only between emission and the first pass of the force loop, when it holds minus the
  // part of the frame the particle still has to live through.
  float age;
  float lifetime;
  uint32_t colour;
};

// Kept apart from randomSeed so that the plain loop draws its own sequence. It runs on from one
// plain run to the next until main sets it again for the bare loop.
uint32_t g_plainSeed = 12345u;
float plainUnit() {
  g_plainSeed = g_plainSeed * 1103515245u + 12345u;
  // Takes 24 bits, which a float holds exactly, so the largest result is 16777215 / 16777216 and
  // 1.0 is never returned.
  return static_cast<float>((g_plainSeed >> 8) & 0xFFFFFF) / 16777216.0f;
}

struct SPlainSystem {
  std::vector<SPlainParticle> particles;
  // Time since the last emission, measured at the end of a step; the starting -1 means nothing has
  // been emitted yet.
  float timer = -1.0f;

  void step(float dt) {
    // Emit: continuous at the rate, at offsets through the frame.
    const float period = 1.0f / kRate;
    // Counts the emissions that fall due in this frame. The first step gives int(83.33) + 1 = 84,
    // the extra one being the particle at offset 0. Later steps add the time left over: with
    // 0.0000667 s carried, 0.0167333 x 5000 = 83.67 gives 83.
    int32_t n = static_cast<int32_t>((timer < 0.0f ? 0.0f : timer + dt) * kRate);
    float start = period - timer;
    if (timer < 0.0f) {
      n = static_cast<int32_t>(dt * kRate) + 1;
      start = 0.0f;
    }
    // Subtracts the offset of the last emission from the frame: after the first step, 0.0166667 -
    // 83 x 0.0002 = 0.0000667 s. With n at 0 the expression reduces to timer + dt, so a frame too
    // short to emit still adds its time.
    timer = dt - (static_cast<float>(n - 1) * period + start);
    for (int32_t i = 0; i < n; ++i) {
      // A uniform height with a uniform angle spreads points evenly over a sphere's surface; the
      // fmax below keeps a rounding error near the poles from reaching the square root as a
      // negative number.
      const float z = plainUnit() * 2.0f - 1.0f;
      const float phi = plainUnit() * 6.2831853f;
      const float r = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
      const CVector normal(std::cos(phi) * r, std::sin(phi) * r, z);
      SPlainParticle p;
      p.position = normal;
      p.velocity = normal * kSpeed;
      p.initialSize = CVector(0.5f, 0.5f, 0.0f);
      p.currentSize = p.initialSize;
      // The offset into the frame minus dt, so the negated age is the time left in the frame. The
      // first particle of the first step gets -0.0166667 and moves for the whole frame; the last,
      // at offset 0.0166, moves for 0.0000667 s. This keeps one frame's particles from bunching
      // into a shell.
      p.age = (start + static_cast<float>(i) * period) - dt;
      p.lifetime = kLife;
      p.colour = 0xFFFFFFFFu;
      particles.push_back(p);
    }
    const float a = kGravity;
    for (SPlainParticle& p : particles) {
      const float s = p.age < 0.0f ? -p.age : dt;
      if (p.age < 0.0f) p.age = 0.0f;
      // Forces before motion.
      p.velocity.y += a * s;
      p.velocity = p.velocity * (1.0f - kDrag * s);
      // Uses the age before this step is added, so a new particle shows the start of both curves.
      // At age 1 s, t is 0.5, grow is 2 and the size goes from 0.5 to 1.0. A zero lifetime gives t
      // = 0 instead of a division by zero.
      const float t = p.lifetime == 0.0f ? 0.0f : p.age / p.lifetime;
      const float grow = t <= 0.0f ? 1.0f : t >= 1.0f ? 3.0f : 1.0f + 2.0f * t;
      p.currentSize = CVector(p.initialSize.x * grow, p.initialSize.y * grow, 0.0f);
      const float u = t <= 0.0f ? 0.0f : t >= 1.0f ? 1.0f : t;
      p.colour = packColorRGBA(1.0f - u, 1.0f - 0.7f * u, 0.8f - 0.5f * u, 0.2f + 0.1f * u);
      p.position += p.velocity * s;
      p.age += s;
    }
    for (size_t i = 0; i < particles.size();) {
      if (particles[i].age >= particles[i].lifetime) {
        // Fills the gap with the last particle, so removal costs the same at any position but
        // changes the order. The index stays put because the particle moved in has not been tested
        // yet.
        particles[i] = particles.back();
        particles.pop_back();
      } else {
        ++i;
      }
    }
  }

  CBoundingBox bounds() const {
    CBoundingBox box;
    box.setEmpty();
    // The sum of the two half sizes is never less than the distance to a corner: for 1.5 and 1.5
    // the radius is 3.0 while the corner lies 2.12 away. It avoids a square root per particle at
    // the price of a looser box.
    for (const SPlainParticle& p : particles) box.includeSphere(p.position, p.currentSize.x + p.currentSize.y);
    return box;
  }

  // Sorted farthest first when asked, then four 32-byte vertices a quad,
  // drawn in batches as the renderer does.
  void draw(bool sorted) {
    if (sorted) {
      std::vector<std::pair<float, uint32_t>> keys(particles.size());
      for (size_t i = 0; i < particles.size(); ++i) {
        // Sorts small depth and index pairs instead of whole particles. getPointDepth is handed
        // the address of x and reads the position from there, so it must stay three floats in a
        // row.
        keys[i] = {CMini3D::getPointDepth(&particles[i].position.x), static_cast<uint32_t>(i)};
      }
      std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
      // The reordering reads from a copy, since writing in place would overwrite particles that
      // later keys still refer to.
      std::vector<SPlainParticle> copy(particles);
      for (size_t i = 0; i < keys.size(); ++i) particles[i] = copy[keys[i].second];
    }
    // Room for 65,536 vertices of 8 floats; after the first call the size is unchanged and nothing
    // is allocated.
    vertices.resize(65536 * 8);
    int32_t queued = 0;
    for (const SPlainParticle& p : particles) {
      const float sx = p.currentSize.x;
      const float sy = p.currentSize.y;
      const float corners[4][4] = {{-sx, sy, 1, 0}, {-sx, -sy, 1, 1}, {sx, -sy, 0, 1}, {sx, sy, 0, 0}};
      for (const auto& c : corners) {
        float* v = &vertices[static_cast<size_t>(queued) * 8];
        v[0] = p.position.x + c[0];
        v[1] = p.position.y + c[1];
        v[2] = p.position.z;
        v[3] = 0.0f;
        // Copies the packed colour's bits into the float slot; an assignment would convert the
        // integer to a float value and change them.
        std::memcpy(&v[4], &p.colour, 4);
        v[5] = 0.0f;
        v[6] = c[2];
        v[7] = c[3];
        ++queued;
      }
      // Tested after a whole quad, so a batch can pass kQuadTextureBatch by up to four vertices,
      // and the buffer above must have room for them.
      if (queued > kQuadTextureBatch) {
        g_rendererTable.APIDLLquadList(vertexDescLit(), vertices.data(), queued, CMini3D::drawFlags());
        queued = 0;
      }
    }
    if (queued > 0) g_rendererTable.APIDLLquadList(vertexDescLit(), vertices.data(), queued, CMini3D::drawFlags());
  }

  std::vector<float> vertices;
};

struct STimes {
  double process = 0.0;
  double bounds = 0.0;
  double draw = 0.0;
  double particleFrames = 0.0;
};

// Moves t up to now as well as returning the time since it, so successive calls split a frame into
// adjoining stretches with no gap between them.
double since(Clock::time_point& t) {
  const Clock::time_point now = Clock::now();
  const double s = std::chrono::duration<double>(now - t).count();
  t = now;
  return s;
}

STimes runModules(int32_t sortType) {
  auto effect = load(particleEffect(sortType));
  CEffectInstance instance;
  instance.reset();
  instance.serial = 1;
  instance.effect = effect.get();
  instance.state = eEffectState_Active;
  if (!effect->instantiate(instance)) {
    std::printf("instantiate failed\n");
    std::exit(1);
  }
  auto* system = static_cast<CParticleSystem*>(effect->getModule(0));
  CPyrolumeModule* quads = effect->getModule(8);
  uint32_t context[16] = {0};
  for (int32_t f = 0; f < kWarmFrames; ++f) effect->process(kDt, instance);
  STimes times;
  for (int32_t f = 0; f < kFrames; ++f) {
    Clock::time_point t = Clock::now();
    effect->process(kDt, instance);
    times.process += since(t);
    CBoundingBox box;
    quads->getBounds(box, instance);
    times.bounds += since(t);
    quads->renderModule(context, instance);
    times.draw += since(t);
    // Summed over frames, so dividing by kFrames gives the average population and dividing by the
    // seconds gives particles per second.
    times.particleFrames += system->getParticleCount(instance);
  }
  instance.release();
  return times;
}

STimes runPlain(bool sorted) {
  SPlainSystem plain;
  for (int32_t f = 0; f < kWarmFrames; ++f) plain.step(kDt);
  STimes times;
  // The volatile store keeps the compiler from dropping the bounds pass, whose result nothing else
  // uses.
  volatile float sink = 0.0f;
  for (int32_t f = 0; f < kFrames; ++f) {
    Clock::time_point t = Clock::now();
    plain.step(kDt);
    times.process += since(t);
    sink = sink + plain.bounds().max.x;
    times.bounds += since(t);
    plain.draw(sorted);
    times.draw += since(t);
    times.particleFrames += static_cast<double>(plain.particles.size());
  }
  return times;
}

// The modules' frames on the OpenGL device: process, bounds, then the
// quads drawn in a scene that is presented. The drawing column holds the
// scene and its presentation; the card runs a frame or two behind, which the
// average over all frames absorbs.
STimes runModulesGl(int32_t sortType) {
  auto effect = load(particleEffect(sortType));
  CEffectInstance instance;
  instance.reset();
  instance.serial = 1;
  instance.effect = effect.get();
  instance.state = eEffectState_Active;
  if (!effect->instantiate(instance)) {
    std::printf("instantiate failed\n");
    std::exit(1);
  }
  auto* system = static_cast<CParticleSystem*>(effect->getModule(0));
  CPyrolumeModule* quads = effect->getModule(8);
  uint32_t context[16] = {0};
  // Warm-up and timed frames share this body so that both do the same work; a null pointer leaves
  // the frame uncounted.
  const auto frame = [&](STimes* times) {
    Clock::time_point t = Clock::now();
    effect->process(kDt, instance);
    if (times != nullptr) times->process += since(t);
    CBoundingBox box;
    quads->getBounds(box, instance);
    if (times != nullptr) times->bounds += since(t);
    CMini3D::beginScene();
    CMini3D::clearWithColour(1 | 2, 0xFF000000u);
    // This is a global that outlives the frame, so it is switched on just for the quads and put
    // back before the scene ends.
    g_mini3d.blendEnabled = 1;
    quads->renderModule(context, instance);
    g_mini3d.blendEnabled = 0;
    CMini3D::endScene();
    CMini3D::flip();
    if (times != nullptr) {
      times->draw += since(t);
      times->particleFrames += system->getParticleCount(instance);
    }
  };
  for (int32_t f = 0; f < kWarmFrames; ++f) frame(nullptr);
  STimes times;
  for (int32_t f = 0; f < kFrames; ++f) frame(&times);
  instance.release();
  return times;
}

// The bare loop: the plain particles stepped and bounded as before, each
// particle's quad projected by hand (camera at z = -20 looking down +z,
// the layer's 90 degree view) into pretransformed vertices and drawn in
// batches through one streaming ring (untextured and unblended: the ring's
// own program; the modules' quads are textured and added), counter-clockwise
// on screen so that no culling drops them; finished on the card at the end.
STimes runPlainBareGl(int32_t width, int32_t height) {
  constexpr int32_t kQuadsPerDraw = 4096;
  CBareGlRing ring(width, height, 1u << 23, 1u << 22);
  STimes times;
  if (!ring.ready()) {
    std::printf("bare loop: no OpenGL entry points\n");
    return times;
  }
  // The index pattern never changes, so it is built once for the largest batch. Quad 1 becomes 4,
  // 5, 6 and 4, 6, 7. With 4,096 quads the highest index is 16,383, which fits 16 bits; more than
  // 16,384 quads would not.
  std::vector<uint16_t> indices(kQuadsPerDraw * 6);
  for (int32_t q = 0; q < kQuadsPerDraw; ++q) {
    const uint16_t b = static_cast<uint16_t>(q * 4);
    const uint16_t quad[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2), b,
                              static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3)};
    std::memcpy(&indices[static_cast<size_t>(q) * 6], quad, sizeof(quad));
  }
  struct SVertex {
    float x, y, z, rhw;
    uint32_t colour;
    // Pads the vertex to 32 bytes, the size the plain loop's quads use, so both upload the same
    // amount per vertex.
    uint32_t pad[3];
  };
  std::vector<SVertex> vertices(static_cast<size_t>(kQuadsPerDraw) * 4);
  const float halfW = 0.5f * static_cast<float>(width);
  const float halfH = 0.5f * static_cast<float>(height);
  SPlainSystem plain;
  volatile float sink = 0.0f;
  const auto frame = [&](STimes* t0) {
    Clock::time_point t = Clock::now();
    plain.step(kDt);
    if (t0 != nullptr) t0->process += since(t);
    sink = sink + plain.bounds().max.x;
    if (t0 != nullptr) t0->bounds += since(t);
    int32_t queued = 0;
    for (const SPlainParticle& p : plain.particles) {
      const float depth = p.position.z + 20.0f;
      // Skips particles at or behind the camera before the division by depth. They still count in
      // particleFrames, which takes the whole array.
      if (depth < 0.1f) continue;
      const float k = 1.0f / depth;
      const float cx = halfW + p.position.x * k * halfW;
      // Scales y by half the width too, which keeps quads square on a 640 x 480 target; the minus
      // is there because screen y grows downwards. At depth 20, x = 10 lands at 320 + 10 / 20 x
      // 320 = 480, and a half size of 0.5 covers 8 pixels.
      const float cy = halfH - p.position.y * k * halfW;
      const float sx = p.currentSize.x * k * halfW;
      const float sy = p.currentSize.y * k * halfW;
      const float corners[4][2] = {{-sx, -sy}, {sx, -sy}, {sx, sy}, {-sx, sy}};
      for (const auto& c : corners) {
        SVertex& v = vertices[static_cast<size_t>(queued++)];
        v = {cx + c[0], cy + c[1], 0.5f, k, p.colour, {0, 0, 0}};
      }
      // Equality is enough because queued grows by four and the capacity is a multiple of four;
      // the flush comes before the next quad could write past the end.
      if (queued == kQuadsPerDraw * 4) {
        ring.draw(vertices.data(), static_cast<uint32_t>(queued * sizeof(SVertex)), indices.data(),
                  static_cast<uint32_t>(queued / 4 * 6));
        queued = 0;
      }
    }
    if (queued > 0) {
      ring.draw(vertices.data(), static_cast<uint32_t>(queued * sizeof(SVertex)), indices.data(),
                static_cast<uint32_t>(queued / 4 * 6));
    }
    if (t0 != nullptr) {
      t0->draw += since(t);
      t0->particleFrames += static_cast<double>(plain.particles.size());
    }
  };
  for (int32_t f = 0; f < kWarmFrames; ++f) frame(nullptr);
  // Waits for the warm-up draws so that their work on the card isn't charged to the timed frames.
  // The finish after the loop is timed and added to drawing, so work still queued there is
  // counted.
  ring.finish();
  for (int32_t f = 0; f < kFrames; ++f) frame(&times);
  Clock::time_point t = Clock::now();
  ring.finish();
  times.draw += since(t);
  return times;
}

void report(const char* what, const STimes& modules, const STimes& plain, const char* other = "plain loop") {
  const auto ms = [](double seconds) { return seconds * 1000.0 / kFrames; };
  std::printf("%s: %.0f particles on average\n", what, modules.particleFrames / kFrames);
  std::printf("  ms per frame     process   bounds   drawing   total\n");
  std::printf("  modules         %8.3f %8.3f %9.3f %7.3f\n", ms(modules.process), ms(modules.bounds), ms(modules.draw),
              ms(modules.process + modules.bounds + modules.draw));
  std::printf("  %-15s %8.3f %8.3f %9.3f %7.3f\n", other, ms(plain.process), ms(plain.bounds), ms(plain.draw),
              ms(plain.process + plain.bounds + plain.draw));
  // Rates cover all three stages. The printed ratio is plain over modules, so 2.00 means the plain
  // loop handles twice as many particles per second.
  const double moduleRate = modules.particleFrames / (modules.process + modules.bounds + modules.draw);
  const double plainRate = plain.particleFrames / (plain.process + plain.bounds + plain.draw);
  std::printf("  particles simulated and drawn / s: modules %.3g, %s %.3g, ratio %.2f\n", moduleRate, other,
              plainRate, plainRate / moduleRate);
}

}  // namespace

int main() {
  // The final 0 leaves a driver already set in the environment alone.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  installRecordingRenderSystem();
  displayMode = 1;
  screenWidth = 640;
  screenHeight = 480;
  String error;
  if (!startRenderer(reinterpret_cast<HWND>(0x100), &error)) {
    std::fprintf(stderr, "no recording renderer: %s\n", error.c_str());
    return 1;
  }
  g_mini3d.deviceReady = 1;
  CMini3D::initRenderStates();
  CMini3D::allocTextureCache(16);
  setTextureRecoveryHook(&makeMissingTexture);
  const float camera[3] = {0.0f, 0.0f, -20.0f};
  CMini3D::setCameraPosition(camera);

  // The heap, the variables and the module registrations are set up once and serve both devices,
  // so the heap is shut down only at the later exits.
  initEffectsHeap();
  nameBuiltinVariables();
  registerEmitterModules();
  registerLifetimeModules();
  registerForceModules();
  registerQuadRenderer();

  // Set again before each module run so that sorted and unsorted effects start from the same
  // random state.
  randomSeed = 12345;
  const STimes unsorted = runModules(0);
  const STimes plainUnsorted = runPlain(false);
  randomSeed = 12345;
  const STimes sorted = runModules(1);
  const STimes plainSorted = runPlain(true);
  std::printf("%d frames of 1/60 s on the recording device\n", kFrames);
  report("unsorted", unsorted, plainUnsorted);
  report("sorted farthest first", sorted, plainSorted);

  // The recording device is taken down completely, then the shared renderer table, hooks and
  // cached states are cleared, because the OpenGL device uses the same globals.
  CMini3D::freeTextureCache();
  CMini3D::closeDevice();
  shutdownRenderer();
  uninstallRecordingRenderSystem();

  // The OpenGL device in an offscreen window.
  setRenderSystemFactory(nullptr);
  clearRendererTable();
  resetRendererState();
  resetRenderStateCache();
  g_renderHooks = {};
  CMini3D::resetRenderState();
  CMini3D::init();
  displayMode = 1;
  gameResolutionWidth = kGlWidth;
  gameResolutionHeight = kGlHeight;
  createMainWindow();
  if (!CMini3D::startGraphics(&error)) {
    std::printf("no OpenGL device: %s\n", error.c_str());
    shutdownEffectsHeap();
    // Returns success, since the recording device's tables have already been printed.
    return 0;
  }
  CMini3D::allocTextureCache(16);
  CMini3D::setCameraPosition(camera);
  randomSeed = 12345;
  const STimes glUnsorted = runModulesGl(0);
  randomSeed = 12345;
  const STimes glSorted = runModulesGl(1);
  // The bare loop last: it leaves the device's cached bindings behind.
  g_plainSeed = 12345u;
  const STimes bare = runPlainBareGl(kGlWidth, kGlHeight);
  std::printf("%d frames of 1/60 s on the OpenGL device, %dx%d offscreen, additive quads\n", kFrames, kGlWidth,
              kGlHeight);
  // One bare run serves both reports. It never sorts, so in the sorted comparison the cost of
  // sorting falls on the modules alone.
  report("unsorted, beside the bare OpenGL loop", glUnsorted, bare, "bare GL loop");
  report("sorted farthest first, beside the bare OpenGL loop", glSorted, bare, "bare GL loop");

  shutdownEffectsHeap();
  CMini3D::freeTextureCache();
  CMini3D::closeDevice();
  CMini3D::shutdown();
  shutdownMainWindow();
  return 0;
}
