#pragma once

// The pose command buffer.
//
// While a thread records (isPoseRecording), every pose operation (sample,
// blend, difference, additive, rest, copy, add offsets) is appended to the
// thread's command buffer instead of running, and the list runs later in one
// pass with one workspace for every scratch pose. Identical samples within
// one evaluation share one sample descriptor.
//
// Operands are pointer-sized. A scratch pose requested while recording is
// not memory but a handle: a tagged value (low bit set; real poses are at
// least 4-byte aligned) carrying the pose's offset in the workspace. Handles
// are running totals of the bytes requested and scopes end in reverse order,
// so scratch blocks form a stack and the workspace is the recorded peak.
//
// A command or descriptor that does not fit executes what is recorded,
// resets the buffer and records on: nothing is dropped. Because the
// workspace is the thread's own block, reserved once, scratch poses open
// across such a flush keep their contents.
//
// All state is per thread; the buffer lives on the recording thread's stack.

#include <cstdint>

#include "anim/skeleton.h"

enum EPoseOpcode : uint8_t {
  kPoseSample = 1,
  kPoseBlend = 2,
  kPoseDifference = 3,
  kPoseAdditive = 4,
  kPoseRest = 5,
  kPoseCopy = 6,
  kPoseAddOffsets = 7,
  kPoseBeginScope = 8,
  kPoseEndScope = 9
};

struct SPoseSampleDescriptor {
  const SAnimation* animation;
  const CSkeleton* skeleton;
  float frame;
  int32_t mirror;
  CBoneSet boneSet;
};

struct SPoseCommand {
  uint8_t opcode;
  uintptr_t a, b, c;  ///< poses (addresses or scratch handles); a of opcode 1 is the output
  float weight;
  int32_t descriptor;  ///< opcode 1
  uintptr_t scope;     ///< opcodes 8 and 9: the scratch counter
  CBoneSet boneSet;
};

struct SPoseCommandBuffer {
  static constexpr int32_t kMaxCommands = 150;
  static constexpr int32_t kMaxDescriptors = 60;

  int32_t boneCount = 0;
  const CVector* boneOffsets = nullptr;  ///< rest translations, for opcodes 5 and 7
  SBoneState* target = nullptr;
  CBoneSet allBones;
  int32_t commandCount = 0;
  int32_t descriptorCount = 0;
  SPoseSampleDescriptor descriptors[kMaxDescriptors];
  SPoseCommand commands[kMaxCommands];

  void reset();
  /// Appends a pose operation (opcodes 2-7).
  void recordCommand(uint8_t opcode, SBoneState* a, const CBoneSet* boneSet, const SBoneState* b,
                     const SBoneState* c, float weight);
  /// Appends a sample, sharing a descriptor with an identical earlier one.
  void recordSample(SBoneState* output, const CSkeleton* skeleton, const SAnimation* animation,
                    bool mirror, float frame, const CBoneSet* boneSet);
};

bool isPoseRecording();
void setPoseRecording(bool recording);
void setPoseCommandBuffer(SPoseCommandBuffer* buffer);
SPoseCommandBuffer* getPoseCommandBuffer();

/// Recording only: opens a scratch block of `bytes` (a multiple of 16) and
/// returns its handle as a pose pointer that only the executor resolves.
SBoneState* beginPoseScope(int32_t bytes);
/// Recording only: closes the innermost scratch block of `bytes`.
void endPoseScope(int32_t bytes);
/// Runs the recorded list (recording is off while it runs) and resets it.
/// The workspace needed beyond the thread's reserve is fatal, naming sizes.
void executePoseCommands(SPoseCommandBuffer* buffer);
/// The workspace bytes the recorded commands need (largest scope counter).
int32_t getPoseWorkspaceSize(const SPoseCommandBuffer* buffer);

/// The per-thread workspace reserve.
constexpr int32_t kPoseWorkspaceBytes = 1 << 20;
