// Fuzz target: an actor's saved state (CActorBase::loadState). The bytes are
// loaded into a fresh test actor in the actor layer's test world, where the
// actors "parent" and "floor" exist to be attached to and rested on (and the
// loaded actor itself is named "a"); the actor is then destroyed, which must
// undo whatever the state made. A finding is a crash, a sanitizer report or a
// fatal error other than the two for names no actor has.

#include <algorithm>
#include <cstdint>

#include "actors/actor_test_support.h"
#include "base/core/engine_string.h"
#include "base/io/memory_stream.h"
#include "fuzz_support.h"

namespace {

const char* const kExpected[] = {
    "Unable to find actor *",
    nullptr,
};

// The actor test fixture, set up once and kept for the whole run.
class CStateWorld : public CActorTest {
 public:
  void TestBody() override {}
  void start() {
    SetUp();
    makeActor("parent", CVector(10, 0, 0));
    makeActor("floor");
  }
  CTestActor* fresh() {
    CTestActor* actor = new CTestActor();
    actor->setName("a");
    m_host.level.push_back(actor);
    return actor;
  }
  void drop(CTestActor* actor) {
    m_host.level.erase(std::remove(m_host.level.begin(), m_host.level.end(), actor), m_host.level.end());
    delete actor;
  }
};

CStateWorld* world() {
  static CStateWorld* s_world = [] {
    CStateWorld* made = new CStateWorld;
    made->start();
    return made;
  }();
  return s_world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  CStateWorld* state = world();
  fuzz::g_expectedFatals = kExpected;
  static const uint8_t kNothing = 0;
  CTestActor* actor = state->fresh();
  try {
    CInStreamMemory in(size > 0 ? data : &kNothing, static_cast<int32_t>(size));
    FastString error;
    actor->loadState(&in, error);
  } catch (const fuzz::SExpectedFatal&) {
  }
  state->drop(actor);
  return 0;
}
