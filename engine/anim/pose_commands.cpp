/*
 * Postpones pose arithmetic: a thread installs a buffer and turns recording on, and operations are
 * stored as commands whose operands are plain addresses or tagged workspace offsets.
 * executePoseCommands walks the list in recorded order, turns the operands back into pointers and
 * calls the real sample and blend routines. It also runs from inside append when the list is full,
 * so one recording may be carried out in several pieces. The flag, scratch counter, buffer pointer
 * and workspace are kept per thread, and the buffer must be set before a scope is opened.
 */
#include "anim/pose_commands.h"

#include <cstdlib>
#include <cstring>

#include "anim/anim_blend.h"
#include "base/core/fatal_error.h"

namespace {

struct SPoseThreadState {
  bool recording = false;
  int32_t scratchCounter = 0;
  SPoseCommandBuffer* buffer = nullptr;
  uint8_t* workspace = nullptr;
  ~SPoseThreadState() { std::free(workspace); }
};
thread_local SPoseThreadState t_pose;

constexpr uintptr_t kScratchTag = 1;

uintptr_t operand(const SBoneState* pose) { return reinterpret_cast<uintptr_t>(pose); }

// Undoes the handle made by beginPoseScope: offset 64 is stored as 64 * 2 + 1 = 129, and 129 >> 1
// is 64 again. Offset 0 becomes 1, so it differs from a null pose, which passes through as null.
SBoneState* resolve(uintptr_t value) {
  if ((value & kScratchTag) == 0) return reinterpret_cast<SBoneState*>(value);
  return reinterpret_cast<SBoneState*>(t_pose.workspace + (value >> 1));
}

bool sameSet(const CBoneSet& a, const CBoneSet& b) {
  if (a.blockCount != b.blockCount) return false;
  for (int32_t i = 0; i < a.blockCount; ++i)
    if (a.blocks[i].first != b.blocks[i].first || a.blocks[i].last != b.blocks[i].last) return false;
  return true;
}

SPoseCommandBuffer& recordingBuffer(const char* operation) {
  if (t_pose.buffer == nullptr) fatalError("%s - recording without a pose command buffer", operation);
  return *t_pose.buffer;
}

SPoseCommand& append(SPoseCommandBuffer& buffer) {
  // The flush empties the descriptor table too, so a descriptor index chosen before this call may
  // no longer be valid after it.
  if (buffer.commandCount >= SPoseCommandBuffer::kMaxCommands) executePoseCommands(&buffer);
  SPoseCommand& c = buffer.commands[buffer.commandCount++];
  c = SPoseCommand{};
  return c;
}

}  // namespace

bool isPoseRecording() { return t_pose.recording; }
void setPoseRecording(bool recording) {
  t_pose.recording = recording;
  // A new recording starts with an empty scratch stack, so its first handle has offset 0.
  if (recording) t_pose.scratchCounter = 0;
}
void setPoseCommandBuffer(SPoseCommandBuffer* buffer) { t_pose.buffer = buffer; }
SPoseCommandBuffer* getPoseCommandBuffer() { return t_pose.buffer; }

void SPoseCommandBuffer::reset() {
  commandCount = 0;
  descriptorCount = 0;
}

void SPoseCommandBuffer::recordCommand(uint8_t opcode, SBoneState* a, const CBoneSet* boneSet,
                                       const SBoneState* b, const SBoneState* c, float weight) {
  SPoseCommand& command = append(*this);
  command.opcode = opcode;
  command.a = operand(a);
  command.b = operand(b);
  command.c = operand(c);
  command.weight = weight;
  command.boneSet = boneSet != nullptr ? *boneSet : allBones;
}

void SPoseCommandBuffer::recordSample(SBoneState* output, const CSkeleton* skeleton,
                                      const SAnimation* animation, bool mirror, float frame,
                                      const CBoneSet* boneSet) {
  const CBoneSet& set = boneSet != nullptr ? *boneSet : skeleton->getAllBones();
  int32_t found = -1;
  // Frames are compared exactly: the slightest difference gets a descriptor of its own.
  for (int32_t i = 0; i < descriptorCount && found < 0; ++i) {
    const SPoseSampleDescriptor& d = descriptors[i];
    if (d.skeleton == skeleton && d.frame == frame && d.animation == animation &&
        d.mirror == int32_t(mirror) && sameSet(d.boneSet, set))
      found = i;
  }
  if (found < 0) {
    // Flushing also clears the descriptors, so a full table makes room.
    if (descriptorCount >= kMaxDescriptors) executePoseCommands(this);
    found = descriptorCount++;
    descriptors[found] = {animation, skeleton, frame, int32_t(mirror), set};
  }
  SPoseCommand& command = append(*this);
  // The flush inside append may have cleared the descriptor just chosen.
  if (descriptorCount == 0) {
    // One descriptor at least existed before append, so a count of 0 can only mean that it
    // flushed.
    descriptors[0] = {animation, skeleton, frame, int32_t(mirror), set};
    descriptorCount = 1;
    found = 0;
  }
  command.opcode = kPoseSample;
  command.a = operand(output);
  command.descriptor = found;
}

SBoneState* beginPoseScope(int32_t bytes) {
  SPoseCommandBuffer& buffer = recordingBuffer("beginPoseScope");
  const int32_t start = t_pose.scratchCounter;
  t_pose.scratchCounter += bytes;
  if (t_pose.scratchCounter > kPoseWorkspaceBytes)
    fatalError("beginPoseScope - %d scratch bytes exceed the %d reserved", t_pose.scratchCounter,
               kPoseWorkspaceBytes);
  SPoseCommand& command = append(buffer);
  command.opcode = kPoseBeginScope;
  // Stores the counter after opening, which is the end of the new block. A scope of 64 bytes with
  // one of 32 inside records 64 and 96, and the largest value is the space needed.
  command.scope = uintptr_t(t_pose.scratchCounter);
  return reinterpret_cast<SBoneState*>((uintptr_t(start) << 1) | kScratchTag);
}

void endPoseScope(int32_t bytes) {
  SPoseCommandBuffer& buffer = recordingBuffer("endPoseScope");
  SPoseCommand& command = append(buffer);
  command.opcode = kPoseEndScope;
  command.scope = uintptr_t(t_pose.scratchCounter);
  // The bytes must equal those given to the matching beginPoseScope; the next scope then reuses
  // the space, which works because commands run in recorded order.
  t_pose.scratchCounter -= bytes;
}

int32_t getPoseWorkspaceSize(const SPoseCommandBuffer* buffer) {
  uintptr_t peak = 0;
  for (int32_t i = 0; i < buffer->commandCount; ++i)
    if (buffer->commands[i].opcode == kPoseBeginScope && buffer->commands[i].scope > peak)
      peak = buffer->commands[i].scope;
  return int32_t(peak);
}

void executePoseCommands(SPoseCommandBuffer* buffer) {
  const int32_t needed = getPoseWorkspaceSize(buffer);
  if (needed > kPoseWorkspaceBytes)
    fatalError("executePoseCommands - workspace of %d bytes exceeds the %d reserved", needed,
               kPoseWorkspaceBytes);
  // The full reserve is taken whatever the need: after a flush, later commands may use handles
  // whose scopes were in the earlier list, beyond this list's own peak.
  if (needed > 0 && t_pose.workspace == nullptr) {
    t_pose.workspace = static_cast<uint8_t*>(std::malloc(kPoseWorkspaceBytes));
    if (t_pose.workspace == nullptr)
      fatalError("executePoseCommands - can't reserve a workspace of %d bytes", kPoseWorkspaceBytes);
  }
  const bool wasRecording = t_pose.recording;
  // The routines called below would otherwise append to the list being walked instead of running.
  t_pose.recording = false;
  for (int32_t i = 0; i < buffer->commandCount; ++i) {
    const SPoseCommand& c = buffer->commands[i];
    const CBoneSet* set = &c.boneSet;
    switch (c.opcode) {
      case kPoseSample: {
        const SPoseSampleDescriptor& d = buffer->descriptors[c.descriptor];
        d.skeleton->samplePose(*d.animation, d.frame, d.mirror != 0, &d.boneSet, resolve(c.a));
        break;
      }
      case kPoseBlend:
        blendPoses(resolve(c.a), resolve(c.b), c.weight, set);
        break;
      case kPoseDifference:
        poseDifference(resolve(c.a), resolve(c.b), resolve(c.c), set);
        break;
      case kPoseAdditive:
        applyAdditive(resolve(c.a), resolve(c.b), resolve(c.c), c.weight, set);
        break;
      case kPoseRest:
      case kPoseCopy:
      case kPoseAddOffsets: {
        SBoneState* dst = resolve(c.a);
        // Only the copy reads src; the other two opcodes leave it unused.
        const SBoneState* src = resolve(c.b);
        for (int32_t b = 0; b < set->blockCount; ++b)
          for (int32_t bone = set->blocks[b].first; bone <= set->blocks[b].last; ++bone) {
            if (c.opcode == kPoseCopy) {
              dst[bone] = src[bone];
              continue;
            }
            // Without an offset table the rest pose has zero translations and adding offsets
            // changes nothing.
            const CVector offset = buffer->boneOffsets != nullptr ? buffer->boneOffsets[bone] : CVector(0, 0, 0);
            if (c.opcode == kPoseRest) {
              dst[bone].setRest();
              dst[bone].translation = offset;
            } else {
              dst[bone].translation.set(dst[bone].translation.x + offset.x,
                                        dst[bone].translation.y + offset.y,
                                        dst[bone].translation.z + offset.z);
            }
          }
        break;
      }
      default:  // scopes only size the workspace: handles carry their offsets
        break;
    }
  }
  // Set directly, because setPoseRecording(true) would restart the scratch counter, and after a
  // flush in mid-recording new scopes would overlap those still open.
  t_pose.recording = wasRecording;
  buffer->reset();
}
