// Room visibility: a breadth-first walk from the camera room through the
// doorways, narrowing one screen rectangle per room and doorway.
//
// Every object of the camera room's potentially visible list is projected
// once, up front, into its own rectangle; the walk then only intersects
// rectangles. A record whose seen rectangle grows is queued again (unless it
// is still waiting), so growth spreads until nothing changes. The queue is
// one global ring of 256 slots.

#include <cstdio>

#include "base/core/fatal_error.h"
#include "world/portal_set_view.h"
#include "world/portal_view.h"

namespace {

// One slot stays free, because head equal to tail means an empty ring. So at most 255 entries can
// wait at once.
constexpr int32_t kQueueSlots = 256;

// Holds room indices, and doorway indices marked with kVisDoorwayBit. Walks share this storage, so
// they must not overlap.
uint32_t g_queue[kQueueSlots];
// Largest number of entries waiting after any push since the last reset. It carries over from one
// walk to the next, and the camera room's own starting entry is not measured.
int32_t g_queuePeak = 0;

// Swapping the corners gives a rectangle that growth can start from: a clip of 0, 0, 640, 480
// becomes 640, 480, 0, 0, and a first point at x = 300 then sets both x0 and x1 to 300.
SScreenRect invertedRect(const SScreenRect& clip) { return {clip.x1, clip.y1, clip.x0, clip.y0}; }

// Must run before any loop over the set, since the set's counts bound the indexing of the view's
// records. Negative counts are refused too: checkEntry casts them to unsigned, where they would
// become huge limits.
void checkSetSize(const CPortalSetView& set) {
  if (set.getRoomCount() > kMaxVisibilityRooms || set.getRoomCount() < 0) {
    FATAL_ERROR("CPortalSet::computeVisibleRoomList - %d rooms, more than the %d a view holds",
                set.getRoomCount(), kMaxVisibilityRooms);
  }
  if (set.getDoorwayCount() > kMaxVisibilityDoorways || set.getDoorwayCount() < 0) {
    FATAL_ERROR(
        "CPortalSet::computeVisibleRoomList - %d doorways, more than the %d a view holds",
        set.getDoorwayCount(), kMaxVisibilityDoorways);
  }
}

// The entry checked against the set's counts; fatal when it names an object
// past them.
void checkEntry(const CPortalSetView& set, uint32_t entry, const char* list) {
  if ((entry & kVisDoorwayBit) != 0) {
    const uint32_t index = entry & ~kVisDoorwayBit;
    if (index >= static_cast<uint32_t>(set.getDoorwayCount())) {
      FATAL_ERROR("CPortalSet::computeVisibleRoomList - %s entry names doorway %u of %d", list,
                  index, set.getDoorwayCount());
    }
  } else if (entry >= static_cast<uint32_t>(set.getRoomCount())) {
    FATAL_ERROR("CPortalSet::computeVisibleRoomList - %s entry names room %u of %d", list, entry,
                set.getRoomCount());
  }
}

// Tests the upper bound only; computeVisibleRoomList has already sent negative camera rooms down
// the outdoor path.
void checkCameraRoom(const CPortalSetView& set, int32_t room) {
  if (room >= set.getRoomCount()) {
    FATAL_ERROR("CPortalSet::computeVisibleRoomList - camera room %d of %d", room,
                set.getRoomCount());
  }
}

// The limit is one below the room maximum because finishVisibility puts the camera room in front
// of this list.
void checkPotentiallyVisibleCount(const SVisibilityRoom& room) {
  if (room.potentiallyVisibleCount < 0 || room.potentiallyVisibleCount > kMaxVisibilityRooms - 1) {
    FATAL_ERROR(
        "CPortalSet::computeVisibleRoomList - potentially visible list of %d entries, more than "
        "%d",
        room.potentiallyVisibleCount, kMaxVisibilityRooms - 1);
  }
}

// The state, rectangles and queued flag shared by room and doorway records
// sit at the same offsets; the walk reaches both through this view.
struct SRecordRef {
  // The pointers lead into the view's own records, so writing through them changes the view.
  int32_t* state;
  SScreenRect* own;
  SScreenRect* seen;
  uint8_t* queued;
};

// Does no range check, so the entry must have passed checkEntry first.
SRecordRef recordOf(SPortalView& view, uint32_t entry) {
  if ((entry & kVisDoorwayBit) != 0) {
    SDoorwayVisibility& d = view.doorways[entry & ~kVisDoorwayBit];
    return {&d.state, &d.own, &d.seen, &d.queued};
  }
  SRoomVisibility& r = view.rooms[entry];
  return {&r.state, &r.own, &r.seen, &r.queued};
}

void appendVisible(SPortalView& view, int32_t room) {
  // Appends come from the camera room and entries of its potentially visible
  // list (at most 511), so this holds for every set that passed the checks.
  if (view.visibleCount >= kMaxVisibilityRooms) {
    FATAL_ERROR("CPortalSet::computeVisibleRoomList - more than %d visible rooms",
                kMaxVisibilityRooms);
  }
  view.visibleRooms[view.visibleCount++] = room;
}

// Pre-pass step for one object: its own rectangle from its projected points
// and its starting state.
void projectObject(SPortalView& view, const CPortalSetView& set, uint32_t entry) {
  const CVector* points;
  int32_t pointCount;
  bool allOutdoor = false;
  if ((entry & kVisDoorwayBit) != 0) {
    const SVisibilityDoorway& d = set.getDoorways()[entry & ~kVisDoorwayBit];
    // A doorway is closed only when it has blockers and all of them are solid: 2 of 2 closes it, 1
    // of 2 or none leaves it open. A closed one stays kVisNotInView, so the walk cannot pass
    // through it.
    if (d.blockerCount >= 1 && d.solidBlockerCount == d.blockerCount) {
      view.doorways[entry & ~kVisDoorwayBit].state = kVisNotInView;
      return;
    }
    points = d.points;
    pointCount = d.pointCount;
  } else {
    const SVisibilityRoom& r = set.getRooms()[entry];
    points = r.points;
    pointCount = r.pointCount;
    allOutdoor = r.allOutdoor != 0;
  }
  SRecordRef rec = recordOf(view, entry);
  SScreenRect& own = *rec.own;
  // codeAnd keeps the bits that all points share, codeOr the bits that at least one has. An object
  // without points leaves codeAnd all ones and is rejected below.
  uint32_t codeAnd = 0xFFFFFFFFu;
  uint32_t codeOr = 0;
  for (int32_t i = 0; i < pointCount; ++i) {
    CVector screen;
    const int32_t code = view.projectPoint(points[i], &screen);
    // A negative code keeps the point out of the rectangle, but its bits still count in both
    // masks.
    if (code >= 0) {
      if (own.x0 > screen.x) own.x0 = screen.x;
      if (own.x1 < screen.x) own.x1 = screen.x;
      if (own.y0 > screen.y) own.y0 = screen.y;
      if (own.y1 < screen.y) own.y1 = screen.y;
    }
    codeAnd &= static_cast<uint32_t>(code);
    codeOr |= static_cast<uint32_t>(code);
  }
  // Any shared bit except 16 rejects the object. If every code is negative, the sign bit survives
  // the masking and rejects it as well.
  if ((codeAnd & ~16u) != 0) {
    *rec.state = kVisNotInView;
    return;
  }
  // Points beyond a side of the view stretch the rectangle to that edge.
  if ((codeOr & 1) != 0) own.x1 = view.clipRect.x1;
  // This also covers points that were left out of the rectangle above. If the used points give x0
  // = 488.4 and the codes contain 1, 4 and 8, x0 stays while the other three sides move to the
  // clip edges.
  if ((codeOr & 2) != 0) own.x0 = view.clipRect.x0;
  if ((codeOr & 4) != 0) own.y0 = view.clipRect.y0;
  if ((codeOr & 8) != 0) own.y1 = view.clipRect.y1;
  // An all-outdoor room needs no doorway path to be visible. Its seen rectangle already equals its
  // own, so the walk cannot enlarge it and never queues it or follows its links.
  if (allOutdoor) {
    *rec.seen = own;
    *rec.state = kVisVisible;
    appendVisible(view, static_cast<int32_t>(entry));
  } else {
    *rec.state = kVisInView;
  }
}

// Expects a camera room already checked against the set. The walk ends because seen rectangles
// only grow, and each stays within the record's own rectangle.
void walkFromCameraRoom(SPortalView& view, const CPortalSetView& set) {
  const int32_t roomCount = set.getRoomCount();
  const int32_t doorwayCount = set.getDoorwayCount();
  const SScreenRect empty = invertedRect(view.clipRect);
  // Every record is reset, not just the listed ones. An object missing from the camera room's list
  // therefore stays kVisNotInView, and the walk skips it even when a link names it.
  for (int32_t i = 0; i < roomCount; ++i) {
    SRoomVisibility& r = view.rooms[i];
    r.state = kVisNotInView;
    r.own = empty;
    r.seen = empty;
    r.queued = 0;
  }
  for (int32_t i = 0; i < doorwayCount; ++i) {
    SDoorwayVisibility& d = view.doorways[i];
    d.state = kVisNotInView;
    d.own = empty;
    d.seen = empty;
    d.queued = 0;
  }
  view.visibleCount = 0;

  const int32_t cameraRoom = view.cameraRoom;
  SRoomVisibility& camera = view.rooms[cameraRoom];
  camera.state = kVisVisible;
  camera.own = view.clipRect;
  camera.seen = view.clipRect;
  appendVisible(view, cameraRoom);

  const SVisibilityRoom& cameraObject = set.getRooms()[cameraRoom];
  checkPotentiallyVisibleCount(cameraObject);
  // All listed objects must be projected before the walk starts, since it reads the own rectangle
  // and state of whichever neighbour a link names.
  for (int32_t i = 0; i < cameraObject.potentiallyVisibleCount; ++i) {
    const uint32_t entry = cameraObject.potentiallyVisible[i];
    checkEntry(set, entry, "potentially visible");
    projectObject(view, set, entry);
  }

  int32_t head = 0;
  int32_t tail = 1;
  g_queue[0] = static_cast<uint32_t>(cameraRoom);
  camera.queued = 1;
  while (head != tail) {
    const uint32_t current = g_queue[head];
    head = (head + 1) % kQueueSlots;
    // The queued flag is cleared as soon as the entry is taken, so that later growth can queue it
    // again and pass the larger rectangle on.
    SRecordRef rec = recordOf(view, current);
    *rec.queued = 0;
    const uint32_t* links;
    int32_t linkCount;
    if ((current & kVisDoorwayBit) != 0) {
      const SVisibilityDoorway& d = set.getDoorways()[current & ~kVisDoorwayBit];
      links = d.links;
      linkCount = d.linkCount;
    } else {
      const SVisibilityRoom& r = set.getRooms()[current];
      links = r.links;
      linkCount = r.linkCount;
    }
    const SScreenRect seen = *rec.seen;
    for (int32_t i = 0; i < linkCount; ++i) {
      const uint32_t entry = links[i];
      checkEntry(set, entry, "link");
      SRecordRef n = recordOf(view, entry);
      if (*n.state == kVisNotInView) continue;
      const SScreenRect& own = *n.own;
      const float ix0 = seen.x0 > own.x0 ? seen.x0 : own.x0;
      const float iy0 = seen.y0 > own.y0 ? seen.y0 : own.y0;
      const float ix1 = seen.x1 < own.x1 ? seen.x1 : own.x1;
      const float iy1 = seen.y1 < own.y1 ? seen.y1 : own.y1;
      // The comparison is strict: an opening ending at x = 320 and another starting there share no
      // area, so nothing is seen through the pair.
      if (!(ix1 > ix0 && iy1 > iy0)) continue;
      SScreenRect& grown = *n.seen;
      const SScreenRect before = grown;
      // The union is a bounding rectangle, so it also covers gaps. Openings spanning x = 117.9 to
      // 252.6 and 387.4 to 522.1 give the room behind them 117.9 to 522.1.
      if (ix0 < grown.x0) grown.x0 = ix0;
      if (iy0 < grown.y0) grown.y0 = iy0;
      if (ix1 > grown.x1) grown.x1 = ix1;
      if (iy1 > grown.y1) grown.y1 = iy1;
      // Without this test, rooms and doorways that link back to each other would queue one another
      // forever.
      if (grown.x0 == before.x0 && grown.y0 == before.y0 && grown.x1 == before.x1 &&
          grown.y1 == before.y1) {
        continue;
      }
      // The state change makes the walk append a room only once, however often it grows. Doorways
      // become visible but have no place in the room list.
      if (*n.state != kVisVisible) {
        *n.state = kVisVisible;
        if ((entry & kVisDoorwayBit) == 0) appendVisible(view, static_cast<int32_t>(entry));
      }
      if (*n.queued == 0) {
        g_queue[tail] = entry;
        tail = (tail + 1) % kQueueSlots;
        *n.queued = 1;
        // Tested after the push: a 256th waiting entry brings tail round to head, which the loop
        // would take for an empty ring.
        if (tail == head) FATAL_ERROR("CPortalSet::computeVisibleRoomList - queue full");
        // Adding the slot count keeps the difference positive after a wrap: head 250 and tail 4
        // give 10.
        const int32_t fill = (tail - head + kQueueSlots) % kQueueSlots;
        if (fill > g_queuePeak) g_queuePeak = fill;
      }
    }
  }
}

}  // namespace

int32_t getVisibilityQueuePeak() { return g_queuePeak; }
void resetVisibilityQueuePeak() { g_queuePeak = 0; }

// Reads cameraRoom, clipRect and viewVolume, so they must be set beforehand. Each of the three
// paths ends in finishVisibility.
void computeVisibleRoomList(const CPortalSetView& set, SPortalView& view) {
  checkSetSize(set);
  if (view.cameraRoom < 0) {
    view.computeOutdoorVisibility(set);
    return;
  }
  checkCameraRoom(set, view.cameraRoom);
  if (set.getRooms()[view.cameraRoom].allOutdoor != 0) {
    view.computeAllOutdoorVisibility(set);
    return;
  }
  walkFromCameraRoom(view, set);
  view.finishVisibility(set);
}

// Without a camera room there is no doorway to start from, so each room's box is tested against
// the view volume and kept rooms get the whole clip rectangle. Doorway records are not written
// here.
void SPortalView::computeOutdoorVisibility(const CPortalSetView& set) {
  checkSetSize(set);
  visibleCount = 0;
  potentiallyVisibleCount = 0;
  const SScreenRect empty = invertedRect(clipRect);
  const int32_t roomCount = set.getRoomCount();
  const SVisibilityRoom* objects = set.getRooms();
  for (int32_t i = 0; i < roomCount; ++i) {
    SRoomVisibility& r = rooms[i];
    if (classifyBox(viewVolume, objects[i].box) < 0) {
      r.state = kVisNotInView;
      r.own = empty;
      r.seen = empty;
    } else {
      r.state = kVisVisible;
      r.own = clipRect;
      r.seen = clipRect;
      appendVisible(*this, i);
    }
  }
  finishVisibility(set);
}

// Rooms come only from the camera room's list and are filtered by box, without following doorways.
// They are appended in list order after the camera room.
void SPortalView::computeAllOutdoorVisibility(const CPortalSetView& set) {
  checkSetSize(set);
  checkCameraRoom(set, cameraRoom);
  const int32_t roomCount = set.getRoomCount();
  const SVisibilityRoom* objects = set.getRooms();
  // Only the states are reset, so in this path a room's rectangles mean something only when its
  // state is kVisVisible.
  for (int32_t i = 0; i < roomCount; ++i) rooms[i].state = kVisNotInView;
  visibleCount = 0;
  SRoomVisibility& camera = rooms[cameraRoom];
  camera.state = kVisVisible;
  camera.own = clipRect;
  camera.seen = clipRect;
  appendVisible(*this, cameraRoom);
  const SVisibilityRoom& cameraObject = objects[cameraRoom];
  checkPotentiallyVisibleCount(cameraObject);
  for (int32_t i = 0; i < cameraObject.potentiallyVisibleCount; ++i) {
    const uint32_t entry = cameraObject.potentiallyVisible[i];
    checkEntry(set, entry, "potentially visible");
    // Doorways are skipped for visibility, yet finishVisibility still copies them into the view's
    // potentially visible list.
    if ((entry & kVisDoorwayBit) != 0) continue;
    if (classifyBox(viewVolume, objects[entry].box) < 0) continue;
    SRoomVisibility& r = rooms[entry];
    if (r.state == kVisVisible) continue;  // listed twice, or the camera room itself
    r.state = kVisVisible;
    r.own = clipRect;
    r.seen = clipRect;
    appendVisible(*this, static_cast<int32_t>(entry));
  }
  finishVisibility(set);
}

// Has to run last, because it reads the final visible list and seen rectangles.
void SPortalView::finishVisibility(const CPortalSetView& set) {
  const SVisibilityRoom* objects = set.getRooms();
  if (cameraRoom < 0) {
    potentiallyVisibleCount = visibleCount;
    for (int32_t i = 0; i < visibleCount; ++i) potentiallyVisible[i] = static_cast<uint32_t>(visibleRooms[i]);
  } else {
    const SVisibilityRoom& camera = objects[cameraRoom];
    checkPotentiallyVisibleCount(camera);
    // The stored list moves up by one to make room for the camera room, so 4 stored entries give a
    // count of 5.
    potentiallyVisible[0] = static_cast<uint32_t>(cameraRoom);
    for (int32_t i = 0; i < camera.potentiallyVisibleCount; ++i) {
      potentiallyVisible[i + 1] = camera.potentiallyVisible[i];
    }
    potentiallyVisibleCount = camera.potentiallyVisibleCount + 1;
  }

  CBoundingBox region;
  region.setEmpty();
  for (int32_t i = 0; i < visibleCount; ++i) {
    SRoomVisibility& r = rooms[visibleRooms[i]];
    computeRectPlanes(r.seen.x0, r.seen.y0, r.seen.x1, r.seen.y1, r.planeNormals, r.planeDistances);
    const SVisibilityRoom& object = objects[visibleRooms[i]];
    for (int32_t k = 0; k < object.pointCount; ++k) region.includePoint(object.points[k]);
  }
  // Fails when the visible rooms supplied no points, and the whole view volume is then used.
  if (region.max.x >= region.min.x && region.max.y >= region.min.y &&
      region.max.z >= region.min.z) {
    CConvexPolyhedron volume;
    volume.setFromBox(region);
    // When the rooms' box and the view volume have nothing in common, control falls through to the
    // uncut view volume.
    if (volume.clipToPlanes(viewVolume)) {
      regionVolume.build(volume);
      return;
    }
  }
  regionVolume = viewVolume;
}
