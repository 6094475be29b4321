/*
 * Collects single mesh instances during a view's scene walk and turns them into one display-list
 * entry. add fills a fixed array and threads each record onto a chain chosen by its material's
 * cache index, so no sorting is needed later. flush walks the chains in index order and copies the
 * records into memory owned by the display list, which the draw callback reads back through the
 * entry's userData. The chains point into the queue's own array, so clear has to reset count and
 * chain heads together.
 */
#include "scene/view_instance_queue.h"

#include <cstring>

#include "render/material_cache.h"
#include "scene/display_list.h"

CViewInstanceQueue g_viewInstanceQueue;

namespace {

// The flushed block: count, then count meshes, count materials and count
// transforms, laid out with this machine's pointer size.
struct SInstanceBlock {
  uint32_t count;
  CMesh** meshes;
  CMaterialGen3** materials;
  float* transforms;
};

uint32_t bucketOf(CMaterialGen3* material) {
  const int32_t index = material != nullptr ? CMaterialCache::getCacheIndex(material) : 0;
  // An index outside the table shares the last bucket rather than writing
  // past it.
  if (index < 0) return 0;
  if (index >= static_cast<int32_t>(kViewInstanceBuckets)) return kViewInstanceBuckets - 1;
  return static_cast<uint32_t>(index);
}

}  // namespace

void CViewInstanceQueue::clear() {
  count = 0;
  // Old records stay in the array, but with every head null no chain reaches them.
  std::memset(buckets, 0, sizeof(buckets));
}

int32_t CViewInstanceQueue::add(CMesh* mesh, CMaterialGen3* material, const float* transform) {
  if (count >= kViewInstanceCapacity) {
    return static_cast<int32_t>(count);
  }
  SQueuedInstance& instance = instances[count++];
  instance.mesh = mesh;
  instance.material = material;
  std::memcpy(instance.transform, transform, sizeof(instance.transform));
  const uint32_t bucket = bucketOf(material);
  // Linking at the head makes the newest instance of a bucket the first one flushed.
  instance.next = buckets[bucket];
  buckets[bucket] = &instance;
  return material != nullptr ? CMaterialCache::getCacheIndex(material) : 0;
}

void CViewInstanceQueue::flush(CDisplayList* list) {
  if (count == 0) {
    return;
  }
  CMatrix identity;
  identity.identity();
  list->pushMatrix(CVector(0, 0, 0), identity);
  CBoundingBox box;
  box.min.set(-9999.9f, -9999.9f, -9999.9f);
  box.max.set(9999.9f, 9999.9f, 9999.9f);
  SDisplayListEntry* entry = list->addPrimitive(box, renderQueuedInstancesCallback,
                                                kEntryOpaque | kEntryCastsShadows, 0, nullptr);
  if (entry == nullptr) {
    // The matrix pushed above has to be taken off on this path too, or the list would stay one
    // level deeper.
    --list->depth;
    return;
  }
  // Rounds the header up to a multiple of 8 so that the pointer arrays start aligned relative to
  // the block.
  const size_t head = (sizeof(SInstanceBlock) + 7u) & ~size_t{7};
  // Each instance takes two pointers and 16 floats. With 8-byte pointers that is 80 bytes, so four
  // instances need 32 + 4 * 80 = 352 bytes.
  const size_t bytes = head + count * (2 * sizeof(void*) + 16 * sizeof(float));
  auto* raw = static_cast<uint8_t*>(list->allocUserData(static_cast<int32_t>(bytes)));
  auto* block = reinterpret_cast<SInstanceBlock*>(raw);
  block->count = count;
  block->meshes = reinterpret_cast<CMesh**>(raw + head);
  block->materials = reinterpret_cast<CMaterialGen3**>(raw + head + count * sizeof(void*));
  block->transforms = reinterpret_cast<float*>(raw + head + 2 * count * sizeof(void*));
  // The entry was added with null user data, so the block is allocated only once an entry exists
  // to own it.
  entry->userData = block;
  uint32_t n = 0;
  for (uint32_t b = 0; b < kViewInstanceBuckets; ++b) {
    for (SQueuedInstance* i = buckets[b]; i != nullptr; i = i->next) {
      block->meshes[n] = i->mesh;
      block->materials[n] = i->material;
      std::memcpy(block->transforms + 16 * n, i->transform, 16 * sizeof(float));
      ++n;
    }
  }
  --list->depth;
}

void renderQueuedInstancesCallback(SRenderContext* ctx) {
  const auto* block = static_cast<const SInstanceBlock*>(ctx->currentItem->userData);
  renderMeshWithContext(ctx, block->meshes, block->materials, static_cast<int32_t>(block->count),
                        block->transforms);
}
