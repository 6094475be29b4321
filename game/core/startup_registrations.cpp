// Start-up's ordered table of script types, actor classes and script
// functions. Later areas add their entries here, a base class before the
// classes derived from it.

#include "actors/actor_group.h"
#include "ai/ai_node.h"
#include "ai/ai_spline_path.h"
#include "core/career.h"
#include "characters/character.h"
#include "core/game_view.h"
#include "core/mini_games.h"
#include "core/save_requests.h"
#include "core/script_api.h"
#include "core/startup.h"
#include "gamebase/camera_path.h"
#include "gamebase/game_actor.h"
#include "gamebase/game_base.h"
#include "gamebase/spline_path.h"
#include "physobj/breakable_set.h"
#include "physobj/flying_chunks.h"
#include "physobj/physics_object.h"
#include "core/menu_ui_hooks.h"
#include "view/mirror_gizmo.h"
#include "tools/debug_draw.h"
#include "tools/editor_tools.h"
#include "tools/queued_shapes.h"

const SStartupRegistration* getStartupRegistrations(int32_t& count) {
  static const SStartupRegistration kTable[] = {
      {"CActorBase", [] { CActorBase::registerClass(); }},
      {"CActor", [] { CActor::registerClass(); }},
      {"CCharacter",
       [] {
         CCharacter::registerClass();
         // An animation's shake event shakes every player view.
         setCharacterViewShake([](float strength, float, float, float) {
           for (CGameView& view : g_gameViews) view.startAnimationShake(strength);
         });
       }},
      {"CAINode",
       [] {
         CAINode::registerClass();
         // A node's hero mark: unnamed, drawn for the update that queued it.
         CAINode::setDebugSphereHook([](const CVector& centre, float radius, uint32_t colour) {
           CEditorTools::queueSphere(centre, radius, 0, colour, 1, nullptr);
         });
       }},
      {"CPhysicsObjectBase", [] { CPhysicsObjectBase::registerClass(); }},
      {"CBreaker", [] { CBreaker::registerMirtoNatives(); }},
      {"flying chunks", [] { CFlyingChunks::installChunkListHook(); }},
      {"CActorGroup", [] { CActorGroup::registerMirtoType(); }},
      {"CSplinePath", [] { CSplinePath::registerClass(); }},
      {"CCameraPathActor", [] { CCameraPathActor::registerClass(); }},
      {"CAiSplinePath", [] { CAiSplinePath::registerClass(); }},
      {"CMirrorGizmo", [] { CMirrorGizmo::registerClass(); }},
      {"game base functions", [] { CGameBase::registerMirtoNatives(); }},
      {"mini-game script types", [] { registerMiniGameTypes(); }},
      {"global game functions", [] { registerGameNatives(); }},
      {"career API",
       [] {
         installCareerHooks();
         registerCareerNatives();
       }},
      {"game camera", [] { registerGameViewScriptTypes(); }},
      {"menu UI", [] { installMenuUiHooks(); }},
      // The script class, "CEditorTools editorTools", the tunable "Render
      // Queued Render Calls" and the three queueing natives.
      {"CEditorTools",
       [] {
         registerEditorToolsScriptType();
         installDebugDrawRoutines();
       }},
  };
  count = static_cast<int32_t>(sizeof kTable / sizeof kTable[0]);
  return kTable;
}

namespace {

const SStartupRegistration* s_gameplayTable = nullptr;
int32_t s_gameplayCount = 0;

}  // namespace

void installGameplayRegistrations(const SStartupRegistration* table, int32_t count) {
  const bool none = table == nullptr || count <= 0;
  s_gameplayTable = none ? nullptr : table;
  s_gameplayCount = none ? 0 : count;
}

const SStartupRegistration* getGameplayRegistrations(int32_t& count) {
  count = s_gameplayCount;
  return s_gameplayTable;
}
