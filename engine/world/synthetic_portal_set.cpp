/*
 * Rooms and doorways are first collected in roomData_ and doorwayData_, which own the points and
 * lists; finish() then builds the view records, which only point into that storage. Adding to the
 * collected data afterwards can move what the views point at, so finish() has to run again. In
 * links and visible lists a doorway is its index with kVisDoorwayBit set, and a room is its bare
 * index. buildGridPortalSet shows the full order: rooms, doorways, visible lists, finish().
 */
#include "world/synthetic_portal_set.h"

#include <deque>

#include "world/portal_view.h"

int32_t CSyntheticPortalSet::addRoom(const CBoundingBox& box, bool allOutdoor) {
  SRoomData r;
  r.box = box;
  r.allOutdoor = allOutdoor;
  for (int32_t i = 0; i < 8; ++i) {
    CVector c;
    box.getCorner(c, i);
    r.points.push_back(c);
  }
  roomData_.push_back(r);
  return static_cast<int32_t>(roomData_.size()) - 1;
}

// Both rooms must have been added already, as their indices are used unchecked.
int32_t CSyntheticPortalSet::addDoorway(int32_t roomA, int32_t roomB, const CVector quad[4]) {
  SDoorwayData d;
  d.points.assign(quad, quad + 4);
  d.links = {static_cast<uint32_t>(roomA), static_cast<uint32_t>(roomB)};
  doorwayData_.push_back(d);
  // The rooms store the doorway with the bit set, while the doorway stores bare room indices. This
  // is how a walk tells the two kinds apart.
  const uint32_t entry = static_cast<uint32_t>(doorwayData_.size() - 1) | kVisDoorwayBit;
  roomData_[roomA].links.push_back(entry);
  roomData_[roomB].links.push_back(entry);
  return static_cast<int32_t>(doorwayData_.size()) - 1;
}

int32_t CSyntheticPortalSet::addWallDoorway(int32_t roomA, int32_t roomB, int32_t axis,
                                            float position, float lo0, float hi0, float lo1,
                                            float hi1) {
  CVector quad[4];
  // Taken in pairs, u and v go round the rectangle: lo lo, hi lo, hi hi, lo hi. Another order
  // could make the quad cross itself.
  const float u[4] = {lo0, hi0, hi0, lo0};
  const float v[4] = {lo1, lo1, hi1, hi1};
  for (int32_t i = 0; i < 4; ++i) {
    // The axis must be 0, 1 or 2, as no other value fills the quad.
    if (axis == 0) quad[i].set(position, u[i], v[i]);
    if (axis == 1) quad[i].set(u[i], position, v[i]);
    if (axis == 2) quad[i].set(u[i], v[i], position);
  }
  return addDoorway(roomA, roomB, quad);
}

void CSyntheticPortalSet::setBlockers(int32_t doorway, int32_t count, int32_t solid) {
  doorwayData_[doorway].blockers = count;
  doorwayData_[doorway].solid = solid;
}

void CSyntheticPortalSet::addPotentiallyVisible(int32_t room, uint32_t entry) {
  roomData_[room].potentiallyVisible.push_back(entry);
}

void CSyntheticPortalSet::addRawLink(int32_t room, uint32_t entry) {
  roomData_[room].links.push_back(entry);
}

// Walks breadth first from each room with fresh seen marks. With rooms 0 and 1 joined by doorway
// 0, room 0 gets doorway 0 and then room 1.
void CSyntheticPortalSet::fillPotentiallyVisibleByLinks(int32_t limit) {
  const size_t roomCount = roomData_.size();
  const size_t doorwayCount = doorwayData_.size();
  for (size_t start = 0; start < roomCount; ++start) {
    std::vector<uint8_t> seenRoom(roomCount, 0);
    std::vector<uint8_t> seenDoorway(doorwayCount, 0);
    std::vector<uint32_t>& pv = roomData_[start].potentiallyVisible;
    pv.clear();
    std::deque<uint32_t> queue{static_cast<uint32_t>(start)};
    // Marked at the start, so a room never appears in its own list.
    seenRoom[start] = 1;
    while (!queue.empty() && static_cast<int32_t>(pv.size()) < limit) {
      const uint32_t cur = queue.front();
      queue.pop_front();
      const std::vector<uint32_t>& links = (cur & kVisDoorwayBit) != 0
                                               ? doorwayData_[cur & ~kVisDoorwayBit].links
                                               : roomData_[cur].links;
      for (uint32_t e : links) {
        uint8_t& seen = (e & kVisDoorwayBit) != 0 ? seenDoorway[e & ~kVisDoorwayBit] : seenRoom[e];
        if (seen != 0) continue;
        // Marked when queued, not when taken out, so an entry reached by two ways is listed once.
        seen = 1;
        // Checked again here because one entry can have several links and the list may fill up
        // among them.
        if (static_cast<int32_t>(pv.size()) < limit) pv.push_back(e);
        queue.push_back(e);
      }
    }
  }
}

// Starts from empty views, so it can be called again after a change.
void CSyntheticPortalSet::finish() {
  rooms_.clear();
  doorways_.clear();
  for (const SRoomData& r : roomData_) {
    SVisibilityRoom v;
    v.points = r.points.data();
    v.pointCount = static_cast<int32_t>(r.points.size());
    v.box = r.box;
    v.links = r.links.data();
    v.linkCount = static_cast<int32_t>(r.links.size());
    v.potentiallyVisible = r.potentiallyVisible.data();
    v.potentiallyVisibleCount = static_cast<int32_t>(r.potentiallyVisible.size());
    v.allOutdoor = r.allOutdoor ? 1 : 0;
    rooms_.push_back(v);
  }
  for (const SDoorwayData& d : doorwayData_) {
    SVisibilityDoorway v;
    v.points = d.points.data();
    v.pointCount = static_cast<int32_t>(d.points.size());
    v.links = d.links.data();
    v.linkCount = static_cast<int32_t>(d.links.size());
    v.blockerCount = d.blockers;
    v.solidBlockerCount = d.solid;
    doorways_.push_back(v);
  }
}

// Box faces count as inside, so a point on a shared wall goes to the lower index: in a grid, x =
// 20 between rooms 0 and 1 gives room 0. Returns -1 when no box holds the point.
int32_t CSyntheticPortalSet::findRoomForPoint(const CVector& p) const {
  for (size_t i = 0; i < roomData_.size(); ++i) {
    const CBoundingBox& b = roomData_[i].box;
    if (p.x >= b.min.x && p.x <= b.max.x && p.y >= b.min.y && p.y <= b.max.y && p.z >= b.min.z &&
        p.z <= b.max.z) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

void CSyntheticPortalSet::setVisibleRooms(int32_t cameraRoom, int32_t count, const int32_t* rooms) {
  storedCameraRoom = cameraRoom;
  storedVisible.assign(rooms, rooms + count);
}

void buildGridPortalSet(CSyntheticPortalSet& set, int32_t columns, int32_t rows,
                        int32_t doorwayCount) {
  constexpr float kSize = 20.0f;
  constexpr float kHeight = 10.0f;
  // Has to match the order in which the loop below adds rooms, row by row: with 32 columns, column
  // 2 of row 1 is room 34.
  auto roomAt = [columns](int32_t c, int32_t r) { return r * columns + c; };
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      const CVector lo(c * kSize, 0.0f, r * kSize);
      set.addRoom(CBoundingBox(lo, lo + CVector(kSize, kHeight, kSize)));
    }
  }
  int32_t made = 0;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      const float x = c * kSize;
      const float z = r * kSize;
      // The limit can stop this pass early. A 32 x 16 grid has 496 + 480 = 976 shared walls, so
      // 1000 doorways leave 24 for the pass below.
      if (c + 1 < columns && made < doorwayCount) {
        set.addWallDoorway(roomAt(c, r), roomAt(c + 1, r), 0, x + kSize, 1.0f, 8.0f, z + 6.0f,
                           z + 14.0f);
        ++made;
      }
      if (r + 1 < rows && made < doorwayCount) {
        // For axis 2 the first range is x and the second is height, the reverse of the axis 0 call
        // above.
        set.addWallDoorway(roomAt(c, r), roomAt(c, r + 1), 2, z + kSize, x + 6.0f, x + 14.0f,
                           1.0f, 8.0f);
        ++made;
      }
    }
  }
  // Second openings in the walls between rows until the count is reached.
  for (int32_t r = 0; r + 1 < rows && made < doorwayCount; ++r) {
    for (int32_t c = 0; c < columns && made < doorwayCount; ++c) {
      const float x = c * kSize;
      // Spans x + 1 to x + 4, clear of the first opening at x + 6 to x + 14. Each such wall gets
      // one at most, so a very high count is not reached.
      set.addWallDoorway(roomAt(c, r), roomAt(c, r + 1), 2, (r + 1) * kSize, x + 1.0f, x + 4.0f,
                         1.0f, 6.0f);
      ++made;
    }
  }
  // Runs after the last doorway, since it follows the links, and before finish(), which takes the
  // lists' addresses and sizes.
  set.fillPotentiallyVisibleByLinks(kMaxVisibilityRooms - 1);
  set.finish();
}
