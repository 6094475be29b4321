// Bone springs: the ".jug" reader, its one-file cache and binding a list to
// a skeleton.

#include "softbody/cloth_sim.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "anim/skeleton.h"
#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/core/string_utils.h"
#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "anim/skinned_model_access.h"
#include "softbody/soft_body_sim.h"

namespace {

// An empty name marks the slot as free; an empty file still takes the slot, because its name is
// stored.
struct SJugCache {
  std::string name;
  std::vector<uint8_t> bytes;
};
SJugCache g_jugCache;

constexpr const char* kSkeletalFolder = "skeletal";

// A quoted name: up to 63 characters are scanned so that a longer one than
// the record holds is seen and refused.
bool fitsName(const char* scanned) { return std::strlen(scanned) < kBoneSimNameSize; }

}  // namespace

// Opens the stream on the file's bytes, reading the disk only when the slot is free. While one
// file is held, the same name in any letter case is served from memory and a different name is a
// fatal error, so releaseJugCache has to run between two different files.
bool cacheJugFile(const char* name, CInStreamMemory& stream, String& error) {
  if (!isSafeContentName(name)) {
    error.sprintf("cacheJugFile - Can't load %s.", name ? name : "");
    return false;
  }
  if (!g_jugCache.name.empty()) {
    if (strcmpNoCase(g_jugCache.name.c_str(), name) != 0) FATAL_ERROR("cacheJugFile - Too many of them");
    stream.open(g_jugCache.bytes.data(), static_cast<int32_t>(g_jugCache.bytes.size()));
    return true;
  }
  const char* folder = kSkeletalFolder;
  int32_t size = getFileSize(folder, name);
  if (size < 0) {
    folder = nullptr;
    size = getFileSize(nullptr, name);
  }
  if (size < 0) {
    error.sprintf("cacheJugFile - Can't load %s. File not found", name);
    return false;
  }
  CInStreamFile file;
  const bool opened = folder ? file.openInFolder(folder, name, true) : file.open(name, true);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!opened || (size > 0 && file.read(bytes.data(), size) != size)) {
    error.sprintf("cacheJugFile - Can't load %s.", name);
    return false;
  }
  // The slot is filled only after a complete read, so a failed load leaves it free. The stream is
  // opened on the cached vector, as the local one has been moved from.
  g_jugCache.name = std::string(name).substr(0, 63);
  g_jugCache.bytes = std::move(bytes);
  stream.open(g_jugCache.bytes.data(), static_cast<int32_t>(g_jugCache.bytes.size()));
  return true;
}

void releaseJugCache() {
  g_jugCache.name.clear();
  g_jugCache.bytes.clear();
}

// The values set here are also what files of older versions end up with: load reads the hair pose
// flag only from version 15 and the link scale only from version 16.
void SBoneSimList::release() {
  collideBones.clear();
  links.clear();
  sims.clear();
  hairPose.clear();
  lastPose.clear();
  usesHairPose = 0;
  boneCount = 0;
  linkScale = 1.0f;
  awake = 1.0f;
  version = 0;
}

// A cache failure returns before load runs and leaves the list as it was; a parse failure empties
// it.
bool SBoneSimList::loadJug(const char* name, String& error) {
  CInStreamMemory stream;
  if (!cacheJugFile(name, stream, error)) return false;
  return load(&stream, error);
}

// Reads the sections in file order: version, sims, then collide bones from version 6, links from
// 9, the hair pose flag from 15 and the link scale from 16. A skipped line precedes each count and
// flag. Any failure goes through fail, which empties the list, so a false return never leaves a
// half-read one.
bool SBoneSimList::load(CInStream* s, String& error) {
  release();
  auto fail = [&](const char* what) {
    error.sprintf("SBoneSimList::load - %s", what);
    release();
    return false;
  };
  int32_t count = 0;
  if (s->skipLines(1) != 1 || CInStream::scanf(s, "%d\n", &version) != 1) return fail("No version");
  if (s->skipLines(1) != 1 || CInStream::scanf(s, "%d\n", &count) != 1) return fail("No sim count");
  if (count < 0) return fail("Negative sim count");
  if (s->skipLines(1) != 1) return fail("Short file");
  // Records are added as they are read, so a count far beyond the data ends
  // at the data's end instead of allocating what the count asks for.
  const int32_t v = version;
  for (int32_t i = 0; i < count; ++i) {
    SBoneSim& b = sims.emplace_back();
    // Versions 2 to 7 identify the bone by index, so the line here is skipped and setup fills the
    // name in later; from version 8 the name read here is what setup looks up.
    if (v >= 2 && v <= 7) {
      if (s->skipLines(1) != 1) return fail("Short file");
    } else if (s->readLine(b.boneName, kBoneSimNameSize) < 0) {
      return fail("Short file");
    }
    int32_t want = 0, got = 0;
    float* o = &b.offset.x;
    if (v <= 2) {
      want = 3, got = CInStream::scanf(s, "%d,%f,%f\n", &b.boneIndex, &b.stiffness, &b.damping);
    } else if (v == 3) {
      want = 4, got = CInStream::scanf(s, "%d,%f,%f,%f\n", &b.boneIndex, &b.stiffness, &b.damping, &b.gravity);
    } else if (v == 4) {
      want = 7, got = CInStream::scanf(s, "%d,%f,%f,%f,%f,%f,%f\n", &b.boneIndex, &b.stiffness, &b.damping,
                                       &b.gravity, &o[0], &o[1], &o[2]);
    } else if (v == 5) {
      want = 8, got = CInStream::scanf(s, "%d,%f,%f,%f,%f,%f,%f,%f\n", &b.boneIndex, &b.stiffness, &b.damping,
                                       &b.gravity, &b.inertia, &o[0], &o[1], &o[2]);
    } else if (v == 6) {
      want = 9, got = CInStream::scanf(s, "%d,%f,%f,%f,%f,%d,%f,%f,%f\n", &b.boneIndex, &b.stiffness, &b.damping,
                                       &b.gravity, &b.inertia, &b.collide, &o[0], &o[1], &o[2]);
    } else if (v == 7) {
      want = 10, got = CInStream::scanf(s, "%d,%f,%f,%f,%f,%d,%f,%f,%f,%d\n", &b.boneIndex, &b.stiffness,
                                        &b.damping, &b.gravity, &b.inertia, &b.collide, &o[0], &o[1], &o[2],
                                        &b.spare);
    } else {
      static const char* const kForms[] = {
          "%f,%f,%f,%f,%d,%f,%f,%f,%d\n",
          "%f,%f,%f,%f,%d,%f,%f,%f,%d,%f\n",
          "%f,%f,%f,%f,%d,%f,%f,%f,%d,%f,%f,%f,%f,%f,%f,%f\n",
          "%f,%f,%f,%f,%d,%f,%f,%f,%d,%f,%f,%f,%f,%f,%f,%f,%d\n",
          "%f,%f,%f,%f,%d,%f,%f,%f,%d,%f,%f,%f,%f,%f,%f,%f,%d,%d,%f\n"};
      // Version 12, for example, takes form 3 and must yield 17 values. All the targets are passed
      // each time, but a form fills only as many as it has conversions, so version 8 leaves
      // tipRadius and the fields after it at their defaults.
      const int32_t form = v <= 9 ? 0 : v == 10 ? 1 : v == 11 ? 2 : v <= 13 ? 3 : 4;
      static const int32_t kCounts[] = {9, 10, 16, 17, 19};
      want = kCounts[form];
      got = CInStream::scanf(s, kForms[form], &b.stiffness, &b.damping, &b.gravity, &b.inertia, &b.collide, &o[0],
                             &o[1], &o[2], &b.spare, &b.tipRadius, &b.pitchMin, &b.pitchMax, &b.yawMin, &b.yawMax,
                             &b.groundFriction, &b.spareFloat, &b.limit, &b.segmentCollide, &b.segmentRadius);
    }
    if (got != want) return fail("Bad sim line");
  }
  if (v >= 6) {
    if (s->skipLines(1) != 1 || CInStream::scanf(s, "%d\n", &count) != 1) return fail("No collide bone count");
    if (count < 0) return fail("Negative collide bone count");
    for (int32_t i = 0; i < count; ++i) {
      SCollideBone& c = collideBones.emplace_back();
      char name[64] = {};
      // The angles are stored in the order x, z, y. With a name of 70 characters the scan stops at
      // 63, the closing quote does not match and got is 1; the length of the name then picks the
      // message.
      const int32_t got =
          CInStream::scanf(s, "\"%63[^\"]\",%f,%f, %f,%f,%f, %f,%f,%f, %f\n", name, &c.radius1, &c.radius2,
                           &c.position.x, &c.position.y, &c.position.z, &c.angles.x, &c.angles.z, &c.angles.y,
                           &c.lengthOverride);
      if (got != 10) return fail(fitsName(name) ? "Bad collide bone line" : "Collide bone name too long");
      if (!fitsName(name)) return fail("Collide bone name too long");
      std::snprintf(c.boneName, sizeof c.boneName, "%s", name);
    }
  }
  if (v >= 9) {
    if (s->skipLines(1) != 1 || CInStream::scanf(s, "%d\n", &count) != 1) return fail("No link count");
    if (count < 0) return fail("Negative link count");
    for (int32_t i = 0; i < count; ++i) {
      SBoneSimLink& l = links.emplace_back();
      // Versions 9 to 12 name the two sims by index, which is checked against the sims read above.
      // Later versions give bone names, so the indices are set to -1 and setupLinks finds the
      // sims.
      if (v < 13) {
        if (CInStream::scanf(s, "%d,%d,%f\n", &l.simA, &l.simB, &l.restLength) != 3) return fail("Bad link line");
        const int32_t n = static_cast<int32_t>(sims.size());
        if (l.simA < 0 || l.simA >= n || l.simB < 0 || l.simB >= n) return fail("Link index out of range");
      } else {
        char a[64] = {}, b[64] = {};
        const int32_t got = CInStream::scanf(s, "\"%63[^\"]\",\"%63[^\"]\",%f\n", a, b, &l.restLength);
        if (!fitsName(a) || !fitsName(b)) return fail("Link bone name too long");
        if (got != 3) return fail("Bad link line");
        std::snprintf(l.nameA, sizeof l.nameA, "%s", a);
        std::snprintf(l.nameB, sizeof l.nameB, "%s", b);
        l.simA = l.simB = -1;
      }
    }
  }
  if (v >= 15 && (s->skipLines(1) != 1 || CInStream::scanf(s, "%d\n", &usesHairPose) != 1))
    return fail("No hair pose flag");
  if (v >= 16 && (s->skipLines(1) != 1 || CInStream::scanf(s, "%f\n", &linkScale) != 1))
    return fail("No link scale");
  return true;
}

// Puts the sim at rest in the current pose: its position is the offset carried by the bone's
// matrix and the anchor is the bone's own position. The previous position is copied after the root
// case, so that it equals the position there too and the sim starts with no movement.
void SBoneSim::setup(IDeformableModelAccess* instance, int32_t index) {
  if (index < 0 || index >= instance->getBoneCount()) FATAL_ERROR("SBoneSim::setup - invalid bone index");
  boneIndex = index;
  length = offset.length();
  const CXform& m = instance->getBoneMatrix(index);
  CXform::transformPoint(position, offset, m);
  velocity.clear();
  anchor = m.getRow(3);
  parentBone = instance->getBoneParent(index);
  if (parentBone < 0) {
    // A root sim rides on its bone: with the file's length kept it would hang
    // below its own bone and drag the root away a little every step.
    position = anchor;
    offset.clear();
    length = 0.0f;
  }
  previousPosition = position;
  linkCount = 0;
}

// Binds a loaded list to a skeleton. The sims come first because setupLinks matches links to them
// by bone index. A bone that can't be found ends in a fatal error, and true is the only value
// returned.
bool CClothSim::setup(IDeformableModelAccess* instance) {
  boneCount = instance->getBoneCount();
  char message[256];
  for (SBoneSim& sim : sims) {
    if (version >= 8) {
      message[0] = '\0';
      const int32_t index = instance->findBone(sim.boneName, message);
      if (index < 0) FATAL_ERROR("%s", message);
      sim.setup(instance, index);
    } else {
      if (sim.boneIndex < 0 || sim.boneIndex >= boneCount) FATAL_ERROR("SBoneSim::setup - invalid bone index");
      std::snprintf(sim.boneName, sizeof sim.boneName, "%s", instance->getBoneName(sim.boneIndex));
      sim.setup(instance, sim.boneIndex);
    }
  }
  for (SCollideBone& c : collideBones) {
    message[0] = '\0';
    c.boneIndex = instance->findBone(c.boneName, message);
    if (c.boneIndex < 0) FATAL_ERROR("Can't setup collide bone.  %s", message);
    const int32_t child = instance->getBoneFirstChild(c.boneIndex);
    if (child < 0) FATAL_ERROR("Can't orient bone with no children!");
    const CXform& bone = instance->getBoneMatrix(c.boneIndex);
    CXform inverse;
    CXform::inverse(inverse, bone);
    CVector towardChild;
    CXform::transformPoint(towardChild, instance->getBonePosition(child), inverse);
    c.length = towardChild.length();
    // The capsule's axis (its z) points along the bone to its child, then the
    // capsule's own placement applies within that frame.
    CVector direction = towardChild;
    direction.normalize();
    CXform along, placement;
    along.setPosDirection(CVector(0, 0, 0), direction);
    placement.setPosEuler(c.position, CEulerAngles(c.angles.x, c.angles.y, c.angles.z));
    CXform::concatenate(c.frame, placement, along);
    c.meanRadius = (c.radius1 + c.radius2) * 0.5f;
    // Zero or a negative override keeps the measured length: with the child 4 units away, 0 gives
    // 4 and 2.5 gives 2.5.
    if (c.lengthOverride > 0.0f) c.length = c.lengthOverride;
  }
  setupLinks(instance);
  if (usesHairPose) {
    hairPose.resize(static_cast<size_t>(boneCount));
    message[0] = '\0';
    const int32_t animation = instance->findAnimation("hair_pose", message);
    if (animation < 0) FATAL_ERROR("%s", message);
    SPoseSample sample;
    sample.animation = animation;
    sample.frame = 0.0f;
    sample.output = hairPose.data();
    instance->samplePose(sample);
  }
  lastPose.resize(static_cast<size_t>(boneCount));
  instance->getBoneStates(lastPose.data());
  awake = 1.0f;
  return true;
}

void CClothSim::setupLinks(IDeformableModelAccess* instance) {
  // Clearing the counts lets this run again without adding the same links twice.
  for (SBoneSim& sim : sims) sim.linkCount = 0;
  char message[256];
  for (SBoneSimLink& link : links) {
    // Links read by index have no names yet; they take them from their sims, so both kinds are
    // resolved by name below.
    if (!link.nameA[0] && link.simA >= 0 && link.simA < static_cast<int32_t>(sims.size()))
      std::snprintf(link.nameA, sizeof link.nameA, "%s", sims[link.simA].boneName);
    if (!link.nameB[0] && link.simB >= 0 && link.simB < static_cast<int32_t>(sims.size()))
      std::snprintf(link.nameB, sizeof link.nameB, "%s", sims[link.simB].boneName);
    message[0] = '\0';
    const int32_t boneA = instance->findBone(link.nameA, message);
    if (boneA < 0) FATAL_ERROR("%s", message);
    const int32_t boneB = instance->findBone(link.nameB, message);
    if (boneB < 0) FATAL_ERROR("%s", message);
    SBoneSim* a = nullptr;
    SBoneSim* b = nullptr;
    int32_t found = 0;
    // Takes the first sim on each bone. A link from a bone to itself, with a single sim there,
    // finds only one and ends in the fatal error.
    for (SBoneSim& sim : sims) {
      if (sim.boneIndex == boneA && !a) a = &sim, ++found;
      else if (sim.boneIndex == boneB && !b) b = &sim, ++found;
    }
    if (found != 2) FATAL_ERROR("CClothSim::setupLinks - Didn't find two");
    // The distance between the bones now replaces the length from the file. The scale goes only
    // into the sims' copies: bones 2 apart with a scale of 1.5 give a rest of 3, while the link
    // keeps 2.
    link.restLength = (instance->getBonePosition(boneA) - instance->getBonePosition(boneB)).length();
    if (a->linkCount >= kBoneSimMaxLinks || b->linkCount >= kBoneSimMaxLinks) FATAL_ERROR("Too many bone links");
    // These pointers go into the sims vector, so adding or removing sims afterwards needs a new
    // setup.
    a->linked[a->linkCount] = b;
    a->linkRest[a->linkCount++] = link.restLength * linkScale;
    b->linked[b->linkCount] = a;
    b->linkRest[b->linkCount++] = link.restLength * linkScale;
  }
  for (SBoneSim& sim : sims) {
    // A root's parentBone is negative and matches no bound sim, so its parentSim stays null, as it
    // does when no sim sits on the parent bone.
    sim.parentSim = nullptr;
    for (SBoneSim& other : sims)
      if (&other != &sim && other.boneIndex == sim.parentBone) {
        sim.parentSim = &other;
        break;
      }
  }
}
