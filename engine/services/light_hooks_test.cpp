#include <gtest/gtest.h>

#include "base/io/file_system.h"
#include "base/io/temp_folder_test_util.h"
#include "services/engine_services.h"
#include "render/mini3d.h"
#include "render/texture_cache.h"
#include "world/light_info.h"

// The engine's services cache the lights' default textures while a level's
// resources are cached; a program without a texture table has nothing to
// cache and succeeds.
TEST(LightHooks, DefaultLightTexturesAreCachedWithTheLevel) {
  CEngineOnlyServices services;
  ASSERT_EQ(getTextureCacheSize(), 0);
  EXPECT_TRUE(services.cacheLightResources());

  CTestWorkingFolder folder{"light_hooks"};
  ASSERT_TRUE(folder.ok());
  invalidateDiskPathCache();
  setTextureDeviceHooks(nullptr);
  CMini3D::allocTextureCache(16);
  EXPECT_FALSE(services.cacheLightResources());  // no "art\lights\..." here
  CMini3D::freeTextureCache();
}
