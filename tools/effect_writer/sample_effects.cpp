#include "effect_writer/sample_effects.h"

#include "effect_writer/particle_module_fields.h"

namespace sample_effects {
namespace {

constexpr int32_t kVersion = 32;

// Module types and built-in references of the effect files.
constexpr int32_t kParticleSystem = 1;
constexpr int32_t kEmitter = 2;
constexpr int32_t kInitialSize = 4;
constexpr int32_t kInitialOrientation = 5;
constexpr int32_t kInitialRotationRate = 6;
constexpr int32_t kLifetime = 8;
constexpr int32_t kAcceleration = 9;
constexpr int32_t kDrag = 10;
constexpr int32_t kSizeMultiplier = 12;
constexpr int32_t kColor = 13;
constexpr int32_t kQuadRenderer = 16;
constexpr int32_t kStripRenderer = 17;
constexpr int32_t kMetaEffect = 18;
constexpr int32_t kCollisionPlane = 19;
constexpr int32_t kFrameWorld = -2;
constexpr int32_t kFrameNone = -3;
constexpr int32_t kFrameFaceCamera = -5;
constexpr int32_t kInitialVelocity = 3;
constexpr int32_t kOne = -3;
constexpr int32_t kZeroFloat = -2;
constexpr int32_t kShapePoint = 2;
constexpr int32_t kShapeSphere = 3;
constexpr int32_t kShapeBox = 4;
constexpr int32_t kFrameChild = 4;
constexpr int32_t kZeroOrient = -5;
constexpr int32_t kAdditive = 1;

// The effect's first module: a particle system in the effect's frame over
// modules 1 ... n.
SFxEffect systemOver(const std::vector<SFxVariable>& variables, const std::vector<SFxModule>& modules) {
  SFxEffect fx;
  fx.version = kVersion;
  fx.variables = variables;
  SFxModule system;
  system.name = "system";
  system.type = kParticleSystem;
  system.base.frameIndex = 0;
  for (size_t i = 0; i < modules.size(); ++i) system.base.children.push_back(static_cast<int32_t>(i + 1));
  system.own = fxParticleSystemFields(0);
  fx.modules.push_back(system);
  for (const SFxModule& m : modules) fx.modules.push_back(m);
  fx.effectBase.children = {0};
  return fx;
}

SFxModule pointEmitter(int32_t speed, int32_t rate, bool bursts, int32_t perBurst, int32_t between) {
  SFxModule m = fxModule("emitter", kEmitter, 0, fxEmitterFields(kVersion, false, speed, rate, bursts, perBurst, between));
  m.base.shapeType = kShapePoint;
  m.base.shapeFields = SFxFields().b("surfaceOnly", false).f("thickness", 0.0f);
  return m;
}

SFxModule sphereEmitter(float radius, bool hemisphere, int32_t speed, int32_t rate, bool bursts, int32_t perBurst,
                        int32_t between) {
  SFxModule m = fxModule("emitter", kEmitter, 0, fxEmitterFields(kVersion, true, speed, rate, bursts, perBurst, between));
  m.base.shapeType = kShapeSphere;
  m.base.shapeFields =
      SFxFields().b("surfaceOnly", true).f("thickness", 0.0f).f("radius", radius).b("hemisphere", hemisphere);
  return m;
}

// An emitter filling a box, in frame 1.
SFxModule boxEmitter(const CVector& size, int32_t speed, int32_t rate, bool bursts, int32_t perBurst, int32_t between) {
  SFxModule m = fxModule("emitter", kEmitter, 1, fxEmitterFields(kVersion, true, speed, rate, bursts, perBurst, between));
  m.base.shapeType = kShapeBox;
  m.base.shapeFields = fxBoxFields(false, 0.0f, size, false);
  return m;
}

// The loading screen's camera sits where its effects are started and looks
// down +z with the field of view 1.0 (x within +-z at 4:3, y within +-0.75z)
// and its near clip 1 unit away, so its water is emitted from a box in front
// of it: frame 1 sits at `centre` (the variable `centreVariable`) from the
// instance, unturned. The boxes lie mostly between the screen's bars (view
// y from -0.15 z to 0.5 z), where the bass swims.
void placeEmitterFrame(SFxEffect& fx, int32_t centreVariable) {
  SFxFrame frame;
  frame.type = kFrameChild;
  frame.positionParent = 0;
  frame.orientParent = 0;
  frame.position = centreVariable;
  frame.orientation = kZeroOrient;
  fx.frames.push_back(frame);
}

CKeyFramedARGB ramp(float a0, float r0, float g0, float b0, float a1, float r1, float g1, float b1) {
  CKeyFramedARGB curve;
  curve.type = CKeyFramedARGB::kTypeClamp;
  curve.addKey(SColorKey{0.0f, a0, r0, g0, b0});
  curve.addKey(SColorKey{1.0f, a1, r1, g1, b1});
  return curve;
}

// One colour added to the view that fades in to alpha over the first fifth
// of a life and out over the last half; the colour is scaled by the alpha
// too, since a blend that adds the colour whole reads no alpha.
CKeyFramedARGB fadeInOut(float alpha, float r, float g, float b) {
  CKeyFramedARGB curve;
  curve.type = CKeyFramedARGB::kTypeClamp;
  curve.addKey(SColorKey{0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
  curve.addKey(SColorKey{0.2f, alpha, r * alpha, g * alpha, b * alpha});
  curve.addKey(SColorKey{0.5f, alpha, r * alpha, g * alpha, b * alpha});
  curve.addKey(SColorKey{1.0f, 0.0f, 0.0f, 0.0f, 0.0f});
  return curve;
}

}  // namespace

SFxEffect splash() { return splash(SFxQuadRenderer{}); }

SFxEffect splash(SFxQuadRenderer quad) { return splash(quad, SSplashShape{}); }

SFxEffect splash(SFxQuadRenderer quad, const SSplashShape& shape) {
  // Variables: 0 rate or per burst, 1 life, 2 speed, 3 gravity, 4 size,
  // 5 growth, 6 between bursts.
  quad.blendMode = kAdditive;
  SFxModule emitter = shape.burst ? sphereEmitter(0.3f, true, 2, kZeroFloat, true, 0, 6)
                                  : sphereEmitter(0.3f, true, 2, 0, false, kOne, kOne);
  const float b = shape.brightness;
  return systemOver({fxFloatConstant("rate", shape.count), fxFloatConstant("life", shape.life),
                     fxFloatRange("speed", shape.speedLow, shape.speedHigh),
                     fxVectorConstant("gravity", CVector(0.0f, -shape.fall, 0.0f)),
                     fxFloatRange("size", shape.sizeLow, shape.sizeHigh),
                     fxFloatConstantCurve("growth", fxKeyCurve({0.0f, 1.0f, 1.0f, shape.growth})),
                     fxFloatConstant("between", 100.0f)},
                    {emitter, fxModule("life", kLifetime, kFrameNone, fxLifetimeFields(1)),
                     fxModule("size", kInitialSize, kFrameNone, fxInitialSizeFields(kVersion, false, kOne, 4, 4)),
                     fxModule("gravity", kAcceleration, kFrameWorld, fxAccelerationFields(3)),
                     fxModule("colour", kColor, kFrameNone,
                              fxColorFields(ramp(0.9f, 0.8f * b, 0.9f * b, 1.0f * b, 0.0f, 0.3f * b, 0.5f * b, 0.9f * b))),
                     fxModule("grow", kSizeMultiplier, kFrameNone, fxSizeMultiplierFields(5, 5, kOne)),
                     fxModule("quads", kQuadRenderer, shape.faceCamera ? kFrameFaceCamera : kFrameWorld,
                              fxQuadRendererFields(kVersion, quad))});
}

SFxEffect propWash(SFxQuadRenderer quad) {
  // Variables: 0 rate, 1 life, 2 speed, 3 rise, 4 size, 5 emitter centre.
  // From a 1.5-ft box about the instance, rising 0.4 ft/s/s for 1.5 s with
  // up to 0.2 ft/s of their own: under 0.8 ft above the instance.
  quad.blendMode = kAdditive;
  SFxEffect fx =
      systemOver({fxFloatConstant("rate", 20.0f), fxFloatConstant("life", 1.5f), fxFloatRange("speed", 0.05f, 0.2f),
                  fxVectorConstant("rise", CVector(0.0f, 0.4f, 0.0f)), fxFloatRange("size", 0.015f, 0.035f),
                  fxVectorConstant("centre", CVector(0.0f, -0.25f, 0.0f))},
                 {boxEmitter(CVector(1.5f, 0.5f, 1.5f), 2, 0, false, kOne, kOne),
                  fxModule("life", kLifetime, kFrameNone, fxLifetimeFields(1)),
                  fxModule("size", kInitialSize, kFrameNone, fxInitialSizeFields(kVersion, false, kOne, 4, 4)),
                  fxModule("rise", kAcceleration, kFrameWorld, fxAccelerationFields(3)),
                  fxModule("colour", kColor, kFrameNone, fxColorFields(fadeInOut(0.5f, 0.85f, 0.92f, 1.0f))),
                  fxModule("quads", kQuadRenderer, kFrameFaceCamera, fxQuadRendererFields(kVersion, quad))});
  placeEmitterFrame(fx, 5);
  return fx;
}

SFxEffect wakeRibbon() {
  // Variables: 0 rate, 1 life, 2 width.
  SFxStripRenderer strip;
  strip.orientStyle = 1;
  strip.blendMode = kAdditive;
  strip.vRepeat = 2.0f;
  return systemOver({fxFloatConstant("rate", 20.0f), fxFloatConstant("life", 1.5f), fxFloatConstant("width", 0.4f)},
                    {pointEmitter(kZeroFloat, 0, false, kOne, kOne),
                     fxModule("life", kLifetime, kFrameNone, fxLifetimeFields(1)),
                     fxModule("width", kInitialSize, kFrameNone, fxInitialSizeFields(kVersion, false, kOne, 2, 2)),
                     fxModule("colour", kColor, kFrameNone, fxColorFields(ramp(0.8f, 0.9f, 0.95f, 1.0f, 0.0f, 0.6f, 0.8f, 1.0f))),
                     fxModule("ribbon", kStripRenderer, kFrameWorld, fxStripRendererFields(kVersion, strip))});
}

SFxEffect sparks() {
  // Variables: 0 per burst, 1 between bursts, 2 life, 3 speed, 4 gravity,
  // 5 drag, 6 size, 7 share of life (percent) at which the child starts.
  SFxQuadRenderer quad;
  quad.blendMode = kAdditive;
  return systemOver({fxFloatConstant("perBurst", 12.0f), fxFloatConstant("between", 0.4f),
                     fxFloatRange("life", 0.5f, 0.9f), fxFloatRange("speed", 4.0f, 7.0f),
                     fxVectorConstant("gravity", CVector(0.0f, -6.0f, 0.0f)), fxFloatConstant("drag", 1.5f),
                     fxFloatConstant("size", 0.05f), fxFloatConstant("half", 50.0f)},
                    {sphereEmitter(0.05f, true, 3, kZeroFloat, true, 0, 1),
                     fxModule("life", kLifetime, kFrameNone, fxLifetimeFields(2)),
                     fxModule("size", kInitialSize, kFrameNone, fxInitialSizeFields(kVersion, false, kOne, 6, 6)),
                     fxModule("gravity", kAcceleration, kFrameWorld, fxAccelerationFields(4)),
                     fxModule("drag", kDrag, kFrameNone, fxDragFields(5, 0)),
                     fxModule("colour", kColor, kFrameNone, fxColorFields(ramp(1.0f, 1.0f, 0.9f, 0.4f, 0.2f, 1.0f, 0.3f, 0.1f))),
                     fxModule("smoke", kMetaEffect, kFrameWorld, fxMetaEffectFields(kVersion, "fx_smoke.pyx", 7, false)),
                     fxModule("quads", kQuadRenderer, kFrameWorld, fxQuadRendererFields(kVersion, quad))});
}

SFxEffect smoke() {
  // Variables: 0 per burst, 1 between, 2 life, 3 rise, 4 size, 5 growth.
  SFxQuadRenderer quad;
  quad.sortType = 1;
  SFxEffect fx = systemOver(
      {fxFloatConstant("perBurst", 1.0f), fxFloatConstant("between", 100.0f), fxFloatConstant("life", 1.2f),
       fxVectorConstant("rise", CVector(0.0f, 0.8f, 0.0f)), fxFloatConstant("size", 0.2f),
       fxFloatConstantCurve("growth", fxKeyCurve({0.0f, 1.0f, 1.0f, 3.0f}))},
      {pointEmitter(kZeroFloat, kZeroFloat, true, 0, 1), fxModule("life", kLifetime, kFrameNone, fxLifetimeFields(2)),
       fxModule("size", kInitialSize, kFrameNone, fxInitialSizeFields(kVersion, false, kOne, 4, 4)),
       fxModule("rise", kAcceleration, kFrameWorld, fxAccelerationFields(3)),
       fxModule("colour", kColor, kFrameNone, fxColorFields(ramp(0.6f, 0.5f, 0.5f, 0.5f, 0.0f, 0.3f, 0.3f, 0.3f))),
       fxModule("grow", kSizeMultiplier, kFrameNone, fxSizeMultiplierFields(5, 5, kOne)),
       fxModule("quads", kQuadRenderer, kFrameWorld, fxQuadRendererFields(kVersion, quad))});
  fx.duration = 1.5f;
  return fx;
}

SFxEffect debris() {
  // Variables: 0 per burst, 1 between, 2 life, 3 speed, 4 gravity, 5 size,
  // 6 spin, 7 bounce.
  SFxCoefficients bounce;
  bounce.cor = 7;
  return systemOver(
      {fxFloatConstant("perBurst", 8.0f), fxFloatConstant("between", 1.0f), fxFloatConstant("life", 2.5f),
       fxFloatRange("speed", 3.0f, 5.0f), fxVectorConstant("gravity", CVector(0.0f, -9.8f, 0.0f)),
       fxFloatRange("size", 0.1f, 0.2f), fxOrientRandom("spin", true, true, true), fxFloatConstant("bounce", 0.4f)},
      {sphereEmitter(0.2f, true, 3, kZeroFloat, true, 0, 1),
       fxModule("life", kLifetime, kFrameNone, fxLifetimeFields(2)),
       fxModule("size", kInitialSize, kFrameNone, fxInitialSizeFields(kVersion, false, kOne, 5, 5)),
       fxModule("turn", kInitialOrientation, kFrameNone, fxInitialOrientationFields(kVersion, 6, 0)),
       fxModule("spin", kInitialRotationRate, kFrameNone, fxInitialRotationRateFields(6)),
       fxModule("gravity", kAcceleration, kFrameWorld, fxAccelerationFields(4)),
       fxModule("ground", kCollisionPlane, kFrameWorld, fxCollisionPlaneFields(kVersion, true, 0.0f, bounce, "")),
       fxModule("quads", kQuadRenderer, kFrameWorld, fxQuadRendererFields(kVersion, SFxQuadRenderer{}))});
}

SFxEffect waterBubbles() {
  // Variables: 0 rate, 1 life, 2 speed, 3 rise, 4 size, 5 emitter centre.
  SFxQuadRenderer quad;
  quad.blendMode = kAdditive;
  SFxEffect fx =
      systemOver({fxFloatConstant("rate", 30.0f), fxFloatConstant("life", 3.0f), fxFloatRange("speed", 0.05f, 0.15f),
                  fxVectorConstant("rise", CVector(0.0f, 0.3f, 0.0f)), fxFloatRange("size", 0.06f, 0.15f),
                  fxVectorConstant("centre", CVector(0.0f, 0.5f, 11.0f))},
                 {boxEmitter(CVector(12.0f, 4.0f, 10.0f), 2, 0, false, kOne, kOne),
                  fxModule("life", kLifetime, kFrameNone, fxLifetimeFields(1)),
                  fxModule("size", kInitialSize, kFrameNone, fxInitialSizeFields(kVersion, false, kOne, 4, 4)),
                  fxModule("rise", kAcceleration, kFrameWorld, fxAccelerationFields(3)),
                  fxModule("colour", kColor, kFrameNone, fxColorFields(ramp(0.7f, 0.8f, 0.9f, 1.0f, 0.0f, 0.8f, 0.9f, 1.0f))),
                  fxModule("quads", kQuadRenderer, kFrameWorld, fxQuadRendererFields(kVersion, quad))});
  placeEmitterFrame(fx, 5);
  return fx;
}

SFxEffect waterDebris() {
  // Variables: 0 rate, 1 life, 2 speed, 3 sink, 4 size, 5 spin, 6 emitter
  // centre.
  SFxQuadRenderer quad;
  quad.sortType = 1;
  SFxEffect fx =
      systemOver({fxFloatConstant("rate", 20.0f), fxFloatConstant("life", 4.0f), fxFloatRange("speed", 0.02f, 0.08f),
                  fxVectorConstant("sink", CVector(0.0f, -0.05f, 0.0f)), fxFloatRange("size", 0.04f, 0.1f),
                  fxOrientRandom("spin", true, true, true), fxVectorConstant("centre", CVector(0.0f, 1.5f, 13.0f))},
                 {boxEmitter(CVector(16.0f, 6.0f, 10.0f), 2, 0, false, kOne, kOne),
                  fxModule("life", kLifetime, kFrameNone, fxLifetimeFields(1)),
                  fxModule("size", kInitialSize, kFrameNone, fxInitialSizeFields(kVersion, false, kOne, 4, 4)),
                  fxModule("turn", kInitialOrientation, kFrameNone, fxInitialOrientationFields(kVersion, 5, 0)),
                  fxModule("sink", kAcceleration, kFrameWorld, fxAccelerationFields(3)),
                  fxModule("colour", kColor, kFrameNone, fxColorFields(ramp(0.8f, 0.4f, 0.35f, 0.2f, 0.0f, 0.3f, 0.3f, 0.2f))),
                  fxModule("quads", kQuadRenderer, kFrameWorld, fxQuadRendererFields(kVersion, quad))});
  placeEmitterFrame(fx, 6);
  return fx;
}

SFxEffect waterBeams() {
  // Variables: 0 per burst, 1 between, 2 life, 3 size, 4 growth, 5 emitter
  // centre.
  SFxQuadRenderer quad;
  quad.blendMode = kAdditive;
  SFxEffect fx = systemOver(
      {fxFloatConstant("perBurst", 2.0f), fxFloatConstant("between", 1.5f), fxFloatConstant("life", 3.0f),
       fxFloatRange("size", 1.0f, 2.0f), fxFloatConstantCurve("growth", fxKeyCurve({0.0f, 1.0f, 1.0f, 1.5f})),
       fxVectorConstant("centre", CVector(0.0f, 3.5f, 12.0f))},
      {boxEmitter(CVector(12.0f, 3.0f, 6.0f), kZeroFloat, kZeroFloat, true, 0, 1),
       fxModule("life", kLifetime, kFrameNone, fxLifetimeFields(2)),
       fxModule("size", kInitialSize, kFrameNone, fxInitialSizeFields(kVersion, false, kOne, 3, 3)),
       fxModule("colour", kColor, kFrameNone, fxColorFields(ramp(0.25f, 0.7f, 0.9f, 1.0f, 0.0f, 0.5f, 0.8f, 1.0f))),
       fxModule("grow", kSizeMultiplier, kFrameNone, fxSizeMultiplierFields(4, 4, kOne)),
       fxModule("quads", kQuadRenderer, kFrameWorld, fxQuadRendererFields(kVersion, quad))});
  placeEmitterFrame(fx, 5);
  return fx;
}

// The lake's ambience is faint light added to the view, small and sparse:
// the view stays the lake's. Its particles live in the world: the water
// moves a running instance with the camera, which moves where new ones are
// emitted, not those already out.
namespace {
void emitIntoTheWorld(SFxEffect& fx) { fx.modules[0].base.frameIndex = kFrameWorld; }
}  // namespace

SFxEffect underwaterBeams(SFxQuadRenderer quad) {
  // Variables: 0 per burst, 1 between, 2 life, 3 width, 4 height, 5 emitter
  // centre. Shafts 5 to 5.5 ft tall centred 3 to 4.5 ft down: their tops
  // stay under the instance's height.
  quad.billboardAxis = 2;
  quad.billboardStyle = 1;
  quad.blendMode = kAdditive;
  SFxEffect fx = systemOver(
      {fxFloatConstant("perBurst", 1.0f), fxFloatConstant("between", 0.5f), fxFloatConstant("life", 4.0f),
       fxFloatRange("width", 0.3f, 0.5f), fxFloatRange("height", 2.5f, 2.75f),
       fxVectorConstant("centre", CVector(0.0f, -3.75f, 0.0f))},
      {boxEmitter(CVector(32.0f, 1.5f, 32.0f), kZeroFloat, kZeroFloat, true, 0, 1),
       fxModule("life", kLifetime, kFrameNone, fxLifetimeFields(2)),
       fxModule("size", kInitialSize, kFrameNone, fxInitialSizeFields(kVersion, false, kOne, 3, 4)),
       fxModule("colour", kColor, kFrameNone, fxColorFields(fadeInOut(0.06f, 0.75f, 0.85f, 0.9f))),
       fxModule("quads", kQuadRenderer, kFrameWorld, fxQuadRendererFields(kVersion, quad))});
  placeEmitterFrame(fx, 5);
  emitIntoTheWorld(fx);
  return fx;
}

SFxEffect underwaterDebris(SFxQuadRenderer quad) {
  // Variables: 0 rate, 1 life, 2 speed, 3 sink, 4 size, 5 emitter centre.
  // Specks from 4 ft down to 2 ft up, drifting and sinking slowly.
  quad.blendMode = kAdditive;
  SFxEffect fx =
      systemOver({fxFloatConstant("rate", 12.0f), fxFloatConstant("life", 5.0f), fxFloatRange("speed", 0.02f, 0.06f),
                  fxVectorConstant("sink", CVector(0.0f, -0.03f, 0.0f)), fxFloatRange("size", 0.004f, 0.008f),
                  fxVectorConstant("centre", CVector(0.0f, -1.0f, 0.0f))},
                 {boxEmitter(CVector(24.0f, 6.0f, 24.0f), 2, 0, false, kOne, kOne),
                  fxModule("life", kLifetime, kFrameNone, fxLifetimeFields(1)),
                  fxModule("size", kInitialSize, kFrameNone, fxInitialSizeFields(kVersion, false, kOne, 4, 4)),
                  fxModule("sink", kAcceleration, kFrameWorld, fxAccelerationFields(3)),
                  fxModule("colour", kColor, kFrameNone, fxColorFields(fadeInOut(0.35f, 0.5f, 0.45f, 0.35f))),
                  fxModule("quads", kQuadRenderer, kFrameFaceCamera, fxQuadRendererFields(kVersion, quad))});
  placeEmitterFrame(fx, 5);
  emitIntoTheWorld(fx);
  return fx;
}

SFxEffect underwaterBubbles(SFxQuadRenderer quad) {
  // Variables: 0 rate, 1 life, 2 speed, 3 rise, 4 size, 5 emitter centre.
  // From the instance's height to half a foot above, rising 0.3 ft/s/s for
  // 3.5 s: 1.8 ft, 2.7 ft at the most with their own speed.
  quad.blendMode = kAdditive;
  SFxEffect fx =
      systemOver({fxFloatConstant("rate", 10.0f), fxFloatConstant("life", 3.5f), fxFloatRange("speed", 0.02f, 0.1f),
                  fxVectorConstant("rise", CVector(0.0f, 0.3f, 0.0f)), fxFloatRange("size", 0.005f, 0.01f),
                  fxVectorConstant("centre", CVector(0.0f, 0.25f, 0.0f))},
                 {boxEmitter(CVector(12.0f, 0.5f, 12.0f), 2, 0, false, kOne, kOne),
                  fxModule("life", kLifetime, kFrameNone, fxLifetimeFields(1)),
                  fxModule("size", kInitialSize, kFrameNone, fxInitialSizeFields(kVersion, false, kOne, 4, 4)),
                  fxModule("rise", kAcceleration, kFrameWorld, fxAccelerationFields(3)),
                  fxModule("colour", kColor, kFrameNone, fxColorFields(fadeInOut(0.4f, 0.85f, 0.92f, 1.0f))),
                  fxModule("quads", kQuadRenderer, kFrameFaceCamera, fxQuadRendererFields(kVersion, quad))});
  placeEmitterFrame(fx, 5);
  emitIntoTheWorld(fx);
  fx.duration = kUnderwaterPatchSeconds;
  return fx;
}

SFxEffect minnowSchool(SFxQuadRenderer quad) {
  // Variables: 0 per burst, 1 between, 2 life, 3 swim, 4 size, 5 emitter
  // centre. Twelve at once from 1 to 2 ft up, all swimming along the
  // instance's +z.
  quad.blendMode = kAdditive;
  SFxEffect fx = systemOver(
      {fxFloatConstant("perBurst", 12.0f), fxFloatConstant("between", 100.0f),
       fxFloatConstant("life", kUnderwaterPatchSeconds), fxVectorConstant("swim", CVector(0.0f, 0.0f, 0.6f)),
       fxFloatRange("size", 0.012f, 0.02f), fxVectorConstant("centre", CVector(0.0f, 1.5f, 0.0f))},
      {boxEmitter(CVector(4.0f, 1.0f, 4.0f), kZeroFloat, kZeroFloat, true, 0, 1),
       fxModule("life", kLifetime, kFrameNone, fxLifetimeFields(2)),
       fxModule("swim", kInitialVelocity, 0, fxInitialVelocityFields(3)),
       fxModule("size", kInitialSize, kFrameNone, fxInitialSizeFields(kVersion, false, kOne, 4, 4)),
       fxModule("colour", kColor, kFrameNone, fxColorFields(fadeInOut(0.5f, 0.78f, 0.82f, 0.86f))),
       fxModule("quads", kQuadRenderer, kFrameFaceCamera, fxQuadRendererFields(kVersion, quad))});
  placeEmitterFrame(fx, 5);
  emitIntoTheWorld(fx);
  fx.duration = kUnderwaterPatchSeconds;
  return fx;
}

std::vector<SFile> files() {
  return {{"fx/fx_splash.pyx", effectText(splash())},
          {"fx/fx_wake.pyx", effectText(wakeRibbon())},
          {"fx/fx_sparks.pyx", effectText(sparks())},
          {"fx/fx_smoke.pyx", effectText(smoke())},
          {"fx/fx_debris.pyx", effectText(debris())},
          {"fx/fx_water_bubbles_submerge.pyx", effectText(waterBubbles())},
          {"fx/fx_water_debris.pyx", effectText(waterDebris())},
          {"fx/fx_water_beams.pyx", effectText(waterBeams())}};
}

}  // namespace sample_effects
