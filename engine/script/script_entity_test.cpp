/*
 * Tests that entities handed to scripts as references can be cast by class and stop resolving once
 * destroyed. Two registry entries, a gate derived from a door, give the CAST operation a chain to
 * climb.
 */
#include "script/script_entity.h"

#include "entity/entity.h"
#include "script/script_test_support.h"

namespace {

using ScriptEntities = CScriptTest;

int32_t s_savedVersions[2];
// Defined before g_gate, which names it as parent; that link is what makes a gate pass as a door.
CEntityClassType g_door("CTestDoor", nullptr, &s_savedVersions[0], 1, &CEntity::s_classType, 64);
CEntityClassType g_gate("CTestGate", nullptr, &s_savedVersions[1], 1, &g_door, 64);

class CTestGate : public CEntity {
 public:
  CEntityClassType* getClassType() const override { return &g_gate; }
};

}  // namespace

TEST_F(ScriptEntities, ScriptsCastEntitiesThroughTheClassRegistry) {
  MirtoProgram* p = load("t", R"asm(
.data 16
.export C "void f()" f
f:
  CAST @D"__t_data"+4, @D"__t_data"+0, %0x11111111
  CAST @D"__t_data"+8, @D"__t_data"+0, @D"__t_data"+12
  RET
)asm");
  ASSERT_NE(p, nullptr);
  CTestGate* gate = new CTestGate();
  const uint32_t ref = getMirtoEntityRef(gate);
  EXPECT_NE(ref, 0u);
  EXPECT_EQ(getMirtoEntityRef(gate), ref);  // one window per entity
  EXPECT_EQ(getMirtoEntity(ref), gate);
  // Word 0 is the source of both casts; word 12 holds the class hash that the second CAST reads at
  // run time.
  setDataWord(p, 0, ref);
  setDataWord(p, 12, g_door.getNameHash());
  FastString error;
  EXPECT_EQ(run("void f()", {}, error), 1) << error.c_str();
  EXPECT_EQ(dataWord(p, 4), 0u);    // not of an unknown class
  EXPECT_EQ(dataWord(p, 8), ref);   // a gate is a door
  delete gate;
}

TEST_F(ScriptEntities, ReferencesToADestroyedEntityResolveToNothing) {
  CTestGate* gate = new CTestGate();
  const uint32_t ref = getMirtoEntityRef(gate);
  // Counted while the gate still has its window, so the deletion must lower it by exactly one.
  const int32_t windows = MirtoVirtualMachine::getWindowCount();
  delete gate;
  EXPECT_EQ(getMirtoEntity(ref), nullptr);
  EXPECT_EQ(MirtoVirtualMachine::getWindowCount(), windows - 1);
  EXPECT_EQ(getMirtoEntityRef(nullptr), 0u);
  EXPECT_EQ(getMirtoEntity(0), nullptr);
}
