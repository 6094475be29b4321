/*
 * Stores a placed tree's position, rotation and detail level together with the values derived from
 * them, asking the tree type for its box and levels.
 */
#include "foliage/tree_instance.h"

#include <cmath>

#include "foliage/tree_model.h"

void STreeInstance::setPosition(float x, float y, float z) {
  position[0] = x;
  position[1] = y;
  position[2] = z;
  if (tree != nullptr) {
    float box[6];
    tree->GetBoundingBox(box);
    // With a box from 0 to 40 and a scale of 0.5 the centre is 10 feet above y.
    cullingCentreHeight = y + (box[1] + box[4]) * scale * 0.5f;
  }
}

void STreeInstance::setRotation(float angle) {
  // fmod keeps the sign: -7 gives about -0.717, then 5.566.
  if (angle < 0.0f) angle = std::fmod(angle, 6.2831855f) + 6.2831855f;
  rotation = angle;
  const float s = std::sin(angle);
  rotationTrig[0] = s;
  rotationTrig[1] = std::cos(angle);
  rotationTrig[2] = -s;
  rotationTrig[3] = 0.0f;
}

void STreeInstance::computeLod(float value) {
  lod = value;
  if (value <= 0.0f) {
    billboard = 1;
    billboardFade = 1.0f;
    return;
  }
  // Without a tree, a value above 0 changes just lod.
  if (tree == nullptr) return;
  SArborLodValues values;
  tree->GetLodValues(value, values);
  branchLevel = static_cast<uint8_t>(values.branchLevel);
  branchAlphaTest = values.branchAlpha;
  frondLevel = static_cast<uint8_t>(values.frondLevel);
  frondAlphaTest = values.frondAlpha;
  if (values.leafLevel1 > -1) {
    leafLevel1 = static_cast<int8_t>(values.leafLevel1);
    leafAlphaTest1 = values.leafAlpha1;
  } else {
    leafLevel1 = -1;
  }
  if (values.leafLevel2 > -1) {
    leafLevel2 = static_cast<int8_t>(values.leafLevel2);
    leafAlphaTest2 = values.leafAlpha2;
  } else {
    leafLevel2 = -1;
  }
  billboardFade = values.billboardFade;
  billboard = billboardFade > 0.0f ? 1 : 0;
}
