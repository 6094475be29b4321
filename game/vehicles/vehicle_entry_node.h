#pragma once

// CVehicleEntryNode: a marker the level designer places beside a boat. An
// angler within the entry radius of a node can board a boat that lies within
// that radius of the node; a driver within the exit radius steps off there
// and is put at the node's position and orientation.
//
// Feet. Main thread only.

#include "gamebase/game_actor.h"

class CVehicleEntryNode : public CActor {
 public:
  CVehicleEntryNode() = default;
  ~CVehicleEntryNode() override = default;

  CEntityClassType* getClassType() const override;
  /// The base set-up, then the node leaves the active set (flag 0x8).
  bool setup(String& error, CStrList* warnings) override;
  /// The node's bounds as a display-list primitive with user code 66.
  int32_t addToDisplayList(IDisplayList* list) override;
  /// Nothing: the node has no gizmo of its own.
  void drawGizmo(void* renderContext, void* userData) override {}

  /// Enters the class (factory, size, the two radii) and its script class.
  static void registerClass();
  static CEntityClassType& s_classType;

  float m_entryRadius = 1.0f;  ///< boarding reach, feet
  float m_exitRadius = 5.0f;   ///< leaving reach, feet
};
