// CSkeletalAnimationFile: loading the ".ani" format and the tag and root
// samplers. Key decoding lives in anim_keys.cpp.

#include "anim/anim_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "anim/anim_read.h"
#include "base/core/string_utils.h"
#include "base/io/file_stream.h"

namespace {

// Reads ".ani" data into one key data block plus arrays of channels and tag tracks, and samples
// the tag and root tracks from it. load opens the file and hands it to loadStream, which checks
// the header, allocates, gives each track its run of the key block and finally sorts the channels
// by hash. Tracks point into the key block, so they are valid only until release. Any failure
// inside loadStream leaves the object empty, while the samplers only read.
constexpr const char* kAnimationFolder = "animations";

// Hashes a fixed 24-byte name field: only the bytes up to the first NUL
// within the field count, so an unterminated field cannot run on.
uint32_t hashNameField(const char (&field)[24]) {
  char name[25];
  std::memcpy(name, field, 24);
  name[24] = '\0';
  return hashString(name);
}

}  // namespace

// The member initialisers already make the frees harmless; the call matters because it gives the
// root rotation track its Euler type, where a default track has type 0.
CSkeletalAnimationFile::CSkeletalAnimationFile() { release(); }

CSkeletalAnimationFile::~CSkeletalAnimationFile() { release(); }

// Names over 127 characters are cut, and null becomes the empty name.
void CSkeletalAnimationFile::setName(const char* name) {
  std::snprintf(m_name, sizeof(m_name), "%s", name != nullptr ? name : "");
}

// Resets the tracks along with the key block they point into. The name, cache slot and reference
// count are left alone, so a cached entry can be reloaded in place.
void CSkeletalAnimationFile::release() {
  std::free(m_channels);
  std::free(m_keyData);
  std::free(m_tagTracks);
  m_channels = nullptr;
  m_keyData = nullptr;
  m_tagTracks = nullptr;
  m_channelCount = 0;
  m_keyDataSize = 0;
  m_tagTrackCount = 0;
  m_frameCount = 0;
  m_rootTranslation = SAnimTrack{kTrackTranslation, 0, nullptr};
  m_rootRotation = SAnimTrack{kTrackEuler, 0, nullptr};
}

bool CSkeletalAnimationFile::loadStream(CInStream* stream, String& error) {
  release();
  SAnimReader in{stream, &error};
  uint32_t version = 0;
  if (!in.u32(version, "version")) return false;
  // Compared as signed: 0xFFFFFFFF is -1 and ends in the legacy branch below. Only 3 to 7 get past
  // both checks, which makes the unsigned comparisons further down sound.
  if (int32_t(version) > kNewestVersion) {
    error.sprintf("Incorrect version %d.  Current version is %d.", int32_t(version), kNewestVersion);
    return false;
  }
  if (int32_t(version) < 3) {
    error.sprintf("Legacy version %d not supported.  Current version is %d.", int32_t(version),
                  kNewestVersion);
    return false;
  }
  uint32_t skipped = 0;
  // The header reads are not checked one by one; in.ok is tested once after the last of them,
  // before any value is used.
  if (version >= 5) in.u32(skipped, "skipped word");
  int32_t frameCount = 0;
  uint32_t channelCount = 0, tagCount = 0, keyDataSize = 0;
  in.i32(frameCount, "frame count");
  in.u32(channelCount, "channel count");
  in.u32(tagCount, "tag track count");
  if (version >= 4) {
    in.u32(skipped, "skipped word");
    in.u32(skipped, "skipped word");
  }
  in.u32(keyDataSize, "key data size");
  if (!in.ok) return false;
  // Each channel describes at most 32767 keys of at most 16 bytes; bounding
  // the counts before allocating keeps a damaged header from asking for
  // gigabytes.
  if (channelCount > 0x10000 || tagCount > 0x10000 || keyDataSize > 0x40000000u) {
    error.sprintf("Invalid counts (channels %u, tags %u, key data %u)", channelCount, tagCount,
                  keyDataSize);
    return false;
  }
  m_frameCount = frameCount;
  // The limit of 0x40000000 above keeps this cast from going negative.
  m_keyDataSize = int32_t(keyDataSize);
  // malloc(0) may return null, so at least one byte is requested here and for the arrays; null
  // then always means out of memory.
  m_keyData = static_cast<uint8_t*>(std::malloc(keyDataSize > 0 ? keyDataSize : 1));
  m_channels = static_cast<SAnimChannel*>(
      std::malloc(sizeof(SAnimChannel) * (channelCount > 0 ? channelCount : 1)));
  m_tagTracks = static_cast<SAnimTagTrack*>(
      std::malloc(sizeof(SAnimTagTrack) * (tagCount > 0 ? tagCount : 1)));
  if (m_keyData == nullptr || m_channels == nullptr || m_tagTracks == nullptr) {
    release();
    error = "Out of memory!";
    return false;
  }
  if (!in.bytes(m_keyData, int32_t(keyDataSize), "key data")) {
    release();
    return false;
  }

  // Tracks store no positions: each takes the next run of the key data in
  // file order.
  uint32_t position = 0;
  // Keeps position <= keyDataSize, so the subtraction below cannot wrap, and comparing against the
  // remainder avoids overflowing position + size. Padding counts: three 6-byte keys take 18 bytes,
  // rounded up to 20.
  auto place = [&](SAnimTrack& track, int32_t type, uint32_t count, const char* what) {
    if (!in.ok) return;
    // SAnimTrack stores the count as int16_t. Callers mask to 16 bits, so it is 0x8000 to 0xFFFF
    // that gets refused here.
    if (count > 0x7FFF) {
      in.fail("Invalid key count %u in %s", count, what);
      return;
    }
    const uint32_t size = uint32_t(animTrackBytes(type, int32_t(count)));
    if (size > keyDataSize - position) {
      in.fail("Invalid track: %s runs past the key data", what);
      return;
    }
    track.type = int16_t(type);
    track.count = int16_t(count);
    track.keys = m_keyData + position;
    position += size;
  };

  for (uint32_t i = 0; i < channelCount && in.ok; ++i) {
    char boneName[24];
    uint32_t type = 0, count = 0;
    in.bytes(boneName, 24, "channel bone name");
    in.u32(type, "channel type");
    in.u32(count, "channel key count");
    if (!in.ok) break;
    type &= 0xFFFF;
    if (type >= uint32_t(kTrackTypeCount)) {
      in.fail("Invalid track type %u in channel %u", type, i);
      break;
    }
    // The array is raw malloc memory, so each element is constructed before use; if place then
    // fails, its track stays empty.
    new (&m_channels[i]) SAnimChannel{};
    m_channels[i].hash = hashNameField(boneName);
    place(m_channels[i].track, int32_t(type), count & 0xFFFF, "channel");
  }
  // After a failed read some slots were never constructed, but release() below resets the count
  // before anything reads them.
  m_channelCount = int32_t(channelCount);

  // The order of these calls is part of the format: root translation, root rotation, then the tags
  // take their key runs after the channels.
  uint32_t rootCount = 0;
  if (in.u32(rootCount, "root translation key count"))
    place(m_rootTranslation, kTrackTranslation, rootCount & 0xFFFF, "root translation");
  if (in.u32(rootCount, "root rotation key count"))
    place(m_rootRotation, kTrackEuler, rootCount & 0xFFFF, "root rotation");

  for (uint32_t i = 0; i < tagCount && in.ok; ++i) {
    SAnimTagTrack* tag = new (&m_tagTracks[i]) SAnimTagTrack{};
    char parent[24];
    uint32_t counts[3] = {};
    in.text(tag->name, 24, "tag name");
    in.bytes(parent, 24, "tag parent bone name");
    for (uint32_t& c : counts) in.u32(c, "tag key count");
    if (!in.ok) break;
    // An empty parent name is stored as 0, which means relative to the model root, instead of
    // being hashed.
    tag->parentHash = parent[0] == '\0' ? 0 : hashNameField(parent);
    place(tag->translation, kTrackTranslation, counts[0] & 0xFFFF, "tag translation");
    place(tag->rotation, kTrackEuler, counts[1] & 0xFFFF, "tag rotation");
    place(tag->scale, kTrackScale, counts[2] & 0xFFFF, "tag scale");
  }
  m_tagTrackCount = int32_t(tagCount);
  if (!in.ok) {
    release();
    return false;
  }

  // The pose sampler merges these with the skeleton's hash-sorted bone
  // tables in one pass; a stable insertion sort keeps a bone's channels in
  // file order.
  for (int32_t i = 1; i < m_channelCount; ++i) {
    const SAnimChannel c = m_channels[i];
    int32_t j = i - 1;
    // The signed comparison matters: 0xFFFFFFFF counts as -1 and sorts before 1. The strict >
    // leaves equal hashes in file order.
    while (j >= 0 && int32_t(m_channels[j].hash) > int32_t(c.hash)) {
      m_channels[j + 1] = m_channels[j];
      --j;
    }
    m_channels[j + 1] = c;
  }
  return true;
}

// If the file cannot be opened, the old contents and name stay; if reading fails, the contents are
// gone but the name is still the old one.
bool CSkeletalAnimationFile::load(const char* name, String& error) {
  CInStreamFile file;
  if (!file.openInFolder(kAnimationFolder, name, true)) {
    error.sprintf("Can't open '%s\\%s'", kAnimationFolder, name);
    return false;
  }
  if (!loadStream(&file, error)) {
    release();
    return false;
  }
  setName(name);
  return true;
}

int32_t CSkeletalAnimationFile::findTagTrack(const char* name) const {
  for (int32_t i = 0; i < m_tagTrackCount; ++i)
    if (strcmpNoCase(m_tagTracks[i].name, name) == 0) return i;
  return -1;
}

// The index is not checked, so a -1 from findTagTrack must be caught by the caller. Missing tracks
// count as no rotation, unit scale and zero translation.
void CSkeletalAnimationFile::sampleTag(int32_t tagTrack, CXform& out, float frame,
                                       bool mirror) const {
  const SAnimTagTrack& tag = m_tagTracks[tagTrack];
  CQuaternion q(1.0f, 0.0f, 0.0f, 0.0f);
  if (tag.rotation.count > 0) {
    sampleRotationTrack(tag.rotation, frame, q);
    // q and -q are the same rotation, so negating w and x equals negating y and z: the rotation
    // reflected across the plane x = 0.
    if (mirror) {
      q.w = -q.w;
      q.x = -q.x;
    }
  }
  out.setRotationQuat(q);
  // Must follow setRotationQuat, since it multiplies the rotation rows in place: scale (2, 1, 1)
  // doubles row 0 only. Mirroring leaves the scale unchanged.
  if (tag.scale.count > 0) {
    CVector s;
    sampleVectorTrack(tag.scale, frame, s);
    const float scale[3] = {s.x, s.y, s.z};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) out.m[i][j] *= scale[i];
  }
  CVector p(0.0f, 0.0f, 0.0f);
  if (tag.translation.count > 0) {
    sampleVectorTrack(tag.translation, frame, p);
    if (mirror) p.x = -p.x;
  }
  out.m[3][0] = p.x;
  out.m[3][1] = p.y;
  out.m[3][2] = p.z;
}

// The result adds 1 for translation and 2 for rotation. Times are not wrapped: from frame 10 to
// frame 2 gives the position at 2 minus the position at 10, so a loop has to be split by the
// caller.
int32_t CSkeletalAnimationFile::getRootMotion(float frame0, float frame1, CVector& translation,
                                              CQuaternion& rotation) const {
  translation.set(0.0f, 0.0f, 0.0f);
  rotation = CQuaternion(1.0f, 0.0f, 0.0f, 0.0f);
  if (frame1 == frame0) return 0;
  const bool hasRotation = m_rootRotation.count > 0;
  CQuaternion inverse0;
  if (hasRotation) {
    CQuaternion q0, q1;
    sampleRotationTrack(m_rootRotation, frame0, q0);
    sampleRotationTrack(m_rootRotation, frame1, q1);
    // Negating w instead of x, y and z gives the inverse of a unit quaternion with its sign
    // flipped. The rotation is the same, but two equal samples yield w = -1, not 1.
    inverse0 = CQuaternion(-q0.w, q0.x, q0.y, q0.z);
    // rotation = q1 (x) q0' as a Hamilton product: "q0', then q1".
    inverse0.multiply(rotation, q1);
  }
  if (m_rootTranslation.count > 0) {
    CVector p0, p1;
    sampleVectorTrack(m_rootTranslation, frame0, p0);
    sampleVectorTrack(m_rootTranslation, frame1, p1);
    const CVector d(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z);
    if (!hasRotation) {
      translation = d;
      return 1;
    }
    // Turns the step by the inverse of the starting rotation, so it is expressed in the root's own
    // axes at frame0 rather than in the file's.
    CXform x;
    x.setRotationQuat(inverse0);
    x.rotateVector(translation, d);
    return 3;
  }
  return hasRotation ? 2 : 0;
}

// Uses fixed sizes rather than sizeof, so the figures do not vary with pointer size: 2 channels
// and 1 tag give 168 + 24 + 52 = 244.
void CSkeletalAnimationFile::getMemoryStats(int32_t& data, int32_t& overhead) const {
  data = m_keyDataSize;
  overhead = 168 + 12 * m_channelCount + 52 * m_tagTrackCount;
}
