// Fuzz target: skinned models (".bfm") with their skeletons (".skb") and
// animation files (".ani"). The first byte picks, then a little-endian word
// gives the size of the first file and the rest is the second:
//   even  a skeleton, then a model. The model is read from memory (header
//         and packet data); the skeleton is written under the name the model
//         gives ("skeletal\<name>.skb"), the model bound to it, posed with
//         every animation it has and measured (bounds, a segment hit, the
//         nearest part, the drawable packets)
//   odd   a skeleton, then an animation file. The skeleton is read from
//         memory; the animation file is written under the file name of one of
//         its records (picked by the input's last byte), loaded through the
//         animation cache and offered to the skeleton; every animation is
//         sampled at a few frames, mirrored and not, with the variables set
//         from the input, and every tag track and the root motion sampled
// Materials, skeletons and animation files go through their caches, which
// are emptied after each input. A finding is a crash, a sanitizer report or
// a fatal error other than the loaders' refusals of damaged files (run with
// -detect_leaks=0: what a refused file leaves behind is the fatal error's to
// free, which ends the process).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "anim/anim_blend.h"
#include "anim/anim_cache.h"
#include "anim/anim_file.h"
#include "anim/skeleton.h"
#include "base/core/engine_string.h"
#include "base/io/content_name.h"
#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "fuzz_support.h"
#include "render/material_cache.h"
#include "skinned/deformable_model.h"

namespace {

const char* const kExpected[] = {
    "Error loading '*",
    "CBonePacket::loadHeader - Bad version *",
    "CDeformableModel::allocMemory - must have one texture",
    "Too many parts in CDeformableModel::allocMemory*",
    "Too many LODs in CDeformableModel::allocMemory*",
    "CRenderPacket::loadBinary - *",
    "CRenderPacket::loadData - *",
    "CRenderPacket::getVertexSize - *",
    "Unable to find vertex description",
    "CMorphTarget::loadHeader - *",
    "CMorphTarget::loadData - *",
    "CMorphTarget::setMorphCount - -*",
    "Corrupt skipping asset build dependency list",
    "CSkeleton::loadStreamBinary - Bad version *",
    // The user data of the skeleton's events and range marks.
    "CUserDataList - Bad file version",
    "CUserDataList::n - bad count *",
    // The materials the model stores.
    "CMaterialCache::readMaterial - *",
    "Can't cache material '*",
    "The material '*",
    "Unexpected end of material data reading the *",
    "Material texture count of *",
    "Material transform count of *",
    "Material variable count of *",
    "Material variable value count of *",
    "Wrong material version *",
    "Material texture file name '*",
    "Material texture stage *",
    "Damaged texture transform *",
    // The texture transforms' own version checks.
    "Invalid C2DTransform version *",
    "Wrong CWaveformControl binary version",
    nullptr,
};

const uint8_t kNothing = 0;

// Every cached skeleton, animation file and material goes, whatever a
// refused file left referenced.
void emptyCaches() {
  for (int32_t i = 0; i < SkeletonCache::getCount(); ++i) SkeletonCache::getEntry(i)->referenceCount = 0;
  SkeletonCache::purgeUnreferenced();
  for (int32_t i = 0; i < CSkeletalAnimationFileCache::getCount(); ++i) {
    CSkeletalAnimationFileCache::getEntry(i)->referenceCount = 0;
  }
  CSkeletalAnimationFileCache::purgeUnreferenced();
  while (CMaterialCache::getCount() > 0) {
    CMaterialGen3* material = CMaterialCache::getCachedMaterial(CMaterialCache::getCount() - 1);
    material->references = 1;
    CMaterialCache::removeReference(material);
  }
}

// Poses of every animation at a few frames: bone matrices for the model's
// tests, the variables set from the input.
void sampleAnimations(const CSkeleton& skeleton, const CDeformableModel* model, uint8_t seed,
                      std::vector<CXform>* lastMatrices) {
  SAnimVariables variables;
  for (int32_t v = 0; v < skeleton.getVariableCount(); ++v) {
    const SAnimVariableDef& def = skeleton.getVariable(v);
    variables.set(&def, def.minimum + (def.maximum - def.minimum) * float((seed + 37 * v) % 5) / 4.0f);
  }
  const int32_t bones = std::max(skeleton.getBoneCount(), 1);
  std::vector<SBoneState> poses(static_cast<size_t>(bones));
  // The rest pose, which a model instance holds before any animation plays
  // (a skeleton without animations is measured in it).
  CXform identity;
  identity.setIdentity();
  std::vector<CXform> matrices(static_cast<size_t>(bones), identity);
  for (SBoneState& pose : poses) pose.setRest();
  if (skeleton.getBoneCount() > 0) skeleton.computeModelTransforms(poses.data(), matrices.data());
  for (int32_t a = 0; a < skeleton.getAnimationCount() && a < 64; ++a) {
    const SAnimation& animation = skeleton.getAnimation(a);
    const float end = float(animation.frameCount);
    for (const float frame : {0.0f, end * 0.5f, end - 1.0f, end + 3.0f}) {
      for (const uint8_t mirror : {uint8_t(0), uint8_t(1)}) {
        for (SBoneState& pose : poses) pose.setRest();
        SPoseSample sample;
        sample.animation = a;
        sample.frame = frame;
        sample.mirror = mirror;
        sample.output = poses.data();
        sample.variables = &variables;
        if (model != nullptr) {
          model->getPoseFrame(sample);
        } else {
          skeleton.getPoseFrame(sample);
        }
        skeleton.computeModelTransforms(poses.data(), matrices.data());
      }
    }
    CVector translation;
    CQuaternion rotation;
    animation.getRootMotion(0.0f, end, translation, rotation, (seed & 1) != 0, &variables, skeleton);
    animation.getFrameRate(&variables, skeleton);
    if (animation.file != nullptr) {
      const CSkeletalAnimationFile& file = *animation.file;
      CXform tag;
      for (int32_t t = 0; t < file.getTagTrackCount() && t < 64; ++t) {
        file.sampleTag(t, tag, end * 0.25f, (seed & 2) != 0);
      }
      file.getRootMotion(end * 0.75f, 0.0f, translation, rotation);
    }
  }
  if (lastMatrices != nullptr) *lastMatrices = matrices;
}

void measureModel(const CDeformableModel& model, uint8_t seed) {
  CXform identity;
  identity.setIdentity();
  std::vector<CXform> matrices(kDeformableMaxBones, identity);
  sampleAnimations(*model.getSkeleton(), &model, seed, &matrices);
  matrices.resize(kDeformableMaxBones, identity);
  uint8_t visible[kDeformableMaxParts];
  for (int32_t p = 0; p < kDeformableMaxParts; ++p) visible[p] = uint8_t((seed >> (p % 8)) & 1);
  CBoundingBox box;
  model.computeBounds(box, matrices.data(), nullptr);
  model.computeBounds(box, matrices.data(), visible);
  model.intersectSegment(CVector(-50, 3, -50), CVector(100, 0, 100), matrices.data(), nullptr);
  CVector nearest;
  model.closestPart(CVector(1, 2, 3), matrices.data(), visible, &nearest);
  SModelDrawParams params;
  int32_t packets[64];
  CMaterialGen3* materials[64];
  for (int32_t lod = 0; lod < model.getLodCount(); ++lod) {
    model.listDrawablePackets(lod, visible, params, model.getMaterials(), packets, materials, 64);
  }
  for (int32_t p = 0; p < model.getPartCount(); ++p) model.findPart(model.getPart(p).name);
  for (int32_t t = 0; t < model.getTagCount(); ++t) model.findTag(model.getTag(t).name);
  model.getMemoryUsage(false);
}

// Writes bytes as "<folder>/<name>" when the name is a plain relative
// content name (the loaders open nothing else); the path written, or "".
std::string writeNamed(const char* folder, const char* name, const char* extension, const uint8_t* data,
                       size_t size) {
  if (name == nullptr || name[0] == '\0' || std::strlen(name) > 100 || !isContentRelativeName(name)) return "";
  char fileName[128];
  std::snprintf(fileName, sizeof fileName, "%s", name);
  if (extension != nullptr) replaceExtension(fileName, extension);
  std::string path = std::string(folder) + "/" + fileName;
  std::replace(path.begin(), path.end(), '\\', '/');
  return fuzz::writeScratchFile(path.c_str(), data, size) ? path : "";
}

void readModel(const uint8_t* skeleton, size_t skeletonSize, const uint8_t* data, size_t size) {
  CDeformableModel model;
  std::string written;
  try {
    CInStreamMemory in(size > 0 ? data : &kNothing, static_cast<int32_t>(size));
    model.loadHeader(&in, "fuzz");
    model.loadData(&in);
    written = writeNamed("skeletal", model.getSkeletonName(), ".skb", skeleton, skeletonSize);
    String error;
    if (model.bindResources(0, &error, 0)) measureModel(model, size > 0 ? data[size - 1] : 0);
  } catch (const fuzz::SExpectedFatal&) {
  }
  model.release();
  if (!written.empty()) deleteFile(written.c_str());
}

void readSkeleton(const uint8_t* data, size_t size, const uint8_t* animation, size_t animationSize) {
  CSkeleton skeleton;
  std::string written;
  try {
    CInStreamMemory in(size > 0 ? data : &kNothing, static_cast<int32_t>(size));
    String error;
    if (skeleton.loadStreamBinary(&in, "fuzz.skb", error)) {
      const uint8_t seed = animationSize > 0 ? animation[animationSize - 1] : 0;
      const int32_t count = skeleton.getAnimationCount();
      for (int32_t k = 0; k < count && written.empty(); ++k) {
        const SAnimation& record = skeleton.getAnimation((k + seed) % count);
        if (record.blend != nullptr || record.file != nullptr) continue;
        written = writeNamed("animations", record.fileName.c_str(), nullptr, animation, animationSize);
        if (written.empty()) continue;
        CSkeletalAnimationFile* file = CSkeletalAnimationFileCache::getAnimationFile(record.fileName.c_str(), error);
        if (file != nullptr) {
          skeleton.bindAnimationFile(file);
          CSkeletalAnimationFileCache::removeReference(file);
        }
      }
      sampleAnimations(skeleton, nullptr, seed, nullptr);
      skeleton.getMemoryUsage();
    }
  } catch (const fuzz::SExpectedFatal&) {
  }
  skeleton.clear();
  if (!written.empty()) deleteFile(written.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
  static const bool started = [] {
    fuzz::enterScratchFolder("fuzz_skinned");
    activateAnimCaches();
    return true;
  }();
  (void)started;
  fuzz::g_expectedFatals = kExpected;
  const uint8_t selector = data[0];
  ++data;
  --size;
  const size_t first = std::min<size_t>(fuzz::takeWord(data, size), size);
  if ((selector & 1) == 0) {
    readModel(data, first, data + first, size - first);
  } else {
    readSkeleton(data, first, data + first, size - first);
  }
  emptyCaches();
  return 0;
}
