#pragma once

// Character infos: the variants in which one kind of character can appear
// (character_variant.h) and, when a character class asks, the indices of its
// named animations in the model's skeleton.
//
// Game code names an info by a ".cit" name ("Alligator.cit"); the info is
// read from the compiled file of that name with the extension ".cib" in the
// folder "data", or from a "_cib" package chunk. The manager keeps at most
// 32 infos, found by their stored name (case ignored), until it is cleared
// at shutdown.
//
// The ".cib" file, little-endian: version (u32, 14), variant version (u32,
// 11), the asset build dependency list, the name (80 bytes, NUL-padded),
// the variant count (u32), then the variant records.
//
// Main thread only.

#include <cstdint>

#include "base/core/engine_string.h"

class CCharacterInfoVariant;
class CDeformableModelInstance;
class CInStream;
class CStrList;

constexpr int32_t kCharacterInfoVersion = 14;
constexpr int32_t kCharacterInfoNameSize = 80;
constexpr int32_t kMaxCharacterInfos = 32;
/// Folder the ".cib" files are read from.
constexpr const char* kCharacterInfoFolder = "data";

class CCharacterInfo {
 public:
  CCharacterInfo() = default;
  virtual ~CCharacterInfo();
  CCharacterInfo(const CCharacterInfo&) = delete;
  CCharacterInfo& operator=(const CCharacterInfo&) = delete;

  /// Reads and checks the two version words: "CCharacterInfo::loadBinary -
  /// Bad version %d should be %d" or "... - Bad variant version %d should
  /// be %d" in error and false.
  bool loadBinary(CInStream* stream, String& error);
  /// The whole file from the stream's position: versions, dependency list,
  /// name, variants. byteLimit, when not negative, is the data's size: no
  /// count may claim more than it holds. False with the reason in error
  /// (nothing kept).
  bool loadStream(CInStream* stream, String& error, int64_t byteLimit = -1);
  /// The ".cib" file of name (any extension replaced) from the folder
  /// "data"; "Can't open %s" (the ".cib" name) when it can't be opened.
  bool loadFile(const char* name, String& error);
  /// Frees the variants and the animation list.
  void release();

  /// Maps the names once to animation indices of variant 0's model (-1 for
  /// a name its skeleton lacks). False with "No variations present" without
  /// variants, or with the model cache's reason.
  bool setAnimationList(const char* const* names, int32_t count, String& error);
  /// The index at position; -1 outside the list.
  int32_t getAnimationIndex(int32_t position) const;
  int32_t getAnimationCount() const { return m_animationCount; }

  int32_t getVariantCount() const { return m_variantCount; }
  /// The variant of index; a negative index picks one at random (iRand);
  /// null at or past the count.
  CCharacterInfoVariant* getVariant(int32_t index) const;
  /// "random" (case ignored) picks one at random; else the first variant of
  /// that name (case ignored); null when none.
  CCharacterInfoVariant* findVariant(const char* name) const;

  const char* getName() const { return m_name; }

 private:
  char m_name[kCharacterInfoNameSize] = {};
  int32_t m_variantCount = 0;
  CCharacterInfoVariant* m_variants = nullptr;
  int32_t m_animationCount = 0;
  int16_t* m_animations = nullptr;
};

/// False when either is null; else CCharacterInfoVariant::applyTo.
bool applyCharacterVariant(const CCharacterInfoVariant* variant, CDeformableModelInstance* instance, String& error,
                           CStrList* warnings = nullptr);

/// The variant a character asks for: a name that is empty or "Random" (case
/// ignored) picks one at random (iRand), any other the variant of that name.
/// Null with "Error finding valid variant in cit file '%s'" or "Error
/// finding variant '%s' in cit file '%s'" (fileName names the file) in error.
CCharacterInfoVariant* chooseCharacterVariant(const CCharacterInfo& info, const char* variantName, const char* fileName,
                                              String& error);

class CCharacterInfoManager {
 public:
  /// The registered info of name, else one loaded from its ".cib" file and
  /// registered. With animationCount 1 or more its animation list is
  /// (re)built from animationNames. Null with the reason in error: a name
  /// that is not a relative content path, "Character info manager is full.
  /// (Size is 32)", the loader's text, or the animation list's failure (the
  /// info then stays registered).
  static CCharacterInfo* getCharacterInfo(const char* name, const char* const* animationNames,
                                          int32_t animationCount, String& error);
  /// The "_cib" chunk loader: nothing for a registered name; fatal "Character
  /// info manager is full.  (Size is %d)" or "Character info manager - can't
  /// load %s: %s".
  static void handlePackageChunk(uint32_t tag, const char* name, CInStream* stream);
  /// Installs the chunk loader in the game base's "_cib" slot.
  static void registerPackageHandler();
  /// Deletes every registered info (shutdown).
  static void clear();
  static int32_t getCount();
  static CCharacterInfo* find(const char* name);
};
