#pragma once

// Quad lists: lists of textured quads laid on the level's surfaces (decals),
// each list drawn with one material. One manager (getQuadListManager) holds
// every list; the game view ages the quads every frame and draws them, the
// game caches their materials with the level's resources and empties the
// manager when a level ends and at shutdown. No road of the game creates
// lists yet: tests and tools add them through addList.
//
// Units: feet, seconds. Threads: main thread only.

#include <cstdint>

#include "base/core/qx_array.h"

class CBaseView;
class CMaterialGen3;
class CStrList;
class String;

/// A quad whose lifetime is exactly this never expires.
constexpr float kQuadLifetimeForever = -100.0f;

/// One quad (140 bytes). Its texture runs from (0, 0) at corner 0 to (1, 1)
/// at corner 2.
struct SQuad {
  int32_t state;       ///< 1 = in use
  float lifetime;      ///< seconds left; kQuadLifetimeForever never expires
  float radiusSquared;
  float centre[3];
  float corners[4][3];
  float normal[3];
  float tangent[3];
  float binormal[3];
  float params[8];     ///< the two vectors of the list's quadParams
};
static_assert(sizeof(SQuad) == 140);

/// The vertex a quad list draws with (68 bytes, the "VertexBasis" layout).
struct SQuadListVertex {
  float position[3];
  float normal[3];
  float uv[2];
  float tangent[3];
  float binormal[3];
  float extra[3];
};
static_assert(sizeof(SQuadListVertex) == 68);

class CQuadList {
 public:
  CQuadList() = default;
  ~CQuadList();
  CQuadList(const CQuadList&) = delete;
  CQuadList& operator=(const CQuadList&) = delete;

  /// Ages the quads by dt; a quad reaching 0 or less is removed (the quad
  /// moving into its place waits for the next frame).
  void update(float dt);
  /// Draws the quads in use under the view's lights (CBaseView::setupLights)
  /// with the list's material; nothing without a view or quads.
  void render(const CBaseView* view);
  /// Drops the material reference and frees the quads.
  void release();
  /// Drops the previous material and caches materialName's; false (and the
  /// reason appended to missing) when it can't be had.
  bool cacheMaterial(CStrList* missing, String* error);

  float baseSize = 1.0f;
  float sizeJitter = 0.0f;
  uint8_t randomRotation = 0;
  uint8_t rejectOverlap = 0;
  uint8_t checkCorners = 0;
  float quadParams[9] = {};  ///< two vectors copied into every quad, then the lifetime
  QXArray<SQuad> quads;
  uint32_t listWord = 0;
  float surfaceOffset = 0.0f;
  float depthBias = 0.0f;
  char materialName[64] = {};
  CMaterialGen3* material = nullptr;

  /// On the manager: releases every list when it holds any.
  static void flushIfNotEmpty();
};

class CQuadListManager {
 public:
  ~CQuadListManager();
  void updateAll(float dt);
  void renderAll(const CBaseView* view);
  /// Caches every list's material; false when one is missing (each listed).
  bool cacheMaterials(CStrList* missing, String* error);
  /// Releases every list and empties the array.
  void releaseAll();
  /// A new empty list owned by the manager.
  CQuadList* addList();
  int32_t listCount() const { return lists.count(); }
  CQuadList* list(int32_t index) { return lists[index]; }

 private:
  QXArray<CQuadList*> lists;
};

/// The one manager, built on first use.
CQuadListManager& getQuadListManager();
