// Reading a set file into the one portal set, and freeing it again.
//
// The reader checks every read and every count before it reads what the
// count sizes; indices that name records read later (probes, lights,
// doorways, brush placements) are checked once those records are in. The
// first fault ends the load with a text naming it; the caller unloads, so a
// failed load leaves nothing behind. Mesh headers and tree blocks have their
// own loaders, which stop the program on a damaged block of their own files:
// here the set checks each mesh header before its loader sees it and reads
// the trees with the tree's reporting reader, so damage there fails the load
// like any other. The streamed geometry is measured against the room's
// stated size first, so a file cut short there fails with a text instead.

#include <algorithm>
#include <cstring>

#include "ai/nav_mesh.h"
#include "base/core/string_utils.h"
#include "base/io/content_name.h"
#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "base/io/stream.h"
#include "render/material.h"
#include "render/material_cache.h"
#include "render/mini3d.h"
#include "render/render_device.h"
#include "render/vertex_types.h"
#include "script/script_vm.h"
#include "world/light_list.h"
#include "world/portal_light.h"
#include "world/portal_set.h"
#include "world/water.h"

namespace {

constexpr int32_t kMaxSkyLayers = 50;
constexpr uint32_t kMaxExtraTextures = 1024;
constexpr uint32_t kMaxRoomMeshes = 4096;
/// Part indices of the collision trees are 11 bits.
constexpr uint32_t kMaxRoomParts = 2048;
constexpr uint32_t kMaxProbes = 4096;
/// Room visibility walks at most this many doorways.
constexpr uint32_t kMaxDoorways = 1000;
constexpr uint32_t kMaxBrushMeshes = 4096;
constexpr uint32_t kMaxBrushPlacements = 65536;
/// Child indices are 16-bit.
constexpr uint32_t kMaxBspNodes = 32767;
/// Geometry type mask the set's materials must support.
constexpr uint32_t kSetMaterialGeometryTypes = 4;

struct SVersionCheck {
  uint32_t expected;
  const char* message;
};

// One word each, read in this order at the start of the file, 36 bytes in all. Both loadFromStream
// and readSetHeader walk the table, so a change here changes what both accept.
const SVersionCheck kVersionChecks[9] = {
    {kSetFileVersion, "Wrong .BST version %d, current version is %d."},
    {kSetTextureVersion, "Wrong Texture version %d, current version is %d"},
    {kSetMaterialVersion, "Wrong Material version %d, current version is %d"},
    {kSetMeshVersion, "Wrong mesh version %d, current version is %d"},
    {kSetPacketVersion, "Wrong render packet version %d, current version is %d"},
    {kSetBreakerVersion, "Wrong breaker version %d, current version is %d"},
    {kSetBreakerPropertiesVersion, "Wrong breaker properties version %d, current version is %d"},
    {kSetEventVersion, "Wrong event version %d, current version is %d"},
    {kSetLightPropertiesVersion, "Wrong light properties version %d, current version is %d"},
};

// Checked little-endian reads; the first failure is kept as the fault.
class CSetReader {
 public:
  // Keeps references to the stream and to the caller's error text, so a fault lands in that text
  // at once and both must outlive the reader. A negative length means unknown.
  CSetReader(CInStream& in, String& fault, int64_t length) : in_(in), fault_(fault), length_(length) {}

  bool ok() const { return ok_; }
  CInStream& stream() { return in_; }
  String& fault() { return fault_; }

  // Later faults are dropped, since they may just follow from the first. The result is false in
  // every case, so a caller can report and leave in one return statement.
  bool fail(const char* text) {
    if (ok_) fault_ = text;
    ok_ = false;
    return false;
  }
  bool failFormatted(const String& text) { return fail(text.c_str()); }

  // After a fault nothing more is read, so chained reads stop at the first bad one. A short read
  // is a fault even if some bytes came; a count of zero succeeds without touching the stream.
  bool bytes(void* out, int32_t count, const char* what) {
    if (!ok_) return false;
    if (count > 0 && in_.read(out, count) != count) {
      return failFormatted(String::makeFormatted("Unexpected end of file reading %s.", what));
    }
    return true;
  }
  bool u32(uint32_t& out, const char* what) {
    uint8_t b[4];
    if (!bytes(b, 4, what)) return false;
    out = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
  }
  bool i32(int32_t& out, const char* what) {
    uint32_t w = 0;
    if (!u32(w, what)) return false;
    out = static_cast<int32_t>(w);
    return true;
  }
  bool u16(uint16_t& out, const char* what) {
    uint8_t b[2];
    if (!bytes(b, 2, what)) return false;
    out = static_cast<uint16_t>(b[0] | b[1] << 8);
    return true;
  }
  bool i16(int16_t& out, const char* what) {
    uint16_t w = 0;
    if (!u16(w, what)) return false;
    out = static_cast<int16_t>(w);
    return true;
  }
  bool f32(float& out, const char* what) {
    // The word's bits are taken over unchanged: bytes 00 00 80 3F give 0x3F800000, which is 1.0f.
    // Going through u32 makes the result independent of the machine's byte order.
    uint32_t w = 0;
    if (!u32(w, what)) return false;
    std::memcpy(&out, &w, 4);
    return true;
  }
  bool vec(CVector& out, const char* what) {
    return f32(out.x, what) && f32(out.y, what) && f32(out.z, what);
  }
  bool box(CBoundingBox& out, const char* what) { return vec(out.min, what) && vec(out.max, what); }
  bool flag(uint8_t& out, const char* what) {
    uint32_t w = 0;
    if (!u32(w, what)) return false;
    out = w != 0 ? 1 : 0;
    return true;
  }
  /// A count that must not exceed limit.
  bool count(uint32_t& out, uint32_t limit, const char* what) {
    if (!u32(out, what)) return false;
    // The limit itself passes: with kMaxDoorways at 1000, 1000 doorways load and 1001 fail.
    // Callers size their tables from out, so they must stop when this returns false.
    if (out > limit) {
      return failFormatted(
          String::makeFormatted("Too many %s (%u, at most %u).", what, out, limit));
    }
    return true;
  }
  /// A fixed name field that must hold its terminator.
  bool name(char* out, int32_t size, const char* what) {
    if (!bytes(out, size, what)) return false;
    if (std::memchr(out, 0, static_cast<size_t>(size)) == nullptr) {
      out[size - 1] = '\0';
      return failFormatted(String::makeFormatted("Unterminated %s.", what));
    }
    return true;
  }
  /// A texture record: reference (leading word, slot, 64-byte name), 28 bytes
  /// of description. The name must be terminated and relative.
  bool texture(STextureRecord& out, const char* what) {
    uint32_t leading = 0, slot = 0;
    if (!u32(leading, what) || !u32(slot, what)) return false;
    out.ref.unused = static_cast<int32_t>(leading);
    out.ref.slot = static_cast<int32_t>(slot);
    if (!name(out.ref.name, static_cast<int32_t>(sizeof(out.ref.name)), what)) return false;
    if (!bytes(out.info, 28, what)) return false;
    return checkContentName(out.ref.name, what);
  }
  bool checkContentName(const char* text, const char* what) {
    // An empty name passes, as a record may name no texture; other names must be relative content
    // paths.
    if (text[0] != '\0' && !isContentRelativeName(text)) {
      return failFormatted(String::makeFormatted("Bad %s name '%s'.", what, text));
    }
    return true;
  }
  /// True when count more bytes lie in the stream (always for a stream of
  /// unknown length).
  bool available(int64_t count, const char* what) {
    if (!ok_) return false;
    if (length_ < 0 || count <= 0) return true;
    const int32_t at = in_.tell();
    // The sum is made in 64 bits so a large count cannot wrap. With length 1000 and position 900,
    // 100 bytes pass and 101 fail.
    if (at < 0 || int64_t(at) + count > length_) {
      return failFormatted(String::makeFormatted("Unexpected end of file reading %s.", what));
    }
    return true;
  }
  int64_t length() const { return length_; }
  /// Bytes from the position to the end of the stream; -1 when unknown.
  int64_t bytesLeft() {
    const int32_t at = in_.tell();
    if (length_ < 0 || at < 0) return -1;
    return at < length_ ? length_ - at : 0;
  }

  // Reads the bytes away instead of seeking, so a file that ends too early is noticed here. 328
  // bytes go in two pieces, 256 and 72. A count of zero or less succeeds at once.
  bool skip(int32_t count, const char* what) {
    uint8_t scratch[256];
    while (count > 0) {
      const int32_t n = count < 256 ? count : 256;
      if (!bytes(scratch, n, what)) return false;
      count -= n;
    }
    return true;
  }

 private:
  CInStream& in_;
  String& fault_;
  int64_t length_;
  bool ok_ = true;
};

// A mesh header: version, box, packet header (version, data size, 22 slots
// of 3 words, 4 words of counts, the last the morph count) and 10 bytes per
// morph header (index, channel, vertex count). The mesh loader stops the
// program on a short or damaged header, so the set reads it whole (checked),
// checks what that loader would stop on, and hands it over from memory.
constexpr int32_t kMeshPacketVersionAt = 4 + 24;
// Each offset builds on the one before: with 22 slots the slots start at 36, the counts at 36 +
// 264 = 300, and the fixed part ends at 316.
constexpr int32_t kMeshSlotsAt = kMeshPacketVersionAt + 4 + 4;
constexpr int32_t kMeshCountsAt = kMeshSlotsAt + kVertexSlotCount * 12;
constexpr int32_t kMeshHeaderFixedBytes = kMeshCountsAt + 16;
constexpr int32_t kMorphHeaderBytes = 10;
constexpr int32_t kMaxMeshMorphs = 1024;
/// The packet loader's limit on a packet's vertex and face bytes together.
constexpr uint64_t kMaxMeshDataBytes = 0x7FFFFFFF;

// There is no bounds check: the caller must have sized b to at least at + 4 bytes. Each byte is
// widened to unsigned before the shift, so a high top byte does not run into a sign bit.
uint32_t wordAt(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

// The block must already hold the fixed part and a record for each of the morphs. Whatever passes
// here goes to the mesh loader, which stops the program on a bad header, so a new check in that
// loader needs its match here.
bool checkMeshHeader(CSetReader& r, const std::vector<uint8_t>& block, int32_t morphs) {
  const uint32_t meshVersion = wordAt(block, 0);
  if (meshVersion != kSetMeshVersion) {
    return r.failFormatted(String::makeFormatted(
        "Bad mesh header: mesh version %u, current version is %u.", meshVersion, kSetMeshVersion));
  }
  const uint32_t packetVersion = wordAt(block, kMeshPacketVersionAt);
  if (packetVersion != kSetPacketVersion) {
    return r.failFormatted(String::makeFormatted(
        "Bad mesh header: render packet version %u, current version is %u.", packetVersion,
        kSetPacketVersion));
  }
  CVertexDescription layout;
  layout.clear();
  for (int32_t i = 0; i < kVertexSlotCount; ++i) {
    // A slot's first word is its offset and its third its type; the second is not read. For slot 2
    // they lie at 36 + 24 = 60 and at 68.
    layout.slots[i].offset = wordAt(block, size_t(kMeshSlotsAt + 12 * i));
    layout.slots[i].type = wordAt(block, size_t(kMeshSlotsAt + 12 * i + 8));
  }
  const CVertexDescription* description = findVertexDescription(layout);
  if (description == nullptr) return r.fail("Bad mesh header: unknown vertex layout.");
  const int32_t vertices = static_cast<int32_t>(wordAt(block, kMeshCountsAt));
  const int32_t faces = static_cast<int32_t>(wordAt(block, kMeshCountsAt + 4));
  // The products are made in 64 bits because large counts could wrap in 32. 1000 vertices of 32
  // bytes and 2000 faces need 32000 + 12000 = 44000 bytes.
  if (vertices < 0 || faces < 0 ||
      uint64_t(vertices) * description->vertexSize + uint64_t(faces) * 6u > kMaxMeshDataBytes) {
    return r.failFormatted(String::makeFormatted("Bad mesh header: %d vertices, %d faces.",
                                                 vertices, faces));
  }
  // A target's vertices are allocated as its header is read; their data lies
  // later in this file, so a count the file cannot hold is damage. The
  // packet loader also stops on a target with more vertices than the packet
  // or on packet data past its ceiling.
  const uint64_t fileBytes = r.length() >= 0 ? uint64_t(r.length()) : kMaxMeshDataBytes;
  uint64_t packetBytes = uint64_t(vertices) * description->vertexSize + uint64_t(faces) * 6u;
  for (int32_t m = 0; m < morphs; ++m) {
    // The vertex count is the last word of the 10-byte record, after 6 bytes of index and channel:
    // for target 2 it lies at 316 + 20 + 6 = 342.
    const int32_t count =
        static_cast<int32_t>(wordAt(block, size_t(kMeshHeaderFixedBytes + kMorphHeaderBytes * m + 6)));
    const uint64_t bytes = uint64_t(count) * uint64_t(kMorphVertexBytes);
    packetBytes += bytes;
    if (count < 0 || count > vertices || bytes > fileBytes || packetBytes > kMaxMeshDataBytes) {
      return r.failFormatted(String::makeFormatted(
          "Bad mesh header: morph target %d has %d vertices.", m, count));
    }
  }
  return true;
}

// Two reads are needed, because the length of the second part depends on the morph count in the
// last word of the first. The block is the caller's scratch buffer and is resized for each mesh,
// so readRoom can pass the same one again and nothing in it lasts beyond the call.
bool readMeshHeader(CSetReader& r, CMesh& mesh, std::vector<uint8_t>& block) {
  block.resize(kMeshHeaderFixedBytes);
  if (!r.bytes(block.data(), kMeshHeaderFixedBytes, "a mesh header")) return false;
  const int32_t morphs = static_cast<int32_t>(wordAt(block, kMeshHeaderFixedBytes - 4));
  if (morphs > kMaxMeshMorphs) return r.fail("Bad morph count in a mesh header.");
  if (morphs > 0) {
    block.resize(size_t(kMeshHeaderFixedBytes) + size_t(morphs) * kMorphHeaderBytes);
    if (!r.bytes(block.data() + kMeshHeaderFixedBytes, morphs * kMorphHeaderBytes, "a mesh header")) {
      return false;
    }
  }
  if (!checkMeshHeader(r, block, morphs)) return false;
  CInStreamMemory header(block.data(), static_cast<int32_t>(block.size()));
  mesh.loadHeader(&header);
  return true;
}

// The tree loader reads its block with read() alone: this stream hands it
// the header the set has already read and checked, then the set's stream.
class CPrefixedStream final : public CInStream {
 public:
  CPrefixedStream(const uint8_t* prefix, int32_t length, CInStream& rest)
      : prefix_(prefix), length_(length), rest_(rest) {}
  // Leaves the wrapped stream open, since the set goes on reading from it after the tree.
  bool close() override { return true; }
  int32_t getChar() override { return pos_ < length_ ? prefix_[pos_++] : rest_.getChar(); }
  int32_t getCharAt(int32_t) override { return -1; }
  int32_t peekChar() override { return pos_ < length_ ? prefix_[pos_] : rest_.peekChar(); }
  int32_t read(void* buffer, int32_t count) override {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count && pos_ < length_) out[done++] = prefix_[pos_++];
    if (done == count) return done;
    // A read across the border is joined: 12 bytes asked with an 8-byte prefix give 8 from the
    // prefix and 4 from the rest. If the rest fails after some prefix bytes, their number is
    // returned; with none, the rest's own result passes through.
    const int32_t got = rest_.read(out + done, count - done);
    return got > 0 ? done + got : (done > 0 ? done : got);
  }
  bool isOpen() override { return rest_.isOpen(); }
  int32_t eof() override { return pos_ < length_ ? 0 : rest_.eof(); }

 private:
  const uint8_t* prefix_;
  int32_t length_;
  int32_t pos_ = 0;
  CInStream& rest_;
};

// A collision tree block: version, stored size, records. The set checks the
// header; the records' length follows from their counts, so the tree's
// reporting reader reads them and a stored size that disagrees with them, or
// a damaged record, fails the load.
bool readTree(CSetReader& r, CBoundingVolumeTree& tree, intptr_t owner, const char* roomName) {
  uint8_t header[8];
  if (!r.bytes(header, 8, "a collision tree")) return false;
  const uint32_t version = uint32_t(header[0]) | uint32_t(header[1]) << 8 |
                           uint32_t(header[2]) << 16 | uint32_t(header[3]) << 24;
  if (version != kBvtVersion) {
    return r.failFormatted(
        String::makeFormatted("Wrong collision tree version %u, current version is %u.", version,
                              kBvtVersion));
  }
  const uint32_t size = uint32_t(header[4]) | uint32_t(header[5]) << 8 |
                        uint32_t(header[6]) << 16 | uint32_t(header[7]) << 24;
  if (size == 0) return true;  // an empty tree
  // The tree's reader takes the block from its first byte, so the 8 header bytes already taken
  // from the stream are put in front again.
  CPrefixedStream in(header, 8, r.stream());
  String fault;
  if (!tree.readBinary(&in, owner, fault)) {
    return r.failFormatted(String::makeFormatted("Damaged collision tree in room %s: %s.", roomName,
                                                 fault.c_str()));
  }
  return true;
}
// The asset dependency list: a 16-byte digest, then names (zero-terminated)
// each with a digest, ended by an empty name, then filler to a multiple of 4
// in the file.
bool skipDependencyList(CSetReader& r) {
  if (!r.skip(16, "the dependency list")) return false;
  // Each pass takes one name and its digest. The first byte decides: zero is the empty name that
  // ends the list and has no digest.
  for (;;) {
    uint8_t c = 0;
    if (!r.bytes(&c, 1, "the dependency list")) return false;
    if (c == 0) break;
    while (c != 0) {
      if (!r.bytes(&c, 1, "the dependency list")) return false;
    }
    if (!r.skip(16, "the dependency list")) return false;
  }
  const int32_t at = r.stream().tell();
  if (at < 0) return r.fail("The set stream cannot tell its position.");
  // The outer & 3 turns a 4 into 0 at an already aligned position: at 57 three bytes are skipped,
  // at 60 none.
  return r.skip((4 - (at & 3)) & 3, "the dependency list");
}

// Sky layer record sizes by kind: common block (328), then the kind's blocks.
int32_t skyRecordBytes(uint32_t kind) {
  constexpr int32_t common = 64 + 256 + 4 + 4;
  constexpr int32_t rotation = 24, placement = 28, size = 8, mesh = 128, drift = 28;
  // Whole records come to 492, 388, 392, 332 and 508 bytes for kinds 1 to 5. An unlisted kind
  // gives 0, so skipSkyBlock then takes no bytes beyond the kind word.
  switch (kind) {
    case 1: return common + 12 + mesh + rotation;
    case 2: return common + rotation + placement + size;
    case 3: return common + rotation + drift + 4 + size;
    case 4: return common + 4;
    case 5: return common + mesh + rotation + drift;
    default: return 0;
  }
}

// Used when no skyBoxReader is set. It has to leave the stream exactly behind the block, as the
// remaining set properties follow at once.
bool skipSkyBlock(CSetReader& r) {
  int32_t count = 0;
  if (!r.i32(count, "the sky box block")) return false;
  if (count < 0 || count > kMaxSkyLayers) {
    return r.failFormatted(String::makeFormatted("Bad sky layer count %d.", count));
  }
  for (int32_t i = 0; i < count; ++i) {
    uint32_t kind = 0;
    if (!r.u32(kind, "the sky box block") || !r.skip(skyRecordBytes(kind), "a sky layer")) {
      return false;
    }
  }
  return r.skip(12 + 12 + 50 * 4, "the sky box block");
}

bool readMaterials(CSetReader& r, CPortalSet& set) {
  uint32_t count = 0;
  if (!r.count(count, kMaxSetMaterials, "materials")) return false;
  for (uint32_t i = 0; i < count; ++i) {
    // The next byte is looked at without taking it: zero marks an embedded material, anything else
    // the start of a name. It stays in the stream for whichever reader follows.
    const int32_t next = r.stream().peekChar();
    if (next < 0) return r.fail("Unexpected end of file reading materials.");
    CMaterialGen3* material = nullptr;
    if (next != 0) {
      String name;
      if (!name.readBinaryDynamic(&r.stream(), -4)) {
        return r.fail("Unexpected end of file reading a material name.");
      }
      if (!r.checkContentName(name.c_str(), "material")) return false;
      String why;
      material = CMaterialCache::getMaterial(name.c_str(), kSetMaterialGeometryTypes, &why);
      if (material == nullptr) {
        return r.failFormatted(
            String::makeFormattedCut("Can't load material '%s'. %s", name.c_str(), why.c_str()));
      }
    } else {
      // An embedded material body, read by the material cache.
      material = CMaterialCache::readMaterial(&r.stream(), kSetMaterialGeometryTypes);
    }
    // The count rises with each stored material, so after a failure unload drops references for
    // exactly those that were stored. It passes over null entries.
    set.materials[set.materialCount++] = material;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (!r.u16(set.materialWords[i], "material words")) return false;
  }
  return true;
}

// Largest part index the room tree's triangles name, or -1 without triangles.
int32_t highestTreePart(const SBvtNode* node) {
  int32_t best = -1;
  int32_t depth = 0;
  // A stack of its own replaces recursion. Going down the tree leaves at most one waiting node per
  // level, so its size follows the depth limit.
  const SBvtNode* stack[kBvtMaxDepth + 2];
  if (node != nullptr) stack[depth++] = node;
  while (depth > 0) {
    const SBvtNode* n = stack[--depth];
    if (n->isLeaf()) {
      const SBvtLeaf* leaf = n->getLeaf();
      for (int32_t t = 0; leaf != nullptr && t < leaf->triangleCount; ++t) {
        best = std::max(best, static_cast<int32_t>(bvtTrianglePart(leaf->triangles[t])));
      }
      continue;
    }
    if (depth + 2 > kBvtMaxDepth + 2) break;
    if (n->child0 != nullptr) stack[depth++] = n->child0;
    if (n->getChild1() != nullptr) stack[depth++] = n->getChild1();
  }
  return best;
}

// Reads one room in the file's order. Neighbours, and the parts its tree names, are checked here
// because those counts are known; indices of probes, lights, doorways and brush placements wait
// for readBody. The set must have its final room count by now.
bool readRoom(CSetReader& r, CRoom& room, int32_t roomCount) {
  room.reset();
  std::vector<uint8_t> block;
  if (!r.name(room.name, kRoomNameBytes, "room name")) return false;
  uint32_t dropped = 0;
  if (!r.flag(room.outdoor, "a room") || !r.flag(room.visibilityFlag, "a room") ||
      !r.flag(room.showsSky, "a room") || !r.u32(room.roomWord1, "a room") ||
      !r.u32(room.roomWord2, "a room") || !r.u32(dropped, "a room") ||
      !r.u32(room.skyRenderWord, "a room")) {
    return false;
  }
  for (STextureRecord& t : room.textures) {
    if (!r.texture(t, "room texture")) return false;
    // The slot number from the file is dropped for these textures, which start at -1; the extra
    // textures below keep the number they were read with.
    t.ref.slot = -1;
  }
  uint32_t n = 0;
  if (!r.count(n, kMaxExtraTextures, "extra room textures")) return false;
  room.extraTextures.resize(n);
  for (STextureRecord& t : room.extraTextures) {
    if (!r.texture(t, "room texture")) return false;
  }
  if (!r.count(n, kMaxRoomProbeIndices, "probe indices of a room")) return false;
  room.probeIndexCount = static_cast<int32_t>(n);
  for (uint32_t i = 0; i < n; ++i) {
    if (!r.i32(room.probeIndices[i], "probe indices")) return false;
  }
  uint32_t meshCount = 0, partCount = 0;
  if (!r.count(meshCount, kMaxRoomMeshes, "room meshes") ||
      !r.count(partCount, kMaxRoomParts, "room parts")) {
    return false;
  }
  room.meshes.resize(meshCount);
  room.parts.resize(partCount);
  for (SRoomMesh& m : room.meshes) {
    char partName[kPartNameBytes];
    if (!r.u16(m.meshWord, "a room mesh") || !r.name(partName, kPartNameBytes, "mesh part name") ||
        !r.u32(m.flags, "a room mesh") || !r.u32(m.meshKind, "a room mesh")) {
      return false;
    }
    // Only the hash of the name is kept. Parts hash their names with the same seed 0, so a mesh
    // and its part can be matched by partHash.
    m.partHash = hashString(partName, 0);
    // A brush mesh stores a placement index where other meshes have a header; its geometry sits in
    // brushMeshes, reached through the placement's brushMesh.
    if (m.flags & kRoomMeshBrush) {
      uint32_t placement = 0;
      if (!r.u32(placement, "a brush placement index")) return false;
      // Checked before the cast so the index cannot turn negative; its upper bound waits until the
      // placements are read.
      if (placement > 0x7FFFFFFFu) return r.fail("Bad brush placement index.");
      m.brushPlacement = static_cast<int32_t>(placement);
    } else {
      if (!readMeshHeader(r, m.mesh, block)) return false;
    }
  }
  for (SRoomPart& p : room.parts) {
    char partName[kPartNameBytes];
    p = SRoomPart();
    if (!r.name(partName, kPartNameBytes, "part name") || !r.u32(p.partWord, "a room part") ||
        !r.u32(p.flags, "a room part") || !r.u32(p.partWord2, "a room part") ||
        !r.box(p.bounds, "a room part")) {
      return false;
    }
    p.partHash = hashString(partName, 0);
  }
  room.collisionTree = std::make_unique<CBoundingVolumeTree>();
  // The address of bvtRecord goes in as the owner value. It holds because rooms are allocated
  // singly and stay put until freeRooms.
  if (!readTree(r, *room.collisionTree, reinterpret_cast<intptr_t>(&room.bvtRecord), room.name)) {
    return false;
  }
  // Every triangle's part must be one of the room's parts.
  const int32_t highestPart = highestTreePart(room.collisionTree->root);
  // A tree without triangles gives -1 and passes even in a room without parts. With 6 parts, index
  // 5 passes and 6 fails.
  if (highestPart >= room.getPartCount()) {
    return r.failFormatted(String::makeFormatted(
        "The collision tree of room %s names part %d of %d.", room.name, highestPart,
        room.getPartCount()));
  }
  if (!r.count(n, kMaxRoomPotentiallyVisible, "potentially visible entries")) return false;
  room.potentiallyVisibleCount = static_cast<int32_t>(n);
  for (uint32_t i = 0; i < n; ++i) {
    if (!r.u32(room.potentiallyVisible[i], "potentially visible entries")) return false;
  }
  if (!r.count(n, kMaxRoomLightIndices, "light indices of a room")) return false;
  room.lightIndexCount = static_cast<int32_t>(n);
  for (uint32_t i = 0; i < n; ++i) {
    if (!r.i32(room.lightIndices[i], "light indices")) return false;
  }
  if (!r.count(n, kMaxRoomNeighbours, "neighbours of a room")) return false;
  room.neighbourCount = static_cast<int32_t>(n);
  for (uint32_t i = 0; i < n; ++i) {
    if (!r.i32(room.neighbours[i], "neighbours")) return false;
    if (room.neighbours[i] < 0 || room.neighbours[i] >= roomCount) {
      return r.failFormatted(String::makeFormatted("Room %s names neighbour %d of %d rooms.",
                                                   room.name, room.neighbours[i], roomCount));
    }
  }
  if (!r.u32(room.streamOffset, "a room") || !r.u32(room.streamSize, "a room") ||
      !r.box(room.bounds, "a room")) {
    return false;
  }
  // Every mesh and part starts switched on, whatever the file's flags say, and the change fields
  // are cleared to match.
  for (SRoomMesh& m : room.meshes) m.flags &= ~kRoomMeshDisabled;
  for (SRoomPart& p : room.parts) p.flags &= ~kRoomMeshDisabled;
  room.partsChanged = 0;
  room.partChangeTime = 0.0f;
  return true;
}

bool readProbe(CSetReader& r, SLightingProbe& p) {
  return r.vec(p.position, "a lighting probe") && r.vec(p.vector2, "a lighting probe") &&
         r.vec(p.vector3, "a lighting probe") && r.texture(p.map14, "probe texture") &&
         r.texture(p.map2, "probe texture");
}

bool readDoorway(CSetReader& r, SDoorway& d, int32_t roomCount) {
  d = SDoorway();
  if (!r.skip(124, "a doorway") || !r.i32(d.vertexCount, "a doorway")) return false;
  // The count is bounded by the size of the vertex array. The loop after it reads all vertex slots
  // of the record, used or not, so the fields behind them stay in step.
  if (d.vertexCount < 0 || d.vertexCount > kMaxDoorwayVertices) {
    return r.failFormatted(String::makeFormatted("Bad doorway vertex count %d.", d.vertexCount));
  }
  for (CVector& v : d.vertices) {
    if (!r.vec(v, "a doorway")) return false;
  }
  if (!r.u32(d.unusedWord, "a doorway") || !r.i32(d.roomA, "a doorway") ||
      !r.i32(d.roomB, "a doorway") || !r.i32(d.blockerCount, "a doorway") ||
      !r.i32(d.closedBlockers, "a doorway")) {
    return false;
  }
  // -1 passes as a side without a room; 0 to roomCount - 1 name real rooms.
  for (int32_t room : {d.roomA, d.roomB}) {
    if (room < -1 || room >= roomCount) {
      return r.failFormatted(
          String::makeFormatted("Doorway names room %d of %d rooms.", room, roomCount));
    }
  }
  if (d.blockerCount < 0 || d.closedBlockers < 0) return r.fail("Bad doorway blocker counts.");
  return true;
}

// Bytes CMesh::loadData will read for this mesh.
uint64_t meshDataBytes(const CMesh& mesh) {
  // Must agree with what loadData reads, as the size checks in readBody rest on it. 100 vertices
  // of 32 bytes, 50 faces and no morphs come to 3200 + 300 = 3500. The header must be loaded
  // first; it gives the counts and the description.
  uint64_t bytes = uint64_t(mesh.vertexCount) * (mesh.description ? mesh.description->vertexSize : 0) +
                   uint64_t(mesh.faceCount) * 6u;
  for (int32_t i = 0; i < mesh.morphCount; ++i) {
    bytes += uint64_t(mesh.morphTargets[i].vertexCount) * uint64_t(kMorphVertexBytes);
  }
  return bytes;
}

// Device buffers are made while the data loads: under the render lock.
void loadMeshData(CMesh& mesh, CInStream& in) {
  // A zero from lockRender means there is nothing to give back, so the unlock depends on it. The
  // geometry loop in readBody calls this while already holding the lock through its scope object.
  const uint32_t locked = CMini3D::lockRender();
  mesh.loadData(&in);
  if (locked != 0) CMini3D::unlockRender();
}

}  // namespace

// Fills the set in file order: versions, dependency list, properties, sky block, materials, then
// readBody for the rest. The old set is gone from the first line on. On false the set may be half
// filled, and the caller must unload it, as loadSet does.
bool CPortalSet::loadFromStream(CInStream& in, const char* fileName, String& error,
                                int64_t length) {
  unload();
  if (length < 0) {
    // Measured by seeking when the stream can (seek is non-zero on success).
    const int32_t at = in.tell();
    // The stream has to return to where it was, or the load could not go on. One that cannot seek
    // but has not moved is accepted with the length left negative, which turns off the checks
    // against the file's length.
    if (at >= 0 && in.seek(0, 2) != 0 && in.tell() >= at) {
      length = in.tell();
      if (in.seek(at, 0) == 0 || in.tell() != at) {
        error = "The set stream cannot seek.";
        return false;
      }
    } else if (at >= 0 && in.tell() != at) {
      error = "The set stream cannot seek.";
      return false;
    }
  }
  CSetReader r(in, error, length);
  for (const SVersionCheck& check : kVersionChecks) {
    uint32_t version = 0;
    if (!r.u32(version, "the header")) return false;
    if (version != check.expected) {
      return r.failFormatted(String::makeFormatted(check.message, static_cast<int32_t>(version),
                                                   static_cast<int32_t>(check.expected)));
    }
  }
  if (!skipDependencyList(r)) return false;

  // Set properties.
  float ambient[3], outdoor[3];
  int32_t fog[3];
  float fogBeginRead = 0.0f, fogEndRead = 0.0f, fogMaximumRead = 0.0f;
  if (!r.u32(levelInitWord, "the set properties") || !r.flag(levelFlag, "the set properties") ||
      !r.f32(ambient[0], "the set properties") || !r.f32(ambient[1], "the set properties") ||
      !r.f32(ambient[2], "the set properties") || !r.f32(outdoor[0], "the set properties") ||
      !r.f32(outdoor[1], "the set properties") || !r.f32(outdoor[2], "the set properties") ||
      !r.flag(moonLightFlag, "the set properties") || !r.u32(reservedWord1, "the set properties")) {
    return false;
  }
  // A skyBoxReader works on the raw stream, outside the checked reader, so its failure does not
  // show in r.ok(). It may give its own text; the general one fills in only when error is still
  // empty.
  const bool skyRead = skyBoxReader != nullptr ? skyBoxReader(in, error) : skipSkyBlock(r);
  if (!skyRead) {
    if (r.ok() && error.isEmpty()) error = "Damaged sky box block.";
    return false;
  }
  if (!r.u32(moonLightActorFlag, "the set properties") ||
      !r.flag(fogEnabled, "the set properties") || !r.i32(fog[0], "the set properties") ||
      !r.i32(fog[1], "the set properties") || !r.i32(fog[2], "the set properties") ||
      !r.f32(fogBeginRead, "the set properties") || !r.f32(fogEndRead, "the set properties") ||
      !r.f32(fogMaximumRead, "the set properties") ||
      !r.flag(volumetricFogEnabled, "the set properties") ||
      !r.i32(volumetricFogCount, "the set properties") ||
      !r.u32(volumetricFogWord1, "the set properties") ||
      !r.u32(volumetricFogWord2, "the set properties") ||
      !r.vec(volumetricFogVelocity, "the set properties") ||
      !r.flag(hasWaterFlag, "the set properties") ||
      !r.f32(waterSurfaceHeight, "the set properties")) {
    return false;
  }
  for (int32_t& v : waterReservedInts) {
    if (!r.i32(v, "the set properties")) return false;
  }
  if (!r.f32(waterOpacity, "the set properties") || !r.u32(waterClearWord, "the set properties")) {
    return false;
  }
  if (!waterMaterialName.readBinaryDynamic(&in, -4)) {
    return r.fail("Unexpected end of file reading the water material name.");
  }
  if (!r.checkContentName(waterMaterialName.c_str(), "water material")) return false;
  if (!r.f32(waterTileSizeU, "the set properties") || !r.f32(waterTileSizeV, "the set properties") ||
      !r.u32(waterWord, "the set properties") || !r.u32(reservedWord2, "the set properties") ||
      !r.u32(reservedWord3, "the set properties") ||
      !r.flag(largeAllOutdoorSetFlag, "the set properties") ||
      !r.u32(reservedWord4, "the set properties")) {
    return false;
  }
  // Colours and fog were held in locals and go in together through the setters, after the last
  // property has been read without a fault.
  setAmbient(ambient[0], ambient[1], ambient[2], 0.0f);
  setOutdoorAmbient(outdoor[0], outdoor[1], outdoor[2], 0.0f);
  setFog(fog[0], fog[1], fog[2], fogBeginRead, fogEndRead, fogMaximumRead, 0.0f);

  if (!readMaterials(r, *this)) return false;
  return readBody(in, fileName, error, length);
}

// Rooms come first because later sections check their room indices against roomCount. Some indices
// can only be tested once another section is in, so the order of the tests matters as much as the
// order of the reads.
bool CPortalSet::readBody(CInStream& in, const char* fileName, String& error, int64_t length) {
  CSetReader r(in, error, length);
  uint32_t count = 0;
  if (!r.count(count, kMaxSetRooms, "rooms")) return false;
  // allocMemory also clears breakers and doorways through freeRooms, so it has to run before those
  // sections are read.
  allocMemory(static_cast<int32_t>(count));
  for (int32_t i = 0; i < roomCount; ++i) {
    if (!readRoom(r, *rooms[i], roomCount)) return false;
  }

  // Lights.
  uint32_t n = 0;
  if (!r.u32(n, "the light count")) return false;
  if (!checkSetLightCount(n, &error)) return false;
  if (n > 0) {
    lights = new CPortalLight[n];
    // Set before the lights are read, so that freeLights hands all n to releaseObject even if one
    // of them fails to load.
    lightCount = static_cast<int32_t>(n);
    for (int32_t i = 0; i < lightCount; ++i) {
      if (!lights[i].loadBinary(&in, roomCount, &error)) return false;
    }
  }

  // Lighting probes and each room's table of their positions.
  if (!r.count(n, kMaxProbes, "lighting probes")) return false;
  probes.resize(n);
  for (SLightingProbe& p : probes) {
    if (!readProbe(r, p)) return false;
  }
  for (int32_t i = 0; i < roomCount; ++i) {
    CRoom& room = *rooms[i];
    room.probePositions.resize(static_cast<size_t>(room.probeIndexCount));
    for (int32_t k = 0; k < room.probeIndexCount; ++k) {
      const int32_t probe = room.probeIndices[k];
      if (probe < 0 || probe >= getProbeCount()) {
        return r.failFormatted(String::makeFormatted("Room %s names probe %d of %d probes.",
                                                     room.name, probe, getProbeCount()));
      }
      const SLightingProbe& p = probes[size_t(probe)];
      // An unusable probe keeps its place in the table with a special position, so entry k still
      // belongs to probeIndices[k].
      room.probePositions[size_t(k)].position =
          p.isUsable() ? p.position
                       : CVector(kUnusableProbePosition, kUnusableProbePosition,
                                 kUnusableProbePosition);
      room.probePositions[size_t(k)].probe = probe;
    }
  }

  // Doorways.
  if (!r.count(n, kMaxDoorways, "doorways")) return false;
  doorways.resize(n);
  for (SDoorway& d : doorways) {
    if (!readDoorway(r, d, roomCount)) return false;
  }

  // Breakers: the records are read by their keeper in the physical-objects
  // layer.
  if (!r.count(n, kMaxSetBreakers, "breakers")) return false;
  // A set without breakers loads without a keeper. With breakers the keeper is needed even just to
  // get past them, since nothing read here gives the length of their records.
  if (n != 0) {
    if (breakers == nullptr) {
      return r.failFormatted(
          String::makeFormatted("The set has %u breakers; breakers cannot be read.", n));
    }
    String why;
    if (!breakers->read(r.stream(), static_cast<int32_t>(n), why)) {
      breakers->release();
      return r.failFormatted(String::makeFormatted("Damaged breaker block: %s", why.c_str()));
    }
  }
  breakerCount = static_cast<int32_t>(n);

  // Hardware brushes.
  uint32_t meshCount = 0, placementCount = 0;
  if (!r.count(meshCount, kMaxBrushMeshes, "brush meshes") ||
      !r.count(placementCount, kMaxBrushPlacements, "brush placements")) {
    return false;
  }
  brushPlacements.resize(placementCount);
  for (SBrushPlacement& p : brushPlacements) {
    uint32_t mesh = 0;
    if (!r.u32(mesh, "a brush placement") || !r.vec(p.position, "a brush placement")) {
      return false;
    }
    for (float& v : p.rotation) {
      if (!r.f32(v, "a brush placement")) return false;
    }
    // Compared unsigned, so a huge word fails as well. The mesh count is known by now because it
    // was read ahead of the placements.
    if (mesh >= meshCount) {
      return r.failFormatted(String::makeFormatted("Brush placement names mesh %u of %u.", mesh,
                                                   meshCount));
    }
    p.brushMesh = static_cast<int32_t>(mesh);
  }
  brushMeshes.resize(meshCount);
  for (CMesh& mesh : brushMeshes) {
    std::vector<uint8_t> block;
    if (!readMeshHeader(r, mesh, block)) return false;
    // Brush geometry follows each header directly, unlike room geometry, so the file must still
    // hold that many bytes before loadData reads them.
    if (!r.available(int64_t(meshDataBytes(mesh)), "a brush mesh")) return false;
    loadMeshData(mesh, in);
  }
  for (int32_t i = 0; i < roomCount; ++i) {
    for (const SRoomMesh& m : rooms[i]->meshes) {
      if ((m.flags & kRoomMeshBrush) && m.brushPlacement >= getBrushPlacementCount()) {
        return r.failFormatted(String::makeFormatted(
            "Room %s names brush placement %d of %d.", rooms[i]->name, m.brushPlacement,
            getBrushPlacementCount()));
      }
    }
  }

  // Per-room water flags.
  if (roomCount > 0 && !r.bytes(roomWaterFlags.data(), roomCount, "the room water flags")) {
    return false;
  }

  // Indices that name lights and doorways.
  for (int32_t i = 0; i < roomCount; ++i) {
    const CRoom& room = *rooms[i];
    for (int32_t k = 0; k < room.lightIndexCount; ++k) {
      if (room.lightIndices[k] < 0 || room.lightIndices[k] >= lightCount) {
        return r.failFormatted(String::makeFormatted("Room %s names light %d of %d lights.",
                                                     room.name, room.lightIndices[k], lightCount));
      }
    }
    for (int32_t k = 0; k < room.potentiallyVisibleCount; ++k) {
      // One word holds two kinds of reference: with kVisDoorwayBit set the other bits are a
      // doorway index, otherwise a room index. With 5 rooms and 8 doorways, index 6 is good only
      // with the bit set.
      const uint32_t e = room.potentiallyVisible[k];
      const bool door = (e & kVisDoorwayBit) != 0;
      const uint32_t index = e & ~kVisDoorwayBit;
      if (door ? index >= doorways.size() : index >= uint32_t(roomCount)) {
        return r.failFormatted(String::makeFormatted(
            "Room %s has a potentially visible entry 0x%08X out of range.", room.name, e));
      }
    }
  }

  // The BSP.
  uint32_t nodeCount = 0;
  int32_t root = -1;
  if (!r.count(nodeCount, kMaxBspNodes, "BSP nodes") || !r.i32(root, "the BSP")) return false;
  bspNodes.resize(nodeCount);
  for (uint32_t i = 0; i < nodeCount; ++i) {
    SBspNode& node = bspNodes[i];
    // The last 16-bit word is read and dropped so that the box after it is found; a node takes 16
    // + 8 + 24 = 48 bytes.
    uint16_t unused = 0;
    if (!r.f32(node.normal[0], "a BSP node") || !r.f32(node.normal[1], "a BSP node") ||
        !r.f32(node.normal[2], "a BSP node") || !r.f32(node.distance, "a BSP node") ||
        !r.i16(node.room, "a BSP node") || !r.i16(node.front, "a BSP node") ||
        !r.i16(node.back, "a BSP node") || !r.u16(unused, "a BSP node") ||
        !r.box(node.bounds, "a BSP node")) {
      return false;
    }
    node.entities = nullptr;
  }
  bspRoot = root;
  String bspFault;
  if (!validateBsp(bspNodes.data(), static_cast<int32_t>(nodeCount), root, roomCount, bspFault)) {
    // A tree that fails the test must not stay: the nodes are emptied and the root set to -1, so
    // no later query follows its child indices.
    bspNodes.clear();
    bspRoot = -1;
    return r.failFormatted(String::makeFormatted("Bad BSP: %s", bspFault.c_str()));
  }

  // Navigation.
  if (!r.u32(n, "the navigation version")) return false;
  if (n != kSetNavigationVersion) {
    return r.failFormatted(String::makeFormatted(
        "Bad Navigation data file version. Current version is %d", kSetNavigationVersion));
  }
  // The mesh sizes its tables only for records the rest of the file can hold.
  if (!navMesh().loadBinary(in, r.bytesLeft())) return r.fail("Damaged navigation data.");

  // A load without a file name skips the water's own load even if the flag is set.
  if (hasWaterFlag && fileName != nullptr && !gWater->load(fileName, error)) return false;

  linkAfterLoad();

  // Streamed room geometry, measured against each room's stated size first.
  // One hold of the render lock over every room's meshes: each hold moves
  // the device's context to this thread and back, which costs more than a
  // small mesh's load. A waiting loading screen gets the lock between meshes.
  CRenderLockScope geometryLock;
  for (int32_t i = 0; i < roomCount; ++i) {
    CRoom& room = *rooms[i];
    uint64_t need = 0;
    for (const SRoomMesh& m : room.meshes) {
      if ((m.flags & kRoomMeshBrush) == 0) need += meshDataBytes(m.mesh);
    }
    // The stated size may be larger than needed but not smaller. The offset has to fit the signed
    // 32-bit seek below.
    if (need > room.streamSize || room.streamOffset > 0x7FFFFFFFu) {
      return r.failFormatted(String::makeFormatted(
          "Room %s needs %llu bytes of geometry; its stream holds %u.", room.name,
          static_cast<unsigned long long>(need), room.streamSize));
    }
    // The whole stated block must be in the file before the meshes read it.
    if (r.length() >= 0 && int64_t(room.streamOffset) + room.streamSize > r.length()) {
      return r.failFormatted(String::makeFormatted(
          "The geometry of room %s lies past the end of the file.", room.name));
    }
    // The position is confirmed with tell as well, so a seek that reports success but lands
    // elsewhere still fails.
    if (in.seek(static_cast<int32_t>(room.streamOffset), 0) == 0 ||
        in.tell() != static_cast<int32_t>(room.streamOffset)) {
      return r.failFormatted(
          String::makeFormatted("Can't seek to the geometry of room %s.", room.name));
    }
    for (SRoomMesh& m : room.meshes) {
      if ((m.flags & kRoomMeshBrush) != 0) continue;
      loadMeshData(m.mesh, in);
      CMini3D::yieldRenderLock();
    }
    room.geometryLoaded = 1;
    // Reads on to the next multiple of 32: from 1000 that is 24 bytes, to 1024. Running out of
    // file here only ends the padding; it is no fault.
    while ((in.tell() & 31) != 0) {
      if (in.getChar() < 0) break;
    }
  }
  return r.ok();
}

// Opens the file in the sets folder after swapping the extension for bst, and passes its size
// along so that loadFromStream need not measure it. A half-filled set is left for loadSet to
// unload.
bool CPortalSet::loadBst(const char* setName, String& error) {
  unload();
  char fileName[kMaxPath];
  std::snprintf(fileName, sizeof fileName, "%s", setName != nullptr ? setName : "");
  replaceExtension(fileName, "bst");
  CInStreamFile file;
  if (!file.openInFolder("sets", fileName, true)) {
    error = String::makeFormatted("Can't open %s.", fileName);
    return false;
  }
  const bool ok = loadFromStream(file, fileName, error, getFileSize("sets", fileName));
  file.close();
  return ok;
}

// Leaves either a whole set or none: each failure ends in unload with a text in error. The old set
// is dropped even when the new name is bad. setName must not point into the set's own name fields,
// because unload empties them before given is used again.
bool CPortalSet::loadSet(const char* setName, String& error) {
  const char* given = setName != nullptr ? setName : "";
  char drive[kMaxPath], folder[kMaxPath], namePart[kMaxPath], extension[kMaxPath];
  splitPath(given, drive, folder, namePart, extension);
  unload();
  String reason;
  bool ok = isContentRelativeName(given) && namePart[0] != '\0';
  if (!ok) {
    reason = String::makeFormatted("Bad set name '%s'.", given);
  } else {
    ok = loadBst(given, reason);
  }
  // sizeof counts the terminator, so a name of exactly that length is already too long. Folder and
  // extension do not count, as namePart holds neither.
  if (ok && std::strlen(namePart) >= sizeof name) {
    ok = false;
    reason = "The set name is too long.";
  }
  if (!ok) {
    error = String::makeFormatted("Error loading set %s. %s", given, reason.c_str());
    unload();
    return false;
  }
  std::snprintf(name, sizeof name, "%s", namePart);
  char pst[kMaxPath];
  makePathFromParts(pst, nullptr, nullptr, namePart, ".pst");
  // The name part fits the field (checked above), ".pst" after it may not:
  // the field then keeps what fits, and a level naming the set loads it
  // again rather than find it loaded.
  const size_t kept = std::min(std::strlen(pst), sizeof levelSetName - 1);
  std::memcpy(levelSetName, pst, kept);
  levelSetName[kept] = '\0';
  return true;
}

// Looks at the front of a set file and leaves the loaded set alone. Only the versions, the
// dependency list and two property fields are read. initWord and flagOut are written only on
// success.
bool CPortalSet::readSetHeader(const char* setName, int32_t& initWord, bool& flagOut,
                               String& error) {
  char fileName[kMaxPath];
  std::snprintf(fileName, sizeof fileName, "%s", setName != nullptr ? setName : "");
  if (!isContentRelativeName(fileName)) {
    error = String::makeFormatted("Bad set name '%s'.", fileName);
    return false;
  }
  replaceExtension(fileName, "bst");
  CInStreamFile file;
  if (!file.openInFolder("sets", fileName, true)) {
    error = String::makeFormatted("Can't open %s", fileName);
    return false;
  }
  CSetReader r(file, error, -1);
  bool ok = true;
  for (const SVersionCheck& check : kVersionChecks) {
    uint32_t version = 0;
    if (!r.u32(version, "the header")) {
      ok = false;
      break;
    }
    if (version != check.expected) {
      ok = r.failFormatted(String::makeFormatted(check.message, static_cast<int32_t>(version),
                                                 static_cast<int32_t>(check.expected)));
      break;
    }
  }
  uint32_t word = 0;
  uint8_t flagByte = 0;
  ok = ok && skipDependencyList(r) && r.u32(word, "the set properties") &&
       r.flag(flagByte, "the set properties");
  file.close();
  if (!ok) return false;
  initWord = static_cast<int32_t>(word);
  flagOut = flagByte != 0;
  return true;
}

// count must not exceed kMaxSetRooms, the number of room slots; readBody checks it. roomCount is
// raised only when the rooms exist. The water flags start at 1 until the file's own are read.
void CPortalSet::allocMemory(int32_t count) {
  freeRooms();
  if (count <= 0) return;
  for (int32_t i = 0; i < count; ++i) rooms[i] = std::make_unique<CRoom>();
  roomCount = count;
  roomWaterFlags.assign(static_cast<size_t>(count), 1);
}

// The release functions and destroySetTree run while the rooms and their trees still exist, and
// must stay ahead of the reset loop. Doorways go too, since they name rooms by index.
void CPortalSet::freeRooms() {
  // Lights added for the rooms going now must not be drawn in the next set.
  if (gLightList != nullptr) gLightList->clear();
  if (releaseLevelPhysics != nullptr) releaseLevelPhysics();
  CBoundingVolumeTree::destroySetTree();
  if (releaseSweepData != nullptr) releaseSweepData();
  for (int32_t i = 0; i < kMaxSetRooms; ++i) rooms[i].reset();
  roomCount = 0;
  cameraRoom = -1;
  roomWaterFlags.clear();
  visibleRoomCount = 0;
  activeRoomCount = 0;
  activeLightCount = 0;
  if (breakers != nullptr) breakers->release();
  breakerCount = 0;
  breakerIntact.clear();
  doorways.clear();
  visRooms_.clear();
  visDoorways_.clear();
  visDoorwayLinks_.clear();
}

void CPortalSet::freeLights() {
  // Each light is handed over while it is still alive; after the delete[] its address would be
  // stale.
  for (int32_t i = 0; i < lightCount && lights != nullptr; ++i) MirtoVirtualMachine::releaseObject(&lights[i]);
  delete[] lights;
  lights = nullptr;
  lightCount = 0;
}

// Linked actors are taken out through unlinkNodeEntities before the nodes go, so that none keeps
// the index of a node that is gone. Without the hook the lists are simply dropped.
void CPortalSet::freeBsp() {
  for (SBspNode& node : bspNodes) {
    if (node.entities != nullptr && unlinkNodeEntities != nullptr) unlinkNodeEntities(node);
    node.entities = nullptr;
  }
  bspNodes.clear();
  bspRoot = -1;
}

// Can run on an empty set: one loadSet call reaches it three times, the others through loadBst and
// loadFromStream, before anything is read. Each freeing step therefore has to leave its counts at
// 0 and its pointers null.
void CPortalSet::unload() {
  // Buffers, textures and materials are freed on the device: under the lock.
  const uint32_t locked = CMini3D::lockRender();
  freeRooms();
  freeLights();
  probes.clear();
  for (CMesh& mesh : brushMeshes) mesh.free();
  brushMeshes.clear();
  brushPlacements.clear();
  for (int32_t i = 0; i < materialCount; ++i) {
    // Gives back the reference held since readMaterials stored the material; the slot is then
    // cleared so a second unload does not give it back again.
    if (materials[i] != nullptr) CMaterialCache::removeReference(materials[i]);
    materials[i] = nullptr;
    materialWords[i] = 0;
  }
  materialCount = 0;
  // By now the rooms are gone and roomCount is 0, so the unlink hook must not look anything up in
  // a room.
  freeBsp();
  navMesh().clear();
  gWater->unload();
  if (releaseSkyModels != nullptr) releaseSkyModels();
  freeVolumetricFog();
  largeAllOutdoorSetFlag = 0;
  levelInitWord = 0;
  cameraRoom = -1;
  CBasicLightInfo::clearTextureSlots();
  hasWaterFlag = 0;
  name[0] = '\0';
  levelSetName[0] = '\0';
  if (locked != 0) CMini3D::unlockRender();
}
