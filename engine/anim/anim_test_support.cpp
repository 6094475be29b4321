/*
 * Encodes animation tracks key by key into bytes, and feeds skeleton and animation bytes to their
 * loaders through memory streams. A test puts such tracks into an SAniFile, writes it out and
 * loads the result, which exercises writer and reader together. The guard switches both caches on
 * while it lives and purges them at its end.
 */
#include "anim_test_support.h"

SSkbBone makeBone(const char* name, int32_t parent, int32_t mirror, uint32_t lastDescendant) {
  SSkbBone b;
  b.name = name;
  b.parent = parent;
  b.mirror = mirror;
  b.lastDescendant = lastDescendant;
  return b;
}

bool loadSkeletonBytes(CSkeleton& skeleton, const std::vector<uint8_t>& bytes, String& error,
                       const char* name) {
  CInStreamMemory stream(bytes.data(), int32_t(bytes.size()));
  return skeleton.loadStreamBinary(&stream, name, error);
}

bool loadAnimationBytes(CSkeletalAnimationFile& file, const std::vector<uint8_t>& bytes,
                        String& error) {
  CInStreamMemory stream(bytes.data(), int32_t(bytes.size()));
  return file.loadStream(&stream, error);
}

SAniTrack vectorTrack(uint32_t type, const std::vector<std::pair<int32_t, CVector>>& keys) {
  SAniTrack t;
  t.type = type;
  t.count = uint32_t(keys.size());
  SByteWriter w;
  for (const auto& [frame, v] : keys) encodeVectorKey(w, frame, v.x, v.y, v.z);
  t.keys = w.bytes;
  return t;
}

SAniTrack angleTrack(uint32_t type, const std::vector<std::pair<int32_t, std::vector<int16_t>>>& keys) {
  SAniTrack t;
  t.type = type;
  t.count = uint32_t(keys.size());
  SByteWriter w;
  for (const auto& [frame, angles] : keys) encodeAngleKey(w, frame, angles);
  t.keys = w.bytes;
  return t;
}

CAnimCacheGuard::CAnimCacheGuard() {
  CSkeletalAnimationFileCache::setActive(true);
  SkeletonCache::setActive(true);
}

CAnimCacheGuard::~CAnimCacheGuard() {
  // Only unreferenced entries go, so declare the guard before any local that holds a reference:
  // locals are destroyed in reverse order.
  SkeletonCache::purgeUnreferenced();
  CSkeletalAnimationFileCache::purgeUnreferenced();
}
