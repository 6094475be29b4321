// Game camera benchmark: a plain program that prints microseconds per
// CGameView::update in the standard mode (2), the overhead cast-aiming mode
// (11) and the fishing mode (10) in views 8 to 13 and 17, on a generated lake
// (8 x 8 terrain rooms of 64 ft, water at 0 over a bottom 0.5 to 11.5 ft
// down) with 1,000 box actors linked into the set. Beside each it prints the
// collision queries the camera made per update and the microseconds per
// update of the same queries made alone, recorded in the timed run and
// replayed against the same set.
// Run by hand: build/bench/bench_game_view

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/io/memory_stream.h"
#include "collision/collision_query.h"
#include "core/camera_subject.h"
#include "core/game_view.h"
#include "core/game_view_modes.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_actor.h"
#include "services/engine_services.h"
#include "set_writer/set_writer.h"
#include "world/portal_set.h"
#include "world/portal_set_queries.h"
#include "world/water.h"

namespace {

// Measures camera updates against a generated lake and then measures the collision queries of
// those updates by themselves. main loads the lake into gPortalSet, links the boxes into it and
// gives the camera recordingCollide as its collision hook. In each round the timed loop fills a
// list through g_recording, and replay then puts the same queries to gPortalSet directly. The lake
// must be loaded before boxes are linked, and the boxes unlinked before it is unloaded.
constexpr float kFrame = 1.0f / 32.0f;
constexpr int kActors = 1000;
constexpr int kRounds = 40;
constexpr int kFramesPerRound = 96;
// Must agree with the grid passed to makeLakeSet in main: 8 rooms of 64 ft make 512 ft.
constexpr float kLakeSide = 8 * 64.0f;

using Clock = std::chrono::steady_clock;

class CBenchBox : public CActor {
 public:
  // Sends each query straight to the model test in place of CActor's own collidesWith.
  bool collidesWith(ICollisionQuery* query) override { return collidesWithModel(query); }
};

// The class type is passed in, so one C++ class can stand for a character, a fish or the angler.
// The pointer is borrowed and must outlive the actor; main passes global class types.
class CBenchActor : public CActor {
 public:
  explicit CBenchActor(CEntityClassType* type) : type(type) {}
  CEntityClassType* getClassType() const override { return type; }
  CEntityClassType* type;
};

// The hero angler as the camera reads it: standing still, aiming 48 ft out,
// a 2-ft fish on the line.
class CBenchAngler : public CBenchActor, public ICameraSubject {
 public:
  CBenchAngler() : CBenchActor(&g_entityClass_CAngler) {}
  int32_t getPlayerIndex() override { return 0; }
  float getCameraPitchExtra() override { return 0.0f; }
  void getLookInput(float& pitch, float& heading) override { pitch = heading = 0.0f; }
  float getVehicleForwardSpeed() override { return 0.0f; }
  CActorBase* getVehicle() override { return nullptr; }
  // Only x and z follow the heading; y is fixed at 0, the water surface, whatever height the
  // angler stands at. From (100, 0.5, 100) with forward (0, 0, 1) the target is (100, 0, 148).
  CVector getCastTarget() override {
    CVector forward;
    orientToDelta(forward, getOrient());
    return CVector(getPosition().x + 48.0f * forward.x, 0.0f, getPosition().z + 48.0f * forward.z);
  }
  void getAimAngles(float& pitchDegrees, float& headingDegrees) override { pitchDegrees = headingDegrees = 0.0f; }
  // Reports a fish every time and reads through the pointer unchecked, so fish must be set before
  // the camera first asks.
  bool getHookedFish(SCameraFish& out) override {
    out.actor = fish;
    out.position = fish->getPosition();
    out.heading = fish->getOrient().y;
    out.length = 2.0f;
    return true;
  }
  CActorBase* fish = nullptr;
};

// A query as the camera set it up, to be made again alone.
struct SRecordedQuery {
  // Decides how a, b and radius are read: for a segment radius stays 0, and anything else is taken
  // as a swept sphere.
  int32_t kind;
  CVector a, b;  // segment ends, or sphere centre and motion
  float radius;
  int32_t collisionClass;
  // The list is copied but the actors are not, so they must still exist when the query is
  // replayed.
  std::vector<CActorBase*> ignored;
  std::string classFilter;
};

// Null means queries pass through unrecorded. It is set only around the timed loop, so the copying
// of queries counts towards the us/update column.
std::vector<SRecordedQuery>* g_recording = nullptr;

// The inputs are copied before the collide call, so whatever that call writes into the query stays
// out of the record.
bool recordingCollide(CCollisionInfo& query) {
  if (g_recording != nullptr) {
    SRecordedQuery r;
    r.kind = query.kind;
    r.radius = 0.0f;
    if (query.kind == kQuerySegment) {
      r.a = query.shape.segment.start;
      r.b = query.shape.segment.end;
    } else {
      r.a = query.shape.sphere.centre;
      r.b = query.motion;
      r.radius = query.shape.sphere.radius;
    }
    r.collisionClass = query.collisionClass;
    // A count of 3 copies the first three pointers; a negative count is raised to 0 and gives an
    // empty list.
    r.ignored.assign(query.ignoreActors, query.ignoreActors + std::max(query.ignoreCount, 0));
    r.classFilter = query.classFilter;
    g_recording->push_back(std::move(r));
  }
  return gPortalSet->collide(query);
}

// Builds each query afresh from its record, so that set-up is part of the time measured alone. The
// number of hits is returned for the hits/update column.
int replay(const std::vector<SRecordedQuery>& queries) {
  int hits = 0;
  for (const SRecordedQuery& r : queries) {
    CCollisionInfo query;
    if (r.kind == kQuerySegment) {
      query.setSegment(r.a, r.b);
    } else {
      query.setSweptSphere(r.a, r.radius, r.b);
    }
    query.collisionClass = r.collisionClass;
    for (CActorBase* actor : r.ignored) query.ignoreActor(actor);
    // An empty string stands for no filter and must not be added as one.
    if (!r.classFilter.empty()) query.addClassFilter(r.classFilter.c_str());
    hits += gPortalSet->collide(query) ? 1 : 0;
  }
  return hits;
}

// view is read only when mode is eCameraFishing; the other rows carry -1.
struct SCase {
  const char* name;
  int32_t mode;
  int32_t view;  // fishing view, or -1
};

}  // namespace

int main() {
  installEngineServices();
  const std::vector<uint8_t> bytes = writeSetBytes(makeLakeSet(8, 8, 64.0f, 16, 0.0f));
  CInStreamMemory in(bytes.data(), static_cast<int32_t>(bytes.size()));
  String error;
  if (!gPortalSet->loadFromStream(in, nullptr, error)) {
    std::printf("lake load failed: %s\n", error.c_str());
    return 1;
  }
  installPortalSetHooks();
  gWater->allocMemory(1, 2);
  std::memset(CWater::heights, 0, 4);
  gWater->setSurfaceHeight(0.0f);
  // The hook still answers from gPortalSet when nothing is being recorded, so the camera works
  // outside the timed loop too.
  setCameraWorld({recordingCollide, nullptr, nullptr});

  // The fixed seed repeats the same layout from run to run. Boxes and rounds draw from this one
  // generator, so changing kActors also moves every later camera spot.
  std::mt19937 rng(57);
  std::uniform_real_distribution<float> across(8.0f, kLakeSide - 8.0f);
  std::vector<std::unique_ptr<CBenchBox>> boxes;
  for (int i = 0; i < kActors; ++i) {
    auto box = std::make_unique<CBenchBox>();
    const float x = across(rng), z = across(rng);
    // The ground height becomes y, so a box stands on the lake bottom, its bounds reaching 3 ft up
    // from there.
    const CVector at(x, gPortalSet->getGroundHeight(x, 1.0f, z), z);
    box->moveTo(&at, nullptr);
    box->setBounds(CBoundingBox(CVector(-0.5f, 0.0f, -0.5f), CVector(0.5f, 3.0f, 0.5f)));
    if (!box->runSetup(error, nullptr)) {
      std::printf("actor set-up failed: %s\n", error.c_str());
      return 1;
    }
    // Set again after runSetup, so the box is linked with these bounds whatever set-up did to
    // them.
    box->setBounds(CBoundingBox(CVector(-0.5f, 0.0f, -0.5f), CVector(0.5f, 3.0f, 0.5f)));
    box->setFlags(box->getFlags() | kActorFlagCollidable);
    // Linking comes last, once position, bounds and the collidable flag are final. The boxes
    // vector owns the actor and keeps it alive until it is unlinked.
    linkEntityIntoBsp(box.get());
    boxes.push_back(std::move(box));
  }

  CBenchAngler angler;
  CBenchActor lure(&g_entityClass_CCharacter);
  CBenchActor fish(&g_entityClass_CFish);
  angler.fish = &fish;
  CGameView view;

  const SCase cases[] = {
      {"mode 2, standard", eCameraStandard, -1},   {"mode 11, cast overhead", eCameraCastOverhead, -1},
      {"mode 10, view 8", eCameraFishing, 8},      {"mode 10, view 9", eCameraFishing, 9},
      {"mode 10, view 10", eCameraFishing, 10},    {"mode 10, view 11", eCameraFishing, 11},
      {"mode 10, view 12", eCameraFishing, 12},    {"mode 10, view 13", eCameraFishing, 13},
      {"mode 10, view 17", eCameraFishing, 17},
  };
  std::printf("Game camera on a generated lake (64 rooms, %d actors), %d rounds of %d updates per row\n", kActors,
              kRounds, kFramesPerRound);
  std::printf("  %-24s %12s %16s %14s %18s\n", "", "us/update", "queries/update", "hits/update", "queries alone us");
  // Spots run from 40 to 432 ft, so a lure 30 ft away in any direction stays between 10 and 462,
  // inside the lake.
  std::uniform_real_distribution<float> spot(40.0f, kLakeSide - 80.0f);
  std::uniform_real_distribution<float> turn(-3.1f, 3.1f);
  std::vector<SRecordedQuery> recorded;
  for (const SCase& c : cases) {
    double seconds = 0.0;
    double aloneSeconds = 0.0;
    long updates = 0;
    long queries = 0;
    long hits = 0;
    for (int round = 0; round < kRounds; ++round) {
      const CVector at(spot(rng), 0.5f, spot(rng));
      const float heading = turn(rng);
      angler.setPosition(at);
      angler.setOrient(CEulerAngles(0.0f, heading, 0.0f));
      const CVector out(std::sin(heading), 0.0f, std::cos(heading));
      // From y 0.5 the lure goes down 3.5 to -3, that is 3 ft under the surface; the fish starts
      // half a foot lower.
      lure.setPosition(at + out * 30.0f + CVector(0.0f, -3.5f, 0.0f));
      fish.setPosition(lure.getPosition() + CVector(0.5f, -0.5f, 0.5f));
      view.reset(&angler);
      // Placed after reset, so this start holds: 7 ft behind the angler and 6 ft above.
      view.position = at + CVector(0.0f, 6.0f, 0.0f) - out * 7.0f;
      if (c.mode == eCameraFishing) {
        view.enterFishingCamera(&lure, 3, 0.0f);
        // View 17 is reached in steps: sub-mode 12, the angler toggle, then 16. The other views
        // are requested by their own number.
        if (c.view == 17) {
          view.requestSubMode(12, nullptr, -1.0f, 0);
          view.toggleAnglerView();
          view.requestSubMode(16, &fish, 0.0f, 0);
        } else {
          view.requestSubMode(c.view, &fish, -1.0f, 0);
        }
        view.setLureGoalFocus(fish.getPosition().x, fish.getPosition().y, fish.getPosition().z, 5.0f);
      } else {
        view.setCameraMode(c.mode);
      }
      // clear keeps the vector's capacity, so later rounds seldom allocate inside the timed loop.
      recorded.clear();
      g_recording = &recorded;
      const auto start = Clock::now();
      for (int f = 0; f < kFramesPerRound; ++f) {
        // The lure (and its fish) come in at 2 ft/s.
        lure.setPosition(lure.getPosition() - out * (2.0f * kFrame));
        // Each step is 2 / 32 = 0.0625 ft, so over 96 updates the lure and fish come in 6 ft, from
        // 30 to 24.
        fish.setPosition(fish.getPosition() - out * (2.0f * kFrame));
        view.update(kFrame);
      }
      seconds += std::chrono::duration<double>(Clock::now() - start).count();
      g_recording = nullptr;
      const auto aloneStart = Clock::now();
      // The boxes have not moved since the recording, so the queries meet the same set.
      hits += replay(recorded);
      aloneSeconds += std::chrono::duration<double>(Clock::now() - aloneStart).count();
      updates += kFramesPerRound;
      queries += static_cast<long>(recorded.size());
    }
    // Each row averages 40 x 96 = 3,840 updates: 0.0384 s in total prints as 10 us.
    std::printf("  %-24s %12.3f %16.2f %14.2f %18.3f\n", c.name, seconds * 1e6 / double(updates),
                double(queries) / double(updates), double(hits) / double(updates),
                aloneSeconds * 1e6 / double(updates));
  }
  // The camera lets go of the angler and the hook first, then the boxes leave the set while both
  // they and the set still exist.
  view.reset(nullptr);
  setCameraWorld({});
  for (auto& box : boxes) unlinkEntityFromBsp(box.get());
  removePortalSetHooks();
  gWater->unload();
  gPortalSet->unload();
  return 0;
}
