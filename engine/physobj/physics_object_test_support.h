#pragma once

// Fixture of the physics-object tests: a physics manager on an empty level,
// a fresh script machine with the physics-object classes registered, a
// recording actor host, recording sound, effect and display-list stand-ins,
// and definitions built in memory (a row of unit-cube chunks along x).

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "actors/actor_host.h"
#include "actors/damage_info.h"
#include "base/jobs/chunk_list.h"
#include "physics/physics_test_util.h"
#include "physobj/physics_object.h"
#include "physobj/physics_object_def.h"
#include "physobj/physics_object_hooks.h"
#include "script/script_test_support.h"

class CRecordingAudio final : public IPhysicsObjectAudio {
 public:
  struct SPlay {
    const HSound* sound;
    CVector position;
    uint32_t instance;
  };
  bool isValid(const HSound& sound) override { return valid.count(&sound) != 0; }
  uint32_t play(const HSound& sound, const CVector& position) override {
    const uint32_t instance = ++next;
    plays.push_back({&sound, position, instance});
    playing.insert(instance);
    return instance;
  }
  bool isPlaying(uint32_t instance) override { return playing.count(instance) != 0; }
  void stop(uint32_t instance) override {
    stops.push_back(instance);
    playing.erase(instance);
  }
  void setPosition(uint32_t, const CVector&) override { ++moves; }
  void setPitch(uint32_t, float p) override { pitch = p; }
  void setVolume(uint32_t, float v) override { volume = v; }
  void setVelocity(uint32_t instance, const CVector& v) override { velocities[instance] = v; }
  void setUserData(uint32_t instance, uint32_t data) override { userData[instance] = data; }
  int32_t playsOf(const HSound& sound) const {
    int32_t n = 0;
    for (const SPlay& p : plays) n += p.sound == &sound ? 1 : 0;
    return n;
  }

  std::set<const HSound*> valid;
  std::vector<SPlay> plays;
  std::vector<uint32_t> stops;
  std::set<uint32_t> playing;
  uint32_t next = 0;
  int32_t moves = 0;
  float pitch = 0.0f;
  float volume = 0.0f;
  std::map<uint32_t, CVector> velocities;  ///< the last velocity set per instance
  std::map<uint32_t, uint32_t> userData;   ///< the word set per instance
};

class CRecordingEffects final : public IPhysicsObjectEffects {
 public:
  void startEffect(const char* name, const CVector& position, const CEulerAngles&) override {
    started.push_back({name, position});
  }
  std::vector<std::pair<std::string, CVector>> started;
};

class CRecordingPartList final : public IPhysicsPartDisplayList {
 public:
  struct SRecord {
    std::vector<SPhysicsPartDraw> parts;
    uint32_t flags;
    float alpha = -1.0f;  ///< the fade hook's alpha, -1 without one
    void* linked = nullptr;
  };
  void pushMatrix(const CVector&, const CMatrix&) override { ++depth; }
  void popMatrix() override { --depth; }
  uint32_t classifyBounds(const CBoundingBox&, uint32_t flags) override {
    classified.push_back(flags);
    return visibility;
  }
  void* addPartRecord(const SPhysicsPartDraw* parts, int32_t count, uint32_t flags) override {
    records.push_back(std::make_unique<SRecord>());
    records.back()->parts.assign(parts, parts + count);
    records.back()->flags = flags;
    return records.back().get();
  }
  void linkRecords(void* opaque, void* blended) override { static_cast<SRecord*>(opaque)->linked = blended; }
  void addFadeHook(void* record, float alpha) override { static_cast<SRecord*>(record)->alpha = alpha; }

  uint32_t visibility = 1;
  int32_t depth = 0;
  std::vector<uint32_t> classified;
  std::vector<std::unique_ptr<SRecord>> records;
};

class CPhysicsObjectHost final : public CActorHost {
 public:
  void registerActor(CActorBase* actor) override { registered.push_back(actor); }
  void queueContact(const SHitInfo& hit) override { contacts.push_back(hit); }
  std::vector<CActorBase*> registered;
  std::vector<SHitInfo> contacts;
};

/// One chunk of a test definition.
struct STestChunk {
  int32_t type = 1;
  float health = 10.0f;
  int32_t anchor = 0;
  int32_t stages = 1;
  int32_t wholeObject = -1;
  std::vector<int32_t> links;
  int32_t reference = -1;  ///< definition index it becomes, -1 none
  int32_t propertyIndex = 0;
  int32_t debrisList = -1;
  int32_t geomKind = 1;
};

class PhysicsObjectTest : public CScriptTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// A definition of chunks in a row (chunk i spans (i, 0, 0) .. (i + 1,
  /// 1, 1)), each with one type 1 part (drawn and colliding, mass 1) and one
  /// box geom; links as given. Full health (value A) is the sum. Returns its
  /// index in the set; call link() when every definition is added.
  int32_t addDefinition(const char* name, const std::vector<STestChunk>& chunks, float mass = 1.0f);
  /// Fixes the set pointers and chunk references after the arrays stopped
  /// growing.
  void link();
  /// A chain of n chunks linked to their neighbours.
  static std::vector<STestChunk> chain(int32_t n, int32_t type, float health);
  /// The linked set of one crate of 100 health whose contacts hurt it at
  /// any closing speed (contact value 0.001, no hold) and whose bump sound
  /// plays; returns its definition index.
  int32_t addContactCrate();

  /// An object of definition index made as the game makes them.
  CPhysicsObjectBase* make(int32_t definition, const CVector& at = CVector(0, 0, 0));
  /// An object set up without waking (the body stays as set-up leaves it).
  CPhysicsObjectBase* makeAsleep(int32_t definition);
  /// Objects the host registered that are physics objects.
  std::vector<CPhysicsObjectBase*> objects();
  SDamageInfo* damage(float strength, const CVector& at, int32_t type = 100);

  std::unique_ptr<CPhysicsScene> scene;
  CPhysicsObjectDefSet set;
  std::vector<std::vector<STestChunk>> specs;
  CPhysicsObjectHost host;
  CRecordingAudio audio;
  CRecordingEffects effects;
  std::vector<std::unique_ptr<SDamageInfo>> damages;
};
