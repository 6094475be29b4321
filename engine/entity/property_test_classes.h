#pragma once

// Entity classes with registered properties for the property, packet and
// replication tests.
//
//   CEntity
//   +- CPropTestEntity: one property of each text kind, a replicated
//   |  position with its history, a remote call, a record not saved
//   +- CPropTestMixed (CPropTestMixin first, then CPropTestEntity): its
//      CEntity subobject does not start the object, so records measured from
//      the CEntity subobject must still find their values.

#include <cstdint>

#include "base/math/angles.h"
#include "base/core/engine_string.h"
#include "base/math/vector.h"
#include "entity/entity.h"
#include "entity/entity_class.h"
#include "entity/property_members.h"

namespace property_test {

/// A remote call that records what it was run with.
class CTestCall final : public CRPC {
 public:
  static constexpr int32_t kArgumentSize = 8;
  CTestCall() : CRPC(m_arguments, kArgumentSize) {}
  bool execute(const uint8_t* payload) override;

  uint8_t m_arguments[kArgumentSize] = {};
  int32_t m_executed = 0;
  uint8_t m_lastPayload[kArgumentSize] = {};
};

/// An event binding as a later subsystem's event command would offer it.
class CTestEvent final : public IPropertyEventBinding {
 public:
  void setFunctionName(const char* declaration) override { m_name = declaration; }
  const char* getFunctionName() const override { return m_name.isEmpty() ? nullptr : m_name.c_str(); }
  String m_name;
};

class CPropTestEntity : public CEntity {
 public:
  CPropTestEntity() = default;
  CEntityClassType* getClassType() const override { return &s_classType; }

  static CEntityClassType s_classType;
  static int32_t s_savedVersion;
  /// Registers the records once (indexes below).
  static void registerClass();

  // Record indexes.
  static constexpr int32_t kName = 0;      ///< code 4, char[8]
  static constexpr int32_t kCount = 1;     ///< code 0
  static constexpr int32_t kColour = 2;    ///< code 1
  static constexpr int32_t kSpeed = 3;     ///< code 2, replicated by the changed mask
  static constexpr int32_t kVisible = 4;   ///< code 3
  static constexpr int32_t kTarget = 5;    ///< code 5
  static constexpr int32_t kNotes = 6;     ///< code 6
  static constexpr int32_t kPos = 7;       ///< code 7, replicated with an advance hook
  static constexpr int32_t kOrient = 8;    ///< code 8
  static constexpr int32_t kOnHit = 9;     ///< code 9
  static constexpr int32_t kTexture = 10;  ///< code 13
  static constexpr int32_t kSecret = 11;   ///< code 0, not saved
  static constexpr int32_t kCall = 12;     ///< code 17, replicated
  static constexpr int32_t kTag = 13;      ///< code 4, char[6], replicated
  static constexpr int32_t kMemberCount = 14;

  char m_name[8] = {};
  int32_t m_count = 0;
  uint32_t m_colour = 0;
  float m_speed = 0.0f;
  TNetworkHistory<float> m_speedHistory;
  bool m_visible = false;
  SEntityHandle m_target;
  String m_notes;
  CVector m_pos{0.0f, 0.0f, 0.0f};
  TNetworkHistory<CVector> m_posHistory;
  float m_posClock = 0.0f;
  CEulerAngles m_orient{0.0f, 0.0f, 0.0f};
  CTestEvent m_onHit;
  char m_texture[kTextureNameSize] = {};
  int32_t m_secret = 0;
  CTestCall m_call;
  char m_tag[6] = {};
  TNetworkHistory<char[6]> m_tagHistory;
};

class CPropTestMixin {
 public:
  virtual ~CPropTestMixin() = default;
  int32_t m_mixinWords[5] = {1, 2, 3, 4, 5};
};

class CPropTestMixed : public CPropTestMixin, public CPropTestEntity {
 public:
  CEntityClassType* getClassType() const override { return &s_classType; }
  static CEntityClassType s_classType;
  static int32_t s_savedVersion;
  /// Inherits CPropTestEntity's records and adds "extra" (code 2).
  static void registerClass();
  static constexpr int32_t kExtra = CPropTestEntity::kMemberCount;

  float m_extra = 0.0f;
};

/// Names actors for code-5 references: entities registered here by name.
void nameActor(CEntity* actor, const char* name);
void forgetActorNames();
/// Installs the naming above (setEntityActorNaming).
void installActorNaming();

}  // namespace property_test
