#pragma once

// CPortalSetView: the narrow, read-only view of a portal set that room
// visibility walks. It hands out arrays (rooms, doorways, their point and
// entry lists), never a call per point, plus point location and the one
// write visibility makes: the camera room and visible rooms of the set.
//
// Link and potentially visible entries are 32-bit: with the high bit set the
// low 31 bits are a doorway index, otherwise the value is a room index.
// Visibility handles at most 512 rooms and 1000 doorways; a larger set, or
// an entry past its count, is fatal when a view walks it.
//
// The set outlives every walk over it; everything here is main-thread only.

#include <cstdint>

#include "base/math/bounding_box.h"
#include "base/math/vector.h"

/// High bit of a link or potentially visible entry: a doorway.
constexpr uint32_t kVisDoorwayBit = 0x80000000u;

struct SVisibilityRoom {
  const CVector* points;  ///< the room's outline points (world, feet)
  int32_t pointCount;
  CBoundingBox box;
  const uint32_t* links;  ///< neighbouring doorways and rooms
  int32_t linkCount;
  const uint32_t* potentiallyVisible;
  int32_t potentiallyVisibleCount;
  uint8_t allOutdoor;  ///< visible through its precomputed list alone
};

struct SVisibilityDoorway {
  const CVector* points;  ///< the opening's points
  int32_t pointCount;
  const uint32_t* links;  ///< the rooms (and doorways) it joins
  int32_t linkCount;
  int32_t blockerCount;
  int32_t solidBlockerCount;  ///< closed when equal to blockerCount and at least 1
};

class CPortalSetView {
 public:
  virtual ~CPortalSetView() = default;
  virtual int32_t getRoomCount() const = 0;
  virtual const SVisibilityRoom* getRooms() const = 0;
  virtual int32_t getDoorwayCount() const = 0;
  virtual const SVisibilityDoorway* getDoorways() const = 0;
  /// The room containing the point, or -1.
  virtual int32_t findRoomForPoint(const CVector& point) const = 0;
  /// Stores the camera room (-1 outside every room) and the visible rooms
  /// where the rest of the game looks them up.
  virtual void setVisibleRooms(int32_t cameraRoom, int32_t count, const int32_t* rooms) = 0;
};

/// The level's current set, or null; views locate their camera in it.
CPortalSetView* getCurrentPortalSetView();
void setCurrentPortalSetView(CPortalSetView* set);
