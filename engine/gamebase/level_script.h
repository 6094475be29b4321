#pragma once

// The game base's script side that other code reaches: the game-base
// natives, the script class CMaterialSystem, and the services the natives
// need from other areas behind a narrow interface: the animation lookups go
// to the skeleton and animation file caches, the developer variable tables
// have do-nothing defaults until they are built.
//
// Main thread only.

#include <cstdint>

class MirtoProgram;
class String;
struct SMirtoObjectType;

enum class ETweakKind : int32_t { Int, Float, Bool };

class IGameScriptServices {
 public:
  IGameScriptServices() = default;
  IGameScriptServices(const IGameScriptServices&) = delete;
  IGameScriptServices& operator=(const IGameScriptServices&) = delete;
  virtual ~IGameScriptServices() = default;

  /// Loads the precompiled program file into program ("world\<name>.mirto").
  virtual bool loadProgram(MirtoProgram* program, String& error);
  /// Loads an animation file into the animation cache and drops the
  /// reference taken; false with the cache's reason.
  virtual bool cacheAnimation(const char* fileName, String& error);
  /// The file of the animation of that name in a cached skeleton.
  virtual bool findAnimationFile(const char* animationName, char* fileName, int32_t size);
  /// Developer variables of the category "Mirto" in the variable table:
  /// variable points into script memory of the program with index owner,
  /// so they go when that program unloads (removeProgramTweakVariables).
  virtual void addTweakVariable(const char* label, ETweakKind kind, void* variable, float minimum, float maximum,
                                float increment, int32_t owner);
  virtual void removeTweakVariable(const char* label);
  /// Removes every "Mirto" variable the named program registered.
  virtual void removeProgramTweakVariables(const char* programName);
};

IGameScriptServices& gameScriptServices();
/// Installs services (not owned); null restores the defaults.
void setGameScriptServices(IGameScriptServices* services);

/// Binds the game-base natives ("@CActor findActorByName(string actorName)"
/// and the others).
void registerGameBaseNatives();
/// Declares the opaque class "CMaterialSystem" and "CMaterialSystem
/// gMaterialSystem".
void declareMaterialSystemGlobal();
/// Binds the methods of "CMaterialSystem".
void registerMaterialSystemType();
