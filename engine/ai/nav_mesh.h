#pragma once

// The navigation mesh of the loaded lake: convex polygons over the places
// where beings may move, each a volume between a bottom and a top plane,
// joined across shared sides. It answers which polygon lies under or nearest
// to a point, a path of points for an agent of a given radius and terrain
// mask, and random points inside polygons. Polygons belong to named parts
// that scripts switch on and off; side widths near changed parts are
// recomputed before the next path search.
//
// Units are feet; y is up; "x/z" means the horizontal plane. Terrain masks:
// 1 land, 2 air, 4 sea; masks 1 to 7 index the seven widths of a side.
//
// There is one mesh (navMesh()). Main thread only: queries move polygons in
// the recent list and searches write scratch fields, so nothing is const.

#include <cfloat>
#include <cstdint>
#include <vector>

#include "base/math/vector.h"

class CInStream;

struct SNavPoly {
  float f = 0, g = 0, h = 0;  ///< search scratch
  int32_t state = 0;          ///< 0 unvisited, 1 open, 2 closed; valid while searchStamp is the mesh's
  uint32_t searchStamp = 0;   ///< the search that last set state
  SNavPoly* parent = nullptr;
  int32_t heapIndex = -1;
  int32_t vertexCount = 0;  ///< 3 to 12
  int32_t vertexIndices[13] = {};
  SNavPoly* neighbours[12] = {};
  int32_t sideRecords[12] = {};
  int32_t region = 0;
  CVector centre{0, 0, 0};
  CVector normal{0, 1, 0};
  float bounds[6] = {};  ///< min x, max x, min z, max z, min y, max y
  float bottomHeight = 0, topHeight = 0;
  CVector bottomNormal{0, 1, 0}, topNormal{0, 1, 0};
  float bottomConstant = 0, topConstant = 0;
  int32_t part = 0;
  int32_t recentNode = -1;  ///< node in the recent list, -1 when none
  uint32_t recentStamp = 0;  ///< when it last went to the front of the recent list
};

struct SNavPartLink {
  int32_t id = 0;
  uint32_t stored[3] = {};
  uint32_t current[3] = {};
  uint32_t zero = 0;
};

struct SNavPart {
  uint32_t nameHash = 0;
  bool enabled = true;
  CVector boundsMin{1e37f, 1e37f, 1e37f};
  CVector boundsMax{-1e37f, -1e37f, -1e37f};
  uint32_t storedMask = 3;
  uint32_t currentMask = 3;
  float value = 1.0f;
  int32_t linkCount = 0;
  SNavPartLink links[4];
};

struct SNavEdge {
  float stored[7] = {};
  float current[7] = {};  ///< indexed by terrain mask - 1
};

struct SNavQuery {
  CVector point{FLT_MAX, FLT_MAX, FLT_MAX};
  float radius = 2.0f;
  float verticalTolerance = 8.0f;
  int32_t regionFilter = -1;
  uint32_t terrainMask = 5;
  bool volumeMode = false;
  CVector resultPoint{-FLT_MAX, -FLT_MAX, -FLT_MAX};
  float resultDistance = FLT_MAX;
  float resultVerticalOffset = -FLT_MAX;
  float bestScore = FLT_MAX;
  SNavPoly* resultPoly = nullptr;
  CVector sideStart{FLT_MAX, FLT_MAX, FLT_MAX};
  CVector sideEnd{FLT_MAX, FLT_MAX, FLT_MAX};
};

constexpr int32_t kNavPathMax = 64;

struct SNavPath {
  uint32_t kind = 0;
  CVector start{0, 0, 0}, goal{0, 0, 0};
  SNavQuery query;
  float clearance = 4.0f;
  float agentRadius = 2.0f;
  float maxPathLength = 2147483648.0f;
  uint32_t status = 1;  ///< 0 found, 1 none, 2 start off, 3 goal off, 4 both off, 5 regions differ
  CVector points[kNavPathMax];
  int32_t pointCount = 0;
  SNavPoly* corridor[kNavPathMax] = {};
  int32_t corridorCount = 0;
  CVector portals[kNavPathMax][2];
  CVector snappedStart{0, 0, 0}, snappedGoal{0, 0, 0};

  /// Sum of the 3D segment lengths; 0 with fewer than two points.
  float getLength() const;
};

struct SNavWallHit {
  CVector sideStart, sideEnd, nearest;
  float distanceSquared = 0;
};

struct SNavWallQuery {
  CVector point{0, 0, 0};
  CVector boxMin{0, 0, 0}, boxMax{0, 0, 0};
  float radius = 0;
  uint32_t terrainMask = 1;
  std::vector<SNavWallHit> results;
};

/// The whole corridor of a mover's last search, start side first, kept by
/// the mover between path requests: the path is requested again at every
/// corner, and while the mover stands on a polygon of this corridor and the
/// goal lies in its last polygon, the request refines the rest of the
/// corridor instead of searching again. Polygons are kept by index with the
/// mesh's load number, so a corridor of a mesh since reloaded or cleared is
/// never read.
struct SNavCorridor {
  std::vector<int32_t> polys;
  uint64_t meshLoad = 0;  ///< CNavMesh::loadNumber() of the search; 0 none
  uint32_t terrainMask = 0;
  bool volumeMode = false;
  float agentRadius = 0.0f;
  void forget() { meshLoad = 0, polys.clear(); }
};

/// Terrain flags as scripts give them.
struct STerrainTypeInfo {
  int32_t land = 0, air = 0, sea = 0;
  uint32_t mask() const { return (land ? 1u : 0u) | (air ? 2u : 0u) | (sea ? 4u : 0u); }
};

class CNavMesh {
 public:
  static constexpr int32_t kRecentCapacity = 1024;
  static constexpr int32_t kChangedCapacity = 16;

  /// Reads the block after the version word. blockBytes is the most bytes
  /// the block can take from the stream's position (the rest of its file);
  /// -1 measures the rest of the stream by seeking, and a stream that can
  /// neither seek nor be measured is trusted up to the count limits. A
  /// damaged block (counts or indices out of range, more records counted
  /// than the bytes can hold, a short read) clears the mesh and returns
  /// false; no table is sized before its records are known to fit.
  bool loadBinary(CInStream& in, int64_t blockBytes = -1);
  /// Frees everything; the mesh is empty.
  void clear();
  /// Restores the loaded state: parts, widths, the recent list.
  void reset();
  /// Bytes as the portal set reports them.
  int64_t memoryUsed() const;

  bool query(SNavQuery& q);
  SNavPoly* findPolyAt(const CVector& point, uint32_t mask, bool volumeMode);
  /// Nearest polygon within radius (x/z), or null; optional outputs.
  SNavPoly* findNearestPoly(const CVector& point, float radius, int32_t region, uint32_t mask, bool volumeMode,
                            CVector* moved = nullptr, CVector* sideStart = nullptr, CVector* sideEnd = nullptr);
  void findPath(SNavPath& path) { findPath(path, nullptr); }
  /// As findPath; with a kept corridor, a request whose start polygon lies
  /// on it, whose goal polygon is its last, and whose sides are all still
  /// open to the agent takes the rest of the corridor without a search.
  /// Every search fills the kept corridor with the whole chain it found.
  void findPath(SNavPath& path, SNavCorridor* kept);
  /// Changes whenever the polygons are freed or loaded (unique in the run).
  uint64_t loadNumber() const { return m_loadNumber; }

  /// Draws three numbers from the program's random generator.
  CVector& randomPointInPoly(CVector& out, const SNavPoly& poly, float margin, bool clampHeight);
  CVector& limitPointToPoly(CVector& out, const CVector& point, const SNavPoly& poly, float margin,
                            bool clampHeight);

  void enablePartByName(const char* name, bool enable);
  bool getPartEnabledByName(const char* name) const;
  void setPartTerrainTypeByName(const char* name, const STerrainTypeInfo& info);

  /// Declares "CNavMesh", "STerrainTypeInfo" and the global "@CNavMesh
  /// gNavMesh" to the script machine (start-up, after the machine starts).
  static void registerScript();
  /// The script reference of the one mesh (0 before registerScript).
  static uint32_t scriptRef();

  // Refinement and clearance.
  bool buildPath(SNavPath& path);
  bool computePortals(SNavPath& path);
  bool pullStringFlat(SNavPath& path);
  bool pullStringVolume(SNavPath& path);
  void findNearestWall(SNavWallQuery& q);
  void findWallsInBox(SNavWallQuery& q);
  static bool nearestWallPoint(const std::vector<SNavWallHit>& walls, const CVector& point, float radius,
                               CVector& out, float& outDistanceSquared);
  void rebuildChangedParts();
  void computeEdgeClearances(const CVector& a, const CVector& b, SNavEdge& edge);

  int32_t polyCount() const { return int32_t(m_polys.size()); }
  SNavPoly& poly(int32_t i) { return m_polys[size_t(i)]; }
  int32_t partCount() const { return int32_t(m_parts.size()); }
  SNavPart& part(int32_t i) { return m_parts[size_t(i)]; }
  SNavEdge& edge(int32_t i) { return m_edges[size_t(i)]; }
  const CVector& vertex(int32_t i) const { return m_vertices[size_t(i)]; }
  const CVector& corner(const SNavPoly& p, int32_t i) const { return m_vertices[size_t(p.vertexIndices[i])]; }
  bool isDirty() const { return m_dirty; }
  int32_t changedCount() const { return m_changedCount; }
  const SNavPart* changedPart(int32_t i) const { return m_changed[i]; }
  /// Polygons of the recent list, most recent first.
  std::vector<int32_t> recentPolys() const;
  /// Lowest bottom height of a polygon of an air part; the largest float when none.
  float lowestAirBottom() const { return m_lowestAirBottom; }

 private:
  int32_t testPoly(SNavPoly& p, SNavQuery& q);
  void touchRecent(SNavPoly* p);
  void finish();
  void partChanged(SNavPart* part);
  SNavPart* findPart(const char* name);
  bool isWall(const SNavPoly& p, int32_t side, uint32_t mask) const;
  void nearestWallOfPoly(const SNavPoly& p, SNavWallQuery& q) const;
  void heapPush(SNavPoly* p);
  SNavPoly* heapPop();
  void heapUp(int32_t i);
  bool reuseCorridor(SNavPath& path, SNavCorridor& kept, SNavPoly* startPoly, SNavPoly* goalPoly);
  void buildGrid();
  /// Indices of the polygons whose x/z bounds may meet the box, ascending;
  /// false when the grid cannot answer (no grid, a box not finite or so large
  /// that a scan of every polygon is as cheap), and out is then untouched.
  bool gatherPolys(float minX, float maxX, float minZ, float maxZ, std::vector<int32_t>& out);

  std::vector<CVector> m_vertices;
  std::vector<SNavPoly> m_polys;
  /// The file's target-pair count. The pairs themselves are read and
  /// written by nothing, so only their count is kept (for the memory report).
  int32_t m_targetPairs = 0;
  std::vector<SNavPart> m_parts;
  std::vector<SNavEdge> m_edges;
  bool m_dirty = false;
  SNavPart* m_changed[kChangedCapacity] = {};
  int32_t m_changedCount = 0;
  /// An open polygon with its cost beside it, so ordering the heap reads no
  /// polygon.
  struct SOpenEntry {
    float f = 0.0f;
    SNavPoly* poly = nullptr;
  };
  std::vector<SOpenEntry> m_open;  ///< heap from index 1
  /// Each polygon's bounds side by side, so box searches over every polygon
  /// read only these.
  struct SPolyBox {
    float bounds[6];
  };
  std::vector<SPolyBox> m_polyBoxes;
  int32_t m_openCount = 0;
  /// Numbers the searches: a polygon whose stamp differs is unvisited, so a
  /// search need not clear every polygon first.
  uint32_t m_searchStamp = 0;
  float m_lowestAirBottom = FLT_MAX;
  std::vector<const SNavPoly*> m_wallCandidates;  ///< scratch of the side-width rebuild
  uint64_t m_loadNumber = 0;

  // Polygons by x/z cell, built at load: point and box queries test only the
  // polygons listed in the cells their box touches, in index order, instead
  // of every polygon. A polygon is listed in every cell its bounds meet; the
  // few whose bounds span many cells are kept apart and always tested.
  struct SPolyGrid {
    float originX = 0.0f, originZ = 0.0f, invCell = 0.0f;
    int32_t cellsX = 0, cellsZ = 0;
    std::vector<int32_t> cellStart;  ///< cellsX * cellsZ + 1 offsets into cellPolys
    std::vector<int32_t> cellPolys;  ///< ascending within each cell
    std::vector<int32_t> wide;       ///< ascending
  };
  SPolyGrid m_grid;
  std::vector<uint32_t> m_gatherMark;  ///< per polygon, the gather that listed it
  uint32_t m_gatherStamp = 0;
  std::vector<int32_t> m_queryPolys;    ///< scratch of query
  std::vector<int32_t> m_queryRecent;   ///< scratch of query
  std::vector<int32_t> m_boxPolys;      ///< scratch of the wall queries
  uint32_t m_recentClock = 0;
  struct SWallBox {
    float minX, maxX, minZ, maxZ;
  };
  std::vector<SWallBox> m_wallBoxes;  ///< scratch of the smoothing

  // The recent list: a pool of nodes in one doubly linked list.
  struct SRecentNode {
    SNavPoly* poly = nullptr;
    int32_t prev = -1, next = -1;
  };
  SRecentNode m_nodes[kRecentCapacity];
  int32_t m_freeNodes[kRecentCapacity] = {};
  int32_t m_freeCount = 0;
  int32_t m_head = -1, m_tail = -1;
  void recentFreeAll();
  void recentUnlink(int32_t node);
};

/// The one mesh of the program.
CNavMesh& navMesh();
