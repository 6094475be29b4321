// Reading ".smb" model files and package chunks into a CModel, and freeing
// what a model owns. Every count read from a file is checked against what
// it may index before anything is allocated or indexed with it.

#include <cstdint>
#include <cstring>
#include <new>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/core/str_list.h"
#include "base/io/asset_dependency_list.h"
#include "base/io/content_name.h"
#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "base/io/stream.h"
#include "render/material.h"
#include "render/material_cache.h"
#include "render/mesh.h"
#include "render/render_device.h"
#include "scene/model.h"
#include "world/bounding_volume_tree.h"

namespace {

// Most collision and tag parts: the part tree stores parents in 16 bits, so
// no part index may reach 65535.
constexpr int64_t kMaxTotalParts = 65535;
// Most palette entries and frames a file may claim; the frame data must
// also stay within 2 GB.
constexpr uint32_t kMaxMaterials = 65535;
constexpr int64_t kMaxFrameBytes = 0x7FFFFFFF;

// Builds the word from bytes stored lowest first, so the result does not depend on the machine's
// byte order: 01 02 00 00 reads as 0x0201, or 513. A short read leaves out untouched, so callers
// must test the result.
bool readWord(CInStream* stream, uint32_t* out) {
  uint8_t b[4];
  if (stream->read(b, 4) != 4) {
    return false;
  }
  *out = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
  return true;
}

bool readFloat(CInStream* stream, float* out) {
  uint32_t word;
  if (!readWord(stream, &word)) {
    return false;
  }
  std::memcpy(out, &word, 4);
  return true;
}

// Two bytes, lowest first: 34 12 reads as 0x1234. Face indices and part tree entries are stored
// this way.
bool readHalf(CInStream* stream, uint16_t* out) {
  uint8_t b[2];
  if (stream->read(b, 2) != 2) {
    return false;
  }
  *out = static_cast<uint16_t>(b[0] | b[1] << 8);
  return true;
}

bool readVector(CInStream* stream, CVector* out) {
  return readFloat(stream, &out->x) && readFloat(stream, &out->y) && readFloat(stream, &out->z);
}

// A 48-byte name; the rest of the buffer is kept as stored. A name that
// fills its field without a terminating zero is refused.
bool readName(CInStream* stream, char* out, String* error, const char* what) {
  if (stream->read(out, kModelNameSize) != kModelNameSize) {
    error->sprintf("CModel - file ends inside a %s name", what);
    return false;
  }
  // The names lie end to end in nameBlock, so one without a zero would run on into the next slot
  // when used as a C string.
  if (std::memchr(out, 0, kModelNameSize) == nullptr) {
    error->sprintf("CModel - %s name is not terminated inside its %d bytes", what, kModelNameSize);
    return false;
  }
  return true;
}

// True when the stream holds at least count bytes from its position: the
// last of them is there to be read. Asked without moving the stream.
bool holdsBytes(CInStream* stream, int64_t count) {
  if (count <= 0) {
    return true;
  }
  // From position 100 with 10 bytes wanted, the last one is at 109. The sum is made in 64 bits
  // because it can pass INT32_MAX, and getCharAt takes a 32-bit position.
  const int64_t last = int64_t{stream->tell()} + count - 1;
  return last <= INT32_MAX && stream->getCharAt(static_cast<int32_t>(last)) >= 0;
}

bool shortRead(String* error, const char* what) {
  error->sprintf("CModel - file ends inside the %s", what);
  return false;
}

// Only CMaterialGen3 materials are handed back to the cache. Null is passed over, since a palette
// slot stays null until its material is read.
void releaseMaterial(CMaterialBase* material) {
  if (material != nullptr && material->asGen3() != nullptr) {
    CMaterialCache::removeReference(material->asGen3());
  }
}

}  // namespace

// Reads one mesh in file order: version, surface code, counts, vertices, face indices, face flags
// and the volume tree. The first reading allocates the arrays; a later one must bring the same
// counts and refills them in place. Short or inconsistent data gives false with a message, a wrong
// version is fatal.
bool CCollisionMesh::loadBinary(CInStream* stream, String* error) {
  uint32_t version = 0;
  if (!readWord(stream, &version)) {
    return shortRead(error, "collision mesh version");
  }
  if (version != kCollisionMeshVersion) {
    FATAL_ERROR("CCollisionMesh::loadBinary - Bad version %d must be %d", static_cast<int32_t>(version),
                static_cast<int32_t>(kCollisionMeshVersion));
  }
  uint32_t code = 0, vertices32 = 0, faces32 = 0;
  if (!readWord(stream, &code) || !readWord(stream, &vertices32) || !readWord(stream, &faces32)) {
    return shortRead(error, "collision mesh counts");
  }
  // Faces index vertices with 16 bits; more vertices could never be used.
  if (vertices32 > 65536 || faces32 > 0x7FFFFFFF / 8) {
    error->sprintf("CModel - collision mesh counts out of range (%u vertices, %u faces)", vertices32,
                   faces32);
    return false;
  }
  const int32_t newVertices = static_cast<int32_t>(vertices32);
  // At most 0x7FFFFFFF / 8 = 268435455 faces get this far, so 3 * faceCount is at most 805306365
  // and the index loop below stays within int32_t.
  const int32_t newFaces = static_cast<int32_t>(faces32);
  const bool empty = vertices == nullptr && faces == nullptr;
  // Existing arrays keep their size, and the loops below run to the counts, so other counts would
  // not fit them.
  if (!empty && (newVertices != vertexCount || newFaces != faceCount)) {
    error->sprintf("CModel - collision mesh read again with other counts (%d, %d)", newVertices,
                   newFaces);
    return false;
  }
  surfaceCode = code;
  if (empty) {
    // Each array for its own count: a mesh may carry vertices without faces.
    vertexCount = newVertices;
    faceCount = newFaces;
    if (vertexCount > 0) {
      vertices = new (std::nothrow) CVector[vertexCount];
      if (vertices == nullptr) FATAL_ERROR("CModel::allocCollisionMemory - Out of memory");
    }
    if (faceCount > 0) {
      faces = new (std::nothrow) uint16_t[3 * static_cast<size_t>(faceCount)];
      faceFlags = new (std::nothrow) uint8_t[faceCount];
      if (faces == nullptr || faceFlags == nullptr) {
        FATAL_ERROR("CModel::allocCollisionMemory - Out of memory");
      }
      std::memset(faceFlags, 255, static_cast<size_t>(faceCount));
    }
  }
  for (int32_t i = 0; i < vertexCount; ++i) {
    if (!readVector(stream, &vertices[i])) {
      return shortRead(error, "collision vertices");
    }
  }
  for (int32_t i = 0; i < 3 * faceCount; ++i) {
    if (!readHalf(stream, &faces[i])) {
      return shortRead(error, "collision faces");
    }
    // Checked as each index arrives, so users of the mesh can look up vertices directly. Three
    // indices make a face: index 7 belongs to face 7 / 3 = 2. A mesh without vertices refuses
    // every index.
    if (faces[i] >= vertexCount) {
      error->sprintf("CModel - collision face %d names vertex %d of %d", i / 3, faces[i], vertexCount);
      return false;
    }
  }
  if (faceCount > 0 && stream->read(faceFlags, faceCount) != faceCount) {
    return shortRead(error, "collision face flags");
  }
  // The stream is read for a tree only when there are both vertices and faces. A tree from an
  // earlier reading is replaced, not refilled.
  if (vertexCount >= 1 && faceCount >= 1) {
    delete tree;
    tree = new CBoundingVolumeTree;
    tree->loadBinary(stream, reinterpret_cast<intptr_t>(this));
  }
  // The box is computed from the vertices. Emptying it first keeps a second reading from growing
  // the old box.
  bounds.setEmpty();
  for (int32_t i = 0; i < vertexCount; ++i) {
    bounds.includePoint(vertices[i]);
  }
  return true;
}

// Frees the meshes, names, palette and tables and leaves null pointers and zero counts, so the
// next loadHeader counts as a first reading and allocates again. The loops run to the counts,
// which is why those are cleared only afterwards.
void CModel::freeMemory() {
  for (SModelPart& part : parts) {
    if (part.mesh != nullptr) {
      part.mesh->free();
      delete part.mesh;
    }
  }
  parts.reset();
  delete[] partNames;
  partNames = nullptr;
  delete[] nameBlock;
  nameBlock = nullptr;
  for (int32_t i = 0; i < collisionPartCount; ++i) {
    delete collisionMeshes[i];
  }
  delete[] collisionMeshes;
  collisionMeshes = nullptr;
  for (int32_t i = 0; i < materialCount; ++i) {
    releaseMaterial(materialPalette[i]);
  }
  delete[] materialPalette;
  materialPalette = nullptr;
  materialCount = 0;
  collisionPartCount = 0;
  tagPartCount = 0;
  // With the part counts already zero this frees the animation tables, sets frameCount to 1 and
  // allocates nothing new.
  allocAnimationMemory(1);
  delete[] morphTargets;
  morphTargets = nullptr;
  morphTargetCount = 0;
}

// Each table's frames share one block, which the first frame's row points
// at: one allocation per table, however many frames.
void CModel::allocAnimationMemory(int32_t frames) {
  // The block is reachable only through row 0, so it has to go before the array of rows.
  if (partToWorldQuats != nullptr) {
    delete[] partToWorldQuats[0];
  }
  if (partToWorldVectors != nullptr) {
    delete[] partToWorldVectors[0];
  }
  delete[] partToWorldQuats;
  delete[] partToWorldVectors;
  delete[] partTree;
  partToWorldQuats = nullptr;
  partToWorldVectors = nullptr;
  partTree = nullptr;
  frameCount = frames;
  const int32_t total = getTotalPartCount();
  if (total == 0 || !isAnimated() || frames < 1) {
    return;
  }
  partTree = new (std::nothrow) uint16_t[total];
  if (partTree == nullptr) FATAL_ERROR("CModel::allocAnimationMemory - Out of memory for part tree");
  // Multiplied as size_t, since the product may be too large for int32_t. Three frames of 5 parts
  // need 15 entries per table, and row 2 then starts at entry 10.
  const size_t entries = static_cast<size_t>(frames) * static_cast<size_t>(total);
  partToWorldQuats = new (std::nothrow) CQuaternion*[frames];
  CQuaternion* quats = new (std::nothrow) CQuaternion[entries];
  if (partToWorldQuats == nullptr || quats == nullptr) {
    FATAL_ERROR("CModel::allocAnimationMemory - Out of memory for partToWorld quats");
  }
  partToWorldVectors = new (std::nothrow) CVector*[frames];
  CVector* vectors = new (std::nothrow) CVector[entries];
  if (partToWorldVectors == nullptr || vectors == nullptr) {
    FATAL_ERROR("CModel::allocAnimationMemory - Out of memory for partToWorld vectors");
  }
  for (int32_t f = 0; f < frames; ++f) {
    partToWorldQuats[f] = quats + static_cast<size_t>(f) * static_cast<size_t>(total);
    partToWorldVectors[f] = vectors + static_cast<size_t>(f) * static_cast<size_t>(total);
  }
}

// Expects a model with nothing allocated, because the old pointers are overwritten and not freed;
// loadHeader calls it on the first reading only. Running out of memory is fatal, so callers get no
// result to test.
void CModel::allocMemory(int32_t renderParts, int32_t collisionParts, int32_t tagParts,
                         int32_t materials) {
  parts.reserve(renderParts);
  for (int32_t i = 0; i < renderParts; ++i) {
    CMesh* mesh = new (std::nothrow) CMesh;
    if (mesh == nullptr) FATAL_ERROR("CModel::allocMemory - Out of memory");
    // The material index stays -1 until readParts stores one it has checked.
    parts.add(SModelPart{mesh, -1});
  }
  const int32_t total = renderParts + collisionParts + tagParts;
  // The slots are zeroed, so a part has an empty name until its own is read. partNames is set even
  // for a model without parts, and that is how loadHeader recognises a later reading.
  nameBlock = new (std::nothrow) char[static_cast<size_t>(total) * kModelNameSize + 1]();
  partNames = new (std::nothrow) char*[total + 1];
  if (nameBlock == nullptr || partNames == nullptr) FATAL_ERROR("CModel::allocMemory - Out of memory");
  for (int32_t i = 0; i < total; ++i) {
    partNames[i] = nameBlock + static_cast<size_t>(i) * kModelNameSize;
  }
  collisionPartCount = collisionParts;
  tagPartCount = tagParts;
  if (collisionParts > 0) {
    collisionMeshes = new (std::nothrow) CCollisionMesh*[collisionParts];
    if (collisionMeshes == nullptr) FATAL_ERROR("CModel::allocMemory - Out of it!");
    for (int32_t i = 0; i < collisionParts; ++i) {
      collisionMeshes[i] = new (std::nothrow) CCollisionMesh;
      if (collisionMeshes[i] == nullptr) FATAL_ERROR("CModel::allocMemory - Out of it!");
    }
  }
  materialCount = materials;
  if (materials > 0) {
    // Zeroed so that freeMemory and cacheMaterials can recognise a slot whose material was never
    // read.
    materialPalette = new (std::nothrow) CMaterialBase*[materials]();
    if (materialPalette == nullptr) {
      FATAL_ERROR("CModel::allocMemory - Out of memory for material palette");
    }
  }
}

// Reads everything ahead of the mesh data: versions, dependency list, counts, materials and parts,
// then padding. Nothing is allocated before the counts have passed their checks. After a failure,
// what was allocated stays on the model until freeMemory.
bool CModel::loadHeader(CInStream* stream, String* error) {
  // Alignment and headerSize are measured from here, because a header need not begin at position 0
  // of its stream.
  const int32_t start = stream->tell();
  if (start < 0) {
    error->sprintf("CModel - the stream has no position");
    return false;
  }
  static const char* const kVersionNames[5] = {".SMB", "material", "mesh", "render packet",
                                               "collision mesh"};
  const uint32_t expected[5] = {kModelFileVersion, kMaterialVersion, kModelMeshVersion,
                                kModelPacketVersion, kCollisionMeshVersion};
  for (int32_t i = 0; i < 5; ++i) {
    uint32_t version = 0;
    if (!readWord(stream, &version)) {
      return shortRead(error, "version words");
    }
    if (version != expected[i]) {
      error->sprintf("CModel - Incorrect %s file version %d - current version is %d", kVersionNames[i], static_cast<int32_t>(version), static_cast<int32_t>(expected[i]));
      return false;
    }
  }
  skipAssetDependencyList(stream);
  uint32_t counts[5];
  float rate = 0.0f;
  for (uint32_t& count : counts) {
    if (!readWord(stream, &count)) {
      return shortRead(error, "counts");
    }
  }
  if (!readFloat(stream, &rate)) {
    return shortRead(error, "frame rate");
  }
  const uint32_t renderParts = counts[0], collisionParts = counts[1], tagParts = counts[2];
  const uint32_t materials = counts[3], frames = counts[4];
  if (renderParts > static_cast<uint32_t>(kMaxModelRenderParts)) {
    error->sprintf("CModel - %u render parts, at most %d", renderParts, kMaxModelRenderParts);
    return false;
  }
  // Added in 64 bits: in 32 bits, counts of 0xFFFFFFFF and 2 would wrap round to 1 and pass the
  // limit.
  const int64_t total = int64_t{renderParts} + collisionParts + tagParts;
  if (total >= kMaxTotalParts) {
    error->sprintf("CModel - %lld parts, fewer than %lld allowed", static_cast<long long>(total),
                   static_cast<long long>(kMaxTotalParts));
    return false;
  }
  if (materials > kMaxMaterials) {
    error->sprintf("CModel - %u materials, at most %u", materials, kMaxMaterials);
    return false;
  }
  // A single-frame model with tags carries frame data too. readParts takes seven floats, 28 bytes,
  // per part and frame, so 3 frames of 5 parts occupy 420 bytes.
  const bool animated = frames > 1 || tagParts >= 1;
  const int64_t frameBytes = animated ? int64_t{frames} * total * kPartFrameBytes : 0;
  if (frames == 0 || frameBytes > kMaxFrameBytes) {
    error->sprintf("CModel - bad frame count %u", frames);
    return false;
  }
  // The frames are allocated before they are read and lie in this header:
  // a count whose frames the rest of the stream cannot hold is damage.
  if (!holdsBytes(stream, frameBytes)) {
    error->sprintf("CModel - %u frames of %lld parts need %lld bytes, more than the file holds",
                   frames, static_cast<long long>(total), static_cast<long long>(frameBytes));
    return false;
  }

  // The render part count alone is not enough, since a model may consist only of collision or tag
  // parts; partNames is set for those as well.
  const bool firstReading = parts.count() == 0 && partNames == nullptr;
  if (firstReading) {
    allocMemory(static_cast<int32_t>(renderParts), static_cast<int32_t>(collisionParts),
                static_cast<int32_t>(tagParts), static_cast<int32_t>(materials));
    allocAnimationMemory(static_cast<int32_t>(frames));
  } else if (parts.count() != static_cast<int32_t>(renderParts) ||
             collisionPartCount != static_cast<int32_t>(collisionParts) ||
             tagPartCount != static_cast<int32_t>(tagParts) ||
             materialCount != static_cast<int32_t>(materials) ||
             frameCount != static_cast<int32_t>(frames)) {
    // A later reading refills arrays of the old sizes, so other counts would write outside them.
    FATAL_ERROR("CModel::loadHeader - Streaming, but part counts do not match");
  }
  frameRate = rate;

  for (int32_t i = 0; i < materialCount; ++i) {
    // A later reading still has to read the materials to move the stream past them. The palette
    // keeps those it has, and the new reference is given back.
    CMaterialGen3* material = CMaterialCache::readMaterial(stream, geometryTypes);
    if (firstReading) {
      materialPalette[i] = material;
    } else {
      CMaterialCache::removeReference(material);
    }
  }
  if (!readParts(stream, firstReading, error)) {
    return false;
  }
  // Padding counts from the start of the header: one of 37 bytes skips 11 more to reach 48. The
  // mesh data for loadPartData begins there.
  while ((stream->tell() - start) % 16 != 0) {
    if (stream->getChar() < 0) {
      return shortRead(error, "header alignment");
    }
  }
  headerSize = stream->tell() - start;
  return true;
}

// The file's order is not the index order. It gives collision parts, tags, bounds and then render
// parts, while partNames holds render, collision and tag parts. With 2 render parts and 1
// collision part, the first name read goes to slot 2 and the first tag to slot 3.
bool CModel::readParts(CInStream* stream, bool firstReading, String* error) {
  const int32_t renderParts = parts.count();
  const int32_t total = getTotalPartCount();
  for (int32_t i = 0; i < collisionPartCount; ++i) {
    if (!readName(stream, partNames[renderParts + i], error, "collision part") ||
        !collisionMeshes[i]->loadBinary(stream, error)) {
      return false;
    }
  }
  for (int32_t i = 0; i < tagPartCount; ++i) {
    if (!readName(stream, partNames[renderParts + collisionPartCount + i], error, "tag part")) {
      return false;
    }
  }
  if (!readVector(stream, &bounds.min) || !readVector(stream, &bounds.max)) {
    return shortRead(error, "bounds");
  }
  for (int32_t i = 0; i < renderParts; ++i) {
    uint32_t index = 0;
    if (!readName(stream, partNames[i], error, "render part")) {
      return false;
    }
    if (!readWord(stream, &index)) {
      return shortRead(error, "render part material index");
    }
    // Compared unsigned, so a stored 0xFFFFFFFF is refused as too large instead of passing as -1.
    if (index >= static_cast<uint32_t>(materialCount)) {
      error->sprintf("CModel - render part %d names material %u of %d", i, index, materialCount);
      return false;
    }
    parts[i].materialIndex = static_cast<int32_t>(index);
    // On a later reading the mesh still holds its earlier contents and is reset before its header
    // is read again.
    if (!firstReading) {
      parts[i].mesh->reset();
    }
    parts[i].mesh->loadHeader(stream);
  }
  // Without animation or parts, allocAnimationMemory left the tables null, so there is nothing to
  // read into.
  if (!isAnimated() || total == 0) {
    return true;
  }
  for (int32_t i = 0; i < total; ++i) {
    if (!readHalf(stream, &partTree[i])) {
      return shortRead(error, "part tree");
    }
    // A part without a parent carries kNoParentPart; any other value must be an index among this
    // model's parts.
    if (partTree[i] != kNoParentPart && partTree[i] >= total) {
      error->sprintf("CModel - part %d has parent %d of %d parts", i, partTree[i], total);
      return false;
    }
  }
  for (int32_t f = 0; f < frameCount; ++f) {
    for (int32_t i = 0; i < total; ++i) {
      CQuaternion& q = partToWorldQuats[f][i];
      if (!readFloat(stream, &q.w) || !readFloat(stream, &q.x) || !readFloat(stream, &q.y) ||
          !readFloat(stream, &q.z) || !readVector(stream, &partToWorldVectors[f][i])) {
        return shortRead(error, "frames");
      }
    }
  }
  return true;
}

// Needs the stream where a successful loadHeader left it, because the meshes' data follows in
// render part order.
void CModel::loadPartData(CInStream* stream) {
  // One take of the render lock for every part's buffers (see
  // CDeformableModel::loadData).
  CRenderLockScope lock;
  for (SModelPart& part : parts) {
    part.mesh->loadData(stream);
  }
}

// Stops at the first failure, with the materials before it already loaded. Entries that are not
// CMaterialGen3 are skipped and do not count as failures.
bool CModel::cacheMaterials(String* error, CStrList* warnings, int32_t flag) {
  for (int32_t i = 0; i < materialCount; ++i) {
    CMaterialBase* base = materialPalette[i];
    if (base == nullptr) {
      error->sprintf("materialPal[%d] == NULL, materialCount = %d", i, materialCount);
      return false;
    }
    CMaterialGen3* material = base->asGen3();
    if (material != nullptr && !material->load(true, flag, error, warnings)) {
      return false;
    }
  }
  return true;
}

// Loads a model file by name, header first and mesh data second. The name is checked before any
// member changes, so a refused name leaves the model as it was.
bool CModel::load(const char* modelName, String* error, CStrList* warnings) {
  (void)warnings;
  const int32_t length = static_cast<int32_t>(std::strlen(modelName));
  if (length > kMaxModelNameLength) {
    error->sprintf("Name %s is %d characters long. Max is %d", modelName, length, kMaxModelNameLength);
    return false;
  }
  if (!isContentRelativeName(modelName)) {
    error->sprintf("CModel - model name %s is not a relative content name", modelName);
    return false;
  }
  std::memset(name, 0, sizeof name);
  std::memcpy(name, modelName, static_cast<size_t>(length));
  char fileName[kMaxPath];
  // The extra byte copies the terminating zero. Only this copy gets the model extension; the name
  // member keeps the text as given.
  std::memcpy(fileName, modelName, static_cast<size_t>(length) + 1);
  replaceExtension(fileName, kModelExtension);
  CInStreamFile file;
  if (!file.openInFolder(kModelFolder, fileName, true)) {
    error->sprintf("Can't open file %s\\%s", kModelFolder, fileName);
    return false;
  }
  if (!loadHeader(&file, error)) {
    file.close();
    return false;
  }
  loadPartData(&file);
  file.close();
  return true;
}
