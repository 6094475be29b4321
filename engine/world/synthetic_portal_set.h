#pragma once

// CSyntheticPortalSet: portal sets built in memory for tests and benchmarks:
// rooms as boxes (their eight corners are their points), doorways as quads
// between them, link and potentially visible lists, blockers and
// all-outdoor rooms. Point location is a scan of the room boxes (first
// containing box wins). Call finish() after the last change and before any
// walk.

#include <cstdint>
#include <vector>

#include "base/math/bounding_box.h"
#include "base/math/vector.h"
#include "world/portal_set_view.h"

class CSyntheticPortalSet : public CPortalSetView {
 public:
  /// A room with the box's corners as its points; returns its index.
  int32_t addRoom(const CBoundingBox& box, bool allOutdoor = false);
  /// A doorway with the four quad points, linked both ways with the rooms
  /// (room -> doorway and doorway -> room); returns its index.
  int32_t addDoorway(int32_t roomA, int32_t roomB, const CVector quad[4]);
  /// A doorway in the plane axis = position, over the rectangle lo-hi on the
  /// other two axes (x: y and z; y: x and z; z: x and y).
  int32_t addWallDoorway(int32_t roomA, int32_t roomB, int32_t axis, float position,
                         float lo0, float hi0, float lo1, float hi1);
  void setBlockers(int32_t doorway, int32_t count, int32_t solid);
  void addPotentiallyVisible(int32_t room, uint32_t entry);
  /// Every room's potentially visible list: the rooms and doorways in
  /// breadth-first order of the link graph from it, at most limit entries.
  void fillPotentiallyVisibleByLinks(int32_t limit);
  /// Entries pushed without checks, for the tests of damaged sets.
  void addRawLink(int32_t room, uint32_t entry);
  void finish();

  int32_t getRoomCount() const override { return static_cast<int32_t>(rooms_.size()); }
  const SVisibilityRoom* getRooms() const override { return rooms_.data(); }
  int32_t getDoorwayCount() const override { return static_cast<int32_t>(doorways_.size()); }
  const SVisibilityDoorway* getDoorways() const override { return doorways_.data(); }
  int32_t findRoomForPoint(const CVector& point) const override;
  void setVisibleRooms(int32_t cameraRoom, int32_t count, const int32_t* rooms) override;

  int32_t storedCameraRoom = -2;
  std::vector<int32_t> storedVisible;

 private:
  struct SRoomData {
    CBoundingBox box;
    bool allOutdoor;
    std::vector<CVector> points;
    std::vector<uint32_t> links;
    std::vector<uint32_t> potentiallyVisible;
  };
  struct SDoorwayData {
    std::vector<CVector> points;
    std::vector<uint32_t> links;
    int32_t blockers = 0;
    int32_t solid = 0;
  };
  std::vector<SRoomData> roomData_;
  std::vector<SDoorwayData> doorwayData_;
  std::vector<SVisibilityRoom> rooms_;
  std::vector<SVisibilityDoorway> doorways_;
};

/// A grid of rooms (columns along x, rows along z; each room 20 x 10 x 20
/// feet, origin at the first room's low corner) with a doorway in every
/// shared wall, then extra doorways (a second, smaller opening) in walls
/// along x until doorwayCount is reached; potentially visible lists by links,
/// 511 entries at most. 32 x 16 rooms with 1000 doorways is the benchmark's
/// 512-room set.
void buildGridPortalSet(CSyntheticPortalSet& set, int32_t columns, int32_t rows,
                        int32_t doorwayCount);
