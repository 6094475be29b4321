/*
 * Parses a stored tree into index-linked records, copies them into one pointer-linked allocation,
 * and joins many such trees under a global tree of separately allocated nodes. loadBinary wraps
 * readBinary, which checks the header and lets CTreeReader validate the whole body before the old
 * tree is touched. buildSetBVT then writes into the loaded trees: the roots get a parent and the
 * nodes a new owner. The owner word tells the two kinds of node apart when the global tree is torn
 * down. Room trees must therefore be loaded before buildSetBVT and stay loaded until
 * destroySetTree has cleared their root's parent.
 */
#include "world/bounding_volume_tree.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/io/stream.h"

namespace {

// The block is read into these records first, each checked against the
// stored size (as the 4-byte-pointer layout counts it) before it is taken,
// then laid out for this machine in one allocation.
struct SParsedNode {
  CBoundingBox box;
  // Children are indices into the reader's node vector, both -1 in a leaf; they become pointers
  // only once the final block exists.
  int32_t child0;
  int32_t child1;
  // Index into the leaf vector, -1 in an inner node; readBinary tells the two kinds apart by its
  // sign.
  int32_t leaf;
  int32_t parent;
};

struct SParsedLeaf {
  int16_t vertexCount;
  int16_t triangleCount;
  // Both starts index vectors shared by the whole tree, so they stay valid while those vectors
  // grow and move.
  int32_t firstVertex;
  int32_t firstTriangle;
};

// A box of 24 bytes plus four 4-byte words gives 40; two 16-bit counts plus two 4-byte pointers
// give 12. These sizes serve only the bookkeeping against the stored size, not the number of bytes
// read from the stream.
constexpr uint32_t kStoredNodeBytes = 40;
constexpr uint32_t kStoredLeafBytes = 12;

// Reads the records; the first fault ends the walk and is kept, so that a
// caller reading the block inside a larger file can report it and go on.
class CTreeReader {
 public:
  CTreeReader(CInStream* stream, uint32_t size) : stream_(stream), size_(size) {}

  std::vector<SParsedNode> nodes;
  std::vector<SParsedLeaf> leaves;
  std::vector<CVector> vertices;
  std::vector<uint32_t> triangles;
  const char* fault = nullptr;  ///< the memory mismatch found, null when none

  // The root is charged here and children in pairs by their parent. A root with two leaves of 3
  // vertices and 1 triangle each counts 40 + 80 + 2 x (12 + 36 + 4) = 224, which the header must
  // state exactly, though the body takes only 172 stream bytes.
  bool readTree() {
    if (!take(kStoredNodeBytes, "root node past the stored size")) return false;
    nodes.push_back({});
    nodes.back().parent = -1;
    if (!readNode(0, 0)) return false;
    return used_ == size_ || mismatch("stored size larger than the tree");
  }

 private:
  // Returns false so that a check can end in "|| mismatch(...)" and both record the fault and fail
  // in one expression.
  bool mismatch(const char* what) {
    fault = what;
    return false;
  }

  // Charges the bytes before the records are read or appended, so a false count stops the walk
  // before the vectors outgrow the stated size. The sum is 64 bits wide and does not wrap at the
  // 32-bit limit of that size.
  bool take(uint64_t bytes, const char* what) {
    used_ += bytes;
    return used_ <= size_ || mismatch(what);
  }

  bool bytes(void* out, int32_t count) {
    // A count of 0 succeeds without touching the stream, which lets a leaf without vertices or
    // triangles pass.
    return count <= 0 || stream_->read(out, count) == count || mismatch("stream ends inside the tree");
  }

  // Records are read whole and decoded from memory: a lake's trees hold tens
  // of thousands of vertices and triangles, and a stream call per field was
  // most of their load.
  static uint32_t u32At(const uint8_t* b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
  }

  // The cast through uint16_t keeps the sign bit: bytes FF FF give -1, which the leaf count check
  // then refuses.
  static int16_t i16At(const uint8_t* b) { return static_cast<int16_t>(static_cast<uint16_t>(b[0] | b[1] << 8)); }

  static float f32At(const uint8_t* b) {
    const uint32_t bits = u32At(b);
    float f;
    // Copies the bit pattern instead of converting the number: bytes 00 00 80 3F become 1.0.
    std::memcpy(&f, &bits, 4);
    return f;
  }

  static CVector vecAt(const uint8_t* b) { return CVector(f32At(b), f32At(b + 4), f32At(b + 8)); }

  // Fills the node already appended at index, then appends its children. It takes an index and not
  // a reference because push_back may move the vector.
  bool readNode(int32_t index, int32_t depth) {
    // Bounds the recursion, and with it the stack a damaged file can use; the root is depth 0 and
    // depth 64 is still accepted.
    if (depth > kBvtMaxDepth) return mismatch("tree deeper than 64 levels");
    uint8_t record[28];  // box minimum and maximum, then the inner-node flag
    if (!bytes(record, 28)) return false;
    CBoundingBox box;
    box.min = vecAt(record);
    box.max = vecAt(record + 12);
    nodes[index].box = box;
    const uint32_t inner = u32At(record + 24);
    nodes[index].child0 = -1;
    nodes[index].child1 = -1;
    nodes[index].leaf = -1;
    if (inner == 0) {
      if (!take(kStoredLeafBytes, "leaf record past the stored size")) return false;
      SParsedLeaf leaf;
      uint8_t counts[4];
      if (!bytes(counts, 4)) return false;
      leaf.vertexCount = i16At(counts);
      leaf.triangleCount = i16At(counts + 2);
      if (leaf.vertexCount < 0 || leaf.triangleCount < 0) return mismatch("negative leaf count");
      // These limits must come before the read below, since the local buffer has room for exactly
      // 32 vertices of 12 bytes.
      if (leaf.vertexCount > kBvtMaxLeafVertices) return mismatch("leaf with more than 32 vertices");
      if (leaf.triangleCount > kBvtMaxLeafTriangles) return mismatch("leaf with more than 16 triangles");
      if (!take(12u * static_cast<uint32_t>(leaf.vertexCount), "leaf vertices past the stored size")) return false;
      uint8_t data[12 * kBvtMaxLeafVertices];
      if (!bytes(data, 12 * leaf.vertexCount)) return false;
      leaf.firstVertex = static_cast<int32_t>(vertices.size());
      for (int32_t i = 0; i < leaf.vertexCount; ++i) vertices.push_back(vecAt(data + 12 * i));
      if (!take(4u * static_cast<uint32_t>(leaf.triangleCount), "leaf triangles past the stored size")) return false;
      // Reuses the vertex buffer, whose contents are already decoded; 16 triangles need 64 of its
      // 384 bytes.
      if (!bytes(data, 4 * leaf.triangleCount)) return false;
      leaf.firstTriangle = static_cast<int32_t>(triangles.size());
      for (int32_t i = 0; i < leaf.triangleCount; ++i) {
        const uint32_t t = u32At(data + 4 * i);
        for (int32_t corner = 0; corner < 3; ++corner) {
          // A 5-bit corner can name 0 to 31 whatever the leaf holds, so with 3 vertices a corner
          // of 3 is refused. Users of the finished leaf can then index its vertices directly.
          if (bvtTriangleVertex(t, corner) >= leaf.vertexCount) return mismatch("triangle index past the leaf's vertices");
        }
        triangles.push_back(t);
      }
      nodes[index].leaf = static_cast<int32_t>(leaves.size());
      leaves.push_back(leaf);
      return true;
    }
    if (!take(2u * kStoredNodeBytes, "child nodes past the stored size")) return false;
    // Siblings are appended side by side before either is read, so an inner root has children 1
    // and 2, and if node 1 is inner too, its children are 3 and 4. The stream holds the whole
    // subtree of the first child before the second.
    const int32_t c0 = static_cast<int32_t>(nodes.size());
    nodes.push_back({});
    nodes.push_back({});
    nodes[c0].parent = index;
    nodes[c0 + 1].parent = index;
    nodes[index].child0 = c0;
    nodes[index].child1 = c0 + 1;
    return readNode(c0, depth + 1) && readNode(c0 + 1, depth + 1);
  }

  CInStream* stream_;
  uint64_t size_;
  uint64_t used_ = 0;
};

SBvtNode* g_setRoot = nullptr;
int32_t g_attachedRooms = 0;
const SBvtRoom* g_roomsBase = nullptr;  // the room list being attached, for messages

SBvtNode* newSetNode(const char* operation) {
  // The parentheses zero the pointers, so a node that gets one child or none still has null in the
  // other slots, as destroySetNodes needs.
  SBvtNode* node = new (std::nothrow) SBvtNode();
  if (node == nullptr) {
    FATAL_ERROR("CBoundingVolumeTree::%s - Out of memory", operation);
    std::abort();
  }
  node->owner = kBvtSetNodeOwner;
  return node;
}

// The owner given must not be kBvtSetNodeOwner: leaves would stop counting as leaves, and
// destroySetNodes would delete nodes that lie inside a room's block.
void setOwnerRecursive(SBvtNode* node, intptr_t owner) {
  node->owner = owner;
  if (node->child0 != nullptr) {
    setOwnerRecursive(node->child0, owner);
    setOwnerRecursive(node->getChild1(), owner);
  }
}

// The largest part index a tree's triangles name, -1 for none.
int32_t maxPartIndex(const SBvtNode* node) {
  if (node->child0 != nullptr) return std::max(maxPartIndex(node->child0), maxPartIndex(node->getChild1()));
  int32_t most = -1;
  const SBvtLeaf* leaf = node->getLeaf();
  for (int32_t t = 0; t < leaf->triangleCount; ++t)
    most = std::max(most, static_cast<int32_t>(bvtTrianglePart(leaf->triangles[t])));
  return most;
}

void destroySetNodes(SBvtNode* node) {
  // The walk stops at the first node with another owner, which is the root of a room tree. Its
  // memory belongs to the room's block, so only the link upward is cut.
  if (node == nullptr || node->owner != kBvtSetNodeOwner) {
    if (node != nullptr) node->parent = nullptr;  // a room tree's root, left standing
    return;
  }
  destroySetNodes(node->child0);
  destroySetNodes(node->getChild1());
  delete node;
}

}  // namespace

void CBoundingVolumeTree::loadBinary(CInStream* stream, intptr_t ownerTag) {
  // Resumed past the report under a debugger, the tree stays as it was.
  String fault;
  if (!readBinary(stream, ownerTag, fault)) FATAL_ERROR("CBoundingVolumeTree::loadBinary - %s", fault.c_str());
}

bool CBoundingVolumeTree::readBinary(CInStream* stream, intptr_t ownerTag, String& fault) {
  uint8_t header[8];
  if (stream == nullptr || stream->read(header, 8) != 8) {
    fault = "Memory mismatch (stream ends inside the header)";
    return false;
  }
  const uint32_t version = static_cast<uint32_t>(header[0]) | static_cast<uint32_t>(header[1]) << 8 |
                           static_cast<uint32_t>(header[2]) << 16 | static_cast<uint32_t>(header[3]) << 24;
  if (version != kBvtVersion) {
    fault = "Version mismatch";
    return false;
  }
  const uint32_t size = static_cast<uint32_t>(header[4]) | static_cast<uint32_t>(header[5]) << 8 |
                        static_cast<uint32_t>(header[6]) << 16 | static_cast<uint32_t>(header[7]) << 24;
  // Succeeds without reading further, and an already loaded tree stays in place.
  if (size == 0) return true;

  CTreeReader reader(stream, size);
  if (!reader.readTree()) {
    fault = String::makeFormatted("Memory mismatch (%s)", reader.fault);
    return false;
  }

  const size_t nodeBytes = reader.nodes.size() * sizeof(SBvtNode);
  const size_t leafBytes = reader.leaves.size() * sizeof(SBvtLeaf);
  const size_t vertexBytes = reader.vertices.size() * sizeof(CVector);
  const size_t triangleBytes = reader.triangles.size() * sizeof(uint32_t);
  // The old tree is dropped only here, after the new one has parsed in full, so a damaged block
  // leaves it usable.
  freeBlock();
  uint8_t* memory = static_cast<uint8_t*>(std::malloc(nodeBytes + leafBytes + vertexBytes + triangleBytes));
  if (memory == nullptr) {
    FATAL_ERROR("CBoundingVolumeTree::loadBinary - Out of memory");
    std::abort();
  }
  // Nodes and leaves hold pointers and come first, so they keep the alignment of the allocation;
  // the vertices and triangles of 4-byte values follow without padding.
  SBvtNode* nodes = reinterpret_cast<SBvtNode*>(memory);
  SBvtLeaf* leaves = reinterpret_cast<SBvtLeaf*>(memory + nodeBytes);
  CVector* vertices = reinterpret_cast<CVector*>(memory + nodeBytes + leafBytes);
  uint32_t* triangles = reinterpret_cast<uint32_t*>(memory + nodeBytes + leafBytes + vertexBytes);
  if (vertexBytes > 0) std::memcpy(vertices, reader.vertices.data(), vertexBytes);
  if (triangleBytes > 0) std::memcpy(triangles, reader.triangles.data(), triangleBytes);
  for (size_t i = 0; i < reader.leaves.size(); ++i) {
    const SParsedLeaf& p = reader.leaves[i];
    leaves[i] = {p.vertexCount, p.triangleCount, vertices + p.firstVertex, triangles + p.firstTriangle};
  }
  for (size_t i = 0; i < reader.nodes.size(); ++i) {
    const SParsedNode& p = reader.nodes[i];
    SBvtNode& n = nodes[i];
    n.box = p.box;
    n.owner = 0;
    n.parent = p.parent >= 0 ? &nodes[p.parent] : nullptr;
    if (p.leaf >= 0) {
      n.child0 = nullptr;
      n.child1 = &leaves[p.leaf];
    } else {
      n.child0 = &nodes[p.child0];
      n.child1 = &nodes[p.child1];
    }
  }
  block = memory;
  root = nodes;
  // Node 0 is the root because the reader appends it first. The other nodes keep owner 0 until a
  // set tree is built.
  root->owner = ownerTag;
  storedSize_ = size;
  nodeCount_ = static_cast<int32_t>(reader.nodes.size());
  leafCount_ = static_cast<int32_t>(reader.leaves.size());
  return true;
}

void CBoundingVolumeTree::freeBlock() {
  std::free(block);
  block = nullptr;
  root = nullptr;
  storedSize_ = 0;
  nodeCount_ = 0;
  leafCount_ = 0;
}

SBvtNode* CBoundingVolumeTree::getSetTreeRoot() { return g_setRoot; }

void CBoundingVolumeTree::buildSetBVT(const SBvtRoom* rooms, int32_t count) {
  destroySetTree();
  g_setRoot = newSetNode("buildSetBVT");
  std::vector<const SBvtRoom*> list;
  for (int32_t i = 0; i < count; ++i) {
    // Rooms without a loaded tree are left out here, so the count compared below is that of the
    // list, not of all rooms.
    if (rooms[i].tree != nullptr && rooms[i].tree->root != nullptr) list.push_back(&rooms[i]);
  }
  g_attachedRooms = 0;
  g_roomsBase = rooms;
  // With a single room the new root gets just one child, in child1, because the centre equals the
  // mean; child0 stays null and only the owner word keeps that root from passing as a leaf.
  buildFromRoomListRecursive(g_setRoot, list.data(), static_cast<int32_t>(list.size()), 0);
  if (g_attachedRooms != static_cast<int32_t>(list.size())) {
    FATAL_ERROR("CBoundingVolumeTree::buildSetBVT - Bad room count");
  }
}

void CBoundingVolumeTree::buildFromRoomListRecursive(SBvtNode* node, const SBvtRoom* const* rooms,
                                                     int32_t count, int32_t depth) {
  if (count < 1) return;
  node->box.setEmpty();
  CVector mean(0, 0, 0);
  for (int32_t i = 0; i < count; ++i) {
    node->box.includeBox(rooms[i]->box);
    CVector c;
    rooms[i]->box.getCenter(c);
    mean += c;
  }
  mean *= 1.0f / static_cast<float>(count);
  const CVector extent = node->box.max - node->box.min;
  int32_t axis;
  // Starts with the longest side; on a tie the later axis wins, so a cube starts with z.
  if (extent.x > extent.y && extent.x > extent.z) {
    axis = 0;
  } else if (extent.y > extent.z) {
    axis = 1;
  } else {
    axis = 2;
  }
  std::vector<const SBvtRoom*> lists[2];
  bool split = false;
  // Tries the next axis when all centres fall on one side. Centres at x = 0, 10 and 50 have mean
  // 20 and split into {0, 10} and {50}; rooms whose centres coincide on all three axes cannot be
  // split and end in the fatal error below.
  for (int32_t attempt = 0; attempt < 3 && !split; ++attempt, axis = (axis + 1) % 3) {
    lists[0].clear();
    lists[1].clear();
    const float m = axis == 0 ? mean.x : axis == 1 ? mean.y : mean.z;
    for (int32_t i = 0; i < count; ++i) {
      CVector c;
      rooms[i]->box.getCenter(c);
      const float v = axis == 0 ? c.x : axis == 1 ? c.y : c.z;
      lists[v >= m ? 1 : 0].push_back(rooms[i]);
    }
    split = (!lists[0].empty() && !lists[1].empty()) || count == 1;
  }
  if (!split) {
    FATAL_ERROR("CBoundingVolumeTree::buildFromRoomListRecursive - Don't know how to split node");
    return;
  }
  for (int32_t side = 0; side < 2; ++side) {
    const std::vector<const SBvtRoom*>& list = lists[side];
    SBvtNode* child = nullptr;
    if (list.size() >= 2) {
      child = newSetNode("buildFromRoomListRecursive");
      child->parent = node;
      if (side == 0) {
        node->child0 = child;
      } else {
        node->child1 = child;
      }
      buildFromRoomListRecursive(child, list.data(), static_cast<int32_t>(list.size()), depth + 1);
    } else if (list.size() == 1) {
      // Triangles index their room's part table without further checks.
      const int32_t most = list[0]->partCount >= 0 ? maxPartIndex(list[0]->tree->root) : -1;
      // A negative partCount skips the check; otherwise a table of 4 parts accepts indices 0 to 3.
      if (most >= list[0]->partCount && list[0]->partCount >= 0) {
        FATAL_ERROR("CBoundingVolumeTree::buildSetBVT - Part index %d past the %d parts of room %d", most,
                    list[0]->partCount, static_cast<int32_t>(list[0] - g_roomsBase));
      }
      // The room's own root is linked in, not copied, so freeing or reloading that room's tree
      // would leave this pointer dangling while the set tree stands.
      child = list[0]->tree->root;
      child->parent = node;
      setOwnerRecursive(child, list[0]->record);
      if (side == 0) {
        node->child0 = child;
      } else {
        node->child1 = child;
      }
      ++g_attachedRooms;
    }
  }
}

void CBoundingVolumeTree::destroySetTree() {
  // Does nothing when no set tree exists, so buildSetBVT can call it first every time.
  destroySetNodes(g_setRoot);
  g_setRoot = nullptr;
}
