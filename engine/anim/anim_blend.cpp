// Blended animations: variables, pose operations, the TweenX pick, frame
// rates, root motion and the blended sampler.

#include "anim/anim_blend.h"

#include <cmath>
#include <cstdlib>

#include "anim/pose_commands.h"
#include "base/core/fatal_error.h"

namespace {

// Evaluates animation records built from other records of the same skeleton: variables choose the
// mix, source records are sampled and combined. Variable values are normalized to 0..1, pickTween
// turns that into two sources and a weight, and the frame rate, the root motion and sampleBlend
// use the same pick, so timing, travel and pose agree. Time is counted in the frames of the first
// picked source and rescaled for the second. Pose operations run at once or, while the thread
// records, become commands instead. Temporary poses come from a per-thread stack and must be
// released last first.
constexpr float kPi = 3.14159265358979f;

// Blocks hold inclusive first..last bone ranges, hence the <= in the inner loop.
template <typename F>
void forEachBone(const CBoneSet* set, F&& f) {
  for (int32_t b = 0; b < set->blockCount; ++b)
    for (int32_t i = set->blocks[b].first; i <= set->blocks[b].last; ++i) f(i);
}

// The operands go to multiply swapped, and the result lands in a fresh local, so callers may
// assign it to a quaternion they also pass in.
CQuaternion hamilton(const CQuaternion& a, const CQuaternion& b) {
  CQuaternion out;
  b.multiply(out, a);
  return out;
}

// The calling thread's scratch arena: reserved on first use, never grown.
struct SScratchArena {
  uint8_t* base = nullptr;
  // Top of the stack in bytes; the next pose starts here.
  int32_t used = 0;
  ~SScratchArena() { std::free(base); }
};
thread_local SScratchArena t_arena;

// One scratch pose, rounded up to a multiple of 16 bytes.
int32_t scratchBytes(int32_t boneCount) { return (boneCount * int32_t(sizeof(SBoneState)) + 15) & ~15; }

// frames - 1 of a record, used as the span when scaling frame times between
// records; 0 or less means a single frame (scaled time 0, ratio 1).
float span(const CSkeleton& skeleton, int32_t record) {
  return float(skeleton.getAnimation(record).frameCount - 1);
}

// Keeps the relative position: frame 15 of a span of 30 becomes frame 30 in a span of 60.
float scaleFrame(float t, float spanFrom, float spanTo) {
  if (spanFrom <= 0.0f) return 0.0f;
  return t / spanFrom * spanTo;
}

// Interpolates along the arc between two unit vectors, so the result keeps unit length where a
// straight mix would shorten it.
void slerpUnit(CVector& out, const CVector& a, const CVector& b, float t) {
  if (t <= 0.0f) {
    out = a;
    return;
  }
  if (t >= 1.0f) {
    out = b;
    return;
  }
  const float c = a.x * b.x + a.y * b.y + a.z * b.z;
  float wa = 1.0f - t, wb = t;
  // Nearly parallel vectors keep the linear weights: sin(theta) would approach 0 as a divisor, and
  // a dot product rounded above 1 would put a negative number under the root.
  if (c < 0.99999f) {
    const float theta = std::atan2(std::sqrt(1.0f - c * c), c);
    const float s = std::sin(theta);
    wa = std::sin((1.0f - t) * theta) / s;
    wb = std::sin(t * theta) / s;
  }
  out.set(a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb);
}

}  // namespace

// The nearest set wins: a parent's value counts only when no set below it holds the variable, and
// the default only when the whole chain lacks it.
float SAnimVariables::getValue(const SAnimVariableDef* def) const {
  for (const SAnimVariables* set = this; set != nullptr; set = set->parent)
    for (int32_t i = 0; i < set->count; ++i)
      if (set->pairs[i].def == def) return set->pairs[i].value;
  return def->defaultValue;
}

// Maps the variable's range to 0..1: with a range of -90 to 90, the value 45 gives 135 / 180 =
// 0.75. The range must not be empty, since its width is the divisor.
float SAnimVariables::getNormalized(const SAnimVariableDef* def) const {
  return (getValue(def) - def->minimum) / (def->maximum - def->minimum);
}

// Clamps to the variable's range, then overwrites or appends in this set only; parents stay as
// they are. Overwriting comes first, so a definition appears once and a full set still accepts new
// values for variables it holds.
void SAnimVariables::set(const SAnimVariableDef* def, float value) {
  if (value < def->minimum) value = def->minimum;
  if (value > def->maximum) value = def->maximum;
  for (int32_t i = 0; i < count; ++i)
    if (pairs[i].def == def) {
      pairs[i].value = value;
      return;
    }
  if (count >= kMaxAnimVariables)
    fatalError("SAnimVariables::set - more than %d variables", kMaxAnimVariables);
  pairs[count++] = {def, value};
}

// Moves dst toward src in place: w = 0 leaves dst, w = 1 gives src. Bones outside the set are not
// touched.
void blendPoses(SBoneState* dst, const SBoneState* src, float w, const CBoneSet* boneSet) {
  if (isPoseRecording()) {
    getPoseCommandBuffer()->recordCommand(kPoseBlend, dst, boneSet, src, nullptr, w);
    return;
  }
  forEachBone(boneSet, [&](int32_t i) {
    SBoneState& d = dst[i];
    const SBoneState& s = src[i];
    d.translation.set(d.translation.x + (s.translation.x - d.translation.x) * w,
                      d.translation.y + (s.translation.y - d.translation.y) * w,
                      d.translation.z + (s.translation.z - d.translation.z) * w);
    d.scale.set(d.scale.x + (s.scale.x - d.scale.x) * w, d.scale.y + (s.scale.y - d.scale.y) * w,
                d.scale.z + (s.scale.z - d.scale.z) * w);
    // Copied so that slerp does not write its output over its own input.
    const CQuaternion from = d.rotation;
    CQuaternion::slerp(d.rotation, from, s.rotation, w);
  });
}

// Computes the change that leads from a to b, in the form applyAdditive expects: applying it to a
// with weight 1 gives b back. Scale is a ratio, so a's scale components must not be 0.
void poseDifference(SBoneState* out, const SBoneState* a, const SBoneState* b,
                    const CBoneSet* boneSet) {
  if (isPoseRecording()) {
    getPoseCommandBuffer()->recordCommand(kPoseDifference, out, boneSet, a, b, 0.0f);
    return;
  }
  forEachBone(boneSet, [&](int32_t i) {
    // Both bones are copied before the first write because out may be one of the inputs;
    // sampleBlend passes the same pose as out and a.
    const SBoneState pa = a[i], pb = b[i];
    SBoneState& o = out[i];
    o.translation.set(pb.translation.x - pa.translation.x, pb.translation.y - pa.translation.y,
                      pb.translation.z - pa.translation.z);
    // The negated conjugate. A quaternion and its negative describe the same rotation, so for a
    // unit quaternion this undoes pa's rotation.
    const CQuaternion inverse(-pa.rotation.w, pa.rotation.x, pa.rotation.y, pa.rotation.z);
    o.rotation = hamilton(pb.rotation, inverse);
    o.scale.set(pb.scale.x / pa.scale.x, pb.scale.y / pa.scale.y, pb.scale.z / pa.scale.z);
  });
}

void applyAdditive(SBoneState* out, const SBoneState* a, const SBoneState* delta, float weight,
                   const CBoneSet* boneSet) {
  if (isPoseRecording()) {
    getPoseCommandBuffer()->recordCommand(kPoseAdditive, out, boneSet, a, delta, weight);
    return;
  }
  // A weight within 0.001 of 1 takes the direct path, which needs no angle scaling, logarithm or
  // exponential per bone.
  const bool whole = std::fabs(1.0f - weight) < 0.001f;
  forEachBone(boneSet, [&](int32_t i) {
    // Copies again, since out may be the base pose itself.
    const SBoneState pa = a[i], d = delta[i];
    SBoneState& o = out[i];
    if (whole) {
      o.translation.set(pa.translation.x + d.translation.x, pa.translation.y + d.translation.y,
                        pa.translation.z + d.translation.z);
      o.rotation = hamilton(d.rotation, pa.rotation);
      o.scale.set(pa.scale.x * d.scale.x, pa.scale.y * d.scale.y, pa.scale.z * d.scale.z);
      return;
    }
    o.translation.set(pa.translation.x + weight * d.translation.x,
                      pa.translation.y + weight * d.translation.y,
                      pa.translation.z + weight * d.translation.z);
    CQuaternion scaled;
    CQuaternion::scaleAngle(scaled, d.rotation, weight);
    o.rotation = hamilton(scaled, pa.rotation);
    // Scale changes multiply, so a partial weight is a power: a change of 4 at weight 0.5 gives
    // exp(0.5 * ln 4) = 2 times the base. A change other than 1 must be positive for the
    // logarithm.
    auto scaleOne = [weight](float base, float change) {
      return change == 1.0f ? base : base * std::exp(weight * std::log(change));
    };
    o.scale.set(scaleOne(pa.scale.x, d.scale.x), scaleOne(pa.scale.y, d.scale.y),
                scaleOne(pa.scale.z, d.scale.z));
  });
}

// Pushes an uninitialized pose on the scratch stack. While recording, the space comes from a pose
// scope instead, so the matching endScratchPose must run in the same recording state.
SBoneState* beginScratchPose(int32_t boneCount) {
  if (isPoseRecording()) return beginPoseScope(scratchBytes(boneCount));
  SScratchArena& arena = t_arena;
  if (arena.base == nullptr) {
    arena.base = static_cast<uint8_t*>(std::malloc(kScratchArenaBytes));
    if (arena.base == nullptr)
      fatalError("beginScratchPose - can't reserve %d bytes of scratch poses", kScratchArenaBytes);
  }
  const int32_t bytes = scratchBytes(boneCount);
  if (bytes > kScratchArenaBytes - arena.used)
    fatalError("beginScratchPose - out of scratch space: %d bytes asked, %d of %d free", bytes,
               kScratchArenaBytes - arena.used, kScratchArenaBytes);
  SBoneState* pose = reinterpret_cast<SBoneState*>(arena.base + arena.used);
  arena.used += bytes;
  return pose;
}

// Sets the stack top back to this pose, which also releases poses taken after it. Outside
// recording the position comes from the pointer alone and boneCount is not used.
void endScratchPose(SBoneState* pose, int32_t boneCount) {
  if (isPoseRecording()) {
    endPoseScope(scratchBytes(boneCount));
    return;
  }
  SScratchArena& arena = t_arena;
  const int32_t offset = int32_t(reinterpret_cast<uint8_t*>(pose) - arena.base);
  if (offset < 0 || offset > arena.used)
    fatalError("endScratchPose - pose not from this thread's arena");
  arena.used = offset;
}

bool SAnimBlend::pickTween(float x, int32_t& a, int32_t& b, float& u) const {
  if (x < 0.0f) x = 0.0f;
  if (x > 1.0f) x = 1.0f;
  const int32_t n = validSourceCount();
  if (n < 2) return false;
  const float w = 1.0f / float(n - 1);
  int32_t i = 0;
  while (i < n - 2 && float(i + 1) * w < x) ++i;
  a = sources[i];
  b = sources[i + 1];
  u = x * float(n - 1) - float(i);
  if (u < 0.0f) u = 0.0f;
  if (u > 1.0f) u = 1.0f;
  return true;
}

namespace {

float variableValue(const SAnimBlend& blend, const SAnimVariables* variables,
                    const CSkeleton& skeleton) {
  // Without variables a tween falls to its low end, the first source.
  if (variables == nullptr || blend.variable < 0) return 0.0f;
  return variables->getNormalized(&skeleton.getVariable(blend.variable));
}

}  // namespace

float SAnimBlend::getFrameRate(const SAnimVariables* variables, const CSkeleton& skeleton) const {
  switch (kind) {
    case kBlendTweenX: {
      int32_t a = 0, b = 0;
      float u = 0.0f;
      if (!pickTween(variableValue(*this, variables, skeleton), a, b, u)) return 30.0f;
      const float ra = skeleton.getAnimation(a).getFrameRate(variables, skeleton);
      const float rb = skeleton.getAnimation(b).getFrameRate(variables, skeleton);
      const float m = ra + (rb - ra) * u;
      const float spanA = span(skeleton, a);
      // The second source's frames per frame of the first. A single-frame first source has no span
      // to divide by, so it counts as 1.
      const float l = spanA > 0.0f ? span(skeleton, b) / spanA : 1.0f;
      // A single-frame second source gives ratio 0, which must not reach the division below.
      if (l == 0.0f) return m;
      // The caller's clock counts frames of a, and sampling multiplies them by l for b, so b's
      // share of the rate is divided by l. With both rates 30 and spans of 30 and 60, u = 1 gives
      // 15, which sampling turns back into 30 frames of b per second.
      return m + u * (m / l - m);
    }
    case kBlendLayer2:
    case kBlendSweep:
      return sources[0] >= 0 ? skeleton.getAnimation(sources[0]).getFrameRate(variables, skeleton)
                             : 30.0f;
    // Source 2 is the base that runs with time in this kind; sources 0 and 1 only supply a fixed
    // difference.
    case kBlendLayer3:
      return sources[2] >= 0 ? skeleton.getAnimation(sources[2]).getFrameRate(variables, skeleton)
                             : 30.0f;
    default:
      return 30.0f;
  }
}

int32_t SAnimBlend::getRootMotion(float frame0, float frame1, CVector& translation,
                                  CQuaternion& rotation, bool mirror,
                                  const SAnimVariables* variables, const CSkeleton& skeleton) const {
  // Set first, so that each early return of 0 leaves no motion behind.
  translation.set(0.0f, 0.0f, 0.0f);
  rotation = CQuaternion(1.0f, 0.0f, 0.0f, 0.0f);
  switch (kind) {
    case kBlendTweenX: {
      int32_t a = 0, b = 0;
      float u = 0.0f;
      if (!pickTween(variableValue(*this, variables, skeleton), a, b, u)) return 0;
      CVector ta, tb;
      CQuaternion qa, qb;
      const float spanA = span(skeleton, a), spanB = span(skeleton, b);
      const int32_t kindA =
          skeleton.getAnimation(a).getRootMotion(frame0, frame1, ta, qa, mirror, variables, skeleton);
      const int32_t kindB = skeleton.getAnimation(b).getRootMotion(
          scaleFrame(frame0, spanA, spanB), scaleFrame(frame1, spanA, spanB), tb, qb, mirror,
          variables, skeleton);
      // Direction and length are blended separately. Two moves of length 1 at right angles give
      // length 1 at u = 0.5, where a plain mix of the vectors would give about 0.71.
      CQuaternion::slerp(rotation, qa, qb, u);
      const float la = ta.length(), lb = tb.length();
      if (la > 0.0f && lb > 0.0f) {
        CVector dir;
        slerpUnit(dir, CVector(ta.x / la, ta.y / la, ta.z / la), CVector(tb.x / lb, tb.y / lb, tb.z / lb), u);
        const float l = la + u * (lb - la);
        translation.set(dir.x * l, dir.y * l, dir.z * l);
      } else if (la > 0.0f || lb > 0.0f) {
        // A zero move has no direction to turn from, so the plain mix is used; it just scales the
        // other move by its weight.
        translation.set((1.0f - u) * ta.x + u * tb.x, (1.0f - u) * ta.y + u * tb.y,
                        (1.0f - u) * ta.z + u * tb.z);
      }
      // Keeps only the bits both sources report.
      return kindA == kindB ? kindA : (kindA & kindB);
    }
    case kBlendLayer2:
      if (sources[0] < 0) return 0;
      return skeleton.getAnimation(sources[0]).getRootMotion(frame0, frame1, translation, rotation,
                                                             mirror, variables, skeleton);
    case kBlendLayer3:
      if (sources[2] < 0) return 0;
      return skeleton.getAnimation(sources[2]).getRootMotion(frame0, frame1, translation, rotation,
                                                             mirror, variables, skeleton);
    default:
      return 0;
  }
}

// A blend asks its source records in turn, which may be blends too, so records must not refer back
// to themselves.
float SAnimation::getFrameRate(const SAnimVariables* variables, const CSkeleton& skeleton) const {
  return blend != nullptr ? blend->getFrameRate(variables, skeleton) : frameRate;
}

int32_t SAnimation::getRootMotion(float frame0, float frame1, CVector& translation,
                                  CQuaternion& rotation, bool mirror,
                                  const SAnimVariables* variables, const CSkeleton& skeleton) const {
  // A blend record passes the request on unchanged; its own reversed and mirrored flags are not
  // applied here.
  if (blend != nullptr)
    return blend->getRootMotion(frame0, frame1, translation, rotation, mirror, variables, skeleton);
  if (file == nullptr) {
    translation.set(0.0f, 0.0f, 0.0f);
    rotation = CQuaternion(1.0f, 0.0f, 0.0f, 0.0f);
    return 0;
  }
  // Playing backward swaps both ends: with 31 frames, 10 to 12 becomes 20 to 18, so the motion is
  // read in reverse.
  if ((flags & kAnimReversed) != 0) {
    const float last = float(frameCount - 1);
    frame0 = last - frame0;
    frame1 = last - frame1;
  }
  const int32_t kind = file->getRootMotion(frame0, frame1, translation, rotation);
  // Two mirrorings cancel: a mirrored record inside a mirrored request is left as it is.
  if (((flags & kAnimMirrored) != 0) != mirror) {
    translation.x = -translation.x;
    // Negating w and x is the same rotation as negating y and z: turns about y and z flip while
    // those about x stay, matching the mirrored x translation.
    rotation.w = -rotation.w;
    rotation.x = -rotation.x;
  }
  return kind;
}

void CSkeleton::sampleBlend(const SAnimBlend& blend, const SPoseSample& sample) const {
  SPoseSample sub = sample;
  // With no variables there is nothing to mix by, so the first source plays alone.
  if (sample.variables == nullptr) {
    if (blend.sources[0] < 0) return;
    sub.animation = blend.sources[0];
    sampleRecord(sub);
    return;
  }
  const CBoneSet* set = sample.boneSet != nullptr ? sample.boneSet : &m_allBones;
  const float t = sample.frame;
  switch (blend.kind) {
    case kBlendTweenX: {
      if (blend.variable < 0) return;
      int32_t a = 0, b = 0;
      float u = 0.0f;
      if (!blend.pickTween(sample.variables->getNormalized(&m_variables[blend.variable]), a, b, u))
        return;
      const float scaled = scaleFrame(t, span(*this, a), span(*this, b));
      // Near either end one source is sampled alone, which saves a scratch pose and a blend.
      if (u < 0.01f) {
        sub.animation = a;
        sampleRecord(sub);
      } else if (u > 0.99f) {
        sub.animation = b;
        sub.frame = scaled;
        sampleRecord(sub);
      } else {
        sub.animation = a;
        sampleRecord(sub);
        SBoneState* other = beginScratchPose(m_boneCount);
        sub.animation = b;
        sub.frame = scaled;
        sub.output = other;
        sampleRecord(sub);
        blendPoses(sample.output, other, u, set);
        endScratchPose(other, m_boneCount);
      }
      return;
    }
    case kBlendLayer2:
    case kBlendLayer3: {
      // The two kinds differ only in the base: source 0 itself, or a separate source 2.
      const int32_t base = blend.kind == kBlendLayer2 ? blend.sources[0] : blend.sources[2];
      if (base < 0 || blend.sources[0] < 0 || blend.sources[1] < 0) return;
      sub.animation = base;
      sampleRecord(sub);
      SBoneState* first = beginScratchPose(m_boneCount);
      SBoneState* second = beginScratchPose(m_boneCount);
      // The layer poses are taken at frame 0, so the added difference stays constant while the
      // base plays. If a bone's x is 2 in source 0 and 5 in source 1, the base gets 3 added at
      // every time.
      sub.frame = 0.0f;
      sub.animation = blend.sources[0];
      sub.output = first;
      sampleRecord(sub);
      sub.animation = blend.sources[1];
      sub.output = second;
      sampleRecord(sub);
      poseDifference(first, first, second, set);
      applyAdditive(sample.output, sample.output, first, 1.0f, set);
      // Released in reverse order: ending first before second would drop the stack top below
      // second, and its release would then be a fatal error.
      endScratchPose(second, m_boneCount);
      endScratchPose(first, m_boneCount);
      return;
    }
    case kBlendSweep: {
      if (blend.sources[0] < 0 || blend.variable < 0) return;
      const float x = sample.variables->getNormalized(&m_variables[blend.variable]);
      sub.animation = blend.sources[0];
      // The variable replaces time and the incoming frame is ignored: with 31 frames, x = 0.5
      // shows frame 15.
      sub.frame = span(*this, blend.sources[0]) * x;
      sampleRecord(sub);
      return;
    }
    default:
      return;
  }
}
