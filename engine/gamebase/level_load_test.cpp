/*
 * Runs level loading from end to end: a level is described in memory or as raw text, written to
 * disk, opened with openWorld, and the resulting game state or error text is checked. fixtureLevel
 * and northSection supply one rich level for the success, preparation and unload tests, while the
 * failure tests build small levels that break one rule each. Actors, groups and cinemats are read
 * back through the game object, but heroes and section names live in globals, so a load or unload
 * has to reset those as well. Script set-up is a separate step, loadLevelScript, which runs after
 * a successful open.
 */
#include "game_test_support.h"

#include <cstring>

#include "actors/actor_group.h"
#include "base/core/str_list.h"
#include "gamebase/cinemat.h"

namespace {

/// The fixture level: five actors, two heroes, two groups, a section with
/// one more actor, two cinemats.
SLevelDescription fixtureLevel() {
  SLevelDescription level;
  level.setName = "lake";
  level.dependencies = "a.tex\nb.tex";
  level.mirtoIncludes = "common.mh";
  // CTestProp 2 is older than the supported version 3, and CNoSuchClass names a class the game
  // doesn't know. The load still succeeds, so neither an older version nor an unknown class in
  // this list is an error.
  level.actorVersions = {{"CTestProp", 2}, {"CNoSuchClass", 9}};
  level.actors = {
      {"Angler", "CTestCharacter", {{"pos", "1, 2, 3"}}},
      {"Buddy", "CTestCharacter", {}},
      {"Bass1", "CTestProp", {{"pos", "10, 0, -4"}, {"processRadius", "55"}}},
      {"Bass2", "CTestProp", {}},
      {"Gate", "CTrigger", {}},
  };
  level.heroes = {"Angler", "Buddy"};
  // hero_5 lies beyond the two heroes listed above. It has to be read without adding a third hero
  // or failing the load.
  level.heroProperties = {{"hero_5", "Bass1"}};
  // Bass1 belongs to both groups, so membership isn't exclusive. It stands third in Everyone,
  // which is why the first test looks for it at index 2.
  level.groups = {{"Fishes", {"Bass1", "Bass2"}}, {"Everyone", {"Angler", "Buddy", "Bass1"}}};
  level.selectionSets = {{"set1", "Bass1"}};
  level.sections = {"north"};
  level.eventVersions = {{"CCinematEventScript", 1}};
  level.cinemats = {{"Intro", {{"duration", "12.5"}, {"numEvents", "0"}, {"skipSubroutine", "skipIntro"}}, {}},
                    {"Outro", {{"duration", "3"}}, {}}};
  return level;
}

SLevelDescription northSection() {
  SLevelDescription section;
  // A section is merged into a level that has its own version line, so it is written without one.
  section.writeVersion = false;
  section.actors = {{"Dock", "CTestProp", {}}};
  section.groups = {{"North", {"Dock"}}};
  return section;
}

}  // namespace

using LevelLoad = CGameBaseTest;

TEST_F(LevelLoad, FixtureLevelOpensWithActorsHeroesGroupsSectionAndCinemats) {
  writeWorldFile("lake.lvl", fixtureLevel());
  writeWorldFile("north.sec", northSection());
  FastString error;
  // On failure the generated level text is printed too, because the file itself is built in code
  // and can't be looked up in the source.
  ASSERT_TRUE(game->openWorld("lake.lvl", error)) << error.c_str() << "\n" << levelText(fixtureLevel());
  EXPECT_STREQ(error.c_str(), "");
  EXPECT_STREQ(game->levelName, "lake");
  EXPECT_STREQ(game->levelDescription, "lake");
  EXPECT_STREQ(game->setName, "lake");
  // Only included sections are counted. The main level's own actors carry section number 0, and
  // north becomes number 1, as the Dock and Bass1 checks below show.
  EXPECT_EQ(game->sectionCount, 1);
  EXPECT_STREQ(g_sectionNames[0], "north");

  // Actors must stay in file order, with the section's actor after the level's own five. The loop
  // indexes this array by list position.
  const char* names[] = {"Angler", "Buddy", "Bass1", "Bass2", "Gate", "Dock"};
  int32_t count = 0;
  for (CActorBase* a = game->actorList; a != nullptr; a = a->getGameListNext(), ++count)
    EXPECT_STREQ(a->getName(), names[count]);
  EXPECT_EQ(count, 6);
  // The lookup ignores case: the file spells the name Bass1.
  CActorBase* bass = game->findActorByName("BASS1");
  ASSERT_NE(bass, nullptr);
  EXPECT_EQ(bass->getPosition().x, 10.0f);
  EXPECT_EQ(bass->getProcessRadius(), 55.0f);
  EXPECT_EQ(game->findActorByName("Dock")->getLevelSection(), 1);
  EXPECT_EQ(bass->getLevelSection(), 0);
  EXPECT_EQ(g_heroCount, 2);
  EXPECT_EQ(g_heroes[0], game->findActorByName("Angler"));
  EXPECT_EQ(g_heroes[1], game->findActorByName("Buddy"));

  // Two groups come from the level and the third, North, from the section, so group lists add up
  // across included files.
  ASSERT_EQ(game->actorGroups.count(), 3);
  EXPECT_EQ(game->findActorGroup("fishes")->getCount(), 2);
  EXPECT_EQ(game->findActorGroup("Everyone")->get(2), bass);
  EXPECT_EQ(game->findActorGroup("North")->get(0), game->findActorByName("Dock"));

  ASSERT_EQ(game->cinematCount, 2);
  EXPECT_STREQ(game->getCinemat(0)->getName(), "Intro");
  EXPECT_EQ(game->getCinemat(0)->getDuration(), 12.5f);
  EXPECT_STREQ(game->getCinemat(0)->getSkipSubroutine(), "skipIntro");
  EXPECT_EQ(game->findCinemat("OUTRO"), 1);
}

TEST_F(LevelLoad, EmptyLevelSucceedsWithAnEmptyError) {
  writeWorldText("empty.lvl", "");
  // The error string starts with old text to prove that a successful load clears it rather than
  // leaving it alone.
  FastString error = "stale";
  EXPECT_TRUE(game->openWorld("empty.lvl", error));
  EXPECT_STREQ(error.c_str(), "");
}

TEST_F(LevelLoad, EachErrorTextHasItsFixture) {
  // One character over the limit of 32, shared by the actor and group name cases below.
  const std::string long33(33, 'a');
  const std::string long32(32, 'b');
  struct SCase {
    const char* label;
    std::string text;
    std::string expected;
  };
  SLevelDescription actor;
  actor.actors = {{"Bass1", "CTestProp", {}}};
  // levelText writes the actor list and an actors block for Bass1. The bad property case cuts this
  // text just before the closing Bass1 tag and adds an unreadable position there, so the actor
  // exists by the time its property fails.
  const std::string actorItems = levelText(actor);
  // Each case holds the smallest text that reaches one error. The cinemat cases first list a
  // cinemat named C, since a block for an unlisted name would stop earlier with the "Failed to
  // find cinemat" message.
  const std::vector<SCase> cases = {
      {"old version", "version = 8\n", "This level uses level version 8, which we don't support anymore!."},
      {"new version", "version = 20\n",
       "Invalid level version number: 20, current version is 19.(You probably have an old .exe)"},
      {"bad version", "version = x\n", "Failed to read level version number. "},
      {"newer class", "<actor-version-list>\nCTestProp = 4\n</actor-version-list>\n",
       "Actor type CTestProp is saved in level in format version 4, but the latest version this .EXE supports is 3!"},
      {"bad class version", "<actor-version-list>\nCTestProp = z\n</actor-version-list>\n",
       "Failed to read actor version for actor (CTestProp). "},
      {"long actor name", "<actor-list>\n" + long33 + " = CTestProp\n</actor-list>\n",
       "Actor name-length (" + long33 + ") too long expected 32 found 33 characters. "},
      {"unknown class", "<actor-list>\nA = CNothing\n</actor-list>\n",
       "Can't create actor of (CNothing) class type. Can't create entity of unknown class type: CNothing"},
      {"abstract class", "<actor-list>\nA = CActor\n</actor-list>\n",
       "Can't create actor of (CActor) class type. Can't create instance of abstract type CActor"},
      {"missing section", "<section-list>\ns = south\n</section-list>\n", "Can't open section\\south.sec"},
      {"unknown block", "<zzz>\n</zzz>\n", "Unrecognized block-start tag (zzz)"},
      {"unknown end", "</zzz>\n", "Unrecognized block-end tag (zzz)"},
      {"unknown property", "colour = red\n", "Unrecognized property-tag (colour)"},
      {"unknown actor block", "<actors>\n<Nobody>\n</Nobody>\n</actors>\n", "Failed to find actor by name (Nobody)"},
      {"bad actor property", actorItems.substr(0, actorItems.find("</Bass1>")) + "pos = nonsense\n</Bass1>\n</actors>\n",
       "Failed to read actor (Bass1). "},
      {"long group name", "<actor-groups>\n" + long33 + " = x\n</actor-groups>\n",
       "Actor group name length is too long. 32 characters allowed."},
      {"newer event", "<cinemat-version-list>\nCCinematEventScript = 1\n</cinemat-version-list>\n", ""},
      {"unknown cinemat block", "<cinemats>\n<Nope>\n</Nope>\n</cinemats>\n", "Failed to find cinemat by name (Nope)"},
      {"cinemat property", "<cinemat-list>\ncinemat = C\n</cinemat-list>\n<cinemats>\n<C>\nfps = 3\n</C>\n</cinemats>\n",
       "Failed to read cinemat (C). Unknown Cinemat Property"},
      {"cinemat event", "<cinemat-list>\ncinemat = C\n</cinemat-list>\n<cinemats>\n<C>\n<CCinematEventScript>\n"
       "</CCinematEventScript>\n</C>\n</cinemats>\n",
       "Failed to read cinemat (C). Can't create entity of unknown class type: CCinematEventScript"},
      {"cinemat unknown property name", "<cinemat-list>\ncinemat = C\n</cinemat-list>\n<cinemats>\n<C>\n<properties>\n"
       "fps = 3\n</properties>\n</C>\n</cinemats>\n",
       "Failed to read cinemat (C). Unknown Cinemat Property"},
      {"numEvents out of range", "<cinemat-list>\ncinemat = C\n</cinemat-list>\n<cinemats>\n<C>\n<properties>\n"
       "numEvents = -1\n</properties>\n</C>\n</cinemats>\n",
       "Failed to read cinemat (C). numEvents -1 out of range (0 to 4096)"},
      {"refused set name", "set-filename = ..\\\\secret\n", "Failed to read set-filename. Refused name (..\\secret)"},
  };
  // All cases share one game object and one file name, so each load also has to cope with whatever
  // the case before it left behind.
  for (const SCase& c : cases) {
    writeWorldText("bad.lvl", c.text);
    FastString error;
    const bool loaded = game->openWorld("bad.lvl", error);
    // An empty expected text marks a case that must load. An event class the game doesn't know is
    // accepted in the version list, though creating such an event fails in a later case.
    if (c.expected.empty()) {
      EXPECT_TRUE(loaded) << c.label << ": " << error.c_str();
      continue;
    }
    EXPECT_FALSE(loaded) << c.label;
    // Only the start of the message is compared, so a reader may append more detail after the
    // expected part without breaking the case.
    EXPECT_EQ(std::string(error.c_str()).substr(0, c.expected.size()), c.expected) << c.label;
    // A failed load leaves nothing.
    EXPECT_EQ(game->actorList, nullptr) << c.label;
    EXPECT_EQ(game->cinematCount, 0) << c.label;
    EXPECT_EQ(game->actorGroups.count(), 0) << c.label;
    EXPECT_EQ(g_heroCount, 0) << c.label;
    EXPECT_STREQ(game->levelName, "") << c.label;
  }
}

TEST_F(LevelLoad, NameLengthsAtTheLimits) {
  // 31 letters n and a final Z make exactly 32 characters, the longest name the reader accepts.
  const std::string name32 = std::string(31, 'n') + "Z";
  writeWorldText("names.lvl", "<actor-list>\n" + name32 + " = CTestProp\n</actor-list>\n");
  FastString error;
  ASSERT_TRUE(game->openWorld("names.lvl", error)) << error.c_str();
  // The stored name keeps only 31 characters, so the Z is dropped. Two names that differ only in
  // the 32nd character would be stored alike.
  EXPECT_EQ(std::string(game->actorList->getName()), name32.substr(0, 31));
}

TEST_F(LevelLoad, HeroNumbersOutsideTheTableAreReadAndIgnored) {
  SLevelDescription level;
  level.actors = {{"Angler", "CTestCharacter", {}}, {"Bass1", "CTestProp", {}}};
  level.heroes = {"Angler"};
  level.heroProperties = {{"hero_5", "Bass1"}};
  writeWorldFile("heroes.lvl", level);
  FastString error;
  ASSERT_TRUE(game->openWorld("heroes.lvl", error)) << error.c_str();
  EXPECT_EQ(g_heroCount, 1);
  EXPECT_EQ(g_heroes[0], game->findActorByName("Angler"));
}

TEST_F(LevelLoad, SectionsAreBoundedAndMayNotIncludeThemselves) {
  // A section that names itself.
  SLevelDescription loop;
  loop.writeVersion = false;
  // loop.sec lists itself, so opening it asks for loop again while it is still being read. The
  // load must stop with an error instead of recursing.
  loop.sections = {"loop"};
  writeWorldFile("loop.sec", loop);
  SLevelDescription level;
  level.sections = {"loop"};
  writeWorldFile("main.lvl", level);
  FastString error;
  EXPECT_FALSE(game->openWorld("main.lvl", error));
  EXPECT_STREQ(error.c_str(), "Level section loop includes itself");

  // Seventeen sections.
  SLevelDescription many;
  // Names run from s0 to s16. The first sixteen fit the limit, so the error must name s16, the
  // seventeenth.
  for (int32_t i = 0; i < 17; ++i) {
    const std::string name = "s" + std::to_string(i);
    many.sections.push_back(name);
    SLevelDescription empty;
    empty.writeVersion = false;
    // Each section file really exists, so a missing file can't be the cause of the failure.
    writeWorldFile(name + ".sec", empty);
  }
  writeWorldFile("many.lvl", many);
  EXPECT_FALSE(game->openWorld("many.lvl", error));
  EXPECT_STREQ(error.c_str(), "Too many level sections (at most 16): s16");
  EXPECT_EQ(game->sectionCount, 0);

  // Names reaching outside the content folders.
  for (const char* name : {"..\\up", "\\root", "c:evil"}) {
    // The three names cover a parent folder, a root path and a drive prefix. Only the failure is
    // checked here, not its wording.
    SLevelDescription outside;
    outside.sections = {name};
    writeWorldFile("out.lvl", outside);
    EXPECT_FALSE(game->openWorld("out.lvl", error)) << name;
  }
  EXPECT_FALSE(game->openWorld("..\\lake.lvl", error));
  EXPECT_STREQ(error.c_str(), "Can't open world\\..\\lake.lvl");
}

TEST_F(LevelLoad, GroupLineNamingAMissingActorBecomesAWarning) {
  SLevelDescription level;
  level.actors = {{"Bass1", "CTestProp", {}}};
  // Three lines leave one member: Ghost doesn't exist and the second Bass1 is a duplicate. Only
  // Ghost produces a warning.
  level.groups = {{"Fishes", {"Bass1", "Ghost", "Bass1"}}};
  writeWorldFile("groups.lvl", level);
  writeProgram("global", "");
  // The level program takes its name from the level file, so groups.lvl needs a program called
  // groups. Both programs are empty so that script loading adds no errors of its own.
  writeProgram("groups", "");
  FastString error;
  ASSERT_TRUE(game->openWorld("groups.lvl", error)) << error.c_str();
  EXPECT_EQ(game->findActorGroup("Fishes")->getCount(), 1);
  CStrList errors, warnings;
  EXPECT_TRUE(game->loadLevelScript(errors, warnings));
  ASSERT_EQ(warnings.getCount(), 1);
  EXPECT_STREQ(warnings.get(0), "Error in group 'Fishes'. No such actor 'Ghost'");
}

TEST_F(LevelLoad, FortyNinthCinematFailsTheLoad) {
  SLevelDescription level;
  // The names run from c0 to c48. That is one cinemat past the limit of 48, and the failed load
  // must not keep the first 48 either.
  for (int32_t i = 0; i < 49; ++i) level.cinemats.push_back({"c" + std::to_string(i), {}, {}});
  writeWorldFile("cins.lvl", level);
  FastString error;
  EXPECT_FALSE(game->openWorld("cins.lvl", error));
  EXPECT_STREQ(error.c_str(), "Too many cinemats");
  EXPECT_EQ(game->cinematCount, 0);
}

TEST_F(LevelLoad, PrepareListsEveryProblemAtOnce) {
  SLevelDescription level = fixtureLevel();
  // north.sec isn't written in this test, so leaving the section in would fail the load before
  // preparation starts.
  level.sections.clear();
  level.actors[2].name = "Bass1";
  writeWorldFile("lake.lvl", level);
  // No "global" program on disk, and one actor fails its set-up.
  FastString error;
  ASSERT_TRUE(game->openWorld("lake.lvl", error)) << error.c_str() << "\n" << levelText(fixtureLevel());
  // The flags are set after the load because they act during loadLevelScript. The casts rely on
  // both actors being CTestProp in the fixture.
  static_cast<CTestProp*>(game->findActorByName("Bass2"))->failSetup = true;
  static_cast<CTestProp*>(game->findActorByName("Bass1"))->warnSetup = true;
  CStrList errors, warnings;
  EXPECT_FALSE(game->loadLevelScript(errors, warnings));
  // A script failure doesn't end preparation: the actors are still set up, so the script error
  // comes first and the actor error second.
  ASSERT_EQ(errors.getCount(), 2);
  EXPECT_STREQ(errors.get(0), "Can't load level script.  Can't load global script.  Can't open 'global.mirto'");
  EXPECT_STREQ(errors.get(1), "Actor 'Bass2': broken");
  ASSERT_EQ(warnings.getCount(), 1);
  EXPECT_STREQ(warnings.get(0), "Actor 'Bass1': looks odd");
}

TEST_F(LevelLoad, UnloadOrderMatchesTheRecording) {
  writeWorldFile("lake.lvl", fixtureLevel());
  writeWorldFile("north.sec", northSection());
  FastString error;
  ASSERT_TRUE(game->openWorld("lake.lvl", error)) << error.c_str() << "\n" << levelText(fixtureLevel());
  // Loading makes service calls and runs hooks too. Both logs are emptied so that only the unload
  // is compared.
  services.calls.clear();
  game->hooks.clear();
  game->unloadLevel();
  const std::vector<std::string> expected = {
      "ObstacleAvoidanceReset", "NavMeshReset",      "ReleaseSoftBodyCache",    "DeletePhysicsDefinitions",
      "ReleaseChunkPhysics",    "ResetSweepAndPrune", "CheckPhysicsWorldsEmpty", "UpdateChunkLists",
      "EmptyStreamingCinematCache", "FlushSoundCaches"};
  // The whole sequence is compared, so an added, missing or reordered service call fails the test.
  EXPECT_EQ(services.calls, expected);
  EXPECT_EQ(game->hooks, (std::vector<std::string>{"beforeUnloadLevel", "afterUnloadLevel"}));
  EXPECT_EQ(game->actorList, nullptr);
  EXPECT_EQ(game->killHeight, -999.9f);
  EXPECT_EQ(g_heroCount, 0);
}
