#pragma once

// CModel: a rigid, optionally key-framed piece of geometry. Render parts
// (one mesh and one palette material each), collision parts (collision
// meshes with their trees) and tag parts (named frames without geometry)
// share one part index space: render parts first, then collision parts,
// then tag parts. A model is animated when it has more than one frame or any
// tag part; only animated models carry the part tree and one absolute
// part-to-model transform per part and frame. Sampling never composes
// parents: the tree is data for tools and actors.
//
// ".smb" file (version 19, little-endian, one stream):
//   five version words (model 19, material 411, mesh 2, packet 9, collision
//   mesh 6) | asset dependency list | partCount, collisionPartCount,
//   tagPartCount, materialCount, frameCount (u32 each), frameRate (f32) |
//   materials | collision parts (48-byte name + mesh) | tag names (48 bytes)
//   | bounds (6 f32) | render parts (48-byte name, u32 material index, mesh
//   header) | animated only: part tree (u16 per part), frames (per frame and
//   part: quaternion w, x, y, z and translation, 7 f32) | padding to 16
//   bytes from the first version word | each render part's packet data.
// Everything before the part data is the header block (headerSize bytes).
//
// Collision mesh (version 6): version, surfaceCode, vertexCount, faceCount
// (u32 each), vertices (3 f32), faces (3 u16), one flag byte per face, and
// a bounding-volume tree when both counts are positive.
//
// Loading checks what the stored counts and indices may reach (material
// indices below the material count, at most kMaxModelRenderParts render
// parts, face indices below the vertex count, parents below the part total
// or 65535, names terminated inside their field, every read complete) and
// fails with a text naming the fault.
//
// Main thread only (and the loading thread while a level loads).

#include <cstdint>

#include "base/core/qx_array.h"
#include "base/math/bounding_box.h"
#include "base/math/quaternion.h"
#include "base/math/vector.h"
#include "base/math/xform.h"
#include "base/jobs/chunk_list.h"

class CBoundingVolumeTree;
class CDisplayList;
struct SDisplayListEntry;
struct SModelPartList;
struct SModelRenderFlags;
struct SRenderContext;
class CInStream;
class CMaterialBase;
class CMaterialGen3;
class CMesh;
class CMorphTarget;
class CStrList;
class String;

constexpr int32_t kModelNameSize = 48;
constexpr int32_t kMaxModelNameLength = kModelNameSize - 1;
constexpr uint32_t kModelFileVersion = 19;
constexpr uint32_t kModelMeshVersion = 2;
constexpr uint32_t kModelPacketVersion = 9;
constexpr uint32_t kCollisionMeshVersion = 6;
/// Render parts a model may have: the room of the shared draw arrays.
constexpr int32_t kMaxModelRenderParts = 10000;
/// Part-tree entry of a part without a parent.
constexpr uint16_t kNoParentPart = 65535;
/// Bytes of one stored part transform (quaternion and translation).
constexpr int32_t kPartFrameBytes = 28;
/// Folder and extension of model files.
constexpr const char* kModelFolder = "models";
constexpr const char* kModelExtension = ".smb";

/// The per-light pass switch of immediate model drawing: the game sets it
/// to 1 when it reads its options.
extern int32_t gModelPerLightPasses;

/// A collision part's mesh, read by the collision and physics code.
class CCollisionMesh {
 public:
  CBoundingVolumeTree* tree = nullptr;  ///< owned; only with vertices and faces
  int32_t vertexCount = 0;
  CVector* vertices = nullptr;
  int32_t faceCount = 0;
  uint16_t* faces = nullptr;  ///< three vertex indices per face
  /// Per face: bits 0-2 flag the edges 0-1, 1-2 and 0-2, bits 3-5 the
  /// vertices; 255 until the file overwrites them.
  uint8_t* faceFlags = nullptr;
  CBoundingBox bounds{CVector(1e37f, 1e37f, 1e37f), CVector(-1e37f, -1e37f, -1e37f)};
  uint32_t surfaceCode = 0;  ///< contact material code of geoms built from the part

  CCollisionMesh() = default;
  ~CCollisionMesh();
  CCollisionMesh(const CCollisionMesh&) = delete;
  CCollisionMesh& operator=(const CCollisionMesh&) = delete;

  /// Reads a version-6 mesh. A version other than 6 is fatal; damaged
  /// counts, indices or a short read return false with the fault in *error.
  bool loadBinary(CInStream* stream, String* error);
  void freeMemory();
  /// Own size plus the arrays, as the memory report counts them.
  int32_t getMemorySize() const;
};

/// One render part: an owned mesh and its palette index (-1 when new).
struct SModelPart {
  CMesh* mesh;
  int32_t materialIndex;
};

class CModel {
 public:
  /// Empty: no parts, no names, no materials, one frame at 30 frames per
  /// second, geometry types 1.
  CModel();
  ~CModel();
  CModel(const CModel&) = delete;
  CModel& operator=(const CModel&) = delete;

  // Loading (scene/model_load.cpp).

  /// Loads "models\<name>.smb" (the name's extension replaced). False with
  /// the reason in *error; the model may then be partly filled.
  bool load(const char* modelName, String* error, CStrList* warnings);
  /// Reads the header block from the stream's position. A model that
  /// already has render parts reads it a second time: the render-part count
  /// must match (fatal otherwise) and nothing is reallocated.
  bool loadHeader(CInStream* stream, String* error);
  /// Reads every render part's packet data in part order.
  void loadPartData(CInStream* stream);
  /// Caches every palette material with its textures; false with the first
  /// failure in *error.
  bool cacheMaterials(String* error, CStrList* warnings, int32_t flag);
  /// Frees everything the model owns; the counts go to 0 and frameCount 1.
  void freeMemory();
  /// Frees the old animation arrays and allocates them for frames: the part
  /// tree and, per table, one block whose frame rows the table points at.
  void allocAnimationMemory(int32_t frames);

  // Queries (scene/model.cpp).

  int32_t getPartCount() const { return parts.count(); }
  /// Parts of every kind.
  int32_t getTotalPartCount() const { return parts.count() + collisionPartCount + tagPartCount; }
  bool isAnimated() const { return frameCount > 1 || tagPartCount >= 1; }
  const char* getPartName(int32_t part) const;
  /// Part index (whole index space) of the first collision or tag part of
  /// that name, case ignored; -1 when none.
  int32_t findCollisionPart(const char* partName) const;
  int32_t findTagPart(const char* partName) const;
  /// The local box of a render or collision part.
  void getPartBounds(CBoundingBox& out, int32_t part) const;
  CMaterialBase* getPartMaterial(int32_t part) const;
  /// Null without collision parts; the first for -1; else the part's mesh.
  CCollisionMesh* getCollisionMesh(int32_t part) const;
  CCollisionMesh* getCollisionMeshByIndex(int32_t index) const { return collisionMeshes[index]; }
  /// The stored transform of a part in a frame; the identity for a negative
  /// part or a model that is not animated. Bad indices are fatal.
  void getPartToWorldMatrix(CXform& out, int32_t part, int32_t frame) const;
  /// The transform at a fractional frame time (frames): frame 0 below
  /// 0.0001, the last frame at or past it, else slerp and lerp between.
  void computePartToWorld(CXform& out, int32_t part, float time) const;
  /// computePartToWorld of every part of every kind into out[0..total-1].
  void computeAllPartToWorld(float time, CXform* out) const;
  /// The union of the shown render and collision parts' boxes, each placed
  /// by its transform when transforms are given; (-1,-1,-1)-(1,1,1) when
  /// the union is empty.
  void unionPartBounds(CBoundingBox& out, const CXform* transforms, const uint8_t* visible) const;
  int32_t getMemorySize() const;
  // Immediate-mode drawing (scene/model_draw.cpp), for HUD and menu models.

  /// Draws the shown render parts (all without visibility), each under its
  /// transform when transforms are given, selecting a palette material when
  /// the index changes. Materials with flag 0x10 draw in per-light passes
  /// while gModelPerLightPasses is set.
  void renderImmediate(const uint8_t* visible, const CXform* transforms);
  /// renderImmediate with every part's transform at time (frames).
  void renderImmediateAnimated(const uint8_t* visible, float time);

  // Display-list and render-context drawing (scene/model_display.cpp).

  /// The kept parts (shown, all without visibility, and passing the
  /// material filter of the palette in use) as a part list in the display
  /// list's arena, with room for one transform each when withTransforms;
  /// null when nothing is kept.
  SModelPartList* buildPartList(CDisplayList& list, const uint8_t* visible, bool withTransforms,
                                const SModelRenderFlags& flags) const;
  /// buildPartList, then each kept part's transform copied from transforms
  /// (indexed by part) when they are given.
  SModelPartList* buildPartListWithMatrices(CDisplayList& list, const uint8_t* visible,
                                            const CXform* transforms,
                                            const SModelRenderFlags& flags) const;
  /// One entry drawing the kept parts under the list's top transform; null
  /// when the box is visible in no pass, nothing is kept or the table is
  /// full.
  SDisplayListEntry* addToDisplayList(CDisplayList& list, const uint8_t* visible,
                                      const CXform* transforms, const CBoundingBox& box,
                                      const SModelRenderFlags& flags) const;
  /// With the model's bounds, and for animated models the transforms at
  /// time 0.
  SDisplayListEntry* addStaticToDisplayList(CDisplayList& list, const uint8_t* visible,
                                            const SModelRenderFlags& flags) const;
  /// Draws the kept parts through the render context at once.
  void renderWithContext(const uint8_t* visible, const CXform* transforms,
                         const SRenderContext* context, const SModelRenderFlags& flags) const;
  /// The palette as the display list's material array (gen-3 materials).
  CMaterialGen3* getPaletteMaterial(int32_t index) const;
  /// CDisplayList::getMaterialRenderFlags of the model's own palette.
  uint32_t getMaterialRenderFlags() const;

  /// The chunk-list view of the model (part boxes and link records).
  const CChunkModel& getChunkModel() const { return m_chunkView; }
  /// The model behind a chunk-list view, or null for another kind of view.
  static const CModel* fromChunkModel(const CChunkModel& chunk);
  /// Draws one render part of the model behind a chunk-list view with its
  /// own material through the context, under the matrix in force; parts the
  /// model lacks draw nothing. The chunk display list's part drawer.
  static void drawChunkPart(SRenderContext* ctx, const CChunkModel& chunk, int32_t part);

  char name[kModelNameSize] = {};
  uint32_t geometryTypes = 1;
  int32_t materialCount = 0;
  CMaterialBase** materialPalette = nullptr;  ///< owned references
  QXArray<SModelPart> parts;
  char** partNames = nullptr;  ///< one per part of every kind, into nameBlock
  char* nameBlock = nullptr;   ///< 48 bytes per part
  int32_t frameCount = 1;
  float frameRate = 30.0f;     ///< frames per second
  uint16_t* partTree = nullptr;
  CQuaternion** partToWorldQuats = nullptr;   ///< [frame][part]
  CVector** partToWorldVectors = nullptr;     ///< [frame][part]
  int32_t morphTargetCount = 0;
  CMorphTarget* morphTargets = nullptr;
  CBoundingBox bounds{CVector(-1, -1, -1), CVector(1, 1, 1)};
  int32_t collisionPartCount = 0;
  CCollisionMesh** collisionMeshes = nullptr;
  int32_t tagPartCount = 0;
  int32_t headerSize = 0;
  uint8_t headerOnly = 0;
  int32_t cacheIndex = -1;
  int32_t refCount = 0;

 private:
  class CChunkView : public CChunkModel {
   public:
    explicit CChunkView(const CModel& model) : m_model(model) {}
    const float* getPartBounds(int32_t part) const override;
    SChunkPartLink getPartLink(int32_t part) const override;
    const CModel& model() const { return m_model; }

   private:
    const CModel& m_model;
    mutable float m_box[6] = {};
  };

  /// Parts, names, collision meshes and the palette; failures are fatal.
  void allocMemory(int32_t renderParts, int32_t collisionParts, int32_t tagParts, int32_t materials);
  bool readParts(CInStream* stream, bool firstReading, String* error);
  CChunkView m_chunkView{*this};
  /// Scratch for getMaterialRenderFlags; keeps its room between calls.
  mutable QXArray<CMaterialGen3*> m_gen3Palette;
};
