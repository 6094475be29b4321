#include "effects/particle_system.h"

#include <cmath>

#include "effects/effects_heap.h"
#include "effects/effects_test_support.h"
#include "effects/variable.h"

namespace {

constexpr uint32_t kPosVelAge = (1u << eAttr_Position) | (1u << eAttr_Velocity) | (1u << eAttr_Age);

// An effect of one particle system (module 0) over the given stand-ins
// (modules 1 and up, all its children).
SFxEffect systemEffect(const std::vector<SFxModule>& children) {
  SFxEffect fx;
  std::vector<int32_t> indices;
  for (size_t i = 0; i < children.size(); ++i) indices.push_back(static_cast<int32_t>(i + 1));
  fx.modules.push_back(particleSystem("system", indices));
  for (const SFxModule& m : children) fx.modules.push_back(m);
  fx.effectBase.children = {0};
  return fx;
}

CParticleSystem* systemOf(CEffect& effect) { return static_cast<CParticleSystem*>(effect.getModule(0)); }

class ParticleSystemTest : public EffectsTest {};

TEST_F(ParticleSystemTest, PositionVelocityAgeRecordsAre28Bytes) {
  auto effect = loadEffect(systemEffect({standIn("a", eModule_InitialVelocity, kPosVelAge, 0)}));
  ASSERT_NE(effect, nullptr);
  effect->cache();
  CParticleSystem* system = systemOf(*effect);
  EXPECT_EQ(system->particleMemorySize, 28);
  for (int32_t a = 0; a < eAttr_Count; ++a) {
    const int32_t expected = a == eAttr_Position ? 0 : a == eAttr_Velocity ? 12 : a == eAttr_Age ? 24 : -1;
    EXPECT_EQ(system->getOffset(a), expected) << getParticleAttribute(a).name;
  }
}

}  // namespace
