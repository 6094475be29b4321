#pragma once

// CDeformableModel: a skinned model shared by every actor that shows it.
//
// Geometry is split into bone packets (render packets skinned by the bones
// of one palette), named parts that instances show or hide, named tags
// (attachment frames), materials, bone palettes and morph-target names. The
// model never animates: it answers questions about its rest data, and
// computes bounds, hit tests and drawing from bone matrices that an instance
// (CDeformableModelInstance) passes in.
//
// Loaded from ".bfm" files in the folder "skeletal" or from "_dfm" / "sdfm"
// package chunks; shared through CDeformableModelCache, whose entry class
// overrides addReference / removeReference to count references.
//
// ".bfm" layout (little-endian, fixed NUL-padded strings): versions 20, 411,
// 9, 6; the asset dependency list; LOD, part, bone, material, tag, palette
// and morph-name counts; per LOD two words; the 128-byte skeleton name; 58
// bytes per part (name 30, bone, box); 92 bytes per tag (name 24, bone, 16
// floats); material records; bone offsets, bone bounds, per-bone words and
// child bones; palettes (count, indices); 64-byte morph names; per LOD the
// packet count and bone packet headers; padding to a multiple of 16 from
// where the header began; then the packet data. Every count and index read
// from a file is checked against its table: a bad file is the fatal error
// "Error loading '%s'.  %s" with a text naming the fault.
//
// Main thread only (loading, drawing); bounds and hit tests only read.

#include <cstdint>

#include "base/math/bounding_box.h"
#include "base/math/vector.h"
#include "base/math/xform.h"
#include "render/render_packet.h"

class CInStream;
class CMaterialGen3;
class CSkeleton;
class String;
struct SPoseSample;
struct SRenderContext;

constexpr int32_t kDeformableMaxLods = 1;
constexpr int32_t kDeformableMaxParts = 200;
constexpr int32_t kDeformableMaxBones = 256;
/// Bones one palette holds: the skinning shaders' limit.
constexpr int32_t kDeformablePaletteBones = 64;
/// Parts one packet's show or hide list holds.
constexpr int32_t kDeformablePacketParts = 12;
constexpr int32_t kDeformableNameSize = 80;
constexpr int32_t kDeformableSkeletonNameSize = 128;
constexpr int32_t kDeformablePartNameSize = 30;
constexpr int32_t kDeformableTagNameSize = 24;
constexpr int32_t kDeformableMorphNameSize = 64;
/// Parts an overlay record names (the instance's overlays hold as many).
constexpr int32_t kDeformableOverlayParts = 32;

/// File versions.
constexpr uint32_t kBfmVersion = 20;
constexpr uint32_t kBfmRenderPacketVersion = 9;
constexpr uint32_t kBonePacketVersion = 6;
/// The material geometry kind of skinned models.
constexpr uint32_t kSkinnedGeometryKind = 2;
/// Display-pass kind whose entries draw only refracting materials.
constexpr uint32_t kSkinnedRefractionPass = 13;
/// Material flag of the materials that pass draws.
constexpr uint32_t kSkinnedRefractionMaterial = 0x800;
/// Overlay shader constants: projection (12 values) and direction (3).
constexpr int32_t kOverlayProjectionConstant = 73;
constexpr int32_t kOverlayDirectionConstant = 46;

/// One shown-or-hidden piece: a box in its bone's space. Called SModelPart
/// in the model's own vocabulary; renamed because the rigid model has one.
struct SDeformablePart {
  char name[kDeformablePartNameSize];
  int32_t bone;
  CBoundingBox box;
};

/// A named frame relative to a bone (-1: relative to the model).
struct SModelTag {
  char name[kDeformableTagNameSize];
  int32_t bone;
  CXform transform;
};

/// The bones whose matrices skin one packet.
struct SBonePalette {
  int32_t count;
  int32_t bones[kDeformablePaletteBones];
};

/// One drawable piece of geometry.
class CBonePacket {
 public:
  CBonePacket();
  /// Reads one bone packet header (version 6, material, palette, show and
  /// hide lists, the render packet header). A wrong version is the fatal
  /// error "CBonePacket::loadHeader - Bad version %d must be %d"; a short
  /// read or an over-long list returns false with the reason.
  bool loadHeader(CInStream* stream, String* error);
  /// True when one part of the show list is visible and none of the hide
  /// list is (parts past the visibility table count as hidden).
  bool isShown(const uint8_t* partVisible) const;

  CRenderPacket packet;
  int32_t material;
  int32_t showCount;
  uint16_t showParts[kDeformablePacketParts];
  int32_t hideCount;
  uint16_t hideParts[kDeformablePacketParts];
  int32_t palette;  ///< -1 until loaded
};

struct SModelLod {
  uint32_t words[2];  ///< kept as read
  int32_t packetCount;
  CBonePacket* packets;
};

/// What a draw takes: pass flags, LOD, a material palette in place of the
/// instance's, per-packet replacements (not used) and a spare word.
struct SModelDrawParams {
  uint8_t firstPass = 1;
  uint8_t secondPass = 1;
  int32_t lod = -1;  ///< -1: automatic (LOD 0)
  CMaterialGen3* const* palette = nullptr;
  const void* replacements = nullptr;
  uint32_t word = 0;
};

/// One of an instance's ten timed overlays (projected marks on parts).
struct SModelOverlay {
  CXform projection;
  CVector direction;  ///< in the space of its bone
  int32_t bone = -1;
  float timer = 0.0f;  ///< seconds; shows while above 0
  int32_t partCount = 0;
  int32_t parts[kDeformableOverlayParts] = {};
  CMaterialGen3* material = nullptr;  ///< holds a reference
};

/// An overlay as drawing takes it: the direction already in model space and
/// the depth bias already taken from the timer (half of it, clamped to 0..1).
struct SOverlayDraw {
  CXform projection;
  CVector direction;
  float bias = 0.0f;
  int32_t partCount = 0;
  int32_t parts[kDeformableOverlayParts] = {};
  CMaterialGen3* material = nullptr;
};

/// What the last hit test or nearest-part query found.
struct SDeformableHit {
  int32_t part = -1;
  CVector normal;
};

/// What skinned drawing did since the last reset (benchmarks): bytes copied
/// into display lists and bone palettes uploaded.
struct SSkinnedDrawStats {
  int64_t bytesCopied = 0;
  int64_t paletteUploads = 0;
};
const SSkinnedDrawStats& getSkinnedDrawStats();
void resetSkinnedDrawStats();

/// Model matrices of an instance's bones (CXform, row vectors).
using BoneMatrices = const CXform*;

class CDeformableModel {
 public:
  CDeformableModel();
  virtual ~CDeformableModel();
  CDeformableModel(const CDeformableModel&) = delete;
  CDeformableModel& operator=(const CDeformableModel&) = delete;

  /// Reads every packet's vertex, index and sub-record data.
  virtual void loadData(CInStream* stream);
  /// Counted by the cache's entry class; nothing here.
  virtual void addReference() {}
  virtual void removeReference(int32_t deleteAtZero) { (void)deleteAtZero; }

  // Loading.

  /// Opens "skeletal/<name>.bfm", reads header and data; false with "Can't
  /// open file '%s'" when the file cannot be opened.
  bool open(const char* name, String* error);
  /// Reads the header (fields 1 to 25). A null name with a known header size
  /// only seeks past it; a null name otherwise reads without keeping.
  void loadHeader(CInStream* stream, const char* name);
  /// Reads the four versions; the first mismatch: false with its text.
  static bool checkVersions(CInStream* stream, String* error, int32_t platform);
  void allocMemory(int32_t lods, int32_t materials, int32_t parts, int32_t tags,
                   int32_t morphNames);
  /// Fetches the skeleton (when none), sets it, loads the materials'
  /// textures; false with the reason.
  bool bindResources(int32_t textureFlags, String* error, int32_t cacheFlags);
  void setSkeleton(CSkeleton* skeleton);
  /// Fatal "Tried to do something with the skeleton, but skeleton ptr not
  /// set!" without one.
  CSkeleton* getSkeleton() const;
  bool hasSkeleton() const { return m_skeleton != nullptr; }
  void release();

  // Queries.

  int32_t findPart(const char* name, String* error = nullptr) const;
  int32_t findTag(const char* name) const;
  int32_t findMorph(const char* name) const;
  const SDeformablePart& getPart(int32_t index) const { return m_parts[index]; }
  int32_t getPartCount() const { return m_partCount; }
  const SModelTag& getTag(int32_t index) const { return m_tags[index]; }
  int32_t getTagCount() const { return m_tagCount; }
  int32_t getChildBone(int32_t bone) const { return m_childBones[bone]; }
  int32_t getBoneCount() const { return m_boneCount; }
  const CVector* getBoneOffsets() const { return m_boneOffsets; }
  const CVector* getBonePositions() const { return m_bonePositions; }
  const CBoundingBox& getBoneBounds(int32_t bone) const { return m_boneBounds[bone]; }
  uint32_t getBoneWord(int32_t bone) const { return m_boneWords[bone]; }
  int32_t getPaletteCount() const { return m_paletteCount; }
  const SBonePalette& getPalette(int32_t index) const { return m_palettes[index]; }
  int32_t getLodCount() const { return m_lodCount; }
  const SModelLod& getLod(int32_t index) const { return m_lods[index]; }
  int32_t getMaterialCount() const { return m_materialCount; }
  CMaterialGen3* getMaterial(int32_t index) const { return m_materials[index]; }
  CMaterialGen3* const* getMaterials() const { return m_materials; }
  int32_t getMorphNameCount() const { return m_morphCount; }
  const char* getMorphName(int32_t index) const { return m_morphNames[index]; }
  const char* getSkeletonName() const { return m_skeletonName; }
  const char* getName() const { return m_name; }
  int32_t getHeaderSize() const { return m_headerSize; }
  bool isHeaderOnly() const { return m_headerOnly != 0; }
  void setHeaderOnly(bool headerOnly) { m_headerOnly = headerOnly ? 1 : 0; }
  /// Copies a name into the model name (at most 79 characters).
  void setName(const char* name);

  /// Samples the sample's animation and adds each bone's offset to the
  /// sampled translations (recorded when the thread records pose commands).
  void getPoseFrame(const SPoseSample& sample) const;
  /// Union of the visible parts' boxes under the bone matrices; empty:
  /// (-1, -1, -1)-(1, 1, 1).
  void computeBounds(CBoundingBox& box, BoneMatrices bones, const uint8_t* partVisible) const;
  /// Smallest hit parameter in 0..1 of start + t delta against the visible
  /// parts; 1.01 when none. The hit part and normal go to the last hit.
  float intersectSegment(const CVector& start, const CVector& delta, BoneMatrices bones,
                         const uint8_t* partVisible) const;
  /// Distance to the nearest visible part (1e15 when none is visible).
  float closestPart(const CVector& point, BoneMatrices bones, const uint8_t* partVisible,
                    CVector* outPoint) const;
  /// The last hit of intersectSegment / closestPart (model code's record).
  static const SDeformableHit& getLastHit();
  int32_t getMemoryUsage(bool deviceToo) const;

  // Device buffers of the first LOD's packets.
  void createDeviceBuffers();
  void releaseDeviceBuffers();

  // Drawing.

  /// Draws the packets that pass the parameters' pass rules and the part
  /// visibility, uploading each batch's palette first, then the overlays
  /// in display passes of kind 3 and 4.
  void draw(const SRenderContext* ctx, BoneMatrices bones, const uint8_t* partVisible,
            const SModelDrawParams& params, int32_t overlayCount,
            const SOverlayDraw* overlays) const;
  /// Draws listed packets of a LOD (indices in file order) with their
  /// materials: runs sharing a palette are one upload and one draw. Packets
  /// the context's kind does not draw (kind 13: only 0x800 materials) are
  /// left out. With drawBase false only the overlays draw.
  void drawPackets(const SRenderContext* ctx, BoneMatrices bones, int32_t lod,
                   const int32_t* packets, CMaterialGen3* const* materials, int32_t count,
                   int32_t overlayCount, const SOverlayDraw* overlays, bool drawBase) const;
  /// The packets of a LOD that the parameters and visibility let draw
  /// (pass flags and parts; the pass kind is checked when drawing). Fills
  /// up to `room` indices and their materials; returns the count.
  int32_t listDrawablePackets(int32_t lod, const uint8_t* partVisible,
                              const SModelDrawParams& params, CMaterialGen3* const* palette,
                              int32_t* packets, CMaterialGen3** materials, int32_t room) const;
  /// True when the packet's material passes the pass flags and the kind's
  /// rule (kind 13 draws only 0x800 materials); fatal "Bogus material
  /// palette" for a material past the palette.
  bool packetPassesRules(const CBonePacket& packet, CMaterialGen3* const* palette,
                         int32_t paletteCount, const SModelDrawParams& params,
                         uint32_t contextKind) const;
  /// Uploads one palette's skinning matrices (CMini3D::setBonePalette).
  void uploadPalette(int32_t palette, BoneMatrices bones) const;

 protected:
  int32_t m_lodCount = 0;
  SModelLod m_lods[kDeformableMaxLods] = {};
  int32_t m_materialCount = 0;
  CMaterialGen3** m_materials = nullptr;
  CVector m_boneOffsets[kDeformableMaxBones];
  CVector m_bonePositions[kDeformableMaxBones];
  int32_t m_partCount = 0;
  SDeformablePart m_parts[kDeformableMaxParts] = {};
  int32_t m_paletteCount = 0;
  SBonePalette* m_palettes = nullptr;
  int32_t m_morphCount = 0;
  char** m_morphNames = nullptr;
  char* m_morphBlock = nullptr;
  CBoundingBox m_boneBounds[kDeformableMaxBones];
  uint32_t m_boneWords[kDeformableMaxBones] = {};
  int32_t m_tagCount = 0;
  SModelTag* m_tags = nullptr;
  char m_skeletonName[kDeformableSkeletonNameSize] = {};
  CSkeleton* m_skeleton = nullptr;
  char m_name[kDeformableNameSize] = {};
  int32_t m_childBones[kDeformableMaxBones];
  int32_t m_headerSize = 0;
  uint8_t m_headerOnly = 0;
  /// The file's bone count (tables above hold that many entries).
  int32_t m_boneCount = 0;

  friend class CDeformableModelReader;
};
