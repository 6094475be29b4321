// Script bindings of the sound system: the global sound functions, the
// enumeration "EControllerSpeaker" and the handle classes "HSound" and
// "HSoundInstance" (four-byte script objects holding the handle value).

#include <cstring>

#include "script/script_vm.h"
#include "sound/sound_engine.h"
#include "sound/sound_handle.h"

// soundConstructor writes one int32_t over the whole object, and every native asks getPointer for
// exactly sizeof bytes, so a member added to either class would change what scripts must reserve
// and leave part of a new HSound unset.
static_assert(sizeof(HSound) == 4, "HSound is a four-byte script object");
static_assert(sizeof(HSoundInstance) == 4, "HSoundInstance is a four-byte script object");

namespace {

// Resolves the name on each call. When findSound fails the engine isn't asked to start anything,
// and the value of the untouched instance goes back to the caller as the handle.
uint32_t startByName(const char* name) {
  HSound sound;
  HSoundInstance instance;
  if (findSound(sound, name)) g_soundEngine.startSound(instance, sound, nullptr, 0, 0);
  return instance.getValue();
}

// The argument block holds the result word first, then the parameters, four bytes per word: here
// the bool is at 0 and the name at 4. A void native has no result word, so its first argument
// moves down to 0.
void nativeCacheSfx(CMirtoArgs& args) {
  HSound sound;
  args.setBool(0, sound.cache(args.getString(4)));
}

void nativeStartSfx(CMirtoArgs& args) { args.setInt(0, static_cast<int32_t>(startByName(args.getString(4)))); }

// The sound is started without a position and then placed through its handle. The position is
// applied without a test whether the start succeeded, and the handle goes into the result word
// last.
void nativeStartSfxSpatialized(CMirtoArgs& args) {
  const HSoundInstance instance(startByName(args.getString(4)));
  instance.setPosition(args.getVector(8));
  args.setInt(0, static_cast<int32_t>(instance.getValue()));
}

// The engine receives a pointer into script memory here, where the spatialized variant passes a
// vector read from the block. The data argument is passed on as its raw script word and isn't
// translated to a native pointer.
void nativeStartSfxTracked(CMirtoArgs& args) {
  const HSoundInstance instance(startByName(args.getString(4)));
  instance.setTrackedPosition(static_cast<const CVector*>(args.getPointer(8, sizeof(CVector))));
  instance.setUserData(args.getRaw(12));
  args.setInt(0, static_cast<int32_t>(instance.getValue()));
}

// Declared void, so the handle is read at 0; isSfxActive returns a bool and finds its handle at 4.
void nativeKillSfx(CMirtoArgs& args) { HSoundInstance(args.getRaw(0)).stopSound(); }

void nativeIsSfxActive(CMirtoArgs& args) { args.setBool(0, HSoundInstance(args.getRaw(4)).isActive()); }

// The result is a constant true, so a script can't tell from it whether the name was known.
void nativeSetMusic(CMirtoArgs& args) {
  g_soundEngine.setMusic(args.getString(4));
  args.setBool(0, true);
}

void nativeSetAmbience(CMirtoArgs& args) {
  g_soundEngine.setAmbience(args.getString(4));
  args.setBool(0, true);
}

void nativeCacheSfxEventGroup(CMirtoArgs& args) { args.setInt(0, 0); }

// Handle objects live in script memory; the natives reach them as four
// bytes at the object's script address.
HSoundInstance* instanceObject(const CMirtoArgs& args, int32_t offset) {
  // Passing the object's size lets getPointer judge the whole range. Callers must test the
  // returned pointer for null before using it.
  return static_cast<HSoundInstance*>(args.getPointer(offset, sizeof(HSoundInstance)));
}

HSound* soundObject(const CMirtoArgs& args, int32_t offset) {
  return static_cast<HSound*>(args.getPointer(offset, sizeof(HSound)));
}

// An instance is empty at 0, while an empty HSound holds -1. A null object is passed over silently
// here, whereas start and stop report an error to the script.
void instanceConstructor(CMirtoArgs& args) {
  HSoundInstance* self = instanceObject(args, 0);
  if (self != nullptr) self->setValue(0);
}

// Clears the handle value without calling stopSound; a script that wants silence calls stop()
// first.
void instanceDestructor(CMirtoArgs& args) {
  HSoundInstance* self = instanceObject(args, 0);
  if (self != nullptr) self->setValue(0);
}

// Block layout: object at 0, sound handle at 4, position at 8. A null object and a null sound
// raise the same error, and nothing is started.
void instanceStart(CMirtoArgs& args) {
  HSoundInstance* self = instanceObject(args, 0);
  const HSound* sound = soundObject(args, 4);
  if (self == nullptr || sound == nullptr) {
    setNativeError("HSoundInstance::start - called on a NULL object", kMirtoNativeErrorCode);
    return;
  }
  const CVector* position = static_cast<const CVector*>(args.getPointer(8, sizeof(CVector)));
  // The position defaults to NULL in the declaration, so null is a normal case: the sound then
  // starts with the same arguments that startByName uses.
  if (position != nullptr) {
    sound->startTracked(*self, position, 0);
  } else {
    g_soundEngine.startSound(*self, *sound, nullptr, 0, 0);
  }
}

void instanceStop(CMirtoArgs& args) {
  HSoundInstance* self = instanceObject(args, 0);
  if (self == nullptr) {
    setNativeError("HSoundInstance::stop - called on a NULL object", kMirtoNativeErrorCode);
    return;
  }
  self->stopSound();
}

// Script memory starts out as zeros, not -1: the constructor writes the
// empty value without dropping anything.
void soundConstructor(CMirtoArgs& args) {
  void* self = args.getPointer(0, sizeof(HSound));
  if (self == nullptr) return;
  const int32_t empty = -1;
  memcpy(self, &empty, sizeof empty);
}

// Registered both as release() and as the destructor, so destroying a null HSound also raises this
// error; instanceDestructor stays silent in that case.
void soundRelease(CMirtoArgs& args) {
  HSound* self = soundObject(args, 0);
  if (self == nullptr) {
    setNativeError("HSound::release - called on a NULL object", kMirtoNativeErrorCode);
    return;
  }
  self->reset();
}

void soundCache(CMirtoArgs& args) {
  // The result is written before the null test, so the early return still leaves a defined false.
  // The object address follows the result word, which puts it at 4 and the name at 8.
  args.setBool(0, false);
  HSound* self = soundObject(args, 4);
  if (self == nullptr) {
    setNativeError("HSound::cache - called on a NULL object", kMirtoNativeErrorCode);
    return;
  }
  args.setBool(0, self->cache(args.getString(8)));
}

}  // namespace

void registerSoundScriptFunctions() {
  // Another binding may have declared CVector already; the export lookup avoids a second
  // declaration. It comes ahead of the natives because startSfxTracked names @CVector in its
  // signature.
  if (MirtoVirtualMachine::findExport("sizeof(CVector)") == nullptr) {
    MirtoVirtualMachine::declareClass("CVector", nullptr, static_cast<int32_t>(sizeof(CVector)));
  }
  // Each declaration must agree with the offsets its native reads: startSfxSpatialized has its int
  // result at 0, name at 4 and pos at 8. Changing a return type to or from void shifts every
  // argument by four bytes.
  MirtoVirtualMachine::declareNative(nullptr, "bool cacheSfx(string name)", nativeCacheSfx);
  MirtoVirtualMachine::declareNative(nullptr, "int startSfx(string name)", nativeStartSfx);
  MirtoVirtualMachine::declareNative(nullptr, "int startSfxSpatialized(string name, vector pos)",
                                     nativeStartSfxSpatialized);
  MirtoVirtualMachine::declareNative(nullptr, "int startSfxTracked(string name, @CVector pos, @void data)",
                                     nativeStartSfxTracked);
  MirtoVirtualMachine::declareNative(nullptr, "void killSfx(int handle)", nativeKillSfx);
  MirtoVirtualMachine::declareNative(nullptr, "bool isSfxActive(int handle)", nativeIsSfxActive);
  MirtoVirtualMachine::declareNative(nullptr, "bool setMusic(string name)", nativeSetMusic);
  MirtoVirtualMachine::declareNative(nullptr, "bool setAmbience(string name)", nativeSetAmbience);
  MirtoVirtualMachine::declareNative(nullptr, "int cacheSfxEventGroup(string name)", nativeCacheSfxEventGroup);
  MirtoVirtualMachine::declareEnum("EControllerSpeaker");
  MirtoVirtualMachine::declareEnumValue("EControllerSpeaker", "eControllerSpeaker_None", eControllerSpeaker_None);
  MirtoVirtualMachine::declareEnumValue("EControllerSpeaker", "eControllerSpeaker_1", eControllerSpeaker_1);
  MirtoVirtualMachine::declareEnumValue("EControllerSpeaker", "eControllerSpeaker_2", eControllerSpeaker_2);
  MirtoVirtualMachine::declareEnumValue("EControllerSpeaker", "eControllerSpeaker_3", eControllerSpeaker_3);
  MirtoVirtualMachine::declareEnumValue("EControllerSpeaker", "eControllerSpeaker_4", eControllerSpeaker_4);
  MirtoVirtualMachine::declareEnumValue("EControllerSpeaker", "eControllerSpeaker_Only", eControllerSpeaker_Only);
}

// Both classes are declared before the methods that name them. A method's block carries the object
// address after any result and before the parameters, so start() has its object at 0 but cache()
// at 4.
void registerSoundHandleScriptClasses() {
  MirtoVirtualMachine::declareClass("HSound", nullptr, static_cast<int32_t>(sizeof(HSound)));
  MirtoVirtualMachine::declareClass("HSoundInstance", nullptr, static_cast<int32_t>(sizeof(HSoundInstance)));
  MirtoVirtualMachine::declareNative("HSoundInstance", "void constructor()", instanceConstructor);
  MirtoVirtualMachine::declareNative("HSoundInstance", "void destructor()", instanceDestructor);
  MirtoVirtualMachine::declareNative("HSoundInstance", "void start(@HSound handle, @Vector pos = NULL)", instanceStart);
  MirtoVirtualMachine::declareNative("HSoundInstance", "void stop()", instanceStop);
  MirtoVirtualMachine::declareNative("HSound", "void constructor()", soundConstructor);
  MirtoVirtualMachine::declareNative("HSound", "void destructor()", soundRelease);
  MirtoVirtualMachine::declareNative("HSound", "void release()", soundRelease);
  MirtoVirtualMachine::declareNative("HSound", "bool cache(String name)", soundCache);
}
