// Streaming cinemats: header layouts of versions 8 to 10, refused files,
// track kinds, the cache, cueing and playing through the asynchronous
// stream, room masks, frame application (the camera interpolated, actors
// and bones on the current frame, bones re-found by id), the cinemat heap,
// the natives' texts and package chunks. Views, rooms, breakers and skinned
// models are recording fakes of the game base's services.

#include "gamebase/streaming_cinemat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/io/async_load.h"
#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "base/math/quaternion.h"
#include "base/io/package.h"
#include "cinemat_writer.h"
#include "gamebase/game_test_support.h"
#include "package_writer.h"
#include "script/script_value.h"
#include "script/script_test_support.h"
#include "script/script_vm.h"

namespace {

/// The services a cinemat reaches, recorded.
class CCinematServices : public CRecordingServices {
 public:
  float getMainViewFieldOfView() override { return fieldOfView; }
  void setMainViewFieldOfView(float value) override { fieldOfView = value; }
  void setMainViewFieldOfViewOverride(int32_t flag) override { fieldOfViewOverride = flag; }
  void setMainViewCinematicCamera(bool on) override { cinematicCamera = on; }
  void setMainViewCamera(const CVector& position, const CEulerAngles& angles) override {
    cameraPosition = position;
    cameraAngles = angles;
    ++cameraSets;
  }
  int32_t getRoomCount() override { return 20; }
  void setRoomCinematic(int32_t room, bool on) override { roomFlags[room] = on; }
  void setCinematicRooms(bool on) override { cinematicRooms = on; }
  int32_t findBreakerIndex(const char* name) override { return std::string(name) == "Door" ? 3 : -1; }
  bool resetSkinnedBones(CActorBase* actor) override { return true; }
  int32_t getSkinnedBoneCount(CActorBase* actor) override { return static_cast<int32_t>(boneIds.size()); }
  uint32_t getSkinnedBoneId(CActorBase* actor, int32_t bone) override { return boneIds[static_cast<size_t>(bone)]; }
  void setSkinnedBone(CActorBase* actor, int32_t bone, const CVector& position, const CQuaternion& rotation) override {
    bonesSet.emplace_back(bone, position);
  }

  float fieldOfView = 50.0f;
  int32_t fieldOfViewOverride = 0;
  bool cinematicCamera = false;
  bool cinematicRooms = false;
  CVector cameraPosition = {0, 0, 0};
  CEulerAngles cameraAngles = {0, 0, 0};
  int32_t cameraSets = 0;
  bool roomFlags[20] = {};
  std::vector<uint32_t> boneIds = {100, 200, 300, 400};
  std::vector<std::pair<int32_t, CVector>> bonesSet;
};

/// An actor with a skinned model (the track only asks whether it has one).
class CSkinnedProp : public CTestProp {
 public:
  IActorModel* getDeformableModelInstance() override { return reinterpret_cast<IActorModel*>(&m_marker); }

 private:
  int32_t m_marker = 0;
};

class StreamingCinemat : public CGameBaseTest {
 protected:
  void SetUp() override {
    CGameBaseTest::SetUp();
    setGameServices(&cinematServices);
    std::filesystem::create_directories(m_dir + "/cinemats");
    initAsyncIO(false);
    initStreamingCinemats();
  }
  void TearDown() override {
    flushStreamingCinematCache();
    shutdownAsyncIO();
    setGameServices(&services);
    CGameBaseTest::TearDown();
  }

  void writeCinemat(const std::string& name, const SCinematDescription& cinemat) {
    ASSERT_TRUE(writeCinematFile(cinemat, m_dir + "/cinemats/" + name));
    invalidateDiskPathCache();
  }

  /// A camera track and an actor track "Boat" with n frames at fps.
  static SCinematDescription cameraAndBoat(int32_t frames, float fps) {
    SCinematDescription c;
    c.framesPerSecond = fps;
    c.tracks = {{"camera", true, {}}, {"Boat", false, {}}};
    for (int32_t f = 0; f < frames; ++f) c.frames.push_back(makeCinematFrame(c, f));
    return c;
  }

  /// Runs the asynchronous reads until the stream has what it asked for.
  static void pump(CStreamingCinemat* cinemat) {
    for (int32_t i = 0; i < 50; ++i) {
      cinemat->getStream()->fillBuffer();
      if (!asyncIOStep()) break;
    }
    cinemat->getStream()->fillBuffer();
  }

  CCinematServices cinematServices;
};

// Frame sizes by hand: version 10 with a camera track and an actor track of
// three bones is 24 + (68 + 20) + (20 + 60) = 192; version 8 has no vectors
// in its frames (24 less) but 24 more bytes of header.
TEST_F(StreamingCinemat, LayoutsOfVersionsEightToTen) {
  addProp("Boat", CVector(0, 0, 0), 0, 1.0f, 0);
  struct SCase {
    int32_t version;
    int32_t frameSize;
    int32_t headerSize;
  };
  // Header: 4 + 4 + 4 (+ 24) + 64 + 4, then "camera" (8) + 4, "Boat" (8) + 4 + 3 x 8.
  const SCase cases[] = {{10, 192, 80 + 12 + 36}, {9, 192, 80 + 12 + 36}, {8, 168, 104 + 12 + 36}};
  for (const SCase& c : cases) {
    SCinematDescription d;
    d.version = c.version;
    d.headerVector1[0] = 7.0f;
    d.tracks = {{"camera", true, {}}, {"Boat", false, {{1, 0}, {2, 1}, {3, 2}}}};
    d.frames = {makeCinematFrame(d, 0), makeCinematFrame(d, 1)};
    const std::string name = "v" + std::to_string(c.version) + ".cinemat";
    writeCinemat(name, d);
    String error;
    CStreamingCinemat* cinemat = cacheStreamingCinematFile(name.c_str(), error);
    ASSERT_NE(cinemat, nullptr) << error.c_str();
    EXPECT_EQ(cinemat->getFrameSize(), c.frameSize) << c.version;
    EXPECT_EQ(cinemat->getHeaderSize(), c.headerSize) << c.version;
    EXPECT_EQ(static_cast<int32_t>(cinematBytes(d).size()), c.headerSize + 2 * c.frameSize) << c.version;
    EXPECT_EQ(cinemat->getTrack(0).kind, kCinematTrackCamera);
    EXPECT_EQ(cinemat->getTrack(1).kind, kCinematTrackActor);
    EXPECT_EQ(cinemat->getVector(0).x, c.version == 8 ? 7.0f : 0.0f);
  }
}

TEST_F(StreamingCinemat, RefusedFiles) {
  addProp("Boat", CVector(0, 0, 0), 0, 1.0f, 0);
  struct SCase {
    const char* name;
    SCinematDescription cinemat;
    std::string error;
  };
  std::vector<SCase> cases;
  SCinematDescription old = cameraAndBoat(2, 30.0f);
  old.version = 7;
  cases.push_back({"intro.cinemat", old, "Old streaming cinemat intro.cinemat is version 7 (newest is 10)"});
  SCinematDescription ghost = cameraAndBoat(2, 30.0f);
  ghost.tracks.push_back({"Ghost", false, {}});
  ghost.frames.clear();
  ghost.frameCount = 2;
  cases.push_back(
      {"ghost.cinemat", ghost, "Could not load cinemat ghost.cinemat.  Could not find actor/breaker for Ghost\n"});
  // A track name of 5,000 characters from the file: the text cuts it
  // instead of overrunning the formatting buffer.
  SCinematDescription stranger = cameraAndBoat(2, 30.0f);
  const std::string strangerName(5000, 'G');
  stranger.tracks.push_back({strangerName, false, {}});
  stranger.frames.clear();
  stranger.frameCount = 2;
  cases.push_back({"stranger.cinemat", stranger,
                   "Could not load cinemat stranger.cinemat.  Could not find actor/breaker for " +
                       strangerName.substr(0, 1021) + "...\n"});
  SCinematDescription still = cameraAndBoat(2, 0.0f);
  cases.push_back({"still.cinemat", still, "Could not load cinemat still.cinemat.  Bad frames per second"});
  SCinematDescription nan = cameraAndBoat(2, std::nanf(""));
  cases.push_back({"nan.cinemat", nan, "Could not load cinemat nan.cinemat.  Bad frames per second"});
  SCinematDescription empty = cameraAndBoat(0, 30.0f);
  cases.push_back({"empty.cinemat", empty, "Could not load cinemat empty.cinemat.  Bad frame count 0"});
  SCinematDescription many = cameraAndBoat(2, 30.0f);
  many.trackCount = 1000000;
  cases.push_back({"many.cinemat", many, "Could not load cinemat many.cinemat.  Bad track count 1000000"});
  for (const SCase& c : cases) {
    writeCinemat(c.name, c.cinemat);
    String error;
    EXPECT_EQ(cacheStreamingCinematFile(c.name, error), nullptr) << c.name;
    EXPECT_EQ(error.c_str(), c.error);
  }
  // An element count beyond what the file holds (the camera track's count
  // sits after the 80-byte header and its 8-byte name).
  std::string bytes = cinematBytes(cameraAndBoat(2, 30.0f));
  for (int32_t i = 0; i < 4; ++i) bytes[88 + static_cast<size_t>(i)] = i == 3 ? '\x7F' : '\xFF';
  {
    FILE* file = fopen((m_dir + "/cinemats/bones.cinemat").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    invalidateDiskPathCache();
  }
  String error;
  EXPECT_EQ(cacheStreamingCinematFile("bones", error), nullptr);
  EXPECT_STREQ(error.c_str(), "Could not load cinemat bones.cinemat.  Bad element count 2147483647 for camera");
  EXPECT_EQ(getStreamingCinematCount(), 0);
  EXPECT_EQ(cacheStreamingCinematFile("missing", error), nullptr);
  EXPECT_STREQ(error.c_str(), "Could not open cinemat file");
  // A name that does not fit the 64-byte field with ".cinemat" is refused.
  const std::string longName(56, 'a');
  EXPECT_EQ(cacheStreamingCinematFile(longName.c_str(), error), nullptr);
  EXPECT_EQ(std::string(error.c_str()).find("is too long"), longName.size() + 14) << error.c_str();
}

// Actors are looked up first, then breakers, then the camera.
TEST_F(StreamingCinemat, TrackKindsResolveActorBreakerCamera) {
  addProp("camera", CVector(0, 0, 0), 0, 1.0f, 0);
  auto* skinned = new CSkinnedProp();
  skinned->setName("Angler");
  game->registerActor(skinned);
  SCinematDescription d;
  d.tracks = {{"camera", false, {}}, {"Door", false, {}}, {"Angler", false, {{100, 0}}}};
  d.frames = {makeCinematFrame(d, 0)};
  writeCinemat("kinds.cinemat", d);
  String error;
  CStreamingCinemat* cinemat = cacheStreamingCinematFile("kinds", error);
  ASSERT_NE(cinemat, nullptr) << error.c_str();
  EXPECT_EQ(cinemat->getTrack(0).kind, kCinematTrackActor);
  EXPECT_EQ(cinemat->getTrack(1).kind, kCinematTrackBreaker);
  EXPECT_EQ(cinemat->getTrack(1).breaker, 3);
  EXPECT_EQ(cinemat->getTrack(2).kind, kCinematTrackSkinnedActor);
  // Cached under intro.cinemat whatever the case asked; the bare name is not found.
  EXPECT_STREQ(cinemat->getName(), "kinds.cinemat");
  EXPECT_EQ(findStreamingCinemat("KINDS.CINEMAT"), cinemat);
  EXPECT_EQ(findStreamingCinemat("kinds"), nullptr);
  EXPECT_EQ(cacheStreamingCinematFile("kinds.cinemat", error), cinemat);
}

// A 30-frame file at 30 fps lasts 29/30 s and stops at the first advance
// that finds the cursor there; frames are read once two are buffered; the
// camera is interpolated, the actor takes the current frame.
TEST_F(StreamingCinemat, CuePlayAdvanceAndStop) {
  CTestProp* boat = addProp("Boat", CVector(0, 0, 0), 0, 1.0f, 0);
  SCinematDescription d = cameraAndBoat(30, 30.0f);
  for (int32_t f = 0; f < 30; ++f) {
    d.frames[static_cast<size_t>(f)].tracks[0][0].angles[1] = static_cast<int16_t>(f * 1000);
    d.frames[static_cast<size_t>(f)].fieldOfViewWord = 4096;
  }
  writeCinemat("boat.cinemat", d);
  String error;
  CStreamingCinemat* cinemat = cacheStreamingCinematFile("boat.cinemat", error);
  ASSERT_NE(cinemat, nullptr) << error.c_str();
  EXPECT_FLOAT_EQ(cinemat->getDuration(), 29.0f / 30.0f);

  String message;
  EXPECT_EQ(cinemat->checkReady(message), -1);
  EXPECT_STREQ(message.c_str(), "The cinemat was never cued");
  cinemat->cue(0.0f);
  EXPECT_EQ(cinemat->getState(), kCinematCued);
  EXPECT_TRUE(cinemat->hasHeapBuffer());
  cinemat->play();
  EXPECT_EQ(cinemat->getState(), kCinematPlaying);
  EXPECT_TRUE(cinematServices.cinematicCamera);
  EXPECT_TRUE(cinematServices.cinematicRooms);
  EXPECT_NE(boat->getFlags() & kActorFlagFrozen, 0u);

  // Nothing has arrived yet: no frame is read and the track's last pose
  // (none yet) is applied again, not frame 0's (1, 0, 0).
  boat->setPosition(CVector(9, 9, 9));
  updateStreamingCinemats();
  EXPECT_EQ(boat->getPosition(), CVector(0, 0, 0));

  pump(cinemat);
  cinemat->setCursor(2.5f / 30.0f);  // halfway between frames 2 and 3
  pump(cinemat);
  updateStreamingCinemats();
  EXPECT_EQ(boat->getPosition(), CVector(1, 0, 2));
  EXPECT_NEAR(cinematServices.cameraPosition.z, 2.5f, 1e-5f);
  EXPECT_NEAR(cinematServices.cameraAngles.y, 2500.0f * kCinematAngleScale, 1e-4f);
  EXPECT_EQ(cinematServices.fieldOfViewOverride, 1);
  EXPECT_FLOAT_EQ(cinematServices.fieldOfView, 2.0f * 18.0f);
  EXPECT_EQ(cinemat->getVector(0).x, 2.0f);
  EXPECT_EQ(cinemat->getVector(2).x, 3.0f);

  int32_t advances = 0;
  cinemat->setCursor(0.0f);
  while (cinemat->getState() == kCinematPlaying && advances < 100) {
    advanceStreamingCinemats(1.0f / 30.0f);
    ++advances;
  }
  // 29 advances bring the cursor to 29/30 s; the 30th finds it there.
  EXPECT_NEAR(advances, 30, 1);
  EXPECT_EQ(cinemat->getState(), kCinematIdle);
  EXPECT_EQ(cinemat->getStream(), nullptr);
  EXPECT_EQ(boat->getFlags() & kActorFlagFrozen, 0u);
  EXPECT_FALSE(cinematServices.cinematicCamera);
  EXPECT_FLOAT_EQ(cinematServices.fieldOfView, 50.0f);
}

// A zero mask byte keeps its rooms' flags; stopping clears every room.
TEST_F(StreamingCinemat, RoomMasks) {
  addProp("Boat", CVector(0, 0, 0), 0, 1.0f, 0);
  SCinematDescription d = cameraAndBoat(4, 30.0f);
  d.roomMask[0] = 0x05;  // rooms 0 and 2
  writeCinemat("rooms.cinemat", d);
  String error;
  CStreamingCinemat* cinemat = cacheStreamingCinematFile("rooms", error);
  ASSERT_NE(cinemat, nullptr) << error.c_str();
  cinematServices.roomFlags[1] = true;
  cinematServices.roomFlags[9] = true;
  cinemat->cue(0.0f);
  EXPECT_TRUE(cinematServices.roomFlags[0]);
  EXPECT_FALSE(cinematServices.roomFlags[1]);
  EXPECT_TRUE(cinematServices.roomFlags[2]);
  EXPECT_TRUE(cinematServices.roomFlags[9]);  // its byte is zero
  cinemat->play();
  cinemat->stop();
  for (bool flag : cinematServices.roomFlags) EXPECT_FALSE(flag);
}

// Bones are placed relative to the first bone and re-found by id when the
// stored index names another bone.
TEST_F(StreamingCinemat, BonesAreReFoundById) {
  auto* angler = new CSkinnedProp();
  angler->setName("Angler");
  game->registerActor(angler);
  SCinematDescription d;
  d.tracks = {{"Angler", false, {{200, 1}, {400, 0}, {999, 2}}}};
  for (int32_t f = 0; f < 3; ++f) d.frames.push_back(makeCinematFrame(d, f));
  writeCinemat("angler.cinemat", d);
  String error;
  CStreamingCinemat* cinemat = cacheStreamingCinematFile("angler", error);
  ASSERT_NE(cinemat, nullptr) << error.c_str();
  cinemat->cue(0.0f);
  cinemat->play();
  pump(cinemat);
  cinemat->readFrames();
  ASSERT_EQ(cinematServices.bonesSet.size(), 2u);
  EXPECT_EQ(cinematServices.bonesSet[0].first, 1);
  EXPECT_EQ(cinematServices.bonesSet[0].second, CVector(0, 0, 0));
  EXPECT_EQ(cinematServices.bonesSet[1].first, 3);  // id 400 is bone 3, not 0
  EXPECT_EQ(cinematServices.bonesSet[1].second, CVector(0, 1, 0));
  EXPECT_EQ(cinemat->getTrack(0).elements[1].boneIndex, 3);
  // The actor stands at its element plus the first bone's offset.
  EXPECT_EQ(angler->getPosition(), CVector(0, 1, 0));
}

// Three cinemats of 60,000 bytes each ask 51,200 bytes of the 102,400-byte
// heap: the third cue finds it exhausted and still plays.
TEST_F(StreamingCinemat, ACueWithTheHeapExhaustedStillPlays) {
  addProp("Boat", CVector(0, 0, 0), 0, 1.0f, 0);
  SCinematDescription d = cameraAndBoat(600, 30.0f);
  std::vector<CStreamingCinemat*> cinemats;
  for (int32_t i = 0; i < 3; ++i) {
    const std::string name = "big" + std::to_string(i);
    writeCinemat(name + ".cinemat", d);
    String error;
    cinemats.push_back(cacheStreamingCinematFile(name.c_str(), error));
    ASSERT_NE(cinemats.back(), nullptr) << error.c_str();
    cinemats.back()->cue(0.0f);
  }
  EXPECT_TRUE(cinemats[0]->hasHeapBuffer());
  EXPECT_TRUE(cinemats[1]->hasHeapBuffer());
  EXPECT_FALSE(cinemats[2]->hasHeapBuffer());
  cinemats[2]->play();
  pump(cinemats[2]);
  cinemats[2]->setCursor(5.0f);
  pump(cinemats[2]);
  updateStreamingCinemats();
  EXPECT_EQ(game->findActorByName("Boat")->getPosition(), CVector(1, 0, 150));
  stopStreamingCinemats();
  for (CStreamingCinemat* c : cinemats) EXPECT_EQ(c->getState(), kCinematIdle);
}

// Calls a free native with a block of words; answers the first word and
// takes the pending error text into error.
uint32_t callNative(const char* declaration, std::vector<uint32_t> block, std::string& error) {
  bool called = false;
  const uint32_t first = callNativeWords(nullptr, declaration, std::move(block), &called);
  error = takeNativeErrorText();
  return first;
}

uint32_t floatWord(float value) {
  uint32_t word;
  memcpy(&word, &value, 4);
  return word;
}

TEST_F(StreamingCinemat, NativesReportMisuse) {
  addProp("Boat", CVector(0, 0, 0), 0, 1.0f, 0);
  writeCinemat("intro.cinemat", cameraAndBoat(31, 30.0f));
  const CMirtoString intro(String("intro.cinemat"));
  const CMirtoString upper(String("INTRO.CINEMAT"));
  const CMirtoString outside(String("..\\intro.cinemat"));
  const CMirtoString ghost(String("ghost"));
  std::string error;
  callNative("void cueStreamingCinemat(string cinematName, float initialCursorPos = 0.0)", {intro.value(), 0}, error);
  EXPECT_EQ(error, "Can't cue cinemat 'intro.cinemat'.  Cinemat wasn't cached.");
  callNative("void playStreamingCinemat(string cinematName)", {intro.value()}, error);
  EXPECT_EQ(error, "Can't play cinemat 'intro.cinemat'.  Cinemat wasn't cached.");
  callNative("void cacheStreamingCinemat(string cinematName)", {outside.value()}, error);
  EXPECT_EQ(error.rfind("Can't cache cinemat '..", 0), 0u) << error;
  callNative("void cacheStreamingCinemat(string cinematName)", {ghost.value()}, error);
  EXPECT_EQ(error, "Can't cache cinemat 'ghost'.  Could not open cinemat file");
  callNative("void cacheStreamingCinemat(string cinematName)", {intro.value()}, error);
  EXPECT_EQ(error, "");

  // Duration 1 s: exactly 1.0 is accepted, 1.001 refused.
  uint32_t duration = callNative("float streamingCinematGetDuration(string cinematName)", {0, upper.value()}, error);
  EXPECT_EQ(duration, floatWord(1.0f));
  callNative("void cueStreamingCinemat(string cinematName, float initialCursorPos = 0.0)",
             {intro.value(), floatWord(1.001f)}, error);
  EXPECT_EQ(error, "Can't cue cinemat 'intro.cinemat' - initialCursorPos 1.001 invalid.");
  callNative("void playStreamingCinemat(string cinematName)", {intro.value()}, error);
  EXPECT_EQ(error, "Can't play cinemat 'intro.cinemat'.  The cinemat was never cued.");
  callNative("void cueStreamingCinemat(string cinematName, float initialCursorPos = 0.0)",
             {intro.value(), floatWord(1.0f)}, error);
  EXPECT_EQ(error, "");
  callNative("void playStreamingCinemat(string cinematName)", {intro.value()}, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(callNative("bool isStreamingCinematPlaying(string cinematName)", {0, intro.value()}, error) & 0xFF, 1u);
  callNative("void playStreamingCinemat(string cinematName)", {intro.value()}, error);
  EXPECT_EQ(error, "Can't play cinemat 'intro.cinemat'.  The cinemat is already playing.");

  // Less than 0.01 s left: stop does nothing and the advance ends it.
  CStreamingCinemat* cinemat = findStreamingCinemat("intro.cinemat");
  cinemat->setCursor(0.995f);
  callNative("void stopStreamingCinemat(string cinematName)", {intro.value()}, error);
  EXPECT_FLOAT_EQ(cinemat->getCursor(), 0.995f);
  cinemat->setCursor(0.5f);
  callNative("void stopStreamingCinemat(string cinematName)", {intro.value()}, error);
  EXPECT_FLOAT_EQ(cinemat->getCursor(), 0.99f);
  callNative("void restartStreamingCinemat(string cinematName)", {intro.value()}, error);
  EXPECT_EQ(cinemat->getCursor(), 0.0f);
}

// A "_cin" chunk caches its cinemat under the chunk's name; a chunk for a
// cached name is skipped.
TEST_F(StreamingCinemat, PackageChunksCacheTheirCinemats) {
  addProp("Boat", CVector(0, 0, 0), 0, 1.0f, 0);
  const std::string bytes = cinematBytes(cameraAndBoat(3, 30.0f));
  CInStreamMemory stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  loadStreamingCinematChunk(0, "cine\\boat", &stream);
  ASSERT_EQ(getStreamingCinematCount(), 1);
  EXPECT_STREQ(getStreamingCinemat(0)->getName(), "boat.cinemat");
  EXPECT_EQ(getStreamingCinemat(0)->getFrameSize(), 24 + 88 + 20);
  CInStreamMemory again(bytes.data(), static_cast<int32_t>(bytes.size()));
  loadStreamingCinematChunk(0, "boat.cinemat", &again);
  EXPECT_EQ(getStreamingCinematCount(), 1);
  EXPECT_EQ(again.tell(), 0);
}

// A package's "_cin" chunk reaches the cinemat cache through the game base's
// asset handlers.
TEST_F(StreamingCinemat, PackagesHandTheirCinematChunksToTheCache) {
  addProp("Boat", CVector(0, 0, 0), 0, 1.0f, 0);
  const std::string bytes = cinematBytes(cameraAndBoat(3, 30.0f));
  CPackageWriter package;
  package.addChunk("_cin", "boat", std::vector<uint8_t>(bytes.begin(), bytes.end()));
  package.addEnd();
  std::string folder = m_dir + "/" + kPackageFolder;
  for (char& c : folder) c = c == '\\' ? '/' : c;
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(package.writeFile(folder + "/cine.pkg"));
  invalidateDiskPathCache();
  freePackageHandlers();
  game->registerAssetHandlers();
  ASSERT_TRUE(loadPackage("cine.pkg"));
  freePackageHandlers();
  ASSERT_EQ(getStreamingCinematCount(), 1);
  EXPECT_STREQ(getStreamingCinemat(0)->getName(), "boat.cinemat");
  EXPECT_EQ(getStreamingCinemat(0)->getTrackCount(), 2);
}

}  // namespace
