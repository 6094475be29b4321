#pragma once

// The property block of a CBoxActor as level files hold it: every key of
// the class in the order the class registers them, values as the property
// reader takes them (integers and flag sets in decimal, floats, vectors as
// "x, y, z", the anchor actor by name). Older levels name the three sounds
// by the keys "impactSfxFilename", "scrapeSfxFilename" and
// "tumbleSfxFilename"; those are written after the others when set.

#include <cstdint>
#include <string>
#include <vector>

#include "level_writer.h"

struct SLevelBoxActor {
  std::string name;
  float pos[3] = {0, 0, 0};
  float orient[3] = {0, 0, 0};  ///< degrees, as level text holds them
  std::string model = "placeholder.smf";
  int32_t isHeavy = 0;
  int32_t castShadows = 1;
  int32_t simMaterial = 0;
  int32_t activeFlag = 1;
  float weightLBS = 32.0f;
  int32_t groundType = 0;
  int32_t geomType = 1;
  int32_t anchorType = 0;
  float bAnchorPos[3] = {0, 0, 0};
  std::string anchorActor;  ///< "" for none
  int32_t jointType = 0;
  float jointAxis[3] = {0, 0, 0};
  float jointLoStop = 0.0f;
  float jointHiStop = 0.0f;
  float jointStopERP = 0.8f;
  float jointStopCFM = 0.2f;
  int32_t floats = 0;
  int32_t floatUpright = 0;
  float waterline = 0.0f;
  std::string impactSound;
  std::string scrapeSound;
  std::string tumbleSound;
  std::string impactPfxFilename;
  std::string scrapePfxFilename;
  int32_t obsType = 0;
  uint32_t odeCollideFlags = 0x50D6;
  /// Written under the legacy keys when not empty.
  std::string legacyImpactSfx;
  std::string legacyScrapeSfx;
  std::string legacyTumbleSfx;
};

/// The actor's properties: "pos", "orient", then the box actor's keys.
std::vector<SLevelPair> boxActorProperties(const SLevelBoxActor& box);
/// The actor as a level holds it (class "CBoxActor" unless given).
SLevelActor boxActorLevelActor(const SLevelBoxActor& box, const std::string& className = "CBoxActor");
