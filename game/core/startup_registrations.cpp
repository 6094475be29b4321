// Start-up's ordered table of script types, actor classes and script
// functions. Later areas add their entries here, a base class before the
// classes derived from it.

#include "actors/actor_group.h"
#include "core/game_view.h"
#include "core/startup.h"
#include "gamebase/camera_path.h"
#include "gamebase/game_actor.h"
#include "gamebase/game_base.h"
#include "gamebase/spline_path.h"
#include "physobj/breakable_set.h"
#include "physobj/flying_chunks.h"
#include "physobj/physics_object.h"
#include "view/mirror_gizmo.h"

const SStartupRegistration* getStartupRegistrations(int32_t& count) {
  static const SStartupRegistration kTable[] = {
      {"CActorBase", [] { CActorBase::registerClass(); }},
      {"CActor", [] { CActor::registerClass(); }},
      {"CPhysicsObjectBase", [] { CPhysicsObjectBase::registerClass(); }},
      {"CBreaker", [] { CBreaker::registerMirtoNatives(); }},
      {"flying chunks", [] { CFlyingChunks::installChunkListHook(); }},
      {"CActorGroup", [] { CActorGroup::registerMirtoType(); }},
      {"CSplinePath", [] { CSplinePath::registerClass(); }},
      {"CCameraPathActor", [] { CCameraPathActor::registerClass(); }},
      {"CMirrorGizmo", [] { CMirrorGizmo::registerClass(); }},
      {"game base functions", [] { CGameBase::registerMirtoNatives(); }},
      {"game camera", [] { registerGameViewScriptTypes(); }},
  };
  count = static_cast<int32_t>(sizeof kTable / sizeof kTable[0]);
  return kTable;
}
