// The profile stations of the front end: milliseconds per
// CMS_BCreateProfile::customizeAngler when the character-info file stays
// (the angler dressed in place) and when it changes (the angler set up
// again), per slot focus at the load/delete station (the slot's profile
// loaded from a six-profile file) and per rebuild of the shown angler (its
// set-up again and the appearance applied), beside a plain front-end frame
// of the creation station and the hero in which a held direction steps a
// selection button every third frame. The angler's body is a customised
// model instance without a loaded model, so the times are the stations' own
// work and the profile file's reads, not a model's loading. A plain program
// that prints a table. Run by hand: build/bench/bench_front_end

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "angler/customized_model.h"
#include "core/profile.h"
#include "core/save_container.h"
#include "entity/entity_handle.h"
#include "menus/appearance_select.h"
#include "menus/front_end_messages.h"
#include "frontend/frontend_flags.h"
#include "frontend/menu_hero.h"
#include "menus/profile_creation.h"
#include "menus/profiles_station.h"
#include "gamebase/game_base.h"
#include "render/bit_font.h"
#include "render/mini3d.h"
#include "render/texture_cache.h"
#include "script/script_vm.h"
#include "services/engine_services.h"
#include "skinned/deformable_model_instance.h"
#include "ui/menu_text.h"
#include "ui/ui_element.h"

namespace {

class CBenchGame : public CGameBase {
 public:
  void update() override {}
  void run() override {}
};

// An angler that rebuilds its body's name from the profile, as the game's
// angler builds itself from the profile's appearance.
class CBenchAngler : public CActor {
 public:
  CBenchAngler() : view(instance) {}
  bool setup(String&, CStrList*) override {
    if (gPlayerProfile != nullptr) instance.loadModel(gPlayerProfile->appearance.characterInfo);
    return true;
  }
  IActorModel* getDeformableModelInstance() override { return &view; }
  CustomizedDeformableModelInstance instance;
  CDeformableActorModel view;
};

void quiet(const char*, float, int32_t) {}

double msPer(int32_t runs, const std::function<void(int32_t)>& body) {
  for (int32_t i = 0; i < runs / 10; ++i) body(i);  // warm caches first
  const auto start = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < runs; ++i) body(i);
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(end - start).count() / runs;
}

template <typename A>
A* place(CGameBase& game, A* actor, const char* name) {
  actor->setName(name);
  game.registerActor(actor);
  return actor;
}

bool setUp(CActorBase* actor) {
  String error;
  if (actor->setup(error, nullptr)) return true;
  std::fprintf(stderr, "%s: %s\n", actor->getName(), error.c_str());
  return false;
}

}  // namespace

int main() {
  installEngineServices();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vellicor_bench_front_end";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  gSaveDevice = 1;

  MirtoVirtualMachine::initVM();
  CActorBase::registerClass();
  CActor::registerClass();
  CMenuActor::registerClass();
  CMenuHero::registerClass();
  CCameraPathActor::registerClass();
  CMenuCameraPath::registerClass();
  CMenuCameraPoint::registerClass();
  registerMenuStationClasses();
  CMini3D::allocTextureCache(64);
  setTextureRecoveryHook(makeMissingTexture);
  CBitFont blank;
  for (int32_t i = 0; i < kMenuFontCount; ++i) setMenuFont(i, &blank);
  setFrontEndMessageHook(quiet);
  setAnglerModelLevelKind(0);

  PlayerProfile profile;
  gPlayerProfile = &profile;
  for (const char* name : {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO", "FOXTROT"}) {
    PlayerProfile other;
    other.name = name;
    other.save();
    other.waitForJob();
  }
  gPlayerProfile = &profile;

  {
    CBenchGame game;
    CMenuHero* hero = place(game, new CMenuHero(), "hero");
    CMenuCameraPoint* cam = place(game, new CMenuCameraPoint(), "cam");
    CBenchAngler* angler = place(game, new CBenchAngler(), "Angler");
    auto* create = place(game, new CMenuStation_CreateProfile(), "create");
    create->hCameraPoint = SEntityHandle(cam);
    create->handles[0] = SEntityHandle(angler);
    auto* loadDelete = place(game, new CMenuStation_LoadDeleteProfile(), "loaddelete");
    loadDelete->hCameraPoint = SEntityHandle(cam);
    if (!setUp(cam) || !setUp(create) || !setUp(loadDelete) || !setUp(angler)) return 1;
    hero->hCameraTarget = SEntityHandle(create);
    if (!setUp(hero)) return 1;
    hero->activate();

    constexpr int32_t kRuns = 2000;
    SAppearanceChoice choice = kDefaultAppearanceChoice;
    const double inPlace = msPer(kRuns, [&](int32_t i) {
      choice.hairColor = i % 5;  // the same character-info file
      create->customizeAngler(choice);
    });
    const double again = msPer(kRuns, [&](int32_t i) {
      choice.face = i % 4;  // another file every time
      create->customizeAngler(choice);
    });

    ProfileSelectionButton* hairColour = create->selectionButtons[eAppearanceHairColor];
    const double frame = msPer(kRuns * 3, [&](int32_t i) {
      hero->think(1.0f / 60.0f);
      create->process(1.0f / 60.0f);
      hero->process(1.0f / 60.0f);
      if (i % 3 == 0) {
        hairColour->next();
        hairColour->apply();
      }
    });

    hero->travelTo(nullptr);
    loadDelete->mode = CMS_BLoadDeleteProfile::eModeLoad;
    loadDelete->activateStation();
    constexpr int32_t kFocusRuns = 300;
    const double focus = msPer(kFocusRuns, [&](int32_t i) {
      loadDelete->setFocus(loadDelete->slotButtons[(i + 1) % kProfileSlots]);
    });
    const double rebuild = msPer(kRuns, [&](int32_t) {
      angler->setupOrDie();
      applyAnglerAppearance(profile.appearance, &angler->instance);
    });

    std::printf("%-52s %10s\n", "front end", "ms");
    std::printf("%-52s %10.5f\n", "customizeAngler, dressed in place", inPlace);
    std::printf("%-52s %10.5f\n", "customizeAngler, angler set up again", again);
    std::printf("%-52s %10.5f\n", "slot focus (profile loaded from the slot buffer)", focus);
    std::printf("%-52s %10.5f\n", "angler rebuild on the 16th draw", rebuild);
    std::printf("%-52s %10.5f\n", "plain frame, a step every third frame", frame);
    loadDelete->deactivateStation();
    game.unloadLevel();
  }
  for (int32_t i = 0; i < kMenuFontCount; ++i) setMenuFont(i, nullptr);
  gPlayerProfile = nullptr;
  CMini3D::freeTextureCache();
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(folder);
  return 0;
}
