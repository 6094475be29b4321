// Level scripts: the program "global" shared by every level and the level's
// own program (named like the level, parent "global"), which sees the
// level's actors, set objects and groups as globals. setupLevel runs to its
// end when the level starts; main runs on a thread. Also the game-base
// natives, the script class CMaterialSystem and cinematic mode.

#include <cstring>
#include <vector>

#include "actors/actor_base.h"
#include "actors/actor_group.h"
#include "actors/actor_script.h"
#include "anim/anim_cache.h"
#include "base/core/fatal_error.h"
#include "base/core/str_list.h"
#include "base/core/string_utils.h"
#include "gamebase/game_base.h"
#include "gamebase/game_services.h"
#include "gamebase/level_script.h"
#include "script/event_command.h"
#include "script/script_vm.h"
#include "tools/editor_tools.h"
#include "tools/var_table.h"

namespace {

/// The script object behind "CMaterialSystem gMaterialSystem": four bytes
/// used only as a non-null handle.
int32_t s_materialSystem = 0;

// Answers by class name hash alone and never looks at the object, so only the exact name
// CActorGroup matches and no base class does.
bool isActorGroupClass(const void* object, uint32_t classHash) {
  return classHash == hashString("CActorGroup");
}
const SMirtoObjectType g_actorGroupScriptType = {"CActorGroup", isActorGroupClass};

bool isMaterialSystemClass(const void* object, uint32_t classHash) {
  return classHash == hashString("CMaterialSystem");
}
const SMirtoObjectType g_materialSystemScriptType = {"CMaterialSystem", isMaterialSystemClass};

/// The program that owns an export, or null for the engine's.
MirtoProgram* programOfExport(const SMirtoExport* entry) {
  for (int32_t i = 0; i < MirtoVirtualMachine::getProgramCount(); ++i) {
    MirtoProgram* program = MirtoVirtualMachine::getProgram(i);
    // An export stores its owner as a program index, which is compared with getIndex() rather than
    // with the position i in the program list.
    if (program->getIndex() == entry->owner) return program;
  }
  return nullptr;
}

// ---------------------------------------------------------------- natives

CActorGroup* groupArgument(CMirtoArgs& args, int32_t offset) {
  // Asking for the full size of CActorGroup makes the virtual machine check the whole object's
  // range, not just its first byte. The callers must handle null.
  return static_cast<CActorGroup*>(args.getPointer(offset, static_cast<int32_t>(sizeof(CActorGroup))));
}

void nativeFindActorByName(CMirtoArgs& args) {
  // Serves both findActorByName and tryFindActorByName. The native returns a value, so offset 0 is
  // the result slot and the name starts at offset 4.
  CActorBase* actor = g_game != nullptr ? g_game->findActorByName(args.getString(4)) : nullptr;
  args.setRaw(0, getActorScriptRef(actor));
}

void nativeFindActorsByWildcard(CMirtoArgs& args) {
  CActorGroup* group = groupArgument(args, 4);
  if (group == nullptr) {
    setNativeError("findActorsByWildcard - group must not be null", kMirtoNativeErrorCode);
    return;
  }
  // The result is written only on success. With a null group the native error is set and the slot
  // is left as it was.
  args.setInt(0, findActorsByWildcardGlobal(group, args.getString(8)));
}

void nativeFindActorGroupByName(CMirtoArgs& args) {
  CActorGroup* group = g_game != nullptr ? g_game->findActorGroup(args.getString(4)) : nullptr;
  // The reference covers sizeof(CActorGroup) bytes, the same size groupArgument asks for, so a
  // script can pass the result straight to findActorsByWildcard. A missing group gives 0, the null
  // reference.
  args.setRaw(0, group != nullptr ? MirtoVirtualMachine::getObjectRef(group, static_cast<int32_t>(sizeof(CActorGroup)),
                                                                       nullptr)
                                  : 0);
}

void nativeEnableActorsInLevelSection(CMirtoArgs& args) {
  // A void native has no result slot, so its arguments start at offset 0: the section name at 0
  // and the flag at 4.
  if (g_game != nullptr) g_game->enableActorsInLevelSection(args.getString(0), args.getBool(4));
}

void nativeCacheSkeletalAnimation(CMirtoArgs& args) {
  FastString error;
  if (!gameScriptServices().cacheAnimation(args.getString(0), error))
    setNativeError(String::makeFormatted("Error in cacheSkeletalAnimation_proxy: %s", error.c_str()),
                   kMirtoNativeErrorCode);
}

void nativeCacheSkeletalAnimationByName(CMirtoArgs& args) {
  const char* name = args.getString(0);
  char fileName[256];
  // Works in two steps: the animation name is turned into a file name, then that file is cached as
  // in cacheSkeletalAnimation. Each step reports its own error, so a script can tell an unknown
  // name from a file that failed to load.
  if (!gameScriptServices().findAnimationFile(name, fileName, sizeof fileName)) {
    setNativeError(String::makeFormatted("cacheSkeletalAnimationByName: %s not found in any skeleton", name),
                   kMirtoNativeErrorCode);
    return;
  }
  FastString error;
  if (!gameScriptServices().cacheAnimation(fileName, error))
    setNativeError(String::makeFormatted("cacheSkeletalAnimationByName: %s", fileName), kMirtoNativeErrorCode);
}

// Stands behind letterbox, snapProfile and pauseEditor, so scripts that call them still resolve
// and run without any effect.
void nativeNothing(CMirtoArgs& args) {}

/// The variable a tweak native names: only the program data space or a
/// registered global, never a thread stack or a temporary, whose memory
/// would go while the table still pointed at it. owner receives the program
/// whose memory it is (-1 for an engine global).
void* tweakVariable(CMirtoArgs& args, int32_t& owner) {
  const uint32_t address = args.getRaw(4);
  // The high bits of a script address choose its memory window. This is tested before the address
  // becomes a pointer, because a bare pointer no longer tells which kind of memory it came from.
  const int32_t window = static_cast<int32_t>(address >> kMirtoWindowShift);
  if (window != kMirtoDataWindow && window < kMirtoFirstDynamicWindow) return nullptr;
  void* variable = args.getPointer(4, 4);
  if (variable == nullptr) return nullptr;
  owner = -1;
  for (int32_t i = 0; i < MirtoVirtualMachine::getProgramCount(); ++i) {
    const MirtoProgram* program = MirtoVirtualMachine::getProgram(i);
    const uint32_t start = program->getDataAddress();
    // The first comparison keeps the unsigned subtraction from wrapping. With a start of 4096 and
    // a size of 16, addresses 4096 to 4111 belong to the program. A start of 0 is skipped as
    // having no data area.
    if (start != 0 && address >= start && address - start < static_cast<uint32_t>(program->getDataSize()))
      owner = program->getIndex();
  }
  // A dynamic window outside every program's data area is charged to the program of the running
  // thread, so the entry goes away with that program. With no current thread the owner stays -1.
  if (owner < 0 && window >= kMirtoFirstDynamicWindow) {
    const int32_t thread = MirtoVirtualMachine::getCurrentThread();
    const MirtoProgram* program = thread >= 0 ? MirtoVirtualMachine::getThread(thread).program : nullptr;
    if (program != nullptr) owner = program->getIndex();
  }
  return variable;
}

void nativeInsertTweakVarInt(CMirtoArgs& args) {
  int32_t owner = -1;
  // When tweakVariable refuses the address, nothing is registered and the script gets no error
  // from this native. The offsets are label 0, variable 4, minimum 8, maximum 12 and increment 16.
  // The integer limits become floats because the service takes one signature for all kinds.
  if (void* variable = tweakVariable(args, owner))
    gameScriptServices().addTweakVariable(args.getString(0), ETweakKind::Int, variable,
                                          static_cast<float>(args.getInt(8)), static_cast<float>(args.getInt(12)),
                                          static_cast<float>(args.getInt(16)), owner);
}

void nativeInsertTweakVarFloat(CMirtoArgs& args) {
  int32_t owner = -1;
  if (void* variable = tweakVariable(args, owner))
    gameScriptServices().addTweakVariable(args.getString(0), ETweakKind::Float, variable, args.getFloat(8),
                                          args.getFloat(12), args.getFloat(16), owner);
}

void nativeInsertTweakVarBool(CMirtoArgs& args) {
  int32_t owner = -1;
  // A bool has no range arguments in the script, so 0 to 1 in steps of 1 is supplied to fit the
  // shared signature.
  if (void* variable = tweakVariable(args, owner))
    gameScriptServices().addTweakVariable(args.getString(0), ETweakKind::Bool, variable, 0.0f, 1.0f, 1.0f, owner);
}

void nativeRemoveTweakVar(CMirtoArgs& args) { gameScriptServices().removeTweakVariable(args.getString(0)); }

/// Which program registered each "Mirto" variable (by label).
struct STweakOwner {
  String label;
  int32_t owner;
};
// Kept beside gVarTable, which is not told the owner when an entry is added. Entries must be added
// and removed in both places, or unloading a program would leave table entries pointing into its
// memory.
std::vector<STweakOwner> s_tweakOwners;

void nativeSetLevelDescription(CMirtoArgs& args) {
  // Text longer than the level description buffer is cut off instead of raising an error.
  if (g_game != nullptr)
    formatIntoTruncated(g_game->levelDescription, sizeof g_game->levelDescription, "%s", args.getString(0));
}

void nativeQueueVideo(CMirtoArgs& args) {
  if (g_game != nullptr) g_game->queueVideo(args.getString(0));
}

void nativeRollCredits(CMirtoArgs& args) {
  if (g_game != nullptr) g_game->rollCredits();
}

void nativeAllowEnemyAttack(CMirtoArgs& args) {
  if (g_game != nullptr) g_game->enemyAttackAllowed = args.getBool(0);
}

void nativeAllowHeroControls(CMirtoArgs& args) {
  // The script passes "allowed" while the game stores "disabled", so the flag is inverted here,
  // unlike in the two natives beside it.
  if (g_game != nullptr) g_game->heroControlsDisabled = !args.getBool(0);
}

void nativeAllowHeroDamage(CMirtoArgs& args) {
  if (g_game != nullptr) g_game->heroDamageAllowed = args.getBool(0);
}

void nativeBeginCinemat(CMirtoArgs& args) {
  FastString ignored;
  // The error text is dropped, so a cinemat that can't be played doesn't stop the calling script.
  if (g_game != nullptr) g_game->playCinemat(args.getString(0), ignored);
}

void nativeEndCinemat(CMirtoArgs& args) {
  FastString ignored;
  if (g_game != nullptr) g_game->endCinemat(args.getString(0), ignored);
}

// ---------------------------------------------------------------- CMaterialSystem

/// The record scripts keep per material variable.
struct SMaterialVariable {
  // Scripts own this record and pass it by reference, so the field order is shared with script
  // code: size at offset 0, index at 4 and name at 8. The assertion below catches padding that
  // would change the total size.
  int32_t size;
  int32_t index;
  String name;
};
static_assert(sizeof(SMaterialVariable) == 8 + sizeof(String), "size, index, then the name");

bool checkMaterialSystem(CMirtoArgs& args, const char* method) {
  // Method natives receive the object reference at offset 0, before their declared arguments. The
  // type must match as well, so a reference to some other kind of object is refused. On false the
  // error is already set and the caller only has to return.
  if (MirtoVirtualMachine::getObject(args.getRaw(0), &g_materialSystemScriptType) != nullptr) return true;
  setNullObjectError("CMaterialSystem", method);
  return false;
}

void registerMaterialVariable(CMirtoArgs& args, const char* method, int32_t size) {
  if (!checkMaterialSystem(args, method)) return;
  auto* variable = static_cast<SMaterialVariable*>(args.getPointer(8, static_cast<int32_t>(sizeof(SMaterialVariable))));
  if (variable == nullptr) {
    setNativeError("'var' must not be null", kMirtoResultInvalidPointer);
    return;
  }
  // The name and size are kept in the script's record so that setMaterialVariable can check later
  // calls against them. The index comes from the game services, and a negative one makes those
  // later calls fail.
  variable->name = args.getString(4);
  variable->size = size;
  variable->index = gameServices().setMaterialVariable(variable->name, size);
}

void setMaterialVariable(CMirtoArgs& args, const char* method, int32_t count) {
  if (!checkMaterialSystem(args, method)) return;
  auto* variable = static_cast<SMaterialVariable*>(args.getPointer(4, static_cast<int32_t>(sizeof(SMaterialVariable))));
  if (variable == nullptr) {
    setNativeError("'var' must not be null", kMirtoResultInvalidPointer);
    return;
  }
  // The record must have been registered with the same number of components. For example, a
  // variable registered through registerVariable2D has size 2, so setVariable3D, which passes 3,
  // stops here. A negative index or an empty name is treated the same way.
  if (variable->size != count || variable->index < 0 || variable->name.isEmpty()) {
    setNativeError(String::makeFormatted(
                       "Attempting to set value of size %d, but variable was not registered with this size.", count),
                   kMirtoNativeErrorCode);
    return;
  }
  // Four floats are enough because the wrappers below pass counts from 1 to 4 only.
  float values[4];
  // The object is at offset 0 and the record at 4, so the values start at 8. setVariable3D reads
  // offsets 8, 12 and 16.
  for (int32_t i = 0; i < count; ++i) values[i] = args.getFloat(8 + 4 * i);
  gameServices().setMaterialVariableValues(variable->index, values, count);
}

void nativeRegisterScalar(CMirtoArgs& args) { registerMaterialVariable(args, "registerVariableScalar", 1); }
void nativeRegister2D(CMirtoArgs& args) { registerMaterialVariable(args, "registerVariable2D", 2); }
void nativeRegister3D(CMirtoArgs& args) { registerMaterialVariable(args, "registerVariable3D", 3); }
void nativeRegister4D(CMirtoArgs& args) { registerMaterialVariable(args, "registerVariable4D", 4); }
void nativeSetScalar(CMirtoArgs& args) { setMaterialVariable(args, "setVariableScalar", 1); }
void nativeSet2D(CMirtoArgs& args) { setMaterialVariable(args, "setVariable2D", 2); }
void nativeSet3D(CMirtoArgs& args) { setMaterialVariable(args, "setVariable3D", 3); }
void nativeSet4D(CMirtoArgs& args) { setMaterialVariable(args, "setVariable4D", 4); }
// Only the object reference is checked. The name, slot and wave arguments are not read, and
// nothing is written back to the script.
void nativeSetMaterialAnimation(CMirtoArgs& args) { checkMaterialSystem(args, "setMaterialAnimation"); }
void nativeGetMaterialAnimation(CMirtoArgs& args) { checkMaterialSystem(args, "getMaterialAnimation"); }

IGameScriptServices s_defaultScriptServices;
// Never null: it starts at the default object and setGameScriptServices puts the default back when
// given null. gameScriptServices can therefore dereference it without a check.
IGameScriptServices* s_scriptServices = &s_defaultScriptServices;

}  // namespace

// The default services forward to the real engine. They are members of a replaceable object so
// that another implementation can be put in through setGameScriptServices.
bool IGameScriptServices::loadProgram(MirtoProgram* program, String& error) { return program->load(error); }

bool IGameScriptServices::cacheAnimation(const char* fileName, String& error) {
  return cacheSkeletalAnimation(fileName, error);
}

bool IGameScriptServices::findAnimationFile(const char* animationName, char* fileName, int32_t size) {
  const SAnimation* animation = SkeletonCache::findAnimation(animationName);
  if (animation == nullptr) return false;
  // The file name is cut to the caller's buffer size. The caller in this file passes 256 bytes.
  formatIntoTruncated(fileName, size_t(size), "%s", animation->fileName.c_str());
  return true;
}

void IGameScriptServices::addTweakVariable(const char* label, ETweakKind kind, void* variable, float minimum,
                                           float maximum, float increment, int32_t owner) {
  // Every kind goes under the "Mirto" group, which is also the group used by the removal
  // functions. The range is passed on for Int and Float but not for Bool.
  SVarTableEntry* entry = nullptr;
  switch (kind) {
    case ETweakKind::Int:
      entry = gVarTable.addVariable("Mirto", label, variable, kVarInt, minimum, maximum, increment, false);
      break;
    case ETweakKind::Float:
      entry = gVarTable.addFloat("Mirto", label, static_cast<float*>(variable), minimum, maximum, increment);
      break;
    case ETweakKind::Bool:
      entry = gVarTable.addBool2("Mirto", label, static_cast<bool*>(variable));
      break;
  }
  // If the table gave no entry, no owner is recorded, so a later program unload doesn't try to
  // remove a label it never added.
  if (entry == nullptr) return;
  for (STweakOwner& known : s_tweakOwners) {
    if (strcmp(known.label, label) == 0) {
      // A label that is registered again changes owner instead of getting a second record. This
      // keeps labels unique in the list, which lets removeTweakVariable stop at the first match.
      known.owner = owner;
      return;
    }
  }
  s_tweakOwners.push_back({String(label), owner});
}

void IGameScriptServices::removeTweakVariable(const char* label) {
  // The table entry is removed whether or not an owner is recorded for the label. The loop then
  // drops the one matching record, if there is one.
  gVarTable.removeVariable("Mirto", label);
  for (size_t i = 0; i < s_tweakOwners.size(); ++i) {
    if (strcmp(s_tweakOwners[i].label, label) == 0) {
      s_tweakOwners.erase(s_tweakOwners.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

void IGameScriptServices::removeProgramTweakVariables(const char* programName) {
  const int32_t position = MirtoVirtualMachine::findProgram(programName);
  if (position < 0) return;
  // findProgram returns a position in the program list, while owners are stored as program
  // indexes, so the position has to be translated first.
  const int32_t index = MirtoVirtualMachine::getProgram(position)->getIndex();
  for (size_t i = 0; i < s_tweakOwners.size();) {
    if (s_tweakOwners[i].owner == index) {
      // The table call comes before the erase because it reads the label held in that record.
      // After an erase the next record moves into slot i, so i advances only when nothing was
      // removed.
      gVarTable.removeVariable("Mirto", s_tweakOwners[i].label);
      s_tweakOwners.erase(s_tweakOwners.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

IGameScriptServices& gameScriptServices() { return *s_scriptServices; }

void setGameScriptServices(IGameScriptServices* services) {
  // Only the pointer is kept, so a replacement must outlive its use or be taken out again by
  // passing null.
  s_scriptServices = services != nullptr ? services : &s_defaultScriptServices;
}

const SMirtoObjectType& actorGroupScriptType() { return g_actorGroupScriptType; }

void registerGameBaseNatives() {
  struct SNative {
    const char* declaration;
    MirtoNativeFunction function;
  };
  // The declared signature and the offsets inside each native must agree, since the native reads
  // its arguments by number. For "int findActorsByWildcard" the result is at 0, the group at 4 and
  // the wildcard at 8. For "void enableActorsInLevelSection" the first argument is at 0. Changing
  // a declaration means changing the function with it.
  static const SNative kNatives[] = {
      {"@CActor findActorByName(string actorName)", nativeFindActorByName},
      {"@CActor tryFindActorByName(string actorName)", nativeFindActorByName},
      {"int findActorsByWildcard(@CActorGroup groupName, string wildcard)", nativeFindActorsByWildcard},
      {"@CActorGroup findActorGroupByName(string groupName)", nativeFindActorGroupByName},
      {"void enableActorsInLevelSection(string levelSection, bool flag)", nativeEnableActorsInLevelSection},
      {"void cacheSkeletalAnimation(string animationName)", nativeCacheSkeletalAnimation},
      {"void cacheSkeletalAnimationByName(string animationName)", nativeCacheSkeletalAnimationByName},
      {"void letterbox(bool flag)", nativeNothing},
      {"void snapProfile()", nativeNothing},
      {"void pauseEditor(string msg)", nativeNothing},
      {"void insertTweakVarInt(string label, @int variablePtr, int minVal, int maxVal, int increment)",
       nativeInsertTweakVarInt},
      {"void insertTweakVarFloat(string label, @float variablePtr, float minVal, float maxVal, float increment)",
       nativeInsertTweakVarFloat},
      {"void insertTweakVarBool(string label, @bool variablePtr)", nativeInsertTweakVarBool},
      {"void removeTweakVar(string label)", nativeRemoveTweakVar},
      {"void setLevelDescription(string name)", nativeSetLevelDescription},
      {"void queueVideo(string name)", nativeQueueVideo},
      {"void rollCredits()", nativeRollCredits},
      {"void allowEnemyAttack(bool flag)", nativeAllowEnemyAttack},
      {"void allowHeroControls(bool flag)", nativeAllowHeroControls},
      {"void allowHeroDamage(bool flag)", nativeAllowHeroDamage},
      {"void beginCinemat(string name)", nativeBeginCinemat},
      {"void endCinemat(string name)", nativeEndCinemat},
  };
  // The first argument is null because these are free functions. The material system's methods
  // pass their class name there.
  for (const SNative& native : kNatives)
    MirtoVirtualMachine::declareNative(nullptr, native.declaration, native.function);
}

void declareMaterialSystemGlobal() {
  MirtoVirtualMachine::declareClass("CMaterialSystem", nullptr, -1);
  // The size 4 matches the int32_t behind the handle. The type object given here is the one
  // checkMaterialSystem asks for, so without it the methods would have no matching type to accept.
  MirtoVirtualMachine::declareGlobal("CMaterialSystem gMaterialSystem", &s_materialSystem, 4, nullptr, nullptr,
                                     &g_materialSystemScriptType);
}

void registerMaterialSystemType() {
  struct SMethod {
    const char* declaration;
    MirtoNativeFunction function;
  };
  // Offset 0 holds the object in these methods, so the first declared argument is at 4. The
  // register methods take name then variable (4 and 8), the set methods take variable then values
  // (4, then 8 onward).
  static const SMethod kMethods[] = {
      {"void registerVariableScalar(string name, @SMaterialVariable var)", nativeRegisterScalar},
      {"void registerVariable2D(string name, @SMaterialVariable var)", nativeRegister2D},
      {"void registerVariable3D(string name, @SMaterialVariable var)", nativeRegister3D},
      {"void registerVariable4D(string name, @SMaterialVariable var)", nativeRegister4D},
      {"void setVariableScalar(@SMaterialVariable var, float value)", nativeSetScalar},
      {"void setVariable2D(@SMaterialVariable var, float x, float y)", nativeSet2D},
      {"void setVariable3D(@SMaterialVariable var, float x, float y, float z)", nativeSet3D},
      {"void setVariable4D(@SMaterialVariable var, float x, float y, float z, float w)", nativeSet4D},
      {"void setMaterialAnimation(string name, E2DTransformControllerSlot transformSlot, @SWaveformControl wave)",
       nativeSetMaterialAnimation},
      {"void getMaterialAnimation(string name, E2DTransformControllerSlot transformSlot, @SWaveformControl wave)",
       nativeGetMaterialAnimation},
  };
  MirtoVirtualMachine::declareClass("CMaterialSystem", nullptr, -1);
  for (const SMethod& method : kMethods)
    MirtoVirtualMachine::declareNative("CMaterialSystem", method.declaration, method.function);
}

// ---------------------------------------------------------------- programs

bool CGameBase::loadGlobalScript(String& error) {
  // Shapes the last level's script queued must not outlive it.
  CEditorTools::clearQueuedShapes();
  FastString scriptError;
  // The global program must be loaded before the level's, because the level program names it as
  // its parent. It also puts global first in the program list, and startScriptMain takes the level
  // program from position 1.
  if (!loadScript("global", scriptError)) {
    error.sprintf("Can't load global script.  %s", scriptError.c_str());
    return false;
  }
  // Cleared so that a message from the first load can't show up in the error for the second.
  scriptError = "";
  if (!loadScript(levelName, scriptError)) {
    error.sprintf("Can't load script '%s'.  %s", levelName, scriptError.c_str());
    return false;
  }
  return true;
}

bool CGameBase::loadScript(const char* name, String& error) {
  // A program that is already present is kept as it is. unloadLevelScript removes just the level's
  // program, so global is normally loaded once and found here on later levels.
  if (MirtoVirtualMachine::findProgram(name) >= 0) return true;
  MirtoProgram* program = createScriptProgram(name, error);
  if (program == nullptr) return false;
  // The level's objects are declared before the source is loaded, so that the script can refer to
  // them by name while it is being loaded.
  if (!exportLevelObjects(program, error, true)) return false;
  return gameScriptServices().loadProgram(program, error);
}

MirtoProgram* CGameBase::createScriptProgram(const char* name, String& error) {
  // An old program of the same name is removed first, so a direct call replaces it instead of
  // adding a second one.
  MirtoVirtualMachine::unloadProgramByName(name);
  // The comparison ignores case. Only the level's own program gets "global" as its parent; any
  // other program, global included, gets an empty parent name.
  const bool levelProgram = strcmpNoCase(name, levelName) == 0;
  return MirtoVirtualMachine::addProgram(name, levelProgram ? "global" : "", error);
}

bool CGameBase::exportLevelObjects(MirtoProgram* program, String& error, bool flag) {
  // Programs other than the level's export nothing and still count as a success, which lets
  // loadScript call this for global too.
  if (strcmpNoCase(program->getName(), levelName) != 0) return true;
  char text[160];
  for (CActorBase* actor = actorList; actor != nullptr; actor = actor->getGameListNext()) {
    // Builds a declaration in script syntax. The fixture actor Bass1 becomes "CTestProp Bass1", so
    // a script sees the actor under its own name and its real class.
    formatInto(text, sizeof text, "%s %s", actor->getClassType()->getName(), actor->getName());
    // Actors are declared with size 0 and an actor type object, while set objects and groups are
    // given a real byte size. The first declaration that fails ends the export with its error.
    if (MirtoVirtualMachine::declareGlobal(text, actor, 0, program, &error, &g_actorScriptType) == nullptr)
      return false;
  }
  IGameServices& services = gameServices();
  // Set objects are exported only if a set seems to be present, with either rooms or a loaded set
  // name. A level without a set skips this part and goes on to the groups.
  if (services.getSetObjectCount(ESetObjectKind::Room) > 0 || services.getLoadedSetName()[0] != '\0') {
    // The objects must come from the set this level names. Otherwise the script would be bound to
    // another level's rooms and lights.
    if (strcmpNoCase(services.getLoadedSetName(), setName) != 0)
      fatalError("CGame::exportGlobalsForScript - set isn't loaded");
    static const struct {
      ESetObjectKind kind;
      const char* className;
    } kKinds[] = {{ESetObjectKind::Room, "CRoom"},
                  {ESetObjectKind::PortalLight, "CPortalLight"},
                  {ESetObjectKind::Breaker, "CBreaker"}};
    for (const auto& kind : kKinds) {
      const int32_t count = services.getSetObjectCount(kind.kind);
      for (int32_t i = 0; i < count; ++i) {
        int32_t size = 0;
        // The service returns the record and fills in its size, which then limits how much of the
        // record the script can reach.
        void* record = services.getSetObjectRecord(kind.kind, i, size);
        formatInto(text, sizeof text, "%s %s", kind.className, services.getSetObjectName(kind.kind, i));
        if (MirtoVirtualMachine::declareGlobal(text, record, size, program, &error) == nullptr) return false;
      }
    }
  }
  for (int32_t i = 0; i < actorGroups.count(); ++i) {
    formatInto(text, sizeof text, "CActorGroup %s", actorGroups[i]->getName());
    if (MirtoVirtualMachine::declareGlobal(text, actorGroups[i], static_cast<int32_t>(sizeof(CActorGroup)), program,
                                           &error) == nullptr)
      return false;
  }
  return true;
}

void CGameBase::unloadLevelScript() {
  // An empty level name means no level is open, so there is no level program to remove.
  if (levelName[0] == '\0') return;
  // Must come before the unload: the owner is looked up by program name, which needs the program
  // to be registered still. The table also points into the program's memory, so its entries have
  // to go before that memory does.
  gameScriptServices().removeProgramTweakVariables(levelName);
  MirtoVirtualMachine::unloadProgramByName(levelName);
}

bool CGameBase::startScriptMain(String& error) {
  // Threads left from an earlier start are ended first, so setupLevel runs with no other script
  // thread alive.
  MirtoVirtualMachine::killAllThreads();
  const SMirtoExport* setup = MirtoVirtualMachine::findExport("void setupLevel()");
  // setupLevel is optional. An export of that name that isn't code is passed over as well, and the
  // start goes on to main.
  if (setup != nullptr && setup->kind == kMirtoExportCode) {
    // The thread is started in the program that owns the export, so a setupLevel found in global
    // runs as global's code and not as the level's.
    const int32_t slot = MirtoVirtualMachine::startThread(setup->value, 0, programOfExport(setup), error);
    if (slot < 0) return false;
    for (;;) {
      // runThreadNow may return before the function has ended. Idle means it is only waiting, so
      // it is run again at once, and a setupLevel that never finishes would keep this loop going.
      // Results other than finished and idle kill the thread and fail the start, with the text
      // left in error.
      const int32_t result = MirtoVirtualMachine::runThreadNow(slot, error);
      if (result == kMirtoResultFinished) break;
      if (result == kMirtoResultIdle) continue;
      MirtoVirtualMachine::killThread(slot);
      return false;
    }
    // The slot is released after a normal finish too, so it is free before main starts.
    MirtoVirtualMachine::killThread(slot);
  }
  // With one program or none there is no level program to run main from, and that still counts as
  // a successful start.
  if (MirtoVirtualMachine::getProgramCount() <= 1) return true;
  FastString ignored;
  // The error is dropped because main is optional: a level without it starts normally and just has
  // no running script.
  MirtoVirtualMachine::startThreadByName("void main()", 0, MirtoVirtualMachine::getProgram(1), ignored);
  return true;
}

void CGameBase::activateWarpRoom() {
  CEventCommand event("void activateWarpRoom()", 0);
  event.setFunctionName("void activateWarpRoom()");
  // The setting is shared by all events, so its old value is saved here and put back at the end
  // whether or not the function was called.
  const bool tolerate = CEventBase::getTolerateMissingFunctions();
  CEventBase::setTolerateMissingFunctions(false);
  FastString error;
  // Both the result and the state are checked before the call, so an event that stayed unresolved
  // is not invoked. No error reaches the caller.
  if (event.resolve(error) && event.getState() != CEventBase::kUnresolved) event.invoke(nullptr);
  CEventBase::setTolerateMissingFunctions(tolerate);
}

// ---------------------------------------------------------------- cinematic mode

void CGameBase::setCinematicMode(int32_t flag) {
  cinematicMode = flag;
  // The three permissions are overwritten, not saved. If a script had called
  // allowHeroDamage(false), leaving cinematic mode with flag 0 turns hero damage on again.
  heroDamageAllowed = flag == 0;
  enemyAttackAllowed = flag == 0;
  heroControlsDisabled = flag != 0;
}

bool CGameBase::isCinematicMode() { return cinematicMode != 0; }

bool CGameBase::skipCinematic() {
  if (!isCinematicMode()) return false;
  // The exception is raised in the selected thread, so thread 0 must be chosen first. What the
  // script does with the exception decides how the cinematic ends; cinematicMode itself isn't
  // changed here.
  MirtoVirtualMachine::selectThread(0);
  FastString error;
  MirtoVirtualMachine::raiseException(error);
  // True means a skip was requested while in cinematic mode. The outcome of raising the exception
  // isn't reported.
  return true;
}
