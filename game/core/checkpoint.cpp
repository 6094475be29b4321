// Checkpoints: the running level's state (hero names and each saveable
// actor's own state) captured into one in-memory image, so that restartLevel
// can bring the level back, and the per-level script checkpoint records.
//
// The state is written into a stream bounded by the size the actors promise
// (getStateSize); an actor that writes more fails the checkpoint and the
// previous image stays. Main thread only.

#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "actors/actor_base.h"
#include "base/codec/codec.h"
#include "base/core/fatal_error.h"
#include "base/core/string_utils.h"
#include "base/io/memory_stream.h"
#include "base/math/random.h"
#include "core/game.h"
#include "core/hud_hooks.h"
#include "core/save_container.h"
#include "entity/entity_class.h"
#include "platform/save_storage.h"
#include "script/event_command.h"

// Captures the running level into one heap block and plays it back into the same level.
// getStateSize adds up the bytes, takeCheckpoint allocates the block and has saveState fill it,
// and load hands the stored bytes to loadState. These walks go through actorList with the same
// isSaveable filter, so size, writing and reading agree only while they stay in step.
// startLevelFromCheckpoint chooses between that image, a checkpoint function recorded by
// defineCheckpoint, and a plain start. The block is owned here and released by
// freeCheckpointImage.
uint8_t* gCheckpointImage = nullptr;
// Size of the whole allocation, padding included; the length of the state itself is kept in the
// header at kHeaderSizeOffset.
int32_t gCheckpointImageSize = 0;

namespace {

constexpr int32_t kStateNameSize = 32;
constexpr int32_t kRandomLetters = 20;
/// Bytes of the fixed part of a state: letters, version, two hero names.
constexpr int32_t kStateFixedSize = kRandomLetters + 4 + 2 * kStateNameSize;
static_assert(kStateFixedSize == 88, "a state without actors is 88 bytes");
// Each saved actor is preceded by its name and its class name hash, 32 + 4 = 36 bytes.
constexpr int32_t kActorRecordSize = kStateNameSize + 4;
constexpr int32_t kHeaderTimeOffset = 388;
constexpr int32_t kHeaderSizeOffset = 412;
/// Actors with this flag bit are left out of checkpoints.
constexpr uint32_t kActorFlagNotSaved = 0x40;
const char* const kUnsavedClasses =
    "CAINode|CCurtain|CHeatShimmer|CLadder|CSplinePath|CTrigger|CVolFog|CWayPoint";
const char* const kCheckpointPrototype = "void <checkpoint_prototype>()";

bool isSaveable(const CActorBase* actor) {
  return (actor->getFlags() & kActorFlagNotSaved) == 0 && !CEntity::isOfType(actor, kUnsavedClasses);
}

// Stores the lowest byte first whatever the processor's own order, so 88 becomes 58 00 00 00 in
// hex; get32 reverses it.
void put32(uint8_t* at, uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
         (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

// The field is always 32 bytes: a longer name is cut to 31 characters and a terminator, and a null
// name becomes all zeros, which loadState takes as an empty hero slot.
bool writeName(COutStream* stream, const char* name) {
  char field[kStateNameSize] = {};
  if (name != nullptr) snprintf(field, sizeof field, "%s", name);
  return stream->write(field, kStateNameSize) == kStateNameSize;
}

bool readExact(CInStream* stream, void* out, int32_t count) { return stream->read(out, count) == count; }

}  // namespace

void freeCheckpointImage() {
  free(gCheckpointImage);
  gCheckpointImage = nullptr;
  gCheckpointImageSize = 0;
}

// Two saveable actors of 100 bytes each give 88 + 2 * (100 + 36) = 360. The sum is kept in 64 bits
// so that it cannot wrap before the limit is tested, and the limit leaves takeCheckpoint room to
// add its padding within an int32.
int32_t CGame::getStateSize() {
  int64_t size = kStateFixedSize;
  for (CActorBase* actor = actorList; actor != nullptr; actor = actor->getGameListNext()) {
    if (isSaveable(actor)) size += static_cast<int64_t>(actor->getStateSize()) + kActorRecordSize;
  }
  if (size > 0x40000000) FATAL_ERROR("CGame::getStateSize - state of %d MB exceeds 1024 MB",
                                     static_cast<int32_t>(size >> 20));
  return static_cast<int32_t>(size);
}

// Returns the bytes written, or -1 once any write fails; after a failure ok skips all further
// writes. The -1 can never equal the expected size, which is at least 88.
int32_t CGame::saveState(COutStream* stream) {
  const int32_t start = stream->tell();
  char letters[kRandomLetters];
  for (char& letter : letters) letter = static_cast<char>('a' + randomStep() % 26);
  uint8_t version[4];
  put32(version, 1);
  bool ok = stream->write(letters, kRandomLetters) == kRandomLetters && stream->write(version, 4) == 4;
  for (int32_t slot = 0; slot < 2; ++slot) {
    const CActorBase* hero = slot < g_heroCount ? g_heroes[slot] : nullptr;
    ok = ok && writeName(stream, hero != nullptr ? hero->getName() : nullptr);
  }
  for (CActorBase* actor = actorList; actor != nullptr && ok; actor = actor->getGameListNext()) {
    if (!isSaveable(actor)) continue;
    uint8_t hash[4];
    put32(hash, actor->getClassType()->getNameHash());
    ok = writeName(stream, actor->getName()) && stream->write(hash, 4) == 4 && actor->saveState(stream);
  }
  if (!ok) return -1;
  return stream->tell() - start;
}

// Reads back in the exact order saveState wrote. Actor names and hashes are read but not compared,
// so records match actors purely by their position in actorList. A failure partway leaves the
// heroes and actors already handled in their loaded state.
bool CGame::loadState(CInStream* stream, String& errorText) {
  uint8_t letters[kRandomLetters];
  if (!readExact(stream, letters, kRandomLetters)) {
    errorText = "CGame::loadState - error reading randStr";
    return false;
  }
  uint8_t version[4];
  if (!readExact(stream, version, 4)) {
    errorText = "CGame::loadState - error reading version";
    return false;
  }
  for (int32_t slot = 0; slot < 2; ++slot) {
    // The extra zero byte keeps the name terminated even if all 32 bytes read are non-zero.
    char name[kStateNameSize + 1] = {};
    if (!readExact(stream, name, kStateNameSize)) {
      errorText = "CGame::loadState - error reading heroName";
      return false;
    }
    if (name[0] == 0) continue;
    CActorBase* hero = findActorByName(name);
    if (hero == nullptr) FATAL_ERROR("Could not find hero actor %s\n", name);
    setHero(hero, slot);
  }
  for (CActorBase* actor = actorList; actor != nullptr; actor = actor->getGameListNext()) {
    if (!isSaveable(actor)) continue;
    char name[kStateNameSize];
    if (!readExact(stream, name, kStateNameSize)) {
      errorText = "CGame::loadState - error reading actorName";
      return false;
    }
    uint8_t hash[4];
    if (!readExact(stream, hash, 4)) {
      errorText = "CGame::loadState - error reading hashCode";
      return false;
    }
    // The stream holds no record lengths, so each actor must consume exactly what its saveState
    // wrote or the next record is read from the wrong place.
    if (!actor->loadState(stream, errorText)) return false;
  }
  return true;
}

bool CGame::takeCheckpoint() {
  const int32_t n = getStateSize();
  // Adds 13416 bytes and rounds up to a multiple of 1024: for n = 88, 14527 is cut down to 14336.
  const int32_t allocation = (n + 14439) & ~1023;
  // Zeroed memory makes the header bytes that are not filled in below read as 0.
  uint8_t* image = static_cast<uint8_t*>(calloc(static_cast<size_t>(allocation), 1));
  if (image == nullptr) FATAL_ERROR("Out of memory");
  COutStreamMemory stream(image + kCheckpointHeaderSize, n);
  const int32_t written = saveState(&stream);
  if (written != n) {
    // An actor wrote more (or less) than it promised: the capture is not a
    // state loadState could walk, so the previous checkpoint stays.
    free(image);
    return false;
  }
  uint32_t crc = 0;
  crc32Reset(&crc);
  // The checksum covers the n state bytes only, not the header or the padding.
  crc32Update(&crc, image + kCheckpointHeaderSize, n);
  put32(image, crc);
  float clock = gGameClock;
  memcpy(image + kHeaderTimeOffset, &clock, 4);
  put32(image + kHeaderSizeOffset, static_cast<uint32_t>(n));
  // The old image is released only now that the new one is complete, so both exist for a moment
  // during a capture.
  freeCheckpointImage();
  gCheckpointImage = image;
  gCheckpointImageSize = allocation;
  return true;
}

bool CGame::load(int32_t slot, String& errorText) {
  if (slot != 7 || gCheckpointImage == nullptr) {
    // Checkpoint files in the storage (slots 0-5) are never written on this
    // platform; any slot but the in-memory one has nothing to load.
    errorText.sprintf("Load failed. %s ", getStorageErrorText(kStorageCannotLoad));
    return false;
  }
  const int32_t size = static_cast<int32_t>(get32(gCheckpointImage + kHeaderSizeOffset));
  CInStreamMemory stream(gCheckpointImage + kCheckpointHeaderSize, size);
  if (!loadState(&stream, errorText)) return false;
  // A menu screen open over the level would show the state before the load.
  hudHookCloseMenuScreen();
  return true;
}

// Records a checkpoint only if its function resolves to a script function or a native one;
// otherwise the call does nothing. Names compare without regard to case, and all three must match
// to count as a duplicate, so one checkpoint name with two functions takes two records. With no
// free record left, nothing is stored.
void CGame::defineCheckpoint(const char* functionName, const char* checkpointName) {
  if (functionName == nullptr || checkpointName == nullptr) return;
  CEventCommand binding(kCheckpointPrototype, 0);
  binding.setFunctionName(functionName);
  String error;
  if (!binding.resolve(error)) return;
  const int32_t state = binding.getState();
  if (state != CEventBase::kScriptFunction && state != CEventBase::kNative) return;
  for (SCheckpoint& record : checkpoints) {
    if (strcmpNoCase(record.name, checkpointName) == 0 &&
        strcmpNoCase(record.levelName, levelName) == 0 &&
        strcmpNoCase(record.restoreFunction, functionName) == 0) {
      return;
    }
    if (record.name[0] == 0 && record.levelName[0] == 0 && record.restoreFunction[0] == 0) {
      snprintf(record.name, sizeof record.name, "%s", checkpointName);
      snprintf(record.levelName, sizeof record.levelName, "%s", levelName);
      snprintf(record.restoreFunction, sizeof record.restoreFunction, "%s", functionName);
      return;
    }
  }
}

// Zeroed records have empty names, which is how defineCheckpoint recognises a free one.
void CGame::clearCheckpoints() { memset(checkpoints, 0, sizeof checkpoints); }

bool CGame::startLevelFromCheckpoint(String& error) {
  // A save slot takes precedence over a checkpoint index, and -1 means none was requested.
  if (gRestartSaveSlot != -1) {
    String reason;
    if (!load(gRestartSaveSlot, reason)) {
      error += String::makeFormatted("Could not load level '%s'", levelName);
      return false;
    }
    return true;
  }
  if (gRestartCheckpoint >= 0 && gRestartCheckpoint < kGameCheckpoints) {
    const SCheckpoint& record = checkpoints[gRestartCheckpoint];
    CEventCommand binding(kCheckpointPrototype, 0);
    binding.setFunctionName(record.restoreFunction);
    String reason;
    if (!binding.resolve(reason) || !binding.invoke(&reason)) {
      error += String::makeFormatted("Could not load checkpoint '%s'", record.name);
      return false;
    }
    // Captured after the restore function has run, so a later restart returns to the restored
    // situation. The result is ignored: the level starts even if the capture fails.
    takeCheckpoint();
    // Cleared only on success; a failed restore leaves the index set.
    gRestartCheckpoint = -1;
    return true;
  }
  levelChangePending = false;
  takeCheckpoint();
  return true;
}
