#pragma once

// One placed tree of a forest: its tree type, placement (feet), rotation
// (radians about +y), scale, the height of its culling sphere's centre, its
// wind matrix offset, and the level-of-detail state the cull engine gives it
// each frame for the draw passes to read.
//
// Threads: main thread.

#include <cstdint>

class CArborKitWrapper;

/// Alpha-test value before the kit gives one: 84 of 255.
inline constexpr float kDefaultTreeAlphaTest = 0.32941177f;

struct STreeInstance {
  CArborKitWrapper* tree = nullptr;
  float position[3] = {};
  /// position y + (kit box min y + max y) x scale x 0.5; set by setPosition
  /// once the tree is known.
  float cullingCentreHeight = 0.0f;
  float rotation = 0.0f;                       ///< radians
  float rotationTrig[4] = {0.0f, 1.0f, 0.0f, 0.0f};  ///< sin, cos, -sin, 0
  float scale = 1.0f;
  uint8_t culled = 0;               ///< written by the cull engine
  float windMatrixOffset = 0.0f;    ///< an integer 0 to 9 held as a float
  /// Last value given to computeLod: 1 full detail, 0 or less billboard only.
  float lod = 1.0f;
  uint8_t branchLevel = 0;
  float branchAlphaTest = kDefaultTreeAlphaTest;
  uint8_t frondLevel = 0;
  float frondAlphaTest = kDefaultTreeAlphaTest;
  int8_t leafLevel1 = -1;           ///< -1 none
  int8_t leafLevel2 = -1;
  float leafAlphaTest1 = kDefaultTreeAlphaTest;
  float leafAlphaTest2 = kDefaultTreeAlphaTest;
  uint8_t billboard = 0;
  float billboardFade = 0.0f;

  void setTree(CArborKitWrapper* type) { tree = type; }
  /// Stores the position; with a tree, also the culling centre height (so
  /// set the scale first).
  void setPosition(float x, float y, float z);
  /// A negative angle becomes fmod(angle, 2 pi) + 2 pi; others are kept as
  /// given (also above 2 pi). Stores the trig with it.
  void setRotation(float angle);
  /// Stores value. At 0 or below: the billboard flag and a billboard fade of
  /// 1, nothing else changes. Above: the kit's levels, alpha-test values (on
  /// the 0 to 255 alpha reference scale) and billboard fade for the value;
  /// the billboard flag is set when the fade is above 0.
  void computeLod(float value);
};
