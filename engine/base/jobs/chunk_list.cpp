/*
 * Moves chunk nodes between one shared free list and the chunk lists, and ages and draws the
 * chunks they hold. addChunk pops a node from the pool, fills it and pushes it at its list's head;
 * process and clear hand nodes back through returnToPool. The pool, the chain of lists and the two
 * hooks are state common to all lists, so initChunkPool must run before a chunk can be added.
 * Nodes and lists both keep a pointer to the link that points at them, so either can be unlinked
 * without a search.
 */
#include "base/jobs/chunk_list.h"

#include <algorithm>
#include <new>

#include "base/core/fatal_error.h"
#include "base/core/seam_registry.h"

namespace {

CChunkList* g_chunkLists = nullptr;   // head of the chain of every list
SChunkNode* g_chunkPool = nullptr;    // free nodes, singly linked by next
ChunkSpawnHook g_spawnHook = nullptr;
ChunkReleaseHook g_releaseHook = nullptr;

// SChunkNode has no member initialisers, so a fresh node's part, lifetime and links are
// indeterminate until this runs.
void clearNode(SChunkNode* node) {
  node->part = -1;
  node->position.clear();
  node->orientation.clear();
  node->lifetime = 0.0f;
  node->next = nullptr;
  node->link = nullptr;
}

CVector boxCorner(const float* box, int32_t first) {
  return CVector(box[first], box[first + 1], box[first + 2]);
}

}  // namespace

// Pushes onto whatever the pool already holds: a second call without a shutdown between adds
// another 300 nodes.
void CChunkList::initChunkPool() {
  for (int32_t i = 0; i < kChunkPoolSize; ++i) {
    SChunkNode* node = new (std::nothrow) SChunkNode;
    if (node == nullptr) {
      FATAL_ERROR("CChunkList::initChunkPool - out of memory");
      return;
    }
    clearNode(node);
    node->next = g_chunkPool;
    g_chunkPool = node;
  }
}

void CChunkList::shutdownChunkPool() {
  // Nodes still held by lists must come back first, or the loop below would not reach them.
  clearAll();
  while (g_chunkPool != nullptr) {
    SChunkNode* node = g_chunkPool;
    g_chunkPool = node->next;
    delete node;
  }
}

void CChunkList::returnToPool(SChunkNode* node) {
  if (g_releaseHook != nullptr) g_releaseHook(node);
  node->part = -1;
  node->link = nullptr;
  node->next = g_chunkPool;
  g_chunkPool = node;
}

int32_t CChunkList::getPoolFreeCount() {
  int32_t count = 0;
  for (const SChunkNode* node = g_chunkPool; node != nullptr; node = node->next) ++count;
  return count;
}

void CChunkList::setSpawnHook(ChunkSpawnHook hook) { g_spawnHook = hook; }
ChunkSpawnHook CChunkList::getSpawnHook() { return g_spawnHook; }
void CChunkList::setReleaseHook(ChunkReleaseHook hook) { g_releaseHook = hook; }
ChunkReleaseHook CChunkList::getReleaseHook() { return g_releaseHook; }

const CSeamRegistration kChunkSpawnSeam("the chunk lists' flying chunks", [] { return g_spawnHook != nullptr; });
const CSeamRegistration kChunkReleaseSeam("the chunk lists' release hook", [] { return g_releaseHook != nullptr; });

CChunkList::CChunkList()
    : m_owner(nullptr),
      m_reserved(0),
      m_referencePosition(0.0f, 0.0f, 0.0f),
      m_referenceSize(1.0f),
      m_head(nullptr),
      m_nextList(g_chunkLists),
      m_listLink(&g_chunkLists) {
  // The old head is now reached through this list's m_nextList, no longer through g_chunkLists.
  if (m_nextList != nullptr) m_nextList->m_listLink = &m_nextList;
  g_chunkLists = this;
}

CChunkList::~CChunkList() {
  clear();
  *m_listLink = m_nextList;
  if (m_nextList != nullptr) m_nextList->m_listLink = m_listLink;
}

bool CChunkList::addChunk(int32_t part, const CVector& position, const CEulerAngles& orientation,
                          const CVector& velocity, float lifetime) {
  // Each check comes before a node is taken, so a failed add leaves pool and list unchanged and
  // calls no hook.
  if (m_owner == nullptr || g_chunkPool == nullptr) return false;
  const float* box = m_owner->getPartBounds(part);
  if (box == nullptr) return false;

  SChunkNode* node = g_chunkPool;
  g_chunkPool = node->next;
  node->part = part;
  node->position = position;
  node->orientation = orientation;
  node->lifetime = lifetime;

  const CVector extent = boxCorner(box, 3) - boxCorner(box, 0);
  // The node's data is filled in but it is not linked yet: its link is null and its next still
  // points into the pool.
  if (g_spawnHook != nullptr) g_spawnHook(node, position, orientation, velocity, extent);

  if (m_head == nullptr) {
    m_referencePosition = position;
    m_referenceSize = std::max(extent.x, std::max(extent.y, extent.z));
  }

  node->next = m_head;
  node->link = &m_head;
  if (m_head != nullptr) m_head->link = &node->next;
  m_head = node;
  return true;
}

void CChunkList::process(float step) {
  SChunkNode* node = m_head;
  while (node != nullptr) {
    SChunkNode* next = node->next;
    node->lifetime -= step;
    if (node->lifetime <= 0.0f) {
      *node->link = next;
      // With A, B, C in the list and B expiring, C's link must become the address of A's next.
      // Otherwise C's own expiry would write into B, which the pool owns by then.
      if (next != nullptr) next->link = node->link;
      returnToPool(node);
    }
    node = next;
  }
}

void CChunkList::clear() {
  while (m_head != nullptr) {
    SChunkNode* node = m_head;
    m_head = node->next;
    returnToPool(node);
  }
}

int32_t CChunkList::getChunkCount() const {
  int32_t count = 0;
  for (const SChunkNode* node = m_head; node != nullptr; node = node->next) ++count;
  return count;
}

// The visibility flags come from the part's link record and the chunk's age:
// a chunk in its last second is classified like a part of link kind 8 (0x42
// in place of 0x41), since it is drawn faded. Only a result with any of the
// bits 0x807 is drawn.
void CChunkList::render(CChunkDisplayList& displayList) const {
  if (m_head == nullptr || m_owner == nullptr) return;
  for (const SChunkNode* node = m_head; node != nullptr; node = node->next) {
    const float* box = m_owner->getPartBounds(node->part);
    if (box == nullptr) continue;

    const CVector centre = (boxCorner(box, 0) + boxCorner(box, 3)) * 0.5f;
    CMatrix rotation;
    rotation.setEulerAngles(node->orientation);
    CVector translation;
    // A part point p lands on R * p + t, so t = position - R * centre puts the centre on the
    // chunk's position.
    rotation.multiplyVector(translation, -centre);
    translation += node->position;
    displayList.pushMatrix(translation, rotation);

    const SChunkPartLink link = m_owner->getPartLink(node->part);
    const bool fading = node->lifetime <= 1.0f;
    uint32_t flags = (link.kind == 8 || fading) ? 0x42u : 0x41u;
    if ((link.flags & 0x200u) != 0) flags |= 0x80u;
    // Clearing 0x40 comes after the choice above and leaves the other bits: kind 8 with link flags
    // 0x20A gives 0x42, then 0xC2, then 0x82.
    if ((link.flags & (2u | 8u)) != 0) flags &= ~0x40u;
    const uint32_t visibility = displayList.classifyBounds(box, flags);

    if ((visibility & 0x807u) != 0) {
      void* primitive = displayList.addPartPrimitive(*m_owner, node->part, box, visibility);
      if (primitive != nullptr && fading) displayList.fadePrimitive(primitive, node->lifetime);
    }
    displayList.popMatrix();
  }
}

// The next list is read after process returns, so a release hook must not destroy the list being
// aged.
void CChunkList::processAll(float step) {
  for (CChunkList* list = g_chunkLists; list != nullptr; list = list->m_nextList) {
    if (list->m_head != nullptr) list->process(step);
  }
}

void CChunkList::renderAll(CChunkDisplayList& displayList) {
  for (CChunkList* list = g_chunkLists; list != nullptr; list = list->m_nextList) {
    if (list->m_head != nullptr) list->render(displayList);
  }
}

void CChunkList::clearAll() {
  for (CChunkList* list = g_chunkLists; list != nullptr; list = list->m_nextList) list->clear();
}
