// Spline path and streaming cinemat benchmark: a plain program that prints
//   - ns per CSplinePath::evaluate on a 20-key path at random times;
//   - us per findClosestTimeToPoint on a 20-key path, without hints and with
//     hints carried from the previous query of a point moving along the path;
//   - ms per buildSpline of 20 and of 200 keys;
//   - us per CStreamingCinemat::readFrames (reading two frames and applying
//     them) for one camera and 10 skinned actors of 40 bones, the file's
//     reads done outside the timing.
// Run by hand: build/bench/bench_spline_path

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/core/engine_string.h"
#include "base/io/async_load.h"
#include "base/io/file_system.h"
#include "cinemat_writer.h"
#include "gamebase/game_actor.h"
#include "gamebase/game_base.h"
#include "gamebase/game_services.h"
#include "gamebase/spline_path.h"
#include "gamebase/streaming_cinemat.h"
#include "script/script_vm.h"
#include "services/engine_services.h"

namespace {

using Clock = std::chrono::steady_clock;

// Returned as a double so that callers scale it without loss: dividing by 1000 gives the
// microseconds and by 1e6 the milliseconds printed below.
double nanosecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// A winding path: keys on a helix with some noise, durations 0.5 to 2 s.
void fillPath(CSplinePath& path, int32_t keys, uint32_t seed) {
  // The generator is local and seeded by the caller, so the same seed gives the same path on a
  // later run, and a different seed a different path of the same size.
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> noise(-2.0f, 2.0f);
  std::uniform_real_distribution<float> duration(0.5f, 2.0f);
  // The count comes first because the loop writes into keys the path already holds, through
  // getKey().
  path.setKeyCount(keys);
  for (int32_t i = 0; i < keys; ++i) {
    SSplineKey* key = path.getKey(i);
    // An angle in radians that is not wrapped: with 20 keys the last one has 19 * 0.7 = 13.3, a
    // little over two turns, and the same value goes into the key's orientation.
    const float a = static_cast<float>(i) * 0.7f;
    key->position = CVector(20.0f * std::cos(a) + noise(random), 3.0f * static_cast<float>(i) + noise(random),
                            20.0f * std::sin(a) + noise(random));
    key->orient = CEulerAngles(0.1f * noise(random), a, 0.05f * noise(random));
    key->duration = duration(random);
  }
}

// benchCinemat() moves the cinemat's cursor itself, so the game's own update and run have nothing
// to do.
class CBenchGame : public CGameBase {
 public:
  void update() override {}
  void run() override {}
};

/// Forty bones per skinned actor, ids 1000 + index.
class CBenchServices : public CDoNothingGameServices {
 public:
  bool resetSkinnedBones(CActorBase* actor) override { return true; }
  int32_t getSkinnedBoneCount(CActorBase* actor) override { return 40; }
  // The ids must agree with the ones benchCinemat() writes into the tracks, 1000 to 1039 for bones
  // 0 to 39.
  uint32_t getSkinnedBoneId(CActorBase* actor, int32_t bone) override { return 1000u + static_cast<uint32_t>(bone); }
  void setSkinnedBone(CActorBase* actor, int32_t bone, const CVector& position, const CQuaternion& rotation) override {
    // A single addition keeps the receiving side cheap, so the timed figure is mostly the
    // cinemat's reading and applying.
    sink += position.x;
  }
  void setMainViewCamera(const CVector& position, const CEulerAngles& angles) override { sink += angles.y; }
  float sink = 0.0f;
};

class CBenchSkinned : public CActor {
 public:
  // The pointer serves as a non-null value and nothing more: it is the address of an int32_t, so
  // no member of IActorModel may be called through it.
  IActorModel* getDeformableModelInstance() override { return reinterpret_cast<IActorModel*>(&m_marker); }

 private:
  int32_t m_marker = 0;
};

void benchCinemat() {
  // A writable array, because mkdtemp() replaces the X's in place; the returned folder points into
  // it and lives as long as it does.
  char pattern[] = "/tmp/bench_cinemat.XXXXXX";
  const char* folder = mkdtemp(pattern);
  // On failure the function returns without printing a figure and before it has set up services or
  // streaming.
  if (folder == nullptr || chdir(folder) != 0) return;
  std::filesystem::create_directories(std::string(folder) + "/cinemats");
  CBenchServices services;
  setGameServices(&services);
  MirtoVirtualMachine::initVM();
  CActorBase::registerClass();
  CActor::registerClass();
  initAsyncIO(false);
  initStreamingCinemats();
  {
    // The inner block ends the game's life before shutdownAsyncIO() and before the services
    // pointer is cleared, so its destructor still runs with both in place.
    CBenchGame game;
    SCinematDescription d;
    d.tracks.push_back({"camera", true, {}});
    for (int32_t a = 0; a < 10; ++a) {
      auto* actor = new CBenchSkinned();
      const std::string name = "Actor" + std::to_string(a);
      // The actor and its track get the same name, such as "Actor0", which is what ties the
      // recorded bones to a registered actor.
      actor->setName(name.c_str());
      game.registerActor(actor);
      SCinematWriterTrack track{name, false, {}};
      for (int32_t b = 0; b < 40; ++b) track.bones.emplace_back(1000u + static_cast<uint32_t>(b), b);
      d.tracks.push_back(track);
    }
    const int32_t frames = 300;
    // Frames are made from the description, so all eleven tracks must be in it by now. At the 30
    // frames per second used for the cursor, 300 frames last 10 seconds.
    for (int32_t f = 0; f < frames; ++f) d.frames.push_back(makeCinematFrame(d, f));
    writeCinematFile(d, std::string(folder) + "/cinemats/bench.cinemat");
    // The file was written behind the engine's back, so remembered disk paths are dropped before
    // the cinemat is looked up by name.
    invalidateDiskPathCache();
    String error;
    CStreamingCinemat* cinemat = cacheStreamingCinematFile("bench", error);
    if (cinemat == nullptr) {
      std::printf("cinemat: %s\n", error.c_str());
    } else {
      cinemat->cue(0.0f);
      cinemat->play();
      double total = 0.0;
      int32_t reads = 0;
      // A read needs frame f and the one after it, so the loop stops at f = 298, which uses frames
      // 298 and 299; that makes 299 reads.
      for (int32_t f = 0; f + 1 < frames; ++f) {
        // The extra 0.01 s puts the cursor about a third of the way into frame f, so rounding
        // can't drop it into the frame before: f = 30 gives 1.01 s, or frame 30.3.
        cinemat->setCursor(static_cast<float>(f) / 30.0f + 0.01f);
        // Alternates asking for data with carrying out queued reads until no step is left, at most
        // 20 times. The fillBuffer() after the loop follows the last step, and all of it stays
        // ahead of the clock.
        for (int32_t i = 0; i < 20; ++i) {
          cinemat->getStream()->fillBuffer();
          if (!asyncIOStep()) break;
        }
        cinemat->getStream()->fillBuffer();
        const Clock::time_point start = Clock::now();
        cinemat->readFrames();
        total += nanosecondsSince(start);
        ++reads;
      }
      std::printf("readFrames + apply, camera and 10 actors x 40 bones (%d bytes a frame): %.2f us\n",
                  cinemat->getFrameSize(), total / 1000.0 / reads);
    }
    // The cached cinemat goes while the game and its actors still exist, then the level is
    // unloaded.
    flushStreamingCinematCache();
    game.unloadLevel();
  }
  shutdownAsyncIO();
  // The services object is a local of this function, so the global pointer is cleared before it
  // goes out of scope.
  setGameServices(nullptr);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace

int main() {
  installEngineServices();
  initStringHeap();
  CSplinePath path;
  fillPath(path, 20, 1);
  // The total time is read after the build, and the query times below are drawn from that range.
  path.buildSpline();
  const float total = path.getTotalTime();

  std::mt19937 random(5);
  std::uniform_real_distribution<float> times(0.0f, total);
  std::vector<float> queries(100000);
  // Drawn ahead of the timed loops, so the random generator costs them nothing and the four modes
  // get identical times.
  for (float& t : queries) t = times(random);
  SSplineKey key;
  // Collects a value from the timed calls and is printed at the end, which keeps the compiler from
  // dropping them as unused.
  float sink = 0.0f;
  for (int32_t mode = 0; mode < 4; ++mode) {
    path.orientInterpolation = mode;
    const Clock::time_point start = Clock::now();
    for (float t : queries) {
      path.evaluate(t, key, nullptr);
      sink += key.position.x;
    }
    // The elapsed time is an argument, so it is taken before printf() starts and the printing
    // isn't counted.
    std::printf("evaluate, 20 keys, orientation interpolation %d: %.1f ns\n", mode,
                nanosecondsSince(start) / static_cast<double>(queries.size()));
  }
  // The loop leaves mode 3 set, so the mode is fixed here for the measurements that follow.
  path.orientInterpolation = kSplineOrientCatmullRom;

  // Points near the path, visited in path order so that hints help.
  const int32_t pointCount = 2000;
  std::vector<CVector> points;
  std::uniform_real_distribution<float> offset(-1.5f, 1.5f);
  for (int32_t i = 0; i < pointCount; ++i) {
    const CVector on = path.getWorldPosAtTime(total * static_cast<float>(i) / static_cast<float>(pointCount));
    points.push_back(on + CVector(offset(random), offset(random), offset(random)));
  }
  Clock::time_point start = Clock::now();
  for (const CVector& p : points) sink += path.findClosestTimeToPoint(p);
  std::printf("findClosestTimeToPoint, 20 keys, no hints: %.2f us\n",
              nanosecondsSince(start) / 1000.0 / static_cast<double>(pointCount));
  // The pair starts with no usable segment, -1, and is then passed back in from one query to the
  // next; this works because the points follow the path's order.
  int32_t segment = -1;
  float time = 0.0f;
  start = Clock::now();
  for (const CVector& p : points) sink += path.findClosestTimeToPoint(p, &segment, &time);
  std::printf("findClosestTimeToPoint, 20 keys, with hints: %.2f us\n",
              nanosecondsSince(start) / 1000.0 / static_cast<double>(pointCount));

  for (int32_t keys : {20, 200}) {
    CSplinePath built;
    // Both sizes build 4000 keys in total: 200 rounds of 20 or 20 rounds of 200.
    const int32_t rounds = keys == 20 ? 200 : 20;
    double total_ms = 0.0;
    for (int32_t r = 0; r < rounds; ++r) {
      // A new seed per round averages over different paths, and filling happens before the clock
      // starts.
      fillPath(built, keys, 3 + static_cast<uint32_t>(r));
      start = Clock::now();
      built.buildSpline();
      total_ms += nanosecondsSince(start) / 1e6;
    }
    // The time is the mean over the rounds, while the sample count belongs to the last path built.
    std::printf("buildSpline, %d keys: %.3f ms (%d samples in the time table)\n", keys, total_ms / rounds,
                built.getTimeTableCount());
  }
  std::printf("(checksum %g)\n", static_cast<double>(sink));
  // Leaves the process in a working directory it has removed, so nothing that relies on relative
  // paths may follow it.
  benchCinemat();
  return 0;
}
