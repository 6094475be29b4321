// The pose sampler: one animation record at one frame time into per-bone
// poses. One merge pass walks the skeleton's hash-sorted bone table and the
// file's hash-sorted channels together instead of a lookup per bone.

#include "anim/skeleton.h"

#include "anim/anim_blend.h"
#include "anim/pose_commands.h"
#include "base/core/fatal_error.h"

// The index is checked only here, before dispatch; sampleRecord goes straight into m_animations
// with it.
void CSkeleton::getPoseFrame(const SPoseSample& sample) const {
  if (sample.animation < 0 || sample.animation >= m_animationCount)
    fatalError("CSkeleton::getPoseFrame - bogus animation %d requested from skeleton '%s'",
               sample.animation, m_name);
  sampleRecord(sample);
}

// A record with a blend is handed to sampleBlend whole; any other is sampled directly.
void CSkeleton::sampleRecord(const SPoseSample& sample) const {
  const SAnimation& animation = m_animations[sample.animation];
  if (animation.blend != nullptr) {
    sampleBlend(*animation.blend, sample);
    return;
  }
  samplePose(animation, sample.frame, sample.mirror != 0, sample.boneSet, sample.output);
}

void CSkeleton::samplePose(const SAnimation& animation, float t, bool mirror,
                           const CBoneSet* boneSet, SBoneState* output) const {
  // While recording, the call is only queued: output stays unwritten, and t goes in before any
  // clamping.
  if (isPoseRecording()) {
    getPoseCommandBuffer()->recordSample(output, this, &animation, mirror, t, boneSet);
    return;
  }
  const float last = float(animation.frameCount - 1);
  // The upper clamp comes first so that a frame count of 0 (last = -1) still ends at t = 0.
  if (t > last) t = last;
  if (t < 0.0f) t = 0.0f;
  const CSkeletalAnimationFile* file = animation.file;
  if (file == nullptr) {
    const CBoneSet& set = boneSet != nullptr ? *boneSet : m_allBones;
    for (int32_t b = 0; b < set.blockCount; ++b)
      for (int32_t i = set.blocks[b].first; i <= set.blocks[b].last && i < m_boneCount; ++i)
        output[i].setRest();
    return;
  }
  // Reversing after the clamp keeps t in range: with 12 frames, t = 3 becomes 8.
  if ((animation.flags & kAnimReversed) != 0) t = last - t;
  // The two flags cancel out, so a mirrored record asked for mirrored plays unmirrored.
  const bool mirrored = ((animation.flags & kAnimMirrored) != 0) != mirror;
  const SBoneHashEntry* table = mirrored ? m_mirrorTable : m_ownTable;
  if (boneSet != nullptr && boneSet->isAllBones()) boneSet = nullptr;

  const SAnimChannel* channels = file->getChannels();
  const int32_t channelCount = file->getChannelCount();
  // k only moves forward, which works because table and channels share one signed hash order.
  int32_t k = 0;
  for (int32_t e = 0; e < m_boneCount; ++e) {
    const SBoneHashEntry& entry = table[e];
    // Output of a bone outside the set is left untouched; its channels are passed over by the next
    // bone sampled.
    if (boneSet != nullptr && !boneSet->contains(entry.bone)) continue;
    SBoneState& pose = output[entry.bone];
    pose.setRest();
    const int32_t h = int32_t(entry.hash);
    while (k < channelCount) {
      const int32_t ch = int32_t(channels[k].hash);
      if (ch < h) {
        ++k;
        continue;
      }
      // This channel belongs to a later entry, so k stays on it.
      if (ch > h) break;
      const SAnimTrack& track = channels[k].track;
      if (track.type == kTrackTranslation) {
        sampleVectorTrack(track, t, pose.translation);
      } else if (track.type == kTrackScale) {
        sampleVectorTrack(track, t, pose.scale);
      } else {
        CQuaternion q;
        sampleRotationTrack(track, t, q);
        const float(&r)[3][3] = entry.orientation;
        pose.rotation = CQuaternion(q.w, r[0][0] * q.x + r[0][1] * q.y + r[0][2] * q.z,
                                    r[1][0] * q.x + r[1][1] * q.y + r[1][2] * q.z,
                                    r[2][0] * q.x + r[2][1] * q.y + r[2][2] * q.z);
      }
      // Stay on this bone, since its translation, scale and rotation are separate channels under
      // one hash.
      ++k;
    }
    if (mirrored) {
      // Mirrors across the YZ plane: (-w, -x, y, z) is the same rotation as (w, x, -y, -z).
      pose.rotation.w = -pose.rotation.w;
      pose.rotation.x = -pose.rotation.x;
      pose.translation.x = -pose.translation.x;
    }
  }
}
