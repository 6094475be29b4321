// The avoider's cell grid: building its frame over the ground ahead,
// rasterising obstacles, the A* search over cells and the route planning
// with swept-sphere checks.
//
// The grid's frame: cell (row, column) has its centre at (column - 15.5, 0,
// row - 15.5), so the grid's z axis points ahead of the character and its
// x axis to the right. World = m_rotation * local + m_origin.

#include <algorithm>
#include <cmath>

#include "actors/actor_base.h"
#include "ai/obstacle_avoidance.h"
#include "base/math/angles.h"
#include "collision/actor_query.h"
#include "collision/collision_query.h"

namespace {

constexpr float kQuarterPi = 0.78539818525314331f;
constexpr float kSweepRadius = 1.5f;
constexpr float kSweepLead = 0.25f;
constexpr float kMinSweepLengthSq = 2.25f;
constexpr float kBlockLimit = 0.95f;
// planRoute tests both limits after a pass has run, so a fifth pass can happen and the sweep count
// can end above 16.
constexpr int32_t kMaxPasses = 4;
constexpr int32_t kMaxSweeps = 16;
// Lifts the centre of the swept sphere; with a radius of 1.5 it covers 1.5 to 4.5 feet above the
// route.
constexpr CVector kRaise(0.0f, 3.0f, 0.0f);

// Row and column steps of the eight directions; even ones are straight.
constexpr int32_t kDirRow[8] = {1, 1, 0, -1, -1, -1, 0, 1};
// The order runs round the compass, so adding 4 modulo 8 gives the opposite direction and adding 1
// or 7 a neighbouring one; findCellPath relies on this.
constexpr int32_t kDirCol[8] = {0, 1, 1, 1, 0, -1, -1, -1};

int32_t directionOf(int32_t dRow, int32_t dCol) {
  for (int32_t d = 0; d < 8; ++d)
    if (kDirRow[d] == dRow && kDirCol[d] == dCol) return d;
  return -1;
}

// An index is row * 32 + column, so the shift and the mask undo it: cell 270 is row 8, column 14.
int32_t rowOf(int32_t cell) { return cell >> 5; }
int32_t colOf(int32_t cell) { return cell & 31; }

float cellDistance(int32_t a, int32_t b) {
  const float dr = float(rowOf(a) - rowOf(b)), dc = float(colOf(a) - colOf(b));
  return std::sqrt(dr * dr + dc * dc);
}

// Rounds toward zero, not down: 2.9 becomes 2.75 and -2.9 becomes -2.75.
float truncateToQuarter(float v) { return std::trunc(v * 4.0f) * 0.25f; }

struct SOutlinePoint {
  float x, z;    ///< in the grid plane
  float height;  ///< above the plane along the world's vertical
};

float cross(const SOutlinePoint& o, const SOutlinePoint& a, const SOutlinePoint& b) {
  return (a.x - o.x) * (b.z - o.z) - (a.z - o.z) * (b.x - o.x);
}

// Convex outline, counter-clockwise in (x, z), by the monotone chain; points
// within 1e-4 of a hull edge's line are dropped. Answers the corner count;
// out needs room for 2 * count points.
int32_t convexOutline(SOutlinePoint* points, int32_t count, SOutlinePoint* out) {
  std::sort(points, points + count,
            [](const SOutlinePoint& a, const SOutlinePoint& b) { return a.x < b.x || (a.x == b.x && a.z < b.z); });
  int32_t k = 0;
  for (int32_t i = 0; i < count; ++i) {
    while (k >= 2 && cross(out[k - 2], out[k - 1], points[i]) <= 1e-4f) --k;
    out[k++] = points[i];
  }
  // The way back builds the other side; lower keeps it from popping points of the finished first
  // side.
  for (int32_t i = count - 2, lower = k + 1; i >= 0; --i) {
    while (k >= lower && cross(out[k - 2], out[k - 1], points[i]) <= 1e-4f) --k;
    out[k++] = points[i];
  }
  // The way back ends on the first point again, so that copy is left out of the count.
  return k > 1 ? k - 1 : k;
}

}  // namespace

// ---------------------------------------------------------------- frame and cells

void CObstacleAvoidance::setFrame(float pitch, float yaw, float roll) {
  m_angles = CEulerAngles(pitch, yaw, roll);
  m_rotation.setEulerAngles(m_angles);
}

// The rotation's columns are the grid's axes in the world, so dotting with them applies the
// inverse without inverting a matrix.
CVector CObstacleAvoidance::toLocal(const CVector& world) const {
  const CVector d = world - m_origin;
  return CVector(m_rotation.getColumn(0).dot(d), m_rotation.getColumn(1).dot(d), m_rotation.getColumn(2).dot(d));
}

CVector CObstacleAvoidance::toWorld(const CVector& local) const {
  CVector out;
  m_rotation.multiplyVector(out, local);
  return out + m_origin;
}

int32_t CObstacleAvoidance::cellAt(const CVector& world) const {
  const CVector local = toLocal(world);
  const float col = std::floor(local.x + 16.0f), row = std::floor(local.z + 16.0f);
  // The negated range test turns NaN away too, before the casts. Local height plays no part in the
  // choice of cell.
  if (!(col >= 0.0f && col < 32.0f && row >= 0.0f && row < 32.0f)) return kNoCell;
  return int32_t(row) * kGridSide + int32_t(col);
}

CVector CObstacleAvoidance::cellCentreWorld(int32_t cell) const {
  return toWorld(CVector(float(colOf(cell)) - 15.5f, 0.0f, float(rowOf(cell)) - 15.5f));
}

bool CObstacleAvoidance::isCellMarked(int32_t cell) const {
  // buildGrid never leaves the generation at 0, so 0 reads as a grid without marks even where the
  // cells' stamps are 0.
  return cell >= 0 && cell < kCellCount && m_markGeneration != 0 && m_cells[cell].markGeneration == m_markGeneration;
}

float CObstacleAvoidance::cellValue(int32_t cell) const { return isCellMarked(cell) ? m_cells[cell].blocking : 0.0f; }

// Does no range check; callers pass an index already clipped to the grid.
void CObstacleAvoidance::markCell(int32_t cell) {
  m_cells[cell].blocking = 1.0f;
  m_cells[cell].markGeneration = m_markGeneration;
}

// ---------------------------------------------------------------- grid build

void CObstacleAvoidance::buildGrid(const CVector& origin, const CEulerAngles& angles) {
  // A new generation drops the last grid's marks without touching the cells. When the counter
  // wraps, old stamps could match again, so they are zeroed and counting restarts at 1.
  if (++m_markGeneration == 0) {
    for (SAvoidGridCell& c : m_cells) c.markGeneration = 0;
    m_markGeneration = 1;
  }
  m_origin = origin;
  const float pitch = std::clamp(wrapPi(angles.x), -kQuarterPi, kQuarterPi);
  const float yaw = wrapPi(angles.y);
  setFrame(pitch, yaw, 0.0f);

  // Tilt the grid sideways to the ground just ahead of the character.
  CVector ground[2];
  // Row 8, columns 14 and 18: local x -1.5 and 2.5 at z -7.5, four feet apart.
  const int32_t probes[2] = {8 * kGridSide + 14, 8 * kGridSide + 18};
  for (int32_t i = 0; i < 2; ++i) {
    const CVector centre = cellCentreWorld(probes[i]);
    // Without a level, or without a floor between 5 feet above and 20 feet below, the cell centre
    // stands in for the ground.
    ground[i] = centre;
    if (m_level == nullptr) continue;
    CCollisionInfo probe;
    probe.setSegment(centre + CVector(0.0f, 5.0f, 0.0f), centre - CVector(0.0f, 20.0f, 0.0f));
    probe.collisionClass = kCollisionClassFloor;
    if (m_query != nullptr && m_query->owner != nullptr) probe.ignoreActor(m_query->owner);
    if (m_level->collide(probe)) ground[i] = probe.shape.segment.start + probe.shape.segment.delta * probe.limit;
  }
  const CVector across = ground[0] - ground[1];
  // Left ground one foot higher across four feet gives a roll of about -0.245 radians.
  const float roll = -atan2Safe(across.y, std::sqrt(across.x * across.x + across.z * across.z));
  setFrame(pitch, yaw, std::clamp(roll, -kQuarterPi, kQuarterPi));
}

// ---------------------------------------------------------------- obstacles

bool CObstacleAvoidance::rasterizeObstacle(CActorBase* actor) {
  // Needs the frame and mark generation from buildGrid. True means the obstacle's cell range meets
  // the grid, not that a cell was marked.
  const CBoundingBox& box = actor->getBounds();
  // The world's vertical in the grid frame: corners slide along it onto the plane.
  const CVector up = m_rotation.getRow(1);
  SOutlinePoint corners[8];
  for (int32_t k = 0; k < 8; ++k) {
    CVector c;
    box.getCorner(c, k);
    CVector w;
    actor->dirMat.multiplyVector(w, c);
    w += actor->getPosition();
    w.set(truncateToQuarter(w.x), truncateToQuarter(w.y), truncateToQuarter(w.z));
    const CVector l = toLocal(w);
    // How far to move along up until local y is 0; buildGrid's limits on pitch and roll keep up.y
    // away from 0. A corner above the plane gets a negative t, hence the height -t.
    const float t = -l.y / up.y;
    corners[k] = {l.x + t * up.x, l.z + t * up.z, -t};
  }
  // Sixteen points for convexOutline, plus one for the closing copy of the first corner, which
  // lets edge i run from i to i + 1.
  SOutlinePoint outline[17];
  const int32_t n = convexOutline(corners, 8, outline);
  if (n < 2) return false;
  outline[n] = outline[0];

  // The enclosing circle from the two corners farthest apart.
  int32_t ia = 0, ib = 1;
  float widest = -1.0f;
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = i + 1; j < n; ++j) {
      const float dx = outline[i].x - outline[j].x, dz = outline[i].z - outline[j].z;
      if (dx * dx + dz * dz > widest) widest = dx * dx + dz * dz, ia = i, ib = j;
    }
  }
  const float cx = 0.5f * (outline[ia].x + outline[ib].x), cz = 0.5f * (outline[ia].z + outline[ib].z);
  const float cy = 0.5f * (outline[ia].height + outline[ib].height);
  const float r = 0.5f * std::sqrt(widest);
  // The mean height of those two corners decides, so an obstacle well above or below the plane
  // leaves no marks.
  if (cy < -12.0f || cy > 12.0f) return false;
  float inner = 3.4e38f;
  for (int32_t i = 0; i < n; ++i) {
    const float ex = outline[i + 1].x - outline[i].x, ez = outline[i + 1].z - outline[i].z;
    const float lengthSq = ex * ex + ez * ez;
    if (!(lengthSq > 0.0f)) continue;
    const float c = ex * (cz - outline[i].z) - ez * (cx - outline[i].x);
    inner = std::min(inner, c * c / lengthSq);
  }
  // Cells this close to the centre skip the edge tests. For a box 3 feet square, level and aligned
  // with the grid, 2.25 less 1 leaves 1.25: the centre cell and its four straight neighbours pass
  // at once, while the diagonals, at 2, are tested.
  inner -= 1.0f;

  const int32_t centreCol = int32_t(cx + 16.0f), centreRow = int32_t(cz + 16.0f);
  const int32_t extent = int32_t(r + 0.5f);
  int32_t colLo = centreCol - extent, colHi = centreCol + extent;
  int32_t rowLo = centreRow - extent, rowHi = centreRow + extent;
  if ((colLo < 0 && colHi < 0) || (colLo > 31 && colHi > 31) || (rowLo < 0 && rowHi < 0) || (rowLo > 31 && rowHi > 31))
    return false;
  colLo = std::max(colLo, 0), colHi = std::min(colHi, 31);
  rowLo = std::max(rowLo, 0), rowHi = std::min(rowHi, 31);
  for (int32_t row = rowLo; row <= rowHi; ++row) {
    for (int32_t col = colLo; col <= colHi; ++col) {
      const float offset = float((col - centreCol) * (col - centreCol) + (row - centreRow) * (row - centreRow));
      // Rounds off the square scan: the same box has r * r of 4.5, so a cell two across and one
      // up, at 5, is out.
      if (offset > r * r) continue;
      bool inside = offset <= inner;
      if (!inside) {
        const SOutlinePoint p{float(col) - 15.5f, float(row) - 15.5f, 0.0f};
        inside = true;
        // The outline runs counter-clockwise, so a cell centre is inside when no edge has it on
        // the right; one exactly on an edge counts as inside.
        for (int32_t i = 0; i < n && inside; ++i) inside = cross(outline[i], outline[i + 1], p) >= 0.0f;
      }
      if (inside) markCell(row * kGridSide + col);
    }
  }
  return true;
}

bool CObstacleAvoidance::blockCellsAtHit(const STriangle& triangle) {
  // Only near-upright triangles count as walls; floors and slopes leave here with nothing marked.
  if (!(std::fabs(triangle.normalY) < 0.1f)) return false;
  auto flat = [](const CVector& a, const CVector& b) {
    return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.z - a.z) * (b.z - a.z));
  };
  const CVector &v0 = triangle.vertex0, &v1 = triangle.vertex1, &v2 = triangle.vertex2;
  const float l01 = flat(v0, v1), l02 = flat(v0, v2), l12 = flat(v1, v2);
  // The side longest in plan gives the wall's line on the ground.
  CVector a = v1, b = v2;
  if (l01 >= l02 && l01 >= l12) {
    a = v0, b = v1;
  } else if (l02 >= l01 && l02 >= l12) {
    a = v0, b = v2;
  }
  const CVector edge = b - a;
  const float length = edge.length();
  const CVector dir = length > 0.0f ? edge * (1.0f / length) : CVector(0, 0, 0);
  // Starts a foot before a and walks in one-foot steps: a length of 10 gives 12 steps, from -1 to
  // 10 feet along the edge.
  CVector p = a - dir;
  const int32_t steps = int32_t(length + 2.5f);
  for (int32_t s = 0; s < steps; ++s, p += dir) {
    const int32_t cell = cellAt(p);
    if (cell < 0) continue;
    markCell(cell);
    for (int32_t d = 0; d < 8; ++d) {
      const int32_t row = rowOf(cell) + kDirRow[d], col = colOf(cell) + kDirCol[d];
      if (row >= 0 && row < kGridSide && col >= 0 && col < kGridSide) markCell(row * kGridSide + col);
    }
  }
  return true;
}

// ---------------------------------------------------------------- sweeps

bool CObstacleAvoidance::sweepHitsObstacles(const CVector& from, const CVector& motion) {
  // Each obstacle gets a fresh query, so nothing one test leaves behind reaches the next. These
  // sweeps do not count toward kMaxSweeps.
  for (int32_t i = 0; i < m_obstacleCount; ++i) {
    CCollisionInfo sweep;
    sweep.setSweptSphere(from, kSweepRadius, motion);
    CActorCollisionQuery view(sweep);
    if (m_obstacles[i]->collidesWith(&view)) return true;
  }
  return false;
}

bool CObstacleAvoidance::sweepHitsLevel(const CVector& from, const CVector& motion) {
  // Counted even when there is no level. With a level, m_query must be set.
  ++m_sweepCount;
  if (m_level == nullptr) return false;
  CCollisionInfo sweep;
  sweep.setSweptSphere(from, kSweepRadius, motion);
  if (m_query->owner != nullptr) sweep.ignoreActor(m_query->owner);
  if (!m_level->collide(sweep)) return false;
  // Marking the wall's cells is what makes the next findCellPath go round it; without the marks a
  // new pass would find the same path.
  if (sweep.resultCount > 0 && sweep.results[0].triangleSource != nullptr) blockCellsAtHit(sweep.results[0].triangle);
  return true;
}

// ---------------------------------------------------------------- search

int32_t CObstacleAvoidance::findOpenCellTowardGoal(int32_t cell, bool stopAtFirst) {
  // A usable cell is its own answer; the line from start to goal is searched only for a blocked or
  // invalid one.
  if (cell >= 0 && cell < kCellCount && !(cellValue(cell) >= 1e-30f)) return cell;
  if (m_planFlags != kAvoidPlanOnGrid) return kNoCell;
  const CVector delta = m_query->goal - m_query->start;
  const float length = delta.length();
  const CVector step = length > 0.0f ? delta * (1.0f / length) : CVector(0, 0, 0);
  // One position per foot from the start, at most 24: a goal 30 feet off is searched from 0 to 23
  // feet.
  const int32_t positions = std::min(std::max(int32_t(std::lround(length)), 1), 24);
  int32_t best = kNoCell;
  float bestValue = 0.0f;
  for (int32_t i = 0; i < positions; ++i) {
    const int32_t c = cellAt(m_query->start + step * float(i));
    if (c < 0) continue;
    const float value = cellValue(c);
    // Over cells open, open, blocked, open, stopAtFirst ends on the second; without it the equal
    // value lets the fourth win, beyond the obstacle.
    if (best >= 0 && stopAtFirst && value > bestValue) break;
    if (best < 0 || value <= bestValue) best = c, bestValue = value;
  }
  return best >= 0 ? best : cell;
}

void CObstacleAvoidance::heapUp(int32_t position) {
  // Parents slide down into the gap and the cell is written once at the end. heapPosition follows
  // each move, since findCellPath uses it to find an open cell whose f has dropped.
  const uint16_t cell = m_heap[position];
  const float f = m_cells[cell].f;
  while (position > 0) {
    const int32_t parent = (position - 1) >> 1;
    if (!(f < m_cells[m_heap[parent]].f)) break;
    m_heap[position] = m_heap[parent];
    m_cells[m_heap[position]].heapPosition = uint16_t(position);
    position = parent;
  }
  m_heap[position] = cell;
  m_cells[cell].heapPosition = uint16_t(position);
}

void CObstacleAvoidance::heapDown(int32_t position) {
  const uint16_t cell = m_heap[position];
  const float f = m_cells[cell].f;
  for (;;) {
    int32_t child = 2 * position + 1;
    if (child >= m_heapCount) break;
    if (child + 1 < m_heapCount && m_cells[m_heap[child + 1]].f < m_cells[m_heap[child]].f) ++child;
    if (!(m_cells[m_heap[child]].f < f)) break;
    m_heap[position] = m_heap[child];
    m_cells[m_heap[position]].heapPosition = uint16_t(position);
    position = child;
  }
  m_heap[position] = cell;
  m_cells[cell].heapPosition = uint16_t(position);
}

void CObstacleAvoidance::heapPush(int32_t cell) {
  // The cell's f must be set beforehand, as heapUp orders by it.
  m_heap[m_heapCount] = uint16_t(cell);
  heapUp(m_heapCount++);
}

int32_t CObstacleAvoidance::heapPop() {
  const int32_t top = m_heap[0];
  // Needs a heap that is not empty. The last entry fills the root and sinks; if the top was the
  // only entry, nothing moves.
  if (--m_heapCount > 0) {
    m_heap[0] = m_heap[m_heapCount];
    heapDown(0);
  }
  return top;
}

bool CObstacleAvoidance::findCellPath(int32_t from, int32_t to) {
  // A wrapped counter would make stamps of a full cycle ago current again.
  if (++m_openGeneration > 32767) {
    for (SAvoidGridCell& c : m_cells) c.searchGeneration = 0;
    m_openGeneration = 1;
  }
  if (++m_closedGeneration == 0) {
    for (SAvoidGridCell& c : m_cells) c.searchGeneration = 0;
    m_closedGeneration = 32768;
  }
  // Raising both counters makes earlier searches' stamps stale, so cells need no clearing between
  // searches. Open stamps stay at or below 32767 and closed ones restart at 32768, which keeps the
  // two apart.
  const uint16_t open = m_openGeneration, closed = m_closedGeneration;
  m_pathCount = 0;
  m_heapCount = 0;

  SAvoidGridCell& first = m_cells[from];
  // Marks the root, where the walks back along the parents stop.
  first.parent = 0xFFFF;
  // The start is not held to kBlockLimit, so a character standing in a marked cell can still
  // search its way out.
  first.g = cellValue(from);
  first.h = cellDistance(from, to);
  first.f = first.g + first.h;
  first.searchGeneration = open;
  heapPush(from);

  // Falls to the cost of the cheapest route to the goal met so far; dearer candidates are dropped
  // before they reach the heap.
  float bound = 2147483648.0f;
  bool reached = false;
  while (m_heapCount > 0) {
    const int32_t cell = heapPop();
    SAvoidGridCell& c = m_cells[cell];
    c.searchGeneration = closed;
    if (cell == to) {
      reached = true;
      break;
    }
    const int32_t row = rowOf(cell), col = colOf(cell);
    int32_t back = -1;
    // The direction back to the parent. It and its two neighbours are skipped, which rules out
    // turns sharper than 90 degrees: after a step in direction 0, back is 4 and only 0, 1, 2, 6
    // and 7 are tried.
    if (c.parent != 0xFFFF) back = (directionOf(row - rowOf(c.parent), col - colOf(c.parent)) + 4) & 7;
    for (int32_t d = 0; d < 8; ++d) {
      if (back >= 0 && (d == back || d == ((back + 1) & 7) || d == ((back + 7) & 7))) continue;
      const int32_t nr = row + kDirRow[d], nc = col + kDirCol[d];
      if (nr < 0 || nr >= kGridSide || nc < 0 || nc >= kGridSide) continue;
      const int32_t next = nr * kGridSide + nc;
      SAvoidGridCell& n = m_cells[next];
      if (n.searchGeneration == closed) continue;
      const float value = cellValue(next);
      // Marked cells hold 1.0 and are not entered, the target included, so a search toward a
      // marked target from another cell fails.
      if (value > kBlockLimit) continue;
      // Five straight steps over open cells cost 5, five diagonal ones 6.25.
      const float g = ((d & 1) ? 1.25f : 1.0f) + value + c.g;
      const float h = cellDistance(next, to);
      const float f = g + h;
      if (f > bound) continue;
      if (next == to) bound = f;
      if (n.searchGeneration != open) {
        n.parent = uint16_t(cell);
        n.g = g, n.h = h, n.f = f;
        n.searchGeneration = open;
        heapPush(next);
      } else if (f < n.f) {
        n.parent = uint16_t(cell);
        n.g = g, n.h = h, n.f = f;
        // A lower f can only move the cell toward the root, so heapUp is enough.
        heapUp(n.heapPosition);
      }
    }
  }
  if (!reached) return false;

  // Parents lead back from the goal, so the length is counted first and the path filled from its
  // end. A path longer than kMaxRoute keeps its first cells and loses the goal end.
  int32_t length = 0;
  for (int32_t cell = to; cell != 0xFFFF; cell = m_cells[cell].parent) ++length;
  int32_t index = length - 1;
  for (int32_t cell = to; cell != 0xFFFF; cell = m_cells[cell].parent, --index)
    if (index < kMaxRoute) m_path[index] = cell;
  m_pathCount = std::min(length, kMaxRoute);
  return true;
}

// ---------------------------------------------------------------- planning

uint32_t CObstacleAvoidance::planRoute(const SAvoidanceQuery& q, CVector& answer) {
  // Works in passes: search the cells, shorten the route, sweep it against the level, and search
  // again if a wall was hit. Obstacles must be rasterised beforehand, and m_query must match q,
  // since the helpers read start, goal and owner from it.
  const int32_t startCell = cellAt(q.start);
  CVector goalLocal = toLocal(q.goal);
  // A goal beyond the grid is pulled to its edge: 15.95 falls in column 31 and -15.95 in column 0.
  // The 0.05 margin absorbs rounding on the way through toWorld and back.
  goalLocal.x = std::clamp(goalLocal.x, -15.95f, 15.95f);
  goalLocal.z = std::clamp(goalLocal.z, -15.95f, 15.95f);
  const CVector goalPoint = toWorld(goalLocal);
  const int32_t goalCell = cellAt(goalPoint);

  bool blocked = false;
  int32_t target = kNoCell;
  if (m_planFlags == kAvoidPlanOnGrid) {
    target = goalCell;
    if (cellValue(goalCell) > 0.0f) {
      target = findOpenCellTowardGoal(goalCell, false);
      if (target == goalCell) blocked = true;
    }
  } else {
    target = findOpenCellTowardGoal(kNoCell, false);
  }

  int32_t passes = 0;
  m_sweepCount = 0;
  m_routeCount = 0;
  while (!blocked) {
    ++passes;
    if (target < 0 || target >= kCellCount || startCell < 0) {
      blocked = true;
      break;
    }
    // A target in the same or a neighbouring cell needs neither search nor sweep.
    if (std::abs(rowOf(target) - rowOf(startCell)) <= 1 && std::abs(colOf(target) - colOf(startCell)) <= 1) {
      m_routePoints[0] = target == goalCell ? goalPoint : cellCentreWorld(target);
      m_routeCells[0] = target;
      m_routeCount = 1;
      break;
    }
    if (!findCellPath(startCell, target)) {
      m_routePoints[0] = q.start;
      m_routeCells[0] = startCell;
      m_routeCount = 1;
      blocked = true;
      break;
    }

    // Route points: the first cell, every turn of the cell path, its last cell.
    m_routeCount = 0;
    for (int32_t i = 0; i < m_pathCount; ++i) {
      bool keep = i == 0 || i == m_pathCount - 1;
      if (!keep) {
        // Kept where the step changes: with columns 5, 5, 5, 6 over rising rows, the third cell is
        // a turn and the second is not.
        const int32_t a = m_path[i - 1], b = m_path[i], c = m_path[i + 1];
        keep = rowOf(b) - rowOf(a) != rowOf(c) - rowOf(b) || colOf(b) - colOf(a) != colOf(c) - colOf(b);
      }
      if (!keep) continue;
      m_routeCells[m_routeCount] = m_path[i];
      m_routePoints[m_routeCount++] = cellCentreWorld(m_path[i]);
    }

    // Shortcut: straight from the start to the outermost point that a sweep reaches.
    int32_t outermost = 0;
    float widest = -1.0f;
    for (int32_t i = 1; i < m_routeCount; ++i) {
      const float x = float(colOf(m_routeCells[i])) - 15.5f;
      // Distance from the grid's centre line decides; on a tie such as -2.5 and 2.5 the right-hand
      // point wins.
      if (std::fabs(x) > widest || (std::fabs(x) == widest && x > 0.0f)) widest = std::fabs(x), outermost = i;
    }
    for (int32_t k = outermost; k >= 1; --k) {
      const CVector from = q.start + kRaise, to = m_routePoints[k] + kRaise;
      const CVector delta = to - from;
      const float length = delta.length();
      const CVector lead = length > 0.0f ? delta * (kSweepLead / length) : CVector(0, 0, 0);
      const CVector sweepStart = from - lead;
      // A hit on an obstacle skips the level sweep, which would be counted and could mark cells.
      if (sweepHitsObstacles(sweepStart, to - sweepStart)) continue;
      if (sweepHitsLevel(sweepStart, to - sweepStart)) continue;
      const int32_t dropped = k - 1;
      // Point 0 stays and point k moves to index 1: with k = 3 of six points, two are dropped and
      // four remain.
      for (int32_t i = k; i < m_routeCount; ++i) {
        m_routePoints[i - dropped] = m_routePoints[i];
        m_routeCells[i - dropped] = m_routeCells[i];
      }
      m_routeCount -= dropped;
      break;
    }

    // Check the route's segments against the level.
    bool passBlocked = false;
    // Obstacles are not swept here; the search has already kept off their marked cells.
    for (int32_t i = 0; i + 1 < m_routeCount && !passBlocked; ++i) {
      const CVector from = m_routePoints[i] + kRaise, to = m_routePoints[i + 1] + kRaise;
      const CVector delta = to - from;
      const float length = delta.length();
      const CVector sweepStart = from - (length > 0.0f ? delta * (kSweepLead / length) : CVector(0, 0, 0));
      const CVector motion = to - sweepStart;
      // With the quarter-foot lead, a straight step between neighbouring cells is 1.25 feet and is
      // skipped, while a diagonal one, about 1.66, is swept.
      if (!(motion.lengthSquared() > kMinSweepLengthSq)) continue;
      passBlocked = sweepHitsLevel(sweepStart, motion);
    }
    if (passes > kMaxPasses || m_sweepCount > kMaxSweeps || !passBlocked) {
      blocked = passBlocked;
      break;
    }
    // The hit may have marked the target itself, so another is sought before the next search.
    if (cellValue(target) > 0.0f) target = findOpenCellTowardGoal(target, false);
  }

  if (blocked) {
    // The answer is to stay put. The flags sum up every listed obstacle, not just the one in the
    // way, and are 0 when none is listed.
    answer = q.start;
    uint32_t flags = 0;
    for (int32_t i = 0; i < m_obstacleCount; ++i)
      flags |= CEntity::isOfType(m_obstacles[i], "CBoxActor") ? kAvoidBlockedByBox : kAvoidBlockedByOther;
    return flags;
  }
  // Serves when the route has one point or the later ones are all reached; otherwise the first
  // unreached point from index 1 replaces it.
  answer = m_routePoints[0];
  for (int32_t i = 1; i < m_routeCount; ++i) {
    if (!q.isPointReached(m_routePoints[i])) {
      answer = m_routePoints[i];
      break;
    }
  }
  // goalCell comes from the clamped goal, so a goal beyond the grid does not by itself raise the
  // flag.
  return m_planFlags == kAvoidPlanOnGrid && target != goalCell ? kAvoidShortOfGoal : 0;
}
