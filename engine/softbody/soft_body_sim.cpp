// Soft-body definitions: the ".sbs" reader, binding to a skeleton, the
// accessors and the cache through which characters get their soft body.

#include "softbody/soft_body_sim.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/core/string_utils.h"
#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "dynamics/body.h"
#include "dynamics/geom.h"
#include "dynamics/joint.h"
#include "dynamics/joint_kinds.h"
#include "physics/physics_manager.h"
#include "anim/skinned_model_access.h"

// Parses text soft-body definitions into bones and links, ties them to a model's skeleton, and
// hands out reusable instances by file name. A request goes through getSoftBodySim, which picks a
// free cached instance or loads one, then calls setup to match bones by name and create their
// physics. The version number read by loadStream is kept in this global and steers readBoneData
// for each bone, so loads must not overlap. Parsing has to succeed before setup, and setup leaves
// the bodies disabled. returnSoftBodySim makes an instance available again, and the cache keeps
// ownership throughout.
int32_t g_softBodyFileVersion = 0;

namespace {

constexpr const char* kSkeletalFolder = "skeletal";

// Text that doesn't fit is cut, and the result is still terminated. The text goes through "%s" so
// that a percent sign in a bone or file name isn't taken as a format.
void copyName(char* out, const char* text, size_t size) {
  std::snprintf(out, size, "%s", text);
}

// One bone block of the file version in g_softBodyFileVersion; false when a
// value is missing.
bool readBoneData(CInStream* s, CSoftBodyBone& b) {
  const int32_t version = g_softBodyFileVersion;
  float f[4];
  int32_t n[2];
  // Lets the older formats fill ranges as a flat run: r[0] and r[1] are axis 0, r[2] and r[3] are
  // axis 1.
  float* r = &b.ranges[0][0];
  if (version <= 1) {
    // Values with no field of their own land in f and n, some slots being written twice. They are
    // read only to keep the later values in step.
    const int32_t got = CInStream::scanf(
        s, "%f,%f,%f,%f,%d,%f,%f,%f,%d,%f,%f,%f,%f,%f,%f,%f,%d,%f,%f,%f\n", &f[0], &f[1], &f[2], &f[3], &n[0],
        &b.endOffset.x, &b.endOffset.y, &b.endOffset.z, &n[1], &f[0], &r[0], &r[1], &r[2], &r[3], &f[1], &f[2],
        &n[0], &b.size.x, &b.size.y, &b.size.z);
    if (got != 20) return false;
    // This layout stores no geometry offset, so it is put halfway along the bone on z: an end
    // offset of (0, 3, 4) has length 5 and gives (0, 0, 2.5).
    b.geomOffset.set(0.0f, 0.0f, b.endOffset.length() * 0.5f);
    return true;
  }
  if (version <= 6) {
    // Each version appends values to the line of the one before, so a single argument list serves
    // all five forms and a shorter form uses just its leading pointers. Version 4 picks index 2
    // and expects 18 values, ending at f[0]; shape then keeps its earlier value.
    static const char* const kForms[] = {
        "%f,%f,%f,%d,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f\n",
        "%f,%f,%f,%d,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f\n",
        "%f,%f,%f,%d,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%d,%d,%f\n",
        "%f,%f,%f,%d,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%d,%d,%f,%d\n",
        "%f,%f,%f,%d,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%d,%d,%f,%d,%f\n"};
    static const int32_t kCounts[] = {14, 15, 18, 19, 20};
    const int32_t got = CInStream::scanf(
        s, kForms[version - 2], &b.endOffset.x, &b.endOffset.y, &b.endOffset.z, &n[0], &r[0], &r[1], &r[2],
        &r[3], &b.geomOffset.x, &b.geomOffset.y, &b.geomOffset.z, &b.size.x, &b.size.y, &b.size.z, &b.weight,
        &b.jointType, &b.hingeAxis, &f[0], &b.shape, &f[1]);
    return got == kCounts[version - 2];
  }
  // From version 7 each group of values sits on its own line below a line that is skipped. The
  // number of values converted must match exactly, or the bone is rejected.
  auto group = [s](int32_t want, const char* format, auto... out) {
    if (s->skipLines(1) != 1) return false;
    return CInStream::scanf(s, format, out...) == want;
  };
  if (!group(3, "%f,%f,%f\n", &b.endOffset.x, &b.endOffset.y, &b.endOffset.z)) return false;
  for (int32_t axis = 0; axis < 3; ++axis)
    if (!group(2, "%f,%f\n", &b.ranges[axis][0], &b.ranges[axis][1])) return false;
  if (!group(3, "%f,%f,%f\n", &b.geomOffset.x, &b.geomOffset.y, &b.geomOffset.z)) return false;
  if (!group(3, "%f,%f,%f\n", &b.size.x, &b.size.y, &b.size.z)) return false;
  if (!group(1, "%f\n", &b.weight)) return false;
  if (version == 7) {
    if (!group(3, "%d,%d,%f\n", &b.jointType, &b.hingeAxis, &f[0])) return false;
  } else if (!group(2, "%d,%d\n", &b.jointType, &b.hingeAxis)) {
    return false;
  }
  if (!group(1, "%d\n", &b.shape)) return false;
  // Version 7 ends with one more float, which is read and dropped. Returning here also keeps it
  // clear of the fields added by later versions.
  if (version == 7) return group(1, "%f\n", &f[0]);
  // Version 8 files carry a weight that was never meant to be used.
  if (version == 8) b.weight = 16.0f;
  // These tests add up: version 11 reads animated and motorVariant, while version 13 and above
  // also read the ERP and CFM pair. Fields a file doesn't hold keep the values they had before the
  // read.
  if (version >= 10 && !group(1, "%d\n", &b.animated)) return false;
  if (version >= 11 && !group(1, "%d\n", &b.motorVariant)) return false;
  if (version >= 13 && !group(2, "%f,%f\n", &b.fixedERP, &b.fixedCFM)) return false;
  return true;
}

// An empty line counts as a successful read; only a negative result from readLine is a failure.
bool readNameLine(CInStream* s, char* out, int32_t size) {
  const int32_t got = s->readLine(out, size);
  return got >= 0;
}

}  // namespace

CSoftBodyBone::CSoftBodyBone() {
  restPosition.clear();
  restRotation.identity();
  worldPosition.clear();
  std::memset(&worldRotation, 0, sizeof worldRotation);
  endOffset.clear();
  for (auto& range : ranges) {
    // Starts with the lower value above the upper one. Files up to version 6 give ranges for axes
    // 0 and 1 only, so axis 2 keeps this inverted pair after loading.
    range[0] = 9999.9f;
    range[1] = -9999.9f;
  }
  geomOffset.clear();
  size.set(0.5f, 0.5f, 0.0f);
  savedBodyPosition.clear();
  savedBodyRotation.identity();
}

// Places the bone from the model's default pose, which is why the bones are reset before the
// matrix is read. An index outside the skeleton is fatal, so the caller must resolve it first.
// createPhysics comes last, once the rest position, parent index and name are filled in.
void CSoftBodyBone::setup(IDeformableModelAccess* instance, int32_t index, rbxWorld* world, rbxGeom* space) {
  if (index < 0 || index >= instance->getBoneCount()) FATAL_ERROR("CSoftBodyBone::setup - invalid bone index");
  boneIndex = index;
  instance->resetBonesToDefault(0);
  length = endOffset.length();
  const CXform& m = instance->getBoneMatrix(index);
  CXform::transformPoint(restPosition, endOffset, m);
  parentIndex = instance->getBoneParent(index);
  // A skeleton root has no parent to be offset from, so its rest position is the matrix's
  // translation row itself and the end offset is dropped.
  if (parentIndex == -1) {
    restPosition = m.getRow(3);
    endOffset.clear();
  }
  copyName(name, instance->getBoneName(index), sizeof name);
  createPhysics(world, space);
}

CSoftBodySim::CSoftBodySim() {
  actorPosition.clear();
  actorRotation.identity();
  rootOffset.setIdentity();
}

CSoftBodySim::~CSoftBodySim() { release(); }

// Clears run state only. Bones, links and physics objects are untouched, so loadStream calls
// release first.
void CSoftBodySim::reset() {
  running = 0;
  placed = 0;
  frozen = 0;
  freezeTime = 0.0f;
  freezeDuration = 0.0f;
  pinMode = 0;
  settleTime = 0.0f;
  poseDriven = 0;
  spineBone = -1;
  collideWithCharacters = 1;
  timeChannel.captureFrameTime();
  timeChannel.setChannel(2);
}

bool CSoftBodySim::load(const char* fileName, String& error) {
  CInStreamFile file;
  // The skeletal folder takes priority; the name as given is tried only when nothing opens there.
  if (!file.openInFolder(kSkeletalFolder, fileName, false) && !file.open(fileName, false)) {
    error.sprintf("CSoftBodySim::load - Cannot open %s", fileName);
    return false;
  }
  return loadStream(&file, fileName, error);
}

bool CSoftBodySim::loadStream(CInStream* s, const char* fileName, String& error) {
  release();
  reset();
  // Frees whatever was read so far, so a failed load leaves no bones or links behind. It returns
  // false so that callers can report and leave in one statement.
  auto fail = [&](const char* what) {
    error.sprintf("CSoftBodySim::load - %s in %s", what, fileName);
    release();
    return false;
  };
  int32_t version = 0;
  int32_t count = 0;
  if (s->skipLines(1) != 1 || CInStream::scanf(s, "%d\n", &version) != 1) return fail("No version");
  g_softBodyFileVersion = version;
  if (s->skipLines(1) != 1 || CInStream::scanf(s, "%d\n", &count) != 1) return fail("No bone count");
  if (count < 0) return fail("Negative bone count");
  // Checked before the loop because bones is a fixed array that is filled without further bounds
  // tests. A count of zero is accepted and gives a definition without bones.
  if (count > kSoftBodyMaxBones) return fail("More than 100 bones");
  if (s->skipLines(1) != 1) return fail("Short file");
  for (int32_t i = 0; i < count; ++i) {
    CSoftBodyBone* bone = new (std::nothrow) CSoftBodyBone;
    if (!bone) FATAL_ERROR("CSoftBodySim::load - Out of memory");
    // Stored and counted before its data is read, so that release also deletes a bone whose block
    // turns out to be bad.
    bones[boneCount++] = bone;
    if (!readNameLine(s, bone->name, sizeof bone->name)) return fail("Short file");
    if (!readBoneData(s, *bone)) return fail("Bad bone data");
  }
  // Links exist from version 12 on; older files end after the bones and keep a link count of zero.
  // Each link is two bone names, each below a skipped line.
  if (version >= 12) {
    int32_t links = 0;
    if (s->skipLines(1) != 1 || CInStream::scanf(s, "%d\n", &links) != 1) return fail("No link count");
    if (links < 0) return fail("Negative link count");
    if (links > kSoftBodyMaxLinks) return fail("More than 10 links");
    if (s->skipLines(1) != 1) return fail("Short file");
    for (int32_t i = 0; i < links; ++i) {
      SSoftBodyLink* link = new (std::nothrow) SSoftBodyLink;
      if (!link) FATAL_ERROR("CSoftBodySim::load - Out of memory");
      this->links[linkCount++] = link;
      if (s->skipLines(1) != 1 || !readNameLine(s, link->name1, sizeof link->name1) || s->skipLines(1) != 1 ||
          !readNameLine(s, link->name2, sizeof link->name2))
        return fail("Short file");
    }
  }
  return true;
}

// Gives the first skeleton bone without a parent, or 0 if there is none. The result is an index
// into the skeleton, not into bones.
int32_t CSoftBodySim::rootBone(IDeformableModelAccess* instance) const {
  for (int32_t i = 0; i < instance->getBoneCount(); ++i)
    if (instance->getBoneParent(i) < 0) return i;
  return 0;
}

bool CSoftBodySim::setup(IDeformableModelAccess* instance, String& error, rbxWorld* w, rbxGeom* sp) {
  CPhysics& physics = CPhysics::instance();
  world = w ? w : physics.world;
  space = sp ? sp : reinterpret_cast<rbxGeom*>(physics.sweepSpace);
  int32_t index[kSoftBodyMaxBones];
  // All names are resolved before any bone is set up, so a skeleton lacking one of them is refused
  // before bodies are created.
  for (int32_t i = 0; i < boneCount; ++i) {
    index[i] = instance->findBone(bones[i]->name, nullptr);
    if (index[i] < 0) {
      error.sprintf("Bone '%s' not found in skeleton.", bones[i]->name);
      return false;
    }
  }
  for (int32_t i = 0; i < boneCount; ++i) bones[i]->setup(instance, index[i], world, space);
  // Needs the boneIndex and parentIndex of every bone, so it can't be merged into the loop above.
  linkParents(instance);
  running = 0;
  placed = 0;
  pinMode = 0;
  spineBone = instance->findBone("Bip01 Spine", nullptr);
  // Leaves the bodies dormant: joints are detached from both sides, bodies and geometry disabled,
  // and any extra joint from earlier use is destroyed.
  for (int32_t i = 0; i < boneCount; ++i) {
    CSoftBodyBone* b = bones[i];
    if (b->joint) rbJointAttach(b->joint, nullptr, nullptr);
    if (b->angularMotor) rbJointAttach(b->angularMotor, nullptr, nullptr);
    rbBodyDisable(b->body);
    rbGeomDisable(b->geom);
    if (b->extraJoint) {
      rbJointDestroy(b->extraJoint);
      b->extraJoint = nullptr;
    }
  }
  // The two anchor joints are created once and kept for later setups; they start attached to
  // nothing.
  if (!ballAnchorJoint) ballAnchorJoint = rbJointCreateBall(world, nullptr);
  if (!hingeAnchorJoint) hingeAnchorJoint = rbJointCreateHinge(world, nullptr);
  rbJointAttach(ballAnchorJoint, nullptr, nullptr);
  rbJointAttach(hingeAnchorJoint, nullptr, nullptr);
  freezeTime = 0.0f;
  pinMode = 0;
  settleTime = 0.0f;
  poseDriven = 0;
  timeChannel.captureFrameTime();
  timeChannel.setChannel(2);
  instance->playAnimation(0, 0.0f, 0.0f, 0);
  instance->updateBones();
  return true;
}

// Turns skeleton parent indices into pointers between simulated bones. The definition may leave
// out skeleton bones, so a direct parent can be missing; the bone is then tied to another listed
// bone related to it by ancestor distance, or else to bones[0]. Only bones[0] can end up without a
// parent.
void CSoftBodySim::linkParents(IDeformableModelAccess* instance) {
  for (int32_t i = 0; i < boneCount; ++i) {
    CSoftBodyBone* b = bones[i];
    b->parent = nullptr;
    for (int32_t j = 0; j < boneCount; ++j)
      if (j != i && bones[j]->boneIndex == b->parentIndex) b->parent = bones[j];
    if (b->parent || i == 0) continue;
    b->parent = bones[0];
    // The loop doesn't stop at the first match, so the last one listed wins and the order of bones
    // in the file matters.
    for (int32_t j = 1; j < boneCount; ++j)
      if (j != i && instance->getAncestorDistance(b->boneIndex, bones[j]->boneIndex) > 0) b->parent = bones[j];
  }
}

void CSoftBodySim::release() {
  // Physics objects are torn down while the bones that refer to them still exist. Without a world,
  // setup has not run and there is nothing to destroy.
  if (world) destroyPhysics();
  for (int32_t i = 0; i < boneCount; ++i) {
    delete bones[i];
    bones[i] = nullptr;
  }
  for (int32_t i = 0; i < linkCount; ++i) {
    delete links[i];
    links[i] = nullptr;
  }
  boneCount = 0;
  linkCount = 0;
}

// True when no body is enabled, which includes a definition without bones. isSettled is looser: it
// also accepts enabled bodies that are idle.
bool CSoftBodySim::isAtRest() const {
  for (int32_t i = 0; i < boneCount; ++i)
    if (bones[i]->body && rbBodyIsEnabled(bones[i]->body)) return false;
  return true;
}

bool CSoftBodySim::isSettled() const {
  for (int32_t i = 0; i < boneCount; ++i)
    if (bones[i]->body && rbBodyIsEnabled(bones[i]->body) && !rbBodyIsIdle(bones[i]->body)) return false;
  return true;
}

// With enabledOnly false, bones without a body count too, since the mass comes from the weight in
// the definition.
float CSoftBodySim::getMass(bool enabledOnly) const {
  float mass = 0.0f;
  for (int32_t i = 0; i < boneCount; ++i)
    if (!enabledOnly || (bones[i]->body && rbBodyIsEnabled(bones[i]->body)))
      mass += CPhysics::weightToMass(bones[i]->weight);
  return mass;
}

// More than a getter: it shifts every rest position so that they become relative to the returned
// point. With bone 0 at (1, 10, 2) and size.x of 4, it returns (1, 8, 2) and bone 0 moves to (0,
// 2, 0). A second call then returns zero and shifts nothing.
CVector CSoftBodySim::getRootPosition() {
  if (frozen || boneCount == 0) return CVector(0, 0, 0);
  CVector r = bones[0]->restPosition;
  r.y -= bones[0]->size.x * 0.5f;
  for (int32_t i = 0; i < boneCount; ++i) bones[i]->restPosition -= r;
  return r;
}

// Compares squared distances, which gives the same order without a square root. On a tie the
// earlier bone wins.
rbxBody* CSoftBodySim::findClosestBody(const CVector& point) const {
  if (boneCount == 0) return nullptr;
  rbxBody* best = bones[0]->body;
  float bestDistance = 1.0e30f;
  for (int32_t i = 0; i < boneCount; ++i) {
    const float* p = rbBodyGetPosition(bones[i]->body);
    const float d = (CVector(p[0], p[1], p[2]) - point).lengthSquared();
    if (d < bestDistance) {
      bestDistance = d;
      best = bones[i]->body;
    }
  }
  return best;
}

// ---------------------------------------------------------------- names

bool isSafeContentName(const char* name) {
  if (!name || !name[0]) return false;
  if (name[0] == '\\' || name[0] == '/') return false;
  if (std::strchr(name, ':')) return false;
  return std::strstr(name, "..") == nullptr;
}

// ---------------------------------------------------------------- cache

namespace {

// One entry per file name. instances and inUse run in parallel, so both must grow together and
// keep the same order.
struct SSoftBodyCacheEntry {
  std::string name;
  std::vector<std::unique_ptr<CSoftBodySim>> instances;
  std::vector<bool> inUse;
};

// Never destroyed at exit: by then the physics worlds the cached bodies
// live in may be gone. Levels empty it through releaseSoftBodyCache.
std::vector<std::unique_ptr<SSoftBodyCacheEntry>>& g_softBodyCache =
    *new std::vector<std::unique_ptr<SSoftBodyCacheEntry>>;

}  // namespace

// The returned pointer stays owned by the cache and is given back through returnSoftBodySim, not
// deleted. Null means a refused name, a failed load or a skeleton that lacks a bone; the reason
// goes to error when one is supplied.
CSoftBodySim* getSoftBodySim(IDeformableModelAccess* instance, const char* name, String* error) {
  String local;
  String& err = error ? *error : local;
  char fileName[160];
  if (name && name[0]) {
    copyName(fileName, name, sizeof fileName);
  } else {
    // Without a name, the model's own file name decides: a model with base name "guard" asks for
    // "guard.sbs".
    char drive[8], folder[256], base[128], extension[64];
    splitPath(instance->getModelFileName(), drive, folder, base, extension);
    std::snprintf(fileName, sizeof fileName, "%s.sbs", base);
  }
  if (!isSafeContentName(fileName)) {
    err.sprintf("getSoftBodySim - refused name %s", fileName);
    return nullptr;
  }
  SSoftBodyCacheEntry* entry = nullptr;
  for (auto& e : g_softBodyCache)
    if (strcmpNoCase(e->name.c_str(), fileName) == 0) entry = e.get();
  if (!entry) {
    auto fresh = std::make_unique<SSoftBodyCacheEntry>();
    fresh->name = fileName;
    // The raw pointer stays valid when the cache vector grows, because the entry itself lives on
    // the heap.
    entry = fresh.get();
    g_softBodyCache.push_back(std::move(fresh));
  }
  // Finds the first free instance. With flags {true, false, true} slot 1 is reused; if all are
  // taken, slot equals the size and a new instance is loaded from the file.
  size_t slot = 0;
  while (slot < entry->inUse.size() && entry->inUse[slot]) ++slot;
  if (slot == entry->inUse.size()) {
    auto sim = std::make_unique<CSoftBodySim>();
    if (!sim->load(fileName, err)) {
      // A name that never loaded is removed again, so failed requests don't add to the cache
      // count. An entry with other instances stays.
      if (entry->instances.empty()) {
        for (size_t i = 0; i < g_softBodyCache.size(); ++i)
          if (g_softBodyCache[i].get() == entry) g_softBodyCache.erase(g_softBodyCache.begin() + i);
      }
      return nullptr;
    }
    entry->instances.push_back(std::move(sim));
    entry->inUse.push_back(false);
  }
  CSoftBodySim* sim = entry->instances[slot].get();
  if (!sim->setup(instance, err)) return nullptr;
  // Marked only after setup succeeds, so a skeleton mismatch leaves the loaded instance free for
  // the next request.
  entry->inUse[slot] = true;
  return sim;
}

// Disables the instance and frees its slot but keeps it loaded, so the next request skips the
// file. A pointer the cache doesn't hold, null included, has no effect.
void returnSoftBodySim(CSoftBodySim* sim) {
  for (auto& e : g_softBodyCache)
    for (size_t i = 0; i < e->instances.size(); ++i)
      if (e->instances[i].get() == sim) {
        sim->disable();
        e->inUse[i] = false;
      }
}

// Destroys instances still in use as well, so pointers from getSoftBodySim must be dropped first.
// The physics worlds must still exist, since each destructor tears down its bodies.
void releaseSoftBodyCache() { g_softBodyCache.clear(); }

// Counts distinct file names, not instances.
int32_t getSoftBodyCacheCount() { return static_cast<int32_t>(g_softBodyCache.size()); }

// Counts both free and handed-out instances of one file; the name is matched without regard to
// case.
int32_t getSoftBodyInstanceCount(const char* name) {
  for (auto& e : g_softBodyCache)
    if (strcmpNoCase(e->name.c_str(), name) == 0) return static_cast<int32_t>(e->instances.size());
  return 0;
}
