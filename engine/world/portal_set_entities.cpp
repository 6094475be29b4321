// Entities in the portal set's BSP: each actor sits in exactly one node's
// list, the deepest node whose plane its volume straddles (or the leaf that
// holds it), so a search visits only the nodes near its sphere. A list is
// singly linked forward from the node's head; each actor keeps the address
// of the link that points at it, so it leaves its list in constant time.

#include "world/bsp_walks.h"

#include "actors/actor_base.h"
#include "entity/entity.h"
#include "world/portal_view.h"

namespace {

// An actor's box decides its node, but the searches test its bounding
// sphere, which may reach past the node's planes where the box does not. A
// search therefore crosses a plane when its sphere comes within this much
// more of it: the largest bounding radius ever linked.
float s_largestLinkedRadius = 0.0f;

// -1 behind the node's plane, 1 in front, 0 straddling: the bounding sphere
// first, then the corners of the actor's box in the world.
int32_t classifyEntity(const SBspNode& node, CActorBase* entity) {
  CVector centre;
  entity->getBoundsCenter(centre);
  const float radius = entity->getBoundingSphereRadius();
  const float s = node.dot(centre) - node.distance;
  // The sphere alone settles a volume wholly on one side: with radius 2, s = 3 is in front and s =
  // -2, just touching from behind, is behind.
  if (s <= -radius) return -1;
  if (s >= radius) return 1;
  const CBoundingBox& local = entity->getBounds();
  for (int32_t k = 0; k < 8; ++k) {
    CVector corner;
    local.getCorner(corner, k);
    const float side = node.dot(entity->bodyToWorld(corner)) - node.distance;
    // The centre's side is the reference, so one corner strictly across the plane makes the box
    // straddle. A centre at s = 1 with a corner at -0.5 gives 0; a corner exactly on the plane
    // does not count.
    if (s > 0.0f ? side < 0.0f : side > 0.0f) return 0;
  }
  return s > 0.0f ? 1 : -1;
}

// The stored address is that of a CEntity*, either a node's entities head or the previous actor's
// bspNext, so unlinking rewrites both in the same way.
CEntity** linkOf(void* link) { return static_cast<CEntity**>(link); }

// Without a callback all rooms tie at 0, and as a full SRoomList gives way only to a strictly
// nearer room, the first ones found stay.
float roomDistance(const SBspWorld& world, int32_t room) {
  return world.roomDistance != nullptr ? world.roomDistance(world.context, room) : 0.0f;
}

// The rooms below a node that the actor's volume reaches; at most the
// actor's capacity, keeping the nearest rooms.
struct SRoomList {
  int32_t rooms[kActorMaxRooms];
  int32_t count = 0;

  void add(const SBspWorld& world, int32_t room) {
    for (int32_t i = 0; i < count; ++i)
      if (rooms[i] == room) return;
    if (count < kActorMaxRooms) {
      rooms[count++] = room;
      return;
    }
    // With eight slots holding distances 1 to 8, a room at 5 replaces the one at 8, and a room at
    // 9 is dropped.
    int32_t farthest = 0;
    for (int32_t i = 1; i < count; ++i)
      if (roomDistance(world, rooms[i]) > roomDistance(world, rooms[farthest])) farthest = i;
    if (roomDistance(world, rooms[farthest]) > roomDistance(world, room)) rooms[farthest] = room;
  }
};

// Follows one child while the volume keeps to one side; where it straddles, the back child is
// handled by recursion and the loop goes on with the front. A node that names a room ends its
// branch even if it has children.
void collectRooms(const SBspWorld& world, int32_t index, CActorBase* entity, SRoomList& list) {
  while (index >= 0) {
    const SBspNode& node = world.nodes[index];
    if (node.room >= 0) {
      list.add(world, node.room);
      return;
    }
    if (node.isLeaf()) return;
    const int32_t side = classifyEntity(node, entity);
    if (side < 0) {
      index = node.back;
    } else if (side > 0) {
      index = node.front;
    } else {
      collectRooms(world, node.back, entity, list);
      index = node.front;
    }
  }
}

bool sphereTouches(CActorBase* entity, const CVector& centre, float radius) {
  CVector c;
  entity->getBoundsCenter(c);
  const float reach = entity->getBoundingSphereRadius() + radius;
  return (c - centre).lengthSquared() <= reach * reach;
}

// The collecting walk shared by both searches; take decides per entity.
template <typename Take>
int32_t collectInSphere(const SBspWorld& world, const CVector& centre, float radius, int32_t capacity,
                        Take take) {
  int32_t count = 0;
  struct SWalk {
    const SBspWorld& world;
    const CVector& centre;
    float radius;
    int32_t capacity;
    Take& take;
    int32_t& count;
    // False once the capacity is reached: the whole search stops.
    bool run(int32_t index) {
      while (index >= 0 && count < capacity) {
        const SBspNode& node = world.nodes[index];
        for (CEntity* e = node.entities; e != nullptr;) {
          CActorBase* actor = static_cast<CActorBase*>(e);
          e = actor->bspNext();
          if (!sphereTouches(actor, centre, radius) || !take(actor)) continue;
          if (++count >= capacity) return false;
        }
        if (node.isLeaf()) return true;
        const float s = node.dot(centre) - node.distance;
        // An actor below a child has its centre on that child's side, but its sphere may stick out
        // by its radius. With a search radius of 5 and a largest linked radius of 3, a centre 7 in
        // front of the plane still visits the back child, and one 9 in front does not.
        const float reach = radius + s_largestLinkedRadius;
        // Back before front fixes the order in which actors are found, and so which of them a
        // small capacity keeps.
        if (s <= reach && !run(node.back)) return false;
        if (s < -reach) return true;
        index = node.front;
      }
      return count < capacity;
    }
  } walk{world, centre, radius, capacity, take, count};
  if (world.nodes != nullptr && capacity > 0) walk.run(world.root);
  return count;
}

}  // namespace

// Resets all that bspLinkEntity sets on the actor. A null link address means it is in no list, so
// a repeated call does no harm. An actor must leave its list before it is destroyed, or its
// neighbours keep pointing at it.
void bspUnlinkEntity(CActorBase* entity) {
  if (entity == nullptr) return;
  void*& prev = entity->bspPrevLink();
  CEntity*& next = entity->bspNext();
  if (prev != nullptr) {
    *linkOf(prev) = next;
    if (next != nullptr) static_cast<CActorBase*>(next)->bspPrevLink() = prev;
  }
  prev = nullptr;
  next = nullptr;
  entity->setBspNode(-1);
  entity->setRoom(-1);
  entity->setRoomList(nullptr, 0);
}

void bspLinkEntity(const SBspWorld& world, CActorBase* entity) {
  if (entity == nullptr) return;
  if (world.root < 0 || world.nodes == nullptr || entity->getWorldLinkMode() == 1) {
    bspUnlinkEntity(entity);
    return;
  }
  int32_t index = world.root;
  while (!world.nodes[index].isLeaf()) {
    const SBspNode& node = world.nodes[index];
    const int32_t side = classifyEntity(node, entity);
    if (side == 0) break;
    index = side < 0 ? node.back : node.front;
  }
  // Done before the node comparison, because an actor can grow and still keep its node. The value
  // never falls, and an actor that grows must be linked again before searches allow for its new
  // size.
  if (entity->getBoundingSphereRadius() > s_largestLinkedRadius)
    s_largestLinkedRadius = entity->getBoundingSphereRadius();
  if (index != entity->getBspNode()) {
    // Unlinking works through the old link address and then clears the links and the node index,
    // so the new values have to be written after it.
    bspUnlinkEntity(entity);
    SBspNode& node = world.nodes[index];
    entity->setBspNode(index);
    entity->bspNext() = node.entities;
    // The first actor holds an address inside the node array, so the array must not move while
    // actors are linked.
    entity->bspPrevLink() = &node.entities;
    if (node.entities != nullptr) static_cast<CActorBase*>(node.entities)->bspPrevLink() = &entity->bspNext();
    node.entities = entity;
  }

  CVector centre;
  entity->getBoundsCenter(centre);
  // The actor's own room is that of its centre alone, sought from the link node down. A centre on
  // a plane goes to the front, and a leaf without a room gives -1.
  int32_t roomNode = index;
  while (world.nodes[roomNode].room < 0 && !world.nodes[roomNode].isLeaf()) {
    const SBspNode& node = world.nodes[roomNode];
    roomNode = node.dot(centre) - node.distance >= 0.0f ? node.front : node.back;
  }
  const int32_t room = world.nodes[roomNode].room;
  entity->setRoom(room);
  // The link node is itself the room or the leaf, so one entry, or none where there is no room,
  // covers the whole volume.
  if (roomNode == index) {
    entity->setRoomList(&room, room >= 0 ? 1 : 0);
    return;
  }
  SRoomList list;
  collectRooms(world, index, entity, list);
  entity->setRoomList(list.rooms, list.count);
}

int32_t bspFindEntitiesInSphere(const SBspWorld& world, const CVector& centre, float radius, CActorBase** out,
                                int32_t capacity, const char* className, uint32_t mask) {
  auto flagsMatch = [mask](CActorBase* actor) { return mask == 0xFFFFFFFFu || (actor->getFlags() & mask) != 0; };
  if (className == nullptr) {
    int32_t n = 0;
    return collectInSphere(world, centre, radius, capacity, [&](CActorBase* actor) {
      if (!flagsMatch(actor)) return false;
      out[n++] = actor;
      return true;
    });
  }
  // The class is tested only after the walk, so at most kBspSearchScratch actors that pass the
  // mask are considered, whatever their class, while capacity counts just those of the right
  // class.
  CActorBase* scratch[kBspSearchScratch];
  int32_t found = 0;
  collectInSphere(world, centre, radius, kBspSearchScratch, [&](CActorBase* actor) {
    if (!flagsMatch(actor)) return false;
    scratch[found++] = actor;
    return true;
  });
  int32_t count = 0;
  for (int32_t i = 0; i < found && count < capacity; ++i) {
    if (CEntity::isOfType(scratch[i], className)) out[count++] = scratch[i];
  }
  return count;
}

int32_t bspFindEntitiesInSphereFiltered(const SBspWorld& world, const CVector& centre, float radius,
                                        CEntity** out, int32_t capacity, uint32_t mask,
                                        BspEntityFilter filter, void* context) {
  int32_t n = 0;
  return collectInSphere(world, centre, radius, capacity, [&](CActorBase* actor) {
    // No mask value is special here, unlike in the plain search. The mask comes first, so the
    // filter is not asked about actors it leaves out.
    if ((actor->getFlags() & mask) == 0) return false;
    if (filter != nullptr && !filter(actor, context)) return false;
    out[n++] = actor;
    return true;
  });
}

void bspWakeEntitiesInSphere(const SBspWorld& world, const CVector& centre, float radius) {
  if (world.nodes == nullptr) return;
  const float reach = radius + kBspWakeMargin;
  struct SWake {
    const SBspWorld& world;
    const CVector& centre;
    float radius;
    float reach;
    void run(int32_t index) {
      while (index >= 0) {
        const SBspNode& node = world.nodes[index];
        for (CEntity* e = node.entities; e != nullptr;) {
          CActorBase* actor = static_cast<CActorBase*>(e);
          // Read before the call, so an actor that relinks itself in onWorldChanged does not lead
          // this walk into another list.
          e = actor->bspNext();
          CVector c;
          actor->getBoundsCenter(c);
          // The radius is subtracted because the actor's whole sphere must lie inside the enlarged
          // one: with reach 60 and an actor radius of 2, its centre must be nearer than 58. The
          // sign test stops an actor larger than the reach from passing once squared.
          const float limit = reach - actor->getBoundingSphereRadius();
          if (limit > 0.0f && (c - centre).lengthSquared() < limit * limit) actor->onWorldChanged(centre, radius);
        }
        if (node.isLeaf()) return;
        // The largest linked radius is not needed here, since a woken actor's centre is itself
        // within reach of the search centre.
        const float s = node.dot(centre) - node.distance;
        if (s > -reach) run(node.front);
        if (s >= reach) return;
        index = node.back;
      }
    }
  } wake{world, centre, radius, reach};
  wake.run(world.root);
}

bool bspIsBoxCulled(const SBspWorld& world, const CVector& position, const CMatrix& rotation,
                    const CVector& halfExtents, float radius, const SPortalView& view) {
  const SScreenRect& clip = view.clipRect;
  // Starts inside out so that corners can only widen it: with a clip from 0 to 200, x starts as
  // 200 to 0, and corners at 90 and 110 leave 90 to 110.
  SScreenRect box{clip.x1, clip.y1, clip.x0, clip.y0};
  int32_t codesAnd = -1;
  int32_t codesOr = 0;
  for (int32_t k = 0; k < 8; ++k) {
    const CVector local((k & 1) != 0 ? halfExtents.x : -halfExtents.x, (k & 2) != 0 ? halfExtents.y : -halfExtents.y,
                        (k & 4) != 0 ? halfExtents.z : -halfExtents.z);
    CVector turned;
    rotation.multiplyVector(turned, local);
    CVector screen;
    const int32_t code = view.projectPoint(position + turned, &screen);
    codesAnd &= code;
    codesOr |= code;
    if (code >= 0) {
      box.x0 = screen.x < box.x0 ? screen.x : box.x0;
      box.y0 = screen.y < box.y0 ? screen.y : box.y0;
      box.x1 = screen.x > box.x1 ? screen.x : box.x1;
      box.y1 = screen.y > box.y1 ? screen.y : box.y1;
    }
  }
  if ((codesAnd & 0x3F) != 0) return true;
  // A negative code means that corner was left out of the rectangle, which may then be too small
  // to cull by.
  if (codesOr < 0 || world.root < 0 || world.nodes == nullptr) return false;
  // A corner outside one side of the clip sets that edge of the box to the clip's own edge,
  // whatever the projected corners gave.
  if ((codesOr & 1) != 0) box.x1 = clip.x1;
  if ((codesOr & 2) != 0) box.x0 = clip.x0;
  if ((codesOr & 4) != 0) box.y0 = clip.y0;
  if ((codesOr & 8) != 0) box.y1 = clip.y1;

  const CBoundingBox local(CVector(-halfExtents.x, -halfExtents.y, -halfExtents.z), halfExtents);
  struct SCull {
    const SBspWorld& world;
    const CVector& position;
    const CMatrix& rotation;
    const CBoundingBox& local;
    float radius;
    const SScreenRect& box;
    const SPortalView& view;
    // True only if each leaf the box reaches hides it; the first leaf that may show it ends the
    // walk with false.
    bool run(int32_t index) {
      while (!world.nodes[index].isLeaf()) {
        const SBspNode& node = world.nodes[index];
        const CVector n(node.normal[0], node.normal[1], node.normal[2]);
        const float s = node.dot(position) - node.distance;
        int32_t side;
        if (s > radius) {
          side = 1;
        } else if (s <= -radius) {
          side = -1;
        } else {
          // The plane in the box's own frame: n' = R^T n, d' = d - n.position.
          const CVector nl(rotation.getColumn(0).dot(n), rotation.getColumn(1).dot(n), rotation.getColumn(2).dot(n));
          // The box is centred on its own origin, so the plane moves instead: position at 9 along
          // the normal and a plane at 10 leave a distance of 1.
          side = local.planeSide(nl, node.distance - node.dot(position));
        }
        if (side > 0) {
          index = node.front;
        } else if (side < 0) {
          index = node.back;
        } else {
          if (!run(node.front)) return false;
          index = node.back;
        }
      }
      const int32_t room = world.nodes[index].room;
      // A leaf outside all rooms has no rectangle to test: it may be seen.
      if (room < 0) return false;
      if (room >= kMaxVisibilityRooms || view.rooms[room].state != kVisVisible) return true;
      const SScreenRect& r = view.rooms[room].seen;
      // For a box from 90 to 110 in x, a room seen from 0 to 10 hides it. One ending at 90 still
      // shows it, but one starting at 110 does not.
      return r.x1 < box.x0 || r.y1 < box.y0 || r.x0 >= box.x1 || r.y0 >= box.y1;
    }
  } cull{world, position, rotation, local, radius, box, view};
  return cull.run(world.root);
}
