#include "entity/startup_registrations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "entity/entity.h"
#include "entity/global_entity.h"

namespace {

// A minimal entity that reports whatever entry it was given as its class, so casts can follow the
// real table's parent chain without the real class.
class CStartupTestEntity final : public CEntity {
 public:
  explicit CStartupTestEntity(CEntityClassType* classType) : m_classType(classType) {}
  CEntityClassType* getClassType() const override { return m_classType; }

 private:
  CEntityClassType* m_classType;
};

// A factory takes no arguments, so the entry is fixed here. The caller owns the object and must
// delete it.
CEntity* makeLMBass() { return new CStartupTestEntity(&g_entityClass_CLMBass); }

// Exact, case-sensitive search by name over the whole table; null when no row has the name.
const CEntityClassType* entryNamed(const char* name) {
  for (int32_t i = 0; i < eStartupClass_Count; ++i) {
    const CEntityClassType& entry = getStartupEntityClass(static_cast<EStartupEntityClass>(i));
    if (std::strcmp(entry.getName(), name) == 0) return &entry;
  }
  return nullptr;
}

TEST(StartupRegistrations, TableRowsAsGiven) {
  // The expected values are written out by hand, so a changed or swapped table column shows up as
  // a mismatch.
  const struct {
    const char* name;
    const char* parent;
    bool concrete;
    uint32_t version;
  } rows[] = {
      {"CActor", "CActorBase", false, 1},
      {"CActorBase", "CEntity", false, 8},
      {"CAINode", "CActor", true, 11},
      {"CBoxActor", "CActor", true, 59},
      {"CCameraPathActor", "CSplinePath", true, 9},
      {"CCinematEventScript", "CCinematEventBase", true, 1},
      {"CFish", "CCharacter", false, 1},
      {"CHuman", "CCharacter", false, 5},
      {"CLMBass", "CFish", true, 1},
      {"CMenuStation_KWD", "CMS_BKWD", true, 1},
      {"CMS_BKWD_Equipment", "CMenuActor", false, 1},
      {"CTrigger", "CActor", true, 35},
      {"CWaterActorBase", "CActor", false, 21},
      {"MapDevice", "CActor", true, 1},
      {"MenuActor", "CActor", true, 4},
  };
  for (const auto& row : rows) {
    const CEntityClassType* entry = entryNamed(row.name);
    // The ASSERT forms end the test here, before a null entry or parent is dereferenced below.
    ASSERT_NE(entry, nullptr) << row.name;
    ASSERT_NE(entry->getParent(), nullptr) << row.name;
    EXPECT_STREQ(entry->getParent()->getName(), row.parent) << row.name;
    EXPECT_EQ(!entry->isAbstract(), row.concrete) << row.name;
    EXPECT_EQ(entry->getCurrentVersion(), row.version) << row.name;
    EXPECT_EQ(entry->getNameHash(), hashEntityClassName(row.name));
    EXPECT_EQ(entry->getFlags(), 0u);
    ASSERT_NE(entry->getSavedVersionVariable(), nullptr);
  }
  // Compares addresses, so the parent must be CEntity's own entry and not merely one with that
  // name.
  EXPECT_EQ(g_entityClass_CActorBase.getParent(), &CEntity::s_classType);
}

TEST(StartupRegistrations, NinetyNineEntriesOfWhich21AreAbstractAndEveryParentIsKnown) {
  int32_t abstractCount = 0;
  // Starts with two hashes, so 99 further distinct ones make the 101 expected at the end.
  std::set<uint32_t> hashes = {CEntity::s_classType.getNameHash(), CGlobalEntity::s_classType.getNameHash()};
  // Filled completely before any parent is looked up, because a row may name a parent that comes
  // later in the table.
  std::set<const CEntityClassType*> known = {&CEntity::s_classType};
  for (int32_t i = 0; i < eStartupClass_Count; ++i)
    known.insert(&getStartupEntityClass(static_cast<EStartupEntityClass>(i)));
  for (int32_t i = 0; i < eStartupClass_Count; ++i) {
    const CEntityClassType& entry = getStartupEntityClass(static_cast<EStartupEntityClass>(i));
    if (entry.isAbstract()) ++abstractCount;
    // insert reports false in second when the hash is already in the set, which names the class
    // that collides.
    EXPECT_TRUE(hashes.insert(entry.getNameHash()).second) << entry.getName() << " shares its hash";
    EXPECT_EQ(known.count(entry.getParent()), 1u) << entry.getName();
    EXPECT_EQ(entry.getMemberCount(), 0) << entry.getName();
  }
  EXPECT_EQ(abstractCount, 21);
  EXPECT_EQ(hashes.size(), 101u) << "with CEntity and CGlobalEntity, 101 distinct classes";
}

TEST(StartupRegistrations, RegisteringEntersAllButTheCinematicEventsOnce) {
  CEntityClassType* items[kEntityClassRegistryCapacity];
  SPointerList registry(items, kEntityClassRegistryCapacity);
  // Entered by hand first, so it holds position 0, where table order alone would put CActor.
  registerEntityClass(registry, g_entityClass_CActorBase);  // a built class registered itself first
  registerStartupEntityClasses(registry);
  registerStartupEntityClasses(registry);
  // 99 entries less the two cinematic ones is 97: neither the entry made by hand nor the second
  // call adds a duplicate.
  EXPECT_EQ(registry.count(), 97);
  EXPECT_EQ(registry[0], &g_entityClass_CActorBase);
  EXPECT_EQ(CEntityClassType::find(registry, "CCinematEventScript"), nullptr);
  // The text differs in case and lacks the underscore, yet must find the entry.
  EXPECT_EQ(CEntityClassType::find(registry, "cmenustationstart"), &g_entityClass_CMenuStation_Start);
  EXPECT_TRUE(isCinematEventStartupClass(g_entityClass_CCinematEventBase));
  EXPECT_FALSE(isCinematEventStartupClass(g_entityClass_CActor));
}

// A registration builds a class only while it has no records. A class built
// before its parent (a camera path before the spline path it derives from)
// takes the parent's records when it is entered again, its own renumbered
// after them, and so does its child; a class whose copy is current, or that
// never copied its parent's records, is left as it is.
TEST(StartupRegistrations, AClassBuiltBeforeItsParentTakesTheParentsRecordsWhenEnteredAgain) {
  CEntityClassType parent("CSplineStandIn", nullptr, nullptr, 1, &CEntity::s_classType, 64);
  CEntityClassType child("CPathStandIn", nullptr, nullptr, 1, &parent, 64);
  CEntityClassType grandchild("CMenuPathStandIn", nullptr, nullptr, 1, &child, 64);
  CEntityClassType uncopied("CBareStandIn", nullptr, nullptr, 1, &parent, 64);
  // The parent has no records yet, so nothing is copied and onReachedEnd gets index 0. The
  // grandchild then copies it and puts hTarget at 1.
  child.inheritFromParent();
  child.addMember(eEntityMember_EventCommand, "OnReachedEnd", "onReachedEnd", 8, true, 4);
  grandchild.inheritFromParent();
  grandchild.addMember(eEntityMember_EntityHandle, "Target", "hTarget", 12, true, 4);
  // Its parent's records were never copied, so registering it must leave it with this one record.
  uncopied.addMember(eEntityMember_Int, "Own", "own", 16, true, 4);
  // The parent is built afterwards.
  parent.inheritFromParent();
  parent.addMember(eEntityMember_Int, "Loop Type", "loopType", 20, true, 4);
  parent.addMember(eEntityMember_Int, "Orient Interpolation", "orientInterpolation", 24, true, 4);

  CEntityClassType* items[4];
  SPointerList registry(items, 4);
  // The second pass finds every copy current and must not insert the parent's records again.
  for (int32_t pass = 0; pass < 2; ++pass) {
    registerEntityClass(registry, grandchild);
    registerEntityClass(registry, uncopied);
    std::vector<std::string> keys;
    for (int32_t i = 0; i < grandchild.getMemberCount(); ++i) {
      EXPECT_EQ(grandchild.getMember(i)->index, i);
      keys.push_back(grandchild.getMember(i)->key);
    }
    // The parent's two records take 0 and 1, which moves onReachedEnd from 0 to 2 and hTarget from
    // 1 to 3.
    EXPECT_EQ(keys, (std::vector<std::string>{"loopType", "orientInterpolation", "onReachedEnd", "hTarget"}))
        << "pass " << pass;
    // The child is never registered itself; it reaches three records through the refresh of the
    // grandchild.
    EXPECT_EQ(child.getMemberCount(), 3);
    EXPECT_EQ(child.findMember("onReachedEnd")->index, 2);
    EXPECT_EQ(uncopied.getMemberCount(), 1);
  }
  EXPECT_EQ(registry.count(), 2);
}

TEST(StartupRegistrations, AbstractClassesRefuseAndConcreteOnesCreateOnceTheirFactoryIsIn) {
  CEntityClassType* items[kEntityClassRegistryCapacity];
  SPointerList registry(items, kEntityClassRegistryCapacity);
  registerStartupEntityClasses(registry);
  String error;
  EXPECT_EQ(createEntityByName(registry, "CFish", error), nullptr);
  EXPECT_STREQ(error.c_str(), "Can't create instance of abstract type CFish");

  // The entry is concrete, so its forwarding function runs, finds an empty slot and returns null,
  // which leads to the other error text.
  EXPECT_EQ(createEntityByName(registry, "CLMBass", error), nullptr) << "its class is not built yet";
  EXPECT_STREQ(error.c_str(), "Can't create instance of CLMBass: its class is not built yet, so it has no factory");

  EXPECT_FALSE(setStartupEntityClassFactory(g_entityClass_CFish, makeLMBass));
  EXPECT_FALSE(setStartupEntityClassFactory(CEntity::s_classType, makeLMBass));
  ASSERT_TRUE(setStartupEntityClassFactory(g_entityClass_CLMBass, makeLMBass));
  CEntity* bass = createEntityByName(registry, "CLMBass", error);
  // Cleared before the assertion below, which leaves the test on failure and would otherwise leave
  // the factory installed for later tests.
  setStartupEntityClassFactory(g_entityClass_CLMBass, nullptr);
  ASSERT_NE(bass, nullptr);
  EXPECT_EQ(bass->getClassType(), &g_entityClass_CLMBass);
  // The chain is CLMBass, CFish, CCharacter, CActor, CActorBase. CBoat is not on it, so that cast
  // gives null.
  EXPECT_NE(entityDynamicCast(bass, g_entityClass_CFish.getNameHash()), nullptr);
  EXPECT_NE(entityDynamicCast(bass, g_entityClass_CActorBase.getNameHash()), nullptr);
  EXPECT_EQ(entityDynamicCast(bass, g_entityClass_CBoat.getNameHash()), nullptr);
  delete bass;
}

TEST(StartupRegistrations, ObjectSizesAreSetWhenTheClassIsBuilt) {
  EXPECT_EQ(g_entityClass_CTrout.getObjectSize(), 0u);
  EXPECT_EQ(g_entityClass_CFish.getObjectSize(), 0u);
  ASSERT_TRUE(setStartupEntityClassSize(g_entityClass_CTrout, 1234));
  ASSERT_TRUE(setStartupEntityClassSize(g_entityClass_CFish, 1000));  // abstract entries too
  EXPECT_EQ(g_entityClass_CTrout.getObjectSize(), 1234u);
  EXPECT_EQ(g_entityClass_CFish.getObjectSize(), 1000u);
  // CSMBass also derives from CFish but stays at 0: setting a parent's size does not pass it on.
  EXPECT_EQ(g_entityClass_CSMBass.getObjectSize(), 0u);
  EXPECT_FALSE(setStartupEntityClassSize(CEntity::s_classType, 4));
  // Restores the zeros that the first expectations of this test rely on if it runs again in the
  // same process.
  setStartupEntityClassSize(g_entityClass_CTrout, 0);
  setStartupEntityClassSize(g_entityClass_CFish, 0);
}

TEST(StartupRegistrations, SavedVersionsHoldTheLevelsValueUntilReset) {
  CEntityClassType* items[kEntityClassRegistryCapacity];
  SPointerList registry(items, kEntityClassRegistryCapacity);
  registerStartupEntityClasses(registry);
  // Points at the entry's own slot in the version array, so the write below changes what the entry
  // reports.
  int32_t* boxVersion = g_entityClass_CBoxActor.getSavedVersionVariable();
  EXPECT_EQ(*boxVersion, 1);
  *boxVersion = 59;
  EXPECT_EQ(static_cast<uint32_t>(*boxVersion), g_entityClass_CBoxActor.getCurrentVersion());
  // The reset is given the registry, which is why the entries were registered first.
  CEntityClassType::resetVersions(registry);
  EXPECT_EQ(*boxVersion, 1);
}

}  // namespace
