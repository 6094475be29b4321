/*
 * Tests the class registry: name hashing, lookup, creation by name, class tests and casts, version
 * reset and property records. Many tests build their own entries on the stack under g_actor, and
 * some list them in a small registry over a local array. Both a registry and an entry hold plain
 * pointers, so names, arrays and parents are declared before whatever points at them. Other tests
 * use the shared class tree of the test helpers, and those that look classes up in
 * g_entityClassRegistry enter the tree there first. Fatal errors end the process, so they are
 * provoked inside death tests, whose child process exits in the test's place.
 */
#include "entity/entity_class.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "base/core/engine_string.h"
#include "base/core/string_utils.h"
#include "entity/entity_test_classes.h"
#include "entity/global_entity.h"

namespace {

using namespace entity_test;

TEST(EntityClassHash, WorkedValues) {
  // Empty and null names both hash to 0, so a caller cannot tell them apart by hash.
  EXPECT_EQ(hashEntityClassName(""), 0u);
  EXPECT_EQ(hashEntityClassName(nullptr), 0u);
  EXPECT_EQ(hashEntityClassName("a"), 12714081u);     // 'a' * 131073
  // 12714081 * 128 = 1627402368 still fits in 32 bits, so this rotation carries nothing round;
  // adding 98 * 131073 = 12845154 gives the expected sum.
  EXPECT_EQ(hashEntityClassName("ab"), 1640247522u);  // rotl(12714081, 7) + 'b' * 131073
  // A longer name also covers the wrap: after "ca" the hash is 1673671137, whose top seven bits
  // are not zero and come back in at the bottom when the next letter is added. The capitals enter
  // as lower-case letters.
  EXPECT_EQ(hashEntityClassName("CActor"), 2459792394u);
}

// Each pair differs only in case or in skipped bytes: underscore, space, punctuation, a tab and a
// byte above 127. A name made only of skipped bytes hashes like the empty one.
TEST(EntityClassHash, IgnoresCaseAndEverythingButLettersAndDigits) {
  const struct {
    const char* a;
    const char* b;
  } same[] = {
      {"CMenuStation_Start", "cmenustationstart"},
      {"CActor", "C Actor"},
      {"CActor", "c-a.c:t/o\tr"},
      {"CActor", "CAct\xe9or"},
      {"_", ""},
  };
  for (const auto& c : same) EXPECT_EQ(hashEntityClassName(c.a), hashEntityClassName(c.b)) << c.a << " / " << c.b;
  // Digits do count, so numbered variants of a class name stay distinct.
  EXPECT_NE(hashEntityClassName("CFish1"), hashEntityClassName("CFish"));
}

TEST(EntityClass, ConstructorFillsTheEntry) {
  // The entry keeps the address of this variable, not its value; the saved version is written
  // through that pointer later.
  int32_t saved = 0;
  CEntityClassType entry("CThing_One", nullptr, &saved, 7, &g_actor, 96);
  EXPECT_STREQ(entry.getName(), "CThing_One");
  EXPECT_EQ(entry.getNameHash(), hashEntityClassName("cthingone"));
  EXPECT_EQ(entry.getParent(), &g_actor);
  EXPECT_EQ(entry.getObjectSize(), 96u);
  EXPECT_EQ(entry.getCurrentVersion(), 7u);
  EXPECT_EQ(entry.getSavedVersionVariable(), &saved);
  EXPECT_EQ(entry.getFlags(), 0u);
  EXPECT_EQ(entry.getMemberCount(), 0);
  // Abstractness is not stored separately: it follows from the null factory.
  EXPECT_TRUE(entry.isAbstract());
}

// Pins the entries that the engine itself defines. CEntity is the root, the one class with a null
// parent, and every walk up the parent chain ends there.
TEST(EntityClass, BuiltInEntries) {
  EXPECT_STREQ(CEntity::s_classType.getName(), "CEntity");
  EXPECT_EQ(CEntity::s_classType.getParent(), nullptr);
  EXPECT_EQ(CEntity::s_classType.getCurrentVersion(), 1u);
  EXPECT_EQ(CEntity::s_classType.getObjectSize(), sizeof(CEntity));
  EXPECT_TRUE(CEntity::s_classType.isAbstract());
  EXPECT_EQ(CGlobalEntity::s_classType.getParent(), &CEntity::s_classType);
  EXPECT_EQ(CGlobalEntity::s_classType.getCurrentVersion(), 0u);
  EXPECT_TRUE(CGlobalEntity::s_classType.isAbstract());
  EXPECT_EQ(g_entityClassRegistry.capacity(), 160);
  EXPECT_EQ(g_cinematEventClassRegistry.capacity(), 10);
  // Holds because no class is ever entered into this registry; a lookup that reaches it therefore
  // fails.
  EXPECT_EQ(g_cinematEventClassRegistry.count(), 0);
}

TEST(EntityClass, FindIgnoresCaseAndUnderscores) {
  const SPointerList& registry = testRegistry();
  EXPECT_EQ(CEntityClassType::find(registry, "CMenuStation_Start"), &g_menuStationStart);
  EXPECT_EQ(CEntityClassType::find(registry, "cmenustationstart"), &g_menuStationStart);
  EXPECT_EQ(CEntityClassType::find(registry, "CLMBASS"), &g_lmBass);
  EXPECT_EQ(CEntityClassType::find(registry, "CEntity"), &CEntity::s_classType);
  EXPECT_EQ(CEntityClassType::find(registry, "CNoSuchClass"), nullptr);
  EXPECT_EQ(CEntityClassType::find(registry, nullptr), nullptr);
}

// The limit is inclusive: 32 characters are found, 33 are refused even though the class is
// registered.
TEST(EntityClass, FindRefusesNamesLongerThan32Characters) {
  // One 'C' plus 31 more makes exactly 32 characters. Both strings are named locals because the
  // entries keep only a pointer to the text.
  const std::string name32 = "C" + std::string(31, 'x');
  const std::string name33 = "C" + std::string(32, 'y');
  CEntityClassType long32(name32.c_str(), nullptr, nullptr, 1, &g_actor, 64);
  CEntityClassType long33(name33.c_str(), nullptr, nullptr, 1, &g_actor, 64);
  CEntityClassType* items[2];
  SPointerList registry(items, 2);
  registry.add(&long32);
  registry.add(&long33);
  EXPECT_EQ(CEntityClassType::find(registry, name32.c_str()), &long32);
  EXPECT_EQ(CEntityClassType::find(registry, name33.c_str()), nullptr);
  // The length check belongs to the lookup by name. A lookup by hash has no name to measure, so it
  // still reaches the entry.
  EXPECT_EQ(CEntityClassType::findByHash(registry, hashEntityClassName(name33.c_str())), &long33);
  String error;
  EXPECT_EQ(createEntityByName(registry, name33.c_str(), error), nullptr);
  // A refused name gives the same error as an unregistered one, with the 33 characters quoted
  // whole.
  EXPECT_STREQ(error.c_str(), ("Can't create entity of unknown class type: " + name33).c_str());
}

// The two names differ only by an underscore, so their hashes are equal and registration order
// decides. The second entry cannot be reached by name or hash, even when its exact name is asked
// for.
TEST(EntityClass, FindByHashAnswersTheFirstInRegistryOrder) {
  CEntityClassType first("CFoo_Bar", nullptr, nullptr, 1, &g_actor, 64);
  CEntityClassType second("CFooBar", nullptr, nullptr, 1, &g_actor, 64);
  CEntityClassType* items[2];
  SPointerList registry(items, 2);
  registry.add(&first);
  registry.add(&second);
  EXPECT_EQ(CEntityClassType::findByHash(registry, hashEntityClassName("CFooBar")), &first);
  EXPECT_EQ(CEntityClassType::find(registry, "CFooBar"), &first);
}

// Covers the three outcomes: an instance, an abstract class and an unknown name. Abstract classes
// are registered and found, and fail only at the factory step, hence their different message.
TEST(EntityClass, CreateByName) {
  const SPointerList& registry = testRegistry();
  const struct {
    const char* name;
    CEntityClassType* created;  // null: creation fails
    const char* error;
  } cases[] = {
      {"CLMBass", &g_lmBass, ""},
      {"cmenustation_START", &g_menuStationStart, ""},
      {"CFish", nullptr, "Can't create instance of abstract type CFish"},
      {"CMS_BStart", nullptr, "Can't create instance of abstract type CMS_BStart"},
      {"CEntity", nullptr, "Can't create instance of abstract type CEntity"},
      {"CWalleye", nullptr, "Can't create entity of unknown class type: CWalleye"},
      {"", nullptr, "Can't create entity of unknown class type: "},
  };
  for (const auto& c : cases) {
    // A new string for each case, so the empty text expected on success cannot be left over from,
    // or hidden by, an earlier case.
    String error;
    // The caller owns the new entity. Its destructor at the end of each pass gives its handle slot
    // back.
    std::unique_ptr<CEntity> entity(createEntityByName(registry, c.name, error));
    EXPECT_STREQ(error.c_str(), c.error) << c.name;
    if (c.created == nullptr) {
      EXPECT_EQ(entity, nullptr) << c.name;
    } else {
      ASSERT_NE(entity, nullptr) << c.name;
      EXPECT_EQ(entity->getClassType(), c.created);
      EXPECT_STREQ(entity->getClassName(), c.created->getName());
      // A full round trip through the slot table: the handle carries the entity's slot and serial,
      // and get returns the address only if that slot still holds an entity with the same serial.
      EXPECT_EQ(entity->getHandle().get(), entity.get());
    }
  }
}

TEST(EntityClass, FactoryFailureIsReported) {
  // The entry is passed straight to createInstance, so it needs no registry. The cast gives the
  // lambda the return type CEntity*; with a bare nullptr it would not convert to EntityFactory.
  CEntityClassType broken(
      "CBroken", [] { return static_cast<CEntity*>(nullptr); }, nullptr, 1, &g_actor, 64);
  String error;
  EXPECT_EQ(CEntityClassType::createInstance(&broken, error), nullptr);
  EXPECT_STREQ(error.c_str(), "Not enough memory to create an instance of CBroken");
}

TEST(EntityClass, UnknownNameInTheErrorTextIsCut) {
  // A name from a level file can be any length; the error text must not
  // exceed the formatted-text limit.
  const std::string huge(10000, 'z');
  String error;
  EXPECT_EQ(createEntityByName(testRegistry(), huge.c_str(), error), nullptr);
  // The fixed text is 43 characters and the name is cut to 256, which makes 299 in all.
  EXPECT_EQ(error.length(), static_cast<int32_t>(std::strlen("Can't create entity of unknown class type: ")) + 256);
}

TEST(EntityClass, CreateThroughTheGlobalRegistry) {
  // Each test that needs the global registry filled does this itself, so it can also run alone.
  registerTestClassesGlobally();
  String error;
  std::unique_ptr<CEntity> boat(createEntityByNameGlobal("CBoat", error));
  ASSERT_NE(boat, nullptr);
  EXPECT_EQ(boat->getClassType(), &g_boat);

  char buffer[24];
  // Filling the buffer with a visible character shows that the text and its terminator both come
  // from the call.
  std::memset(buffer, '#', sizeof(buffer));
  EXPECT_EQ(findOrCreateActorByClassName("CFish", buffer, sizeof(buffer)), nullptr);
  EXPECT_STREQ(buffer, "Can't create instance o");  // cut to 23 characters
  std::unique_ptr<CEntity> prop(findOrCreateActorByClassName("CProp", buffer, sizeof(buffer)));
  ASSERT_NE(prop, nullptr);
  // Success empties the buffer; otherwise the message of the failed call before it would still
  // stand here.
  EXPECT_STREQ(buffer, "");
  // With no buffer the error text is simply not copied; creation itself goes on as usual.
  std::unique_ptr<CEntity> quiet(findOrCreateActorByClassName("CProp", nullptr, 0));
  EXPECT_NE(quiet, nullptr);
}

// The entity registry is searched first and the cinematic one only after a miss, so a hit reports
// the first and a failure the second.
TEST(EntityClass, FindClassInRegistriesReportsTheRegistrySearchedLast) {
  registerTestClassesGlobally();
  SPointerList* searched = nullptr;
  EXPECT_EQ(findClassInRegistries("CProp", &searched), &g_prop);
  EXPECT_EQ(searched, &g_entityClassRegistry);
  EXPECT_EQ(findClassInRegistries("CCinematEventScript", &searched), nullptr);
  EXPECT_EQ(searched, &g_cinematEventClassRegistry);
  EXPECT_EQ(findClassInRegistries("CProp"), &g_prop);
}

TEST(EntityClass, IsAWalksUpTheParentChain) {
  const uint32_t fish = hashEntityClassName("CFish");
  EXPECT_TRUE(CEntityClassType::isA(&g_lmBass, fish));
  EXPECT_TRUE(CEntityClassType::isA(&g_fish, fish));
  EXPECT_TRUE(CEntityClassType::isA(&g_lmBass, hashEntityClassName("CEntity")));
  // The walk goes upward only: an ancestor of CFish is not itself a CFish.
  EXPECT_FALSE(CEntityClassType::isA(&g_character, fish));
  EXPECT_FALSE(CEntityClassType::isA(&g_boat, fish));
  EXPECT_FALSE(CEntityClassType::isA(nullptr, fish));
}

// The cast goes by the entity's class entry, not by its C++ type: a plain CTestEntity that carries
// g_lmBass passes for that class and all its ancestors, and fails for other branches of the tree.
TEST(EntityClass, SafeCastUpTheChain) {
  CTestEntity bass(&g_lmBass);
  const struct {
    const char* target;
    bool succeeds;
  } cases[] = {{"CLMBass", true},    {"CFish", true},         {"CCharacter", true}, {"CActor", true},
               {"CActorBase", true}, {"CEntity", true},       {"CBoat", false},     {"CVehicleBase", false},
               {"CProp", false},     {"CGlobalEntity", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(entityDynamicCast(&bass, hashEntityClassName(c.target)), c.succeeds ? &bass : nullptr) << c.target;
  }
  EXPECT_EQ(entityDynamicCast(static_cast<CEntity*>(nullptr), hashEntityClassName("CEntity")), nullptr);
  // An entity without a class entry matches nothing, not even the root class.
  CTestEntity orphan(nullptr);
  EXPECT_EQ(entityDynamicCast(&orphan, hashEntityClassName("CEntity")), nullptr);
  // The template takes the hash from CGlobalEntity::s_classType, so the caller names only the
  // type. A failed cast stays null through the static_cast.
  EXPECT_EQ(entityCast<CGlobalEntity>(static_cast<CEntity*>(&g_globalEntity)), &g_globalEntity);
  EXPECT_EQ(entityCast<CGlobalEntity>(static_cast<CEntity*>(&bass)), nullptr);
}

TEST(EntityClass, ResetVersionsSetsEverySavedVersionToOne) {
  int32_t a = 59;
  int32_t b = 3;
  CEntityClassType first("CFirst", nullptr, &a, 59, &g_actor, 64);
  CEntityClassType second("CSecond", nullptr, &b, 3, &g_actor, 64);
  // This class has no saved-version variable, so the reset has to pass over a null pointer without
  // stopping.
  CEntityClassType third("CThird", nullptr, nullptr, 1, &g_actor, 64);
  CEntityClassType* items[3];
  SPointerList registry(items, 3);
  registry.add(&first);
  registry.add(&second);
  registry.add(&third);
  CEntityClassType::resetVersions(registry);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
}

// GoogleTest runs suites whose names end in DeathTest before the others.
TEST(EntityClassDeathTest, AFullRegistryIsFatal) {
  // GoogleTest restores its flags after each test, so every death test here sets the style again.
  GTEST_FLAG_SET(death_test_style, "fast");
  CEntityClassType* items[3];
  SPointerList registry(items, 3);
  // The list does not look for duplicates: the same entry added three times takes three places.
  for (int i = 0; i < 3; ++i) registry.add(&g_prop);
  EXPECT_EQ(registry.count(), 3);
  EXPECT_EXIT(registry.add(&g_boat), ::testing::ExitedWithCode(1), "SPointerList::add - list full \\(capacity 3\\)");
  // The filling happens in the child process, so the global registry of the test process keeps its
  // count for later tests. The loop tops up from whatever count it finds.
  EXPECT_EXIT(
      {
        while (g_entityClassRegistry.count() < g_entityClassRegistry.capacity()) g_entityClassRegistry.add(&g_prop);
        g_entityClassRegistry.add(&g_prop);
      },
      ::testing::ExitedWithCode(1), "SPointerList::add - list full \\(capacity 160\\)");
}

TEST(EntityClassMembers, AddMemberFillsTheRecord) {
  CEntityClassType entry("CMembers", nullptr, nullptr, 1, &g_actor, 64);
  SEntityMember* speed = entry.addMember(eEntityMember_Float, "Speed", "speed", 12, true, 4);
  // Block markers own no storage: the size 0 passed here is replaced by -1, and relative false
  // leaves the flags at 0.
  SEntityMember* group = entry.addMember(eEntityMember_BlockStart, "Group", "group", 0, false, 0);
  ASSERT_EQ(entry.getMemberCount(), 2);
  EXPECT_EQ(speed->type, eEntityMember_Float);
  EXPECT_EQ(speed->index, 0);
  EXPECT_STREQ(speed->key, "speed");
  EXPECT_EQ(speed->keyHash, hashString("speed", 0));
  EXPECT_EQ(speed->offset, 12u);
  EXPECT_EQ(speed->size, 4);
  EXPECT_EQ(speed->flags, kEntityMemberRelative);
  EXPECT_EQ(speed->historyOffset, 0u);
  EXPECT_EQ(speed->updateHook, nullptr);
  EXPECT_EQ(group->index, 1);
  EXPECT_EQ(group->size, -1);
  EXPECT_EQ(group->flags, 0u);
  // addMember returns the stored record itself, not a copy, so a registration can go on to set
  // flags and hooks through the pointer.
  EXPECT_EQ(entry.getMember(1), group);
}

TEST(EntityClassMembers, FlagsAndNetHistory) {
  CEntityClassType entry("CFlags", nullptr, nullptr, 1, &g_actor, 64);
  SEntityMember* member = entry.addMember(eEntityMember_Vector, "Position", "position", 16, true, 12);
  // Bits are added to those already set: 0x1 becomes 0xB here, and clearing 0x8 next leaves 0x3.
  member->setFlags(kEntityMemberNotSaved | kEntityMemberNoReplication, true);
  EXPECT_EQ(member->flags, kEntityMemberRelative | kEntityMemberNotSaved | kEntityMemberNoReplication);
  member->setFlags(kEntityMemberNoReplication, false);
  EXPECT_EQ(member->flags, kEntityMemberRelative | kEntityMemberNotSaved);
  // One call does two things: it adds the replicated bit, giving 0x7, and stores the offset of the
  // history.
  member->setNetHistory(40);
  EXPECT_EQ(member->flags, kEntityMemberRelative | kEntityMemberNotSaved | kEntityMemberReplicated);
  EXPECT_EQ(member->historyOffset, 40u);
}

TEST(EntityClassMembers, FindMemberIgnoresCase) {
  CEntityClassType entry("CKeys", nullptr, nullptr, 1, &g_actor, 64);
  entry.addMember(eEntityMember_String, "Name", "name", 8, true, 8);
  SEntityMember* status = entry.addMember(eEntityMember_Int, "Status", "createStatus", 16, true, 4);
  // The lookup uses the key, not the label: this record is labelled "Status" but is found as
  // "createStatus" in any case.
  EXPECT_EQ(entry.findMember("CREATESTATUS"), status);
  EXPECT_EQ(entry.findMember("Name"), entry.getMember(0));
  EXPECT_EQ(entry.findMember("nothing"), nullptr);
  EXPECT_EQ(entry.findMember(nullptr), nullptr);
}

TEST(EntityClassMembers, InheritedRecordsComeFirstAndRecordsNeverMove) {
  CEntityClassType parent("CParent", nullptr, nullptr, 1, &g_actor, 64);
  parent.setFlags(CEntityClassType::kFlagDeprecated);
  parent.addMember(eEntityMember_Int, "A", "a", 0, true, 4);
  parent.addMember(eEntityMember_Int, "B", "b", 4, true, 4);
  CEntityClassType child("CChild", nullptr, nullptr, 1, &parent, 64);
  // This must come before the child's own addMember calls, so that the inherited records take
  // indexes 0 and 1 and the child's first record gets 2. The deprecated bit is copied at the same
  // moment, so the parent's flags are set beforehand.
  child.inheritFromParent();
  EXPECT_TRUE(child.isDeprecated());
  SEntityMember* own = child.addMember(eEntityMember_Bool, "C", "c", 8, true, 1);
  EXPECT_EQ(own->index, 2);
  EXPECT_STREQ(child.getMember(0)->key, "a");
  // The child works on a copy of the records, so its additions leave the parent's list alone.
  EXPECT_EQ(parent.getMemberCount(), 2);
  // Adds 125 records to the 3 present, up to the limit of 128. The pointer taken at index 2 must
  // still be valid afterwards, since registrations hold on to such pointers.
  for (int i = 3; i < kMaxEntityMembers; ++i) child.addMember(eEntityMember_Int, "X", "x", 0, true, 4);
  EXPECT_EQ(child.getMemberCount(), kMaxEntityMembers);
  EXPECT_EQ(child.getMember(2), own);
  EXPECT_STREQ(own->key, "c");
}

TEST(EntityClassMembersDeathTest, The129thRecordIsFatalCountingInheritedOnes) {
  GTEST_FLAG_SET(death_test_style, "fast");
  CEntityClassType parent("CParent", nullptr, nullptr, 1, &g_actor, 64);
  for (int i = 0; i < 100; ++i) parent.addMember(eEntityMember_Int, "P", "p", 0, true, 4);
  CEntityClassType child("CChild", nullptr, nullptr, 1, &parent, 64);
  child.inheritFromParent();
  // 100 inherited records leave room for 28 of the child's own; the next one exceeds the limit
  // although the child itself added far fewer than 128.
  for (int i = 100; i < kMaxEntityMembers; ++i) child.addMember(eEntityMember_Int, "C", "c", 0, true, 4);
  EXPECT_EQ(child.getMemberCount(), 128);
  EXPECT_EXIT(child.addMember(eEntityMember_Int, "D", "d", 0, true, 4), ::testing::ExitedWithCode(1),
              "CEntityClassType::addMember - Too many entity properties!");
}

TEST(EntityClassMembersDeathTest, IndexOutOfBoundsIsFatal) {
  GTEST_FLAG_SET(death_test_style, "fast");
  CEntityClassType entry("CFoo", nullptr, nullptr, 1, &g_actor, 64);
  // Three records make 0 to 2 the valid indexes, so 3 is the first one past the end; -1 checks the
  // lower bound.
  for (int i = 0; i < 3; ++i) entry.addMember(eEntityMember_Int, "P", "p", 0, true, 4);
  EXPECT_EXIT(entry.getMember(3), ::testing::ExitedWithCode(1), "CFoo Property Index 3 Out of Bounds");
  EXPECT_EXIT(entry.getMember(-1), ::testing::ExitedWithCode(1), "CFoo Property Index -1 Out of Bounds");
}

}  // namespace
