// Level files and level loading: opening a level (and its section files)
// into actors, heroes, groups and cinemats, preparing it (set, packages,
// scripts, actor set-up) and unloading it again.
//
// A level or section file is read item by item with one open switch per
// block kind; a section file is read by the same loop, nested, where its
// "section-list" entry stands. Any failure unloads the whole level, so a
// failed load leaves nothing behind.

#include <cstdio>
#include <cstring>

#include "actors/actor_base.h"
#include "actors/actor_group.h"
#include "base/core/fatal_error.h"
#include "base/core/str_list.h"
#include "base/core/string_utils.h"
#include "base/io/content_name.h"
#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "base/io/package.h"
#include "base/text/property_reader.h"
#include "entity/entity_class.h"
#include "entity/entity_handle.h"
#include "gamebase/cinemat.h"
#include "gamebase/game_base.h"
#include "gamebase/game_services.h"
#include "script/event_command.h"
#include "script/script_vm.h"

namespace {

// Both ends are accepted: versions 9 to 19 load, 8 and 20 are refused.
constexpr int32_t kLevelVersionCurrent = 19;
constexpr int32_t kLevelVersionOldest = 9;
// Longest actor or group name in a level file: 32 characters pass, 33 fail the load.
constexpr int32_t kLevelNameLimit = 32;

/// The open switches of one file's loop.
struct SLevelBlocks {
  // Several switches can be on at once; the loop then goes by the order in which it tests them.
  bool actorVersionList = false;
  bool actorList = false;
  bool actors = false;
  bool actorGroups = false;
  bool selectionSets = false;
  bool sectionList = false;
  bool cinematVersionList = false;
  bool cinematList = false;
  bool cinemats = false;
  // A count, not a switch, so these blocks may nest. It only pairs starts with ends: hero_N
  // properties are recognised without it.
  int32_t heroBlocks = 0;
};

/// A hero reference read from a level file: the actor named, by handle.
class CHeroRef : public IPropertyActorRef {
 public:
  bool setActorName(const char* name) override {
    // An empty name is a valid "no hero": it clears the reference and succeeds, while an unknown
    // name fails.
    if (name[0] == '\0') {
      m_handle = SEntityHandle();
      return true;
    }
    CActorBase* actor = g_game->findActorByName(name);
    if (actor == nullptr) return false;
    m_handle = SEntityHandle(actor);
    return true;
  }
  const char* getActorName() const override {
    const CActorBase* actor = get();
    // The handle may hold no actor, and the name is then empty, the same text setActorName takes
    // for none.
    return actor != nullptr ? actor->getName() : "";
  }
  // The cast holds because setActorName stores only handles made from a CActorBase.
  CActorBase* get() const { return static_cast<CActorBase*>(m_handle.get()); }

 private:
  SEntityHandle m_handle;
};

// Tags match whatever their case, so "Actor-List" opens the actor list too.
bool isTag(const char* tag, const char* name) { return strcmpNoCase(tag, name) == 0; }

/// Reads a class-version list entry: the class's version variable := the
/// saved version, unless it is newer than the class.
bool readClassVersion(CReader& reader, const SPointerList& registry, const char* name, const char* readText,
                      const char* newerText, String& error) {
  int32_t version = 0;
  FastString readerError;
  if (!reader.readInt(name, version, readerError)) {
    error.sprintf(readText, name, readerError.c_str());
    return false;
  }
  CEntityClassType* entry = CEntityClassType::find(registry, name);
  // A class this program does not know is no error here: its entry has been read and is passed
  // over.
  if (entry == nullptr) return true;
  // The unsigned comparison also refuses negative versions: -1 becomes 4294967295, which counts as
  // newer than the class.
  if (static_cast<uint32_t>(version) > entry->getCurrentVersion()) {
    error.sprintf(newerText, name, version, static_cast<int32_t>(entry->getCurrentVersion()));
    return false;
  }
  // The variable is shared by the whole program and keeps this value until the next version list
  // resets or replaces it.
  if (entry->getSavedVersionVariable() != nullptr) *entry->getSavedVersionVariable() = version;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- opening

bool CGameBase::openWorld(const char* path, String& error) {
  // With keepLoadedSet the earlier level is not unloaded here, so the counters and warnings below
  // have to be reset by hand.
  if (!keepLoadedSet) unloadLevel();
  char drive[8], folder[kMaxPath], name[kMaxPath], extension[kMaxPath];
  splitPath(path, drive, folder, name, extension);
  // Only the bare file name is kept, without folder and extension; loadCommonPackage later builds
  // the level's package names from it.
  formatIntoTruncated(levelName, sizeof levelName, "%s", name);
  sectionCount = 0;
  m_openSectionCount = 0;
  m_groupWarnings.clear();
  CInStreamFile file;
  // Level names come from files and scripts: only names inside the content
  // folders are opened.
  if (!isContentRelativeName(path) || !file.openInFolder("world", path, true)) {
    // The message is built first, then the unload clears the level name set above.
    error.sprintf("Can't open world\\%s", path);
    unloadLevel();
    return false;
  }
  // loadLevel has already unloaded everything when it answers false, so nothing is left to undo
  // here.
  const bool loaded = loadLevel(&file, error);
  file.close();
  return loaded;
}

bool CGameBase::loadLevel(CInStream* stream, String& error) {
  if (readLevelItems(stream, error)) return true;
  // Sections come through here as well, so a failure deep in a nested file unloads once per level
  // of nesting on its way out. unloadLevel therefore has to work on a level that is already empty.
  unloadLevel();
  return false;
}

bool CGameBase::readActorGroup(CReader& reader, const char* name, String& error) {
  CActorGroup* group = new CActorGroup();
  group->setName(name);
  // Added before its members are read, so that a failure further down leaves the group where
  // unloadLevel deletes it.
  actorGroups.add(group);
  FastString readerError;
  CInStream* value = reader.beginProperty(readerError);
  if (value == nullptr) {
    error.sprintf("Failed to read actor group (%s). %s", name, readerError.c_str());
    return false;
  }
  char line[256];
  // The value is text with one actor name per line. "A", a blank line and "B" without a final
  // newline give the group A and B: the blank line is skipped, and the end of the text after B
  // ends the loop once B is added.
  for (;;) {
    int32_t length = 0;
    int32_t c = value->getChar();
    if (c < 0) break;
    while (c >= 0 && c != '\n') {
      // Characters past the buffer are read but dropped, so an overlong line still ends at its own
      // newline and does not spill into the next name.
      if (length < static_cast<int32_t>(sizeof line) - 1) line[length++] = static_cast<char>(c);
      c = value->getChar();
    }
    line[length] = '\0';
    trimWhitespace(line);
    // Cuts the name to the longest an actor name buffer of that size can hold. The buffer must
    // stay at least kActorNameSize long.
    line[kActorNameSize - 1] = '\0';
    if (line[0] == '\0') {
      if (c < 0) break;
      continue;
    }
    CActorBase* actor = findActorByName(line);
    if (actor == nullptr) {
      // Kept for loadLevelScript's warnings: the level still loads.
      m_groupWarnings.addf("Error in group '%s'. No such actor '%s'", name, line);
      // The first unknown name ends the group: from A, X, B with X missing, only A is added.
      break;
    }
    group->add(actor);
    if (c < 0) break;
  }
  return reader.endProperty(error);
}

bool CGameBase::readLevelItems(CInStream* stream, String& error) {
  CReader reader(stream);
  // Each file's loop has its own switches, so a section starts with no block open whatever the
  // file naming it has open.
  SLevelBlocks open;
  FastString tag;
  FastString readerError;
  for (;;) {
    // Emptied for each item, since some messages below append this text even when the reader did
    // not fail.
    readerError = "";
    // Peeking leaves the item in the stream. Every branch below must therefore consume it or fail,
    // or the loop would meet the same item again without end.
    const int32_t item = reader.peekItem(tag, readerError);
    if (item == ePropertyItem_End) {
      error = "";
      return true;
    }
    if (item < 0) {
      error = readerError;
      return false;
    }

    if (item == ePropertyItem_Property) {
      int32_t heroNumber = 0;
      // Catches text after the number: "hero_1" converts one value and is a hero, "hero_1x"
      // converts two and is not.
      char heroRest = 0;
      // The fixed tags are tested before the open blocks, so an entry in a list cannot use one of
      // them as its name.
      if (isTag(tag, "version")) {
        int32_t version = 0;
        if (!reader.readInt("version", version, readerError)) {
          error.sprintf("Failed to read level version number. %s", readerError.c_str());
          return false;
        }
        if (version > kLevelVersionCurrent) {
          error.sprintf("Invalid level version number: %d, current version is %d.(You probably have an old .exe)",
                        version, kLevelVersionCurrent);
          return false;
        }
        if (version < kLevelVersionOldest) {
          error.sprintf("This level uses level version %d, which we don't support anymore!.", version);
          return false;
        }
        formatInto(levelDescription, sizeof levelDescription, "%s", levelName);
      } else if (isTag(tag, "set-filename")) {
        if (!reader.readCharArray(tag, setName, sizeof setName, readerError)) {
          error.sprintf("Failed to read set-filename. %s", readerError.c_str());
          return false;
        }
        // The name goes on to loadSetHeader and loadPortalSet, so it has to pass the same test as
        // level and section names.
        if (!isContentRelativeName(setName)) {
          error.sprintf("Failed to read set-filename. Refused name (%s)", setName);
          // Cleared only after the message has quoted it, so a refused name does not stay behind
          // as the level's set.
          setName[0] = '\0';
          return false;
        }
      } else if (isTag(tag, "Dependencies")) {
        if (!reader.skipItem(readerError)) {
          error.sprintf("Failed to skip dependencies block. %s", readerError.c_str());
          return false;
        }
      } else if (isTag(tag, "Mirto-Includes")) {
        if (!reader.skipItem(readerError)) {
          error.sprintf("Failed to skip mirto-includes block. %s", readerError.c_str());
          return false;
        }
      } else if (open.actorVersionList) {
        if (!readClassVersion(reader, g_entityClassRegistry, tag, "Failed to read actor version for actor (%s). %s",
                              "Actor type %s is saved in level in format version %d, but the latest version this "
                              ".EXE supports is %d!",
                              error))
          return false;
      } else if (open.actorList) {
        const int32_t length = tag.length();
        if (length > kLevelNameLimit) {
          error.sprintf("Actor name-length (%s) too long expected %d found %d characters. %s", tag.c_str(),
                        kLevelNameLimit, length, readerError.c_str());
          return false;
        }
        FastString actorName(tag);
        FastString className;
        if (!reader.readString(actorName, className, readerError)) {
          error.sprintf("Failed to read actor-list type for actor %s. %s", actorName.c_str(), readerError.c_str());
          return false;
        }
        char registryError[256] = "";
        CEntity* entity = findOrCreateActorByClassName(className, registryError, sizeof registryError);
        // Null both when nothing was created and when the class exists but is not an actor.
        CActorBase* actor =
            static_cast<CActorBase*>(entityDynamicCast(entity, CActorBase::s_classType.getNameHash()));
        if (actor == nullptr) {
          // An entity of some other class is not in any list yet, so it is deleted here; deleting
          // null does nothing.
          delete entity;
          error.sprintf("Can't create actor of (%s) class type. %s", className.c_str(), registryError);
          return false;
        }
        actor->setName(actorName);
        // Actors read before any section get 0. Those of the first section get 1, because
        // readSection raises the count before it reads the file.
        actor->setLevelSection(sectionCount);
        // From here the game's list holds the actor, and any later failure destroys it through
        // unloadLevel.
        registerActor(actor);
      } else if (open.sectionList) {
        FastString section;
        if (!reader.readString(tag, section, readerError)) {
          error.sprintf("Failed to read section-list for section %s.", tag.c_str());
          return false;
        }
        // The section is read to its end before the next item here, so heroes and groups that
        // follow can name its actors.
        if (!readSection(section, error)) return false;
      } else if (sscanf(tag, "hero_%d%c", &heroNumber, &heroRest) == 1) {
        // The reader resolves the name through CHeroRef, which searches the actors made so far;
        // the actor's list entry has to come earlier.
        CHeroRef hero;
        if (!reader.readActorRef(tag, hero, readerError)) {
          error.sprintf("Failed to read hero's tag (%s). %s", tag.c_str(), readerError.c_str());
          return false;
        }
        // There are two hero places. A reference such as hero_2 is read and checked but sets
        // nothing, and an empty name passes null.
        if (heroNumber == 0 || heroNumber == 1) setHero(hero.get(), heroNumber);
      } else if (open.actorGroups) {
        if (tag.length() > kLevelNameLimit) {
          error.sprintf("Actor group name length is too long. %d characters allowed.", kLevelNameLimit);
          return false;
        }
        FastString groupName(tag);
        if (!readActorGroup(reader, groupName, error)) return false;
      } else if (open.selectionSets) {
        if (!reader.skipItem(readerError)) {
          error.sprintf("Failed to skip selection sets block. %s", readerError.c_str());
          return false;
        }
      } else if (open.cinematVersionList) {
        if (!readClassVersion(reader, g_cinematEventClassRegistry, tag,
                              "Failed to read event version for actor (%s). %s",
                              "Event type %s is saved in level in format version %d, but the latest version this "
                              ".EXE supports is %d!",
                              error))
          return false;
      } else if (open.cinematList) {
        // Entries are read under the fixed tag "cinemat", and the value is the cinemat's name.
        char name[kCinematNameSize];
        if (!reader.readCharArray("cinemat", name, sizeof name, readerError)) {
          error.sprintf("Failed reading cinemats list. %s", readerError.c_str());
          return false;
        }
        CCinemat* cinemat = createCinemat(error);
        if (cinemat == nullptr) return false;
        // The name is what the "cinemats" block later looks up, so this list has to come before
        // it.
        cinemat->setName(name);
      } else if (open.cinemats) {
        if (!reader.skipItem(readerError)) {
          error.sprintf("Failed to skip cinemats block. %s", readerError.c_str());
          return false;
        }
      } else {
        error.sprintf("Unrecognized property-tag (%s)", tag.c_str());
        return false;
      }
      continue;
    }

    if (item == ePropertyItem_BlockStart) {
      // Points to the switch to set, but it is set only after the block start has really been
      // read.
      bool* opens = nullptr;
      bool resetActorVersions = false;
      bool resetEventVersions = false;
      // A switch already on makes its start tag fall through to the later tests. Inside "actors",
      // for example, a second "actors" is taken as an actor's name.
      if (isTag(tag, "actor-version-list") && !open.actorVersionList) {
        opens = &open.actorVersionList;
        resetActorVersions = true;
      } else if (isTag(tag, "actor-list") && !open.actorList) {
        opens = &open.actorList;
      } else if (isTag(tag, "actors") && !open.actors) {
        opens = &open.actors;
      } else if (open.actors) {
        // Inside "actors" a block carries one actor's properties under its name. The actor must
        // already exist from an actor list, here or in a section read before.
        FastString actorName(tag);
        if (!reader.readBlockStart(actorName, readerError)) {
          error.sprintf("Failed to start block (%s). %s", actorName.c_str(), readerError.c_str());
          return false;
        }
        CActorBase* actor = findActorByName(actorName);
        if (actor == nullptr) {
          error.sprintf("Failed to find actor by name (%s)", actorName.c_str());
          return false;
        }
        FastString actorError;
        if (!actor->readProperties(&reader, actorError)) {
          error.sprintf("Failed to read actor (%s). %s", actorName.c_str(), actorError.c_str());
          return false;
        }
        // The actor stops before its own block end, which is consumed here, so the block-end code
        // below does not see it.
        if (!reader.readBlockEnd(readerError)) {
          error.sprintf("Failed at end block (%s). %s", actorName.c_str(), readerError.c_str());
          return false;
        }
        continue;
      } else if (isTag(tag, "list-of-heros")) {
        if (!reader.readBlockStart(tag, readerError)) {
          error.sprintf("Failed to start block (%s). %s", tag.c_str(), readerError.c_str());
          return false;
        }
        // Counted here and not through the switch pointer, so this branch reads its own block
        // start.
        ++open.heroBlocks;
        continue;
      } else if (isTag(tag, "actor-groups") && !open.actorGroups) {
        opens = &open.actorGroups;
      } else if (isTag(tag, "selection-sets-for-editor-only") && !open.selectionSets) {
        opens = &open.selectionSets;
      } else if (isTag(tag, "section-list") && !open.sectionList) {
        opens = &open.sectionList;
      } else if (isTag(tag, "cinemat-version-list") && !open.cinematVersionList) {
        opens = &open.cinematVersionList;
        resetEventVersions = true;
      } else if (isTag(tag, "cinemat-list") && !open.cinematList) {
        opens = &open.cinematList;
      } else if (isTag(tag, "cinemats") && !open.cinemats) {
        opens = &open.cinemats;
      } else if (open.cinemats) {
        // Works like an actor's block: the cinemat was created from the list, reads its own
        // content, and its end is consumed here.
        FastString cinematName(tag);
        if (!reader.readBlockStart(cinematName, readerError)) {
          error.sprintf("Failed to start block (%s). %s", cinematName.c_str(), readerError.c_str());
          return false;
        }
        const int32_t index = findCinemat(cinematName);
        if (index < 0) {
          error.sprintf("Failed to find cinemat by name (%s)", cinematName.c_str());
          return false;
        }
        FastString cinematError;
        if (!cinemats[index]->read(reader, cinematError)) {
          error.sprintf("Failed to read cinemat (%s). %s", cinematName.c_str(), cinematError.c_str());
          return false;
        }
        if (!reader.readBlockEnd(readerError)) {
          error.sprintf("Failed at end block (%s). %s", cinematName.c_str(), readerError.c_str());
          return false;
        }
        continue;
      } else {
        error.sprintf("Unrecognized block-start tag (%s)", tag.c_str());
        return false;
      }
      if (!reader.readBlockStart(tag, readerError)) {
        error.sprintf("Failed to start block (%s). %s", tag.c_str(), readerError.c_str());
        return false;
      }
      *opens = true;
      // Has to happen before the first entry is read. Classes the new list does not name would
      // otherwise keep the versions of the file read before.
      if (resetActorVersions) CEntityClassType::resetVersions(g_entityClassRegistry);
      if (resetEventVersions) CEntityClassType::resetVersions(g_cinematEventClassRegistry);
      continue;
    }

    // A block end closes the open block of its kind.
    bool* closes = nullptr;
    // An end counts only while its block is open, so a stray or doubled end tag fails the load
    // below.
    if (isTag(tag, "actor-version-list") && open.actorVersionList) closes = &open.actorVersionList;
    else if (isTag(tag, "actor-list") && open.actorList) closes = &open.actorList;
    else if (isTag(tag, "actors") && open.actors) closes = &open.actors;
    else if (isTag(tag, "actor-groups") && open.actorGroups) closes = &open.actorGroups;
    else if (isTag(tag, "selection-sets-for-editor-only") && open.selectionSets) closes = &open.selectionSets;
    else if (isTag(tag, "section-list") && open.sectionList) closes = &open.sectionList;
    else if (isTag(tag, "cinemat-version-list") && open.cinematVersionList) closes = &open.cinematVersionList;
    else if (isTag(tag, "cinemat-list") && open.cinematList) closes = &open.cinematList;
    else if (isTag(tag, "cinemats") && open.cinemats) closes = &open.cinemats;
    // Looked at only when no switch matched, since hero blocks are counted.
    const bool heroes = closes == nullptr && isTag(tag, "list-of-heros") && open.heroBlocks > 0;
    if (closes == nullptr && !heroes) {
      error.sprintf("Unrecognized block-end tag (%s)", tag.c_str());
      return false;
    }
    FastString endTag(tag);
    // The end is consumed before the switch goes off, so a failed read returns with the state as
    // it was.
    if (!reader.readBlockEnd(readerError)) {
      error.sprintf("Failed to end block (%s). %s", endTag.c_str(), readerError.c_str());
      return false;
    }
    if (closes != nullptr)
      *closes = false;
    else
      --open.heroBlocks;
  }
}

bool CGameBase::readSection(const char* section, String& error) {
  // The table of names has 16 entries, and a file that names a file being
  // read would recurse for ever: both fail the load.
  if (sectionCount >= kGameMaxSections) {
    // sectionCount counts the sections named so far in the whole level, nested or not;
    // m_openSectionCount counts only those being read at this moment.
    error.sprintf("Too many level sections (at most %d): %s", kGameMaxSections, section);
    return false;
  }
  // An empty name is refused too, as it would ask for a file called just ".sec".
  if (!isContentRelativeName(section) || section[0] == '\0') {
    error.sprintf("Can't open section\\%s.sec", section);
    return false;
  }
  // Only the chain of open files is searched. If a names b and b names a, the second a is found
  // here; a section already read to its end is no longer in the chain.
  for (int32_t i = 0; i < m_openSectionCount; ++i) {
    if (strcmpNoCase(m_openSections[i], section) == 0) {
      error.sprintf("Level section %s includes itself", section);
      return false;
    }
  }
  // Stored at the old count, so section number n, as its actors carry it, has its name at index n
  // - 1.
  formatIntoTruncated(g_sectionNames[sectionCount], kGameNameSize, "%s", section);
  ++sectionCount;
  char fileName[kMaxPath];
  formatInto(fileName, sizeof fileName, "%s.sec", section);
  CInStreamFile file;
  if (!file.openInFolder("world", fileName, true)) {
    error.sprintf("Can't open section\\%s", fileName);
    return false;
  }
  // Entered only once the file is open, so the returns above have nothing to take back.
  formatIntoTruncated(m_openSections[m_openSectionCount++], kGameNameSize, "%s", section);
  const bool loaded = loadLevel(&file, error);
  // Taken off whether or not the load worked. A failed load has reset sectionCount to 0, but not
  // this counter, so the pairs still match.
  --m_openSectionCount;
  file.close();
  return loaded;
}

// ---------------------------------------------------------------- preparing

bool CGameBase::loadLevelScript(CStrList& errors, CStrList& warnings) {
  IGameServices& services = gameServices();
  // Skinned models no one holds go before the level's packages arrive.
  services.runStep(EEngineStep::PurgeSkinnedModels);
  // From here to the control flag, play state the last level may have changed goes back to its
  // starting values.
  resetNavigationForLevel();
  letterboxAmount = 0.0f;
  cinematicMode = 0;
  heroDamageAllowed = true;
  enemyAttackAllowed = true;
  heroControlsDisabled = false;

  int32_t initWord = 0;
  FastString error;
  // Needs setName from the level file, so the level has to be opened before this method runs.
  if (!services.loadSetHeader(setName, initWord, setHeaderFlag, error)) {
    errors.addf("Can't load %s initialization data: %s", setName, error.c_str());
    return false;
  }
  addScreenView();
  if (initWord != 0) {
    services.runStep(EEngineStep::CheckSetInitData);
    services.runStep(EEngineStep::MarkSetLoading);
  }
  loadCommonPackage();
  error = "";
  if (!loadSet(error, warnings)) {
    errors.add(error);
    // Run on both ways out of loadSet, so a failed load does not leave the set marked as loading.
    services.runStep(EEngineStep::ClearSetLoading);
    return false;
  }
  services.runStep(EEngineStep::ClearSetLoading);
  // A set kept from the level before is not prepared a second time.
  if (!keepLoadedSet) {
    error = "";
    if (!services.prepareSetForLevel(error)) {
      errors.add(error);
      return false;
    }
  }
  // From here a failed script or resource cache is only remembered, so the remaining steps still
  // run and add their messages; failed actor set-up returns at once.
  bool answer = true;
  error = "";
  if (!loadGlobalScript(error)) {
    errors.addf("Can't load level script.  %s", error.c_str());
    answer = false;
  }
  services.runStep(EEngineStep::KillParticleEffects);
  // Comes after the level script has had its chance to load, since missing functions count from
  // now on.
  CEventBase::setTolerateMissingFunctions(false);
  // Hands over what readActorGroup collected while the level was opened, then clears it so that a
  // second call does not repeat it.
  for (int32_t i = 0; i < m_groupWarnings.getCount(); ++i) warnings.add(m_groupWarnings.get(i));
  m_groupWarnings.clear();
  if (!setupAllActors(errors, warnings)) return false;
  listCinemats(errors, warnings);
  // Breaker files are checked only for a level whose program exports a main function.
  if (MirtoVirtualMachine::findExport("void main()") != nullptr) services.checkBreakerFiles(warnings);
  services.runStep(EEngineStep::UpdateChunkLists);
  // Takes no message list, so a failure here shows only in the answer.
  if (!cacheLevelResources()) answer = false;
  return answer;
}

bool CGameBase::loadSet(String& error, CStrList& warnings) {
  IGameServices& services = gameServices();
  // With no set loaded the service answers "", which would equal an empty setName; the first test
  // keeps that from passing as a set already loaded. A real match only sets up the breakers again.
  if (setName[0] != '\0' && strcmpNoCase(services.getLoadedSetName(), setName) == 0) {
    services.setupBreakers();
    return true;
  }
  return services.loadPortalSet(setName, error, warnings);
}

void CGameBase::loadCommonPackage() {
  if (!archivesInUse()) return;
  char fileName[kMaxPath];
  // Loads up to four packages: the common one, its language package, then the level's language
  // package and the level's own. None of them is checked, so a package that does not load does not
  // stop the level.
  makePackageName("common", fileName, sizeof fileName);
  loadPackage(fileName);
  makeLanguagePackageName("common", fileName, sizeof fileName);
  loadPackage(fileName);
  // The name becomes part of a file name, so without a usable one only the common packages load.
  if (levelName[0] == '\0' || !isContentRelativeName(levelName)) return;
  makeLanguagePackageName(levelName, fileName, sizeof fileName);
  loadPackage(fileName);
  makePackageName(levelName, fileName, sizeof fileName);
  loadPackage(fileName);
}

// ---------------------------------------------------------------- unloading

void CGameBase::unloadLevel() {
  IGameServices& services = gameServices();
  // Runs while actors, groups, script and heroes are all still there.
  beforeUnloadLevel();
  // Groups refer to actors, so they go before the actors do.
  for (int32_t i = 0; i < actorGroups.count(); ++i) delete actorGroups[i];
  actorGroups.reset();
  while (actorList != nullptr) destroyActor(actorList, true);
  while (removedActors != nullptr) destroyActor(removedActors, true);
  resetNavigation();
  // Both actor lists are empty by now, so the rebuilt set list cannot hold a destroyed actor.
  buildSetActorList();
  // Script and programs go after the actors, so whatever an actor's destruction still calls on
  // finds them loaded.
  unloadLevelScript();
  MirtoVirtualMachine::unloadPrograms();
  for (int32_t i = cinematCount - 1; i >= 0; --i) {
    // Slots can be empty. The array and its counts are cleared only after the loop, which needs
    // them.
    if (cinemats[i] == nullptr) continue;
    cinemats[i]->clear();
    delete cinemats[i];
  }
  memset(cinemats, 0, sizeof cinemats);
  cinematCount = 0;
  activeCinematCount = 0;
  memset(activeCinemats, 0, sizeof activeCinemats);
  killHeight = -999.9f;
  setListsDirty = true;
  nameIndexCount = -1;
  // setName is left alone and no step here unloads the portal set; that is what lets loadSet reuse
  // the set for the next level.
  levelName[0] = '\0';
  levelDescription[0] = '\0';
  sectionCount = 0;
  services.runStep(EEngineStep::ReleaseSoftBodyCache);
  // The heroes were among the actors destroyed above, so these pointers must not outlive them.
  g_heroCount = 0;
  g_heroes[0] = g_heroes[1] = nullptr;
  services.runStep(EEngineStep::DeletePhysicsDefinitions);
  services.runStep(EEngineStep::ReleaseChunkPhysics);
  services.runStep(EEngineStep::ResetSweepAndPrune);
  // Comes after actors, soft bodies, physics definitions and chunk physics have been released, as
  // only then can the worlds be expected empty.
  services.runStep(EEngineStep::CheckPhysicsWorldsEmpty);
  services.runStep(EEngineStep::UpdateChunkLists);
  services.runStep(EEngineStep::EmptyStreamingCinematCache);
  // Sees the level gone, with only the sound caches still to be flushed.
  afterUnloadLevel();
  services.runStep(EEngineStep::FlushSoundCaches);
}
