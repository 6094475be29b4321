#include <gtest/gtest.h>

#include "base/core/engine_string.h"
#include "skinned/deformable_model.h"

namespace {

TEST(DeformableModelTest, AnEmptyModelFindsNothingAndNamesTheModelInTheText) {
  CDeformableModel model;
  model.setName("hero");
  String error;
  EXPECT_EQ(model.findPart("arm", &error), -1);
  EXPECT_STREQ(error.c_str(), "Can't find part arm in model hero");
  EXPECT_EQ(model.findTag("hand"), -1);
}

}  // namespace
