// Start-up's ordered table of script types, actor classes and script
// functions. Later areas add their entries here, a base class before the
// classes derived from it.

#include <cfloat>
#include <utility>
#include <vector>

#include "actors/actor_group.h"
#include "ai/ai_node.h"
#include "ai/ai_spline_path.h"
#include "ai/nav_mesh.h"
#include "core/career.h"
#include "characters/character.h"
#include "characters/animal.h"
#include "characters/bone_sim_actor.h"
#include "characters/cinematic_skeleton_model.h"
#include "characters/human.h"
#include "characters/mallard.h"
#include "core/game_view.h"
#include "core/gps_map_device.h"
#include "core/mini_games.h"
#include "core/save_requests.h"
#include "core/script_api.h"
#include "core/startup.h"
#include "effects/effects_manager.h"
#include "frontend/indicator_arrow.h"
#include "frontend/menu_actor.h"
#include "frontend/menu_hero.h"
#include "frontend/menu_station.h"
#include "frontend/menu_stations.h"
#include "core/menu_hero_hooks.h"
#include "gamebase/camera_path.h"
#include "gamebase/game_actor.h"
#include "gamebase/game_base.h"
#include "gamebase/spline_path.h"
#include "level_actors/barrier.h"
#include "level_actors/bone_sim_actor_base.h"
#include "level_actors/box_actor.h"
#include "level_actors/effect_emitter.h"
#include "level_actors/grass.h"
#include "level_actors/light_bulb.h"
#include "level_actors/physics_test_actor.h"
#include "level_actors/platform.h"
#include "level_actors/prop.h"
#include "level_actors/rtt_gizmo.h"
#include "level_actors/sign.h"
#include "level_actors/spinner.h"
#include "level_actors/trigger.h"
#include "level_actors/water_actor.h"
#include "level_actors/way_point.h"
#include "level_actors/wind_actor.h"
#include "physobj/breakable_set.h"
#include "physobj/flying_chunks.h"
#include "physobj/physics_object.h"
#include "core/menu_ui_hooks.h"
#include "physobj/set_breakers.h"
#include "sound/sound_engine.h"
#include "sound/sound_handle.h"
#include "view/mirror_gizmo.h"
#include "view/post_process.h"
#include "world/portal_set.h"
#include "world/water.h"
#include "world/portal_set_queries.h"
#include "world/portal_set_script.h"
#include "world/sky_box.h"
#include "world/time_of_day.h"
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
      {"SJointData", [] { registerJointDataScriptTypes(); }},
      {"CPhysicsObjectBase", [] { CPhysicsObjectBase::registerClass(); }},
      {"CBoxActor", [] { CBoxActor::registerClass(); }},
      {"MapDevice", [] { MapDevice::registerClass(); }},
      {"CBreaker", [] { CBreaker::registerMirtoNatives(); }},
      {"flying chunks",
       [] {
         CFlyingChunks::installChunkListHook();
         gPortalSet->processActiveChunks = CFlyingChunks::processActiveChunks;
       }},
      {"CRoom", [] { registerRoomScriptClass(); }},
      {"CPortalLight", [] { registerPortalLightScriptClass(); }},
      {"portal set functions",
       [] {
         registerPortalSetScript();
         SPortalSetScriptHooks hooks = {};
         hooks.breakerRef = [](int32_t breaker) -> uint32_t {
           auto* list = dynamic_cast<CSetBreakerList*>(gPortalSet->breakers);
           return list != nullptr && breaker < list->getCount() ? CBreaker::getScriptRef(list->get(breaker)) : 0u;
         };
         setPortalSetScriptHooks(hooks);
       }},
      {"TODPhaseRenderInfo", [] { registerTODPhaseScriptClass(); }},
      {"TOD",
       [] {
         registerTODScript();
         // Dusk darkens the screen through the post-processing.
         setTodScreenFade({[](float seconds, uint32_t argb) {
                             if (gPostProcessFx != nullptr) gPostProcessFx->fadeToColor(seconds, argb);
                           },
                           [] { return gPostProcessFx != nullptr ? gPostProcessFx->fadeTimeRemaining : 0.0f; }});
       }},
      {"CSkyBox",
       [] {
         registerSkyBoxScript();
         installSkyBoxSetHooks(*gPortalSet);
       }},
      {"CActorGroup", [] { CActorGroup::registerMirtoType(); }},
      {"CSplinePath", [] { CSplinePath::registerClass(); }},
      {"CCameraPathActor", [] { CCameraPathActor::registerClass(); }},
      {"CAiSplinePath", [] { CAiSplinePath::registerClass(); }},
      {"CMirrorGizmo", [] { CMirrorGizmo::registerClass(); }},
      {"CRTTGizmo",
       [] {
         CRTTGizmo::registerClass();
         CRTTGizmoManager::reset();
       }},
      {"MenuActor", [] { MenuActor::registerClass(); }},
      {"CMenuActor", [] { CMenuActor::registerClass(); }},
      {"CMenuHero",
       [] {
         CMenuHero::registerClass();
         installMenuHeroHooks();
       }},
      {"CMenuCameraPath", [] { CMenuCameraPath::registerClass(); }},
      {"CMenuCameraPoint", [] { CMenuCameraPoint::registerClass(); }},
      {"menu stations", [] { registerMenuStationClasses(); }},
      {"CIndicatorDownArrow", [] { CIndicatorDownArrow::registerClass(); }},
      {"CPlatform", [] { CPlatform::registerClass(); }},
      {"CWayPoint", [] { CWayPoint::registerClass(); }},
      {"CProp", [] { CProp::registerClass(); }},
      {"CBarrier", [] { CBarrier::registerClass(); }},
      {"CBoxTest", [] { CBoxTest::registerClass(); }},
      {"CGrass", [] { CGrass::registerClass(); }},
      {"CBoneSimActorBase", [] { CBoneSimActorBase::registerClass(); }},
      {"CBoneSimActor", [] { CBoneSimActor::registerClass(); }},
      {"CCinematicSkeletonModel", [] { CCinematicSkeletonModel::registerClass(); }},
      {"CAnimal", [] { CAnimal::registerClass(); }},
      {"CMallard", [] { CMallard::registerClass(); }},
      {"CHuman", [] { CHuman::registerClass(); }},
      {"CSpinner", [] { CSpinner::registerClass(); }},
      {"CSign", [] { CSign::registerClass(); }},
      {"CLiteBulb", [] { CLiteBulb::registerClass(); }},
      {"CEmitter", [] { CEmitter::registerClass(); }},
      {"CTrigger", [] { CTrigger::registerClass(); }},
      // The class, the world's default wind actor and everything that asks
      // for the wind (the atmosphere's update, the global wind functions,
      // the game base, the bone-simulated actors).
      {"CWindActor",
       [] {
         CWindActor::registerClass();
         CWindActor::installGlobalWind();
       }},
      // The water asks where the main view's camera is: grass and the water
      // passes differ above and below the surface, and the water starts its
      // underwater sound and effects (with draws from the seeded generator)
      // as the camera goes under. The view's camera, not the drawing one: a
      // frame drawn only now and then (a busy machine, a test drawing one
      // frame in eight) leaves the renderer's camera behind by a number of
      // frames that depends on when drawing happened, and the day would part
      // from its seeded course. Its depth probe (the
      // sonar's, the fish's) finds the lake floor only once a navigation
      // mesh is loaded: the mesh's lowest bottom holds the largest float
      // while none is.
      {"water camera",
       [] {
         setPortalSetWaterHooks({[] { return g_gameViews[0].position; },
                                 [] { return navMesh().lowestAirBottom() != FLT_MAX; }, nullptr});
         // Under the surface the water runs its beams, bubbles, debris and
         // minnows through the effects manager.
         SWaterEffectRunner effects;
         effects.cache = [](const char* name, String& error) {
           CStrList errors;
           return Pyrolume::cacheEffect(name, error, errors);
         };
         effects.start = [](const char* name) { return uint32_t(Pyrolume::startEffect(name, 0)); };
         effects.kill = [](uint32_t handle) { return Pyrolume::killEffect(handle); };
         effects.isActive = [](uint32_t handle) { return Pyrolume::isEffectActive(handle); };
         effects.setPosition = [](uint32_t handle, const CVector& position) {
           return Pyrolume::setEffectPosition(handle, &position);
         };
         effects.setOrientation = [](uint32_t handle, const CVector& angles) {
           const CEulerAngles euler(angles.x, angles.y, angles.z);
           return Pyrolume::setEffectOrientation(handle, &euler);
         };
         gWater->setEffectRunner(effects);
       }},
      {"game base functions", [] { CGameBase::registerMirtoNatives(); }},
      {"mini-game script types", [] { registerMiniGameTypes(); }},
      {"global game functions",
       [] {
         installCharacterWalkSeam();
         registerGameNatives();
       }},
      // Level scripts play sounds and music: startSfx, setMusic and the
      // sound handles.
      {"sound script functions",
       [] {
         registerSoundScriptFunctions();
         registerSoundHandleScriptClasses();
       }},
      {"career API",
       [] {
         installCareerHooks();
         registerCareerNatives();
       }},
      {"game camera", [] { registerGameViewScriptTypes(); }},
      {"menu UI", [] { installMenuUiHooks(); }},
      {"SDOFPlanes", [] { registerDOFPlanesType(); }},
      {"CPostProcessFx", [] { registerPostProcessFxScriptClass(); }},
      // People, animals and fish in a water actor make ripples and wakes;
      // only loose bodies float.
      {"CWaterActor",
       [] {
         CWaterActorBase::registerClass();
         CWaterActorBase::setCharacterTest([](CActor* actor) { return dynamic_cast<CCharacter*>(actor) != nullptr; });
       }},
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

// Each gameplay area installs its own table; start-up runs them in the order
// they were installed.
std::vector<std::pair<const SStartupRegistration*, int32_t>> s_gameplayTables;
std::vector<SStartupRegistration> s_gameplayJoined;

}  // namespace

void installGameplayRegistrations(const SStartupRegistration* table, int32_t count) {
  if (table == nullptr || count <= 0) {
    s_gameplayTables.clear();
    s_gameplayJoined.clear();
    return;
  }
  for (const auto& installed : s_gameplayTables) {
    if (installed.first == table) return;
  }
  s_gameplayTables.emplace_back(table, count);
  s_gameplayJoined.clear();
  for (const auto& installed : s_gameplayTables) {
    s_gameplayJoined.insert(s_gameplayJoined.end(), installed.first, installed.first + installed.second);
  }
}

const SStartupRegistration* getGameplayRegistrations(int32_t& count) {
  if (s_gameplayTables.size() == 1) {
    count = s_gameplayTables[0].second;
    return s_gameplayTables[0].first;
  }
  count = int32_t(s_gameplayJoined.size());
  return s_gameplayJoined.empty() ? nullptr : s_gameplayJoined.data();
}
