#pragma once

// CMirrorGizmo: an invisible actor marking a flat reflecting rectangle. Its
// reflecting face is the local plane z = 0 with the normal along the local z
// axis; its box runs from (-width/2, -height/2, 0) to (width/2, height/2,
// depth), the depth lying in front of the face.
//
// A mirror takes part in drawing only while it is enabled and someone looks
// at it (addViewer): it is then in the program's mirror list. Every frame the
// view asks the list for reflection passes (addMirrorPasses): of the listed
// mirrors that face the camera, the three nearest get a pass that draws the
// scene as seen in the mirror into one of the three mirror render textures
// (512, 512 and 256 texels wide, nearest first); the pass drawing blurs that
// image into the mirror's texture, which materials can name. A mirror is never
// an item of the display list itself.
//
// Units: feet. Main thread only.

#include <cstdint>

#include "base/math/vector.h"
#include "gamebase/game_actor.h"

class CDisplayList;

/// Capacities.
constexpr int32_t kMaxMirrors = 128;
constexpr int32_t kMaxMirrorViewers = 256;
constexpr int32_t kMirrorTextures = 3;
/// Texel sizes of the three mirror textures, nearest mirror first.
constexpr int32_t kMirrorTextureSizes[kMirrorTextures] = {512, 512, 256};
/// Near clip distance of a mirror pass.
constexpr float kMirrorNearClip = 0.25f;
/// Cosine of the widest angle between the camera's forward axis and a
/// mirror's normal at which the mirror is still reflected (strict).
constexpr float kMirrorMaxViewCosine = 0.70710677f;

class CMirrorGizmo : public CActor {
 public:
  CMirrorGizmo() = default;
  /// Leaves the mirror list first.
  ~CMirrorGizmo() override;
  CMirrorGizmo(const CMirrorGizmo&) = delete;
  CMirrorGizmo& operator=(const CMirrorGizmo&) = delete;

  CEntityClassType* getClassType() const override;
  /// The base's properties, then "size" as a vector.
  bool writeProperties(CWriter* writer, String& error) override;
  /// "size" as a vector ("%f, %f, %f"); every other key goes to the base.
  bool parseProperty(const char* key, CInStream* value, String& error) override;
  /// The base's, then into the mirror list when enabling with viewers, out
  /// of it otherwise.
  void setEnabled(bool enable) override;
  /// The base's set-up; then no collision or active-set bits and the local
  /// box as the bounds.
  bool setup(String& error, CStrList* warnings) override;
  /// Adds nothing: a mirror is never drawn itself.
  int32_t addToDisplayList(IDisplayList* list) override;

  /// A viewer already present, or a 257th, changes nothing; the first viewer
  /// puts the mirror in the mirror list.
  void addViewer(const void* viewer);
  /// Removes the viewer (later ones move down); the last one takes the
  /// mirror out of the list.
  void removeViewer(const void* viewer);

  /// Appends the mirror unless it is listed already or the list holds 128.
  static void registerMirror(CMirrorGizmo* mirror);
  /// Removes it (later ones move down).
  static void unregisterMirror(CMirrorGizmo* mirror);
  /// Every listed mirror's renderTexture -1, then the list, its candidates
  /// and chosen count emptied. At program start and when a level is left.
  static void clearMirrorList();
  /// Appends the three mirror textures to the render-texture table when
  /// there is room for all three; otherwise reserves none.
  static void reserveRenderTextures();
  /// The mirror passes of the frame; returns how many were appended.
  static int32_t addMirrorPasses(CDisplayList& list);
  /// The fog of a mirror pass: black from fogStart to farClip, full at the end.
  static void applyFog(const CMirrorGizmo& mirror);

  /// The mirror's normal (its local z axis in world space).
  CVector getNormal() const { return dirMat.getColumn(2); }
  /// The local box of the current size.
  CBoundingBox getLocalBox() const;

  /// Enters the class entry with its factory, size and editable properties.
  static void registerClass();
  static CEntityClassType& s_classType;

  float farClip = 50.0f;       ///< far clip of the mirror's pass and end of its fog
  float fogStart = 30.0f;      ///< start of the mirror's fog
  bool ambientOnly = true;     ///< the mirror's scene takes ambient light only
  float reflectionPlane[4] = {0.0f, 0.0f, 0.0f, 0.0f};  ///< n . p + d = 0 this frame
  CVector size = {2.0f, 2.0f, 0.5f};  ///< width, height, depth
  int32_t renderTexture = -1;  ///< the texture holding this frame's image, -1 none
  int32_t viewerCount = 0;
  const void* viewers[kMaxMirrorViewers] = {};
};

/// The program's mirror list.
struct SMirrorList {
  struct SCandidate {
    CMirrorGizmo* mirror;
    float key;  ///< squared distance from the eye
  };
  int32_t mirrorCount = 0;
  CMirrorGizmo* mirrors[kMaxMirrors] = {};
  /// Render textures reserved for mirrors, -1 while not reserved.
  int32_t mirrorTextures[kMirrorTextures] = {-1, -1, -1};
  int32_t chosenCount = 0;
  int32_t candidateCount = 0;
  SCandidate candidates[kMaxMirrors] = {};
};
extern SMirrorList* const gMirrorList;
