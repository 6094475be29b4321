// Loading the deformable model: the ".bfm" header, the packet data, the
// memory layout and binding the skeleton and the materials' textures.
//
// The file's counts and indices are never trusted: a count past its table,
// an index past the bone, part, palette or material count, an over-long
// name or a short read ends loading with "Error loading '%s'.  %s" and a
// text naming the fault.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "anim/anim_cache.h"
#include "anim/anim_read.h"
#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/core/str_list.h"
#include "base/io/asset_dependency_list.h"
#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "render/material.h"
#include "render/material_cache.h"
#include "render/render_device.h"
#include "skinned/deformable_model.h"

namespace {

// Turns a ".bfm" file into a usable model in stages that share one stream. open finds the file,
// loadHeader checks the versions, sizes the tables and has the reader fill them, and loadData then
// reads each packet's data from where the header's padding ends. bindResources comes later and
// joins the model to its skeleton and its materials' textures. The same header code can also run
// without keeping anything, to move a stream past a header. Damaged contents end in a fatal error,
// while a file that can't be opened or a resource that can't be bound comes back as false with a
// text.
constexpr const char* kModelFolder = "skeletal";
// Ceilings for the counts the format leaves open, far above any real model:
// they keep a damaged count from asking for gigabytes before a read fails.
constexpr uint32_t kMaxTags = 1024;
constexpr uint32_t kMaxPalettes = 1024;
constexpr uint32_t kMaxMorphNames = 1024;
constexpr uint32_t kMaxPackets = 4096;
// Packets draw with one material each, so a LOD's packets can use no more
// materials than this; the table is allocated before any material is read.
constexpr uint32_t kMaxMaterials = kMaxPackets;

// Callers go on to use the checked value without a return of their own, so this must not come
// back; the abort keeps that promise even if FATAL_ERROR returns.
[[noreturn]] void failLoad(const char* name, const char* text) {
  FATAL_ERROR("Error loading '%s'.  %s", name != nullptr ? name : "", text);
  std::abort();
}

// The counts as read, still unsigned. LODs and parts have no limit applied until loadHeader
// compares them, so nothing may index by them before that.
struct SCounts {
  uint32_t lods, parts, bones, materials, tags, palettes, morphs;
};

}  // namespace

// Reads the header's fields into a model (or, without keeping, past them).
class CDeformableModelReader {
 public:
  // The name and the error text are held by pointer and reference, and the inner reader writes to
  // the same text. Both must outlive this object.
  CDeformableModelReader(CDeformableModel& model, CInStream* stream, const char* name,
                         String& error)
      : m_model(model), m_name(name), m_reader{stream, &error}, m_error(error) {}

  // Several fields may be read in a row and tested once here, but the test has to come before a
  // value serves as a count or an index.
  void check() {
    if (!m_reader.ok) {
      failLoad(m_name, m_error.c_str());
    }
  }
  // The format must take exactly two %d values, since both are always passed.
  void refuse(const char* format, int32_t a, int32_t b) {
    char text[256];
    std::snprintf(text, sizeof text, format, a, b);
    failLoad(m_name, text);
  }
  // A count as the file stores it: unsigned, so a damaged one reads as the
  // large number it is.
  void limitCount(uint32_t count, uint32_t most, const char* what) {
    if (count > most) {
      char text[256];
      std::snprintf(text, sizeof text, "%u %s, at most %u", count, what, most);
      failLoad(m_name, text);
    }
  }

  void readCounts(SCounts& c) {
    m_reader.u32(c.lods, "LOD count");
    m_reader.u32(c.parts, "part count");
    m_reader.u32(c.bones, "bone count");
    m_reader.u32(c.materials, "material count");
    m_reader.u32(c.tags, "tag count");
    m_reader.u32(c.palettes, "bone palette count");
    m_reader.u32(c.morphs, "morph name count");
    // A short read is reported as such here, before a count that was never read can be judged
    // against a limit.
    check();
    // LODs and parts meet allocMemory's own limits.
    limitCount(c.bones, static_cast<uint32_t>(kDeformableMaxBones), "bones");
    limitCount(c.materials, kMaxMaterials, "materials");
    limitCount(c.tags, kMaxTags, "tags");
    limitCount(c.palettes, kMaxPalettes, "bone palettes");
    limitCount(c.morphs, kMaxMorphNames, "morph names");
  }

  // A bone index from the file: below the bone count, or -1 when allowed.
  int32_t bone(const char* field, int32_t bones, bool allowNone) {
    int32_t value = 0;
    m_reader.i32(value, field);
    check();
    if ((value < 0 && !(allowNone && value == -1)) || value >= bones) {
      char text[256];
      std::snprintf(text, sizeof text, "%s %d is not a bone of the model's %d", field, value,
                    bones);
      failLoad(m_name, text);
    }
    return value;
  }

  // Neither this nor box checks the read; the caller does so after its batch.
  void vector(CVector& v, const char* field) {
    m_reader.f32(v.x, field);
    m_reader.f32(v.y, field);
    m_reader.f32(v.z, field);
  }

  void box(CBoundingBox& b, const char* field) {
    vector(b.min, field);
    vector(b.max, field);
  }

  // Fields 13 to 24; keep = false reads everything and stores nothing.
  void readBody(const SCounts& c, bool keep) {
    // Skipping has to consume exactly the bytes that keeping does, so every read stands outside
    // the tests of keep and only the storing is conditional. A new field must follow the same
    // pattern.
    CDeformableModel& m = m_model;
    const int32_t bones = static_cast<int32_t>(c.bones);
    for (uint32_t l = 0; l < c.lods; ++l) {
      uint32_t words[2] = {};
      m_reader.u32(words[0], "LOD words");
      m_reader.u32(words[1], "LOD words");
      if (keep) {
        m.m_lods[l].words[0] = words[0];
        m.m_lods[l].words[1] = words[1];
      }
    }
    // Read into a local buffer so that skipping a header leaves the model's own skeleton name
    // alone.
    char skeletonName[kDeformableSkeletonNameSize];
    m_reader.text(skeletonName, sizeof skeletonName, "skeleton name");
    check();
    if (keep) std::memcpy(m.m_skeletonName, skeletonName, sizeof skeletonName);
    for (uint32_t p = 0; p < c.parts; ++p) {
      SDeformablePart part = {};
      m_reader.text(part.name, sizeof part.name, "part name");
      // A part must have a bone, whereas a tag may have none and then stores -1.
      part.bone = bone("part bone", bones, false);
      box(part.box, "part box");
      check();
      if (keep) m.m_parts[p] = part;
    }
    for (uint32_t t = 0; t < c.tags; ++t) {
      SModelTag tag = {};
      m_reader.text(tag.name, sizeof tag.name, "tag name");
      tag.bone = bone("tag bone", bones, true);
      for (int32_t r = 0; r < 4; ++r) {
        for (int32_t k = 0; k < 4; ++k) {
          m_reader.f32(tag.transform.m[r][k], "tag transform");
        }
      }
      check();
      if (keep) m.m_tags[t] = tag;
    }
    for (uint32_t i = 0; i < c.materials; ++i) {
      // The material is read straight from the shared stream, so its place among the fields
      // matters. A kept one passes its reference to the model's table; a skipped one gives it back
      // at once, or the reference would leak.
      CMaterialGen3* material = CMaterialCache::readMaterial(m_reader.stream, kSkinnedGeometryKind);
      if (keep) {
        m.m_materials[i] = material;
      } else {
        CMaterialCache::removeReference(material);
      }
    }
    // Offsets, bounds, words and child bones are four separate runs over all the bones in the
    // file, so these loops can't be merged into one.
    for (int32_t b = 0; b < bones; ++b) {
      CVector offset;
      vector(offset, "bone offsets");
      if (keep) m.m_boneOffsets[b] = offset;
    }
    for (int32_t b = 0; b < bones; ++b) {
      CBoundingBox bounds;
      box(bounds, "bone bounds");
      if (keep) m.m_boneBounds[b] = bounds;
    }
    for (int32_t b = 0; b < bones; ++b) {
      uint32_t word = 0;
      m_reader.u32(word, "per-bone words");
      if (keep) m.m_boneWords[b] = word;
    }
    // One check covers the offsets, bounds and words above. They may already be stored, but a
    // failed read ends loading before anyone uses them.
    check();
    for (int32_t b = 0; b < bones; ++b) {
      const int32_t child = bone("child bone", bones, true);
      if (keep) m.m_childBones[b] = child;
    }
    for (uint32_t p = 0; p < c.palettes; ++p) {
      uint32_t count = 0;
      m_reader.u32(count, "bone palette");
      check();
      // Tested before the loop because the palette's bone array has a fixed size.
      if (count > static_cast<uint32_t>(kDeformablePaletteBones)) {
        refuse("A bone palette of %d bones, at most %d", static_cast<int32_t>(count),
               kDeformablePaletteBones);
      }
      SBonePalette palette = {};
      palette.count = static_cast<int32_t>(count);
      for (uint32_t k = 0; k < count; ++k) {
        palette.bones[k] = bone("palette bone", bones, false);
      }
      if (keep) m.m_palettes[p] = palette;
    }
    for (uint32_t i = 0; i < c.morphs; ++i) {
      char morph[kDeformableMorphNameSize];
      m_reader.text(morph, sizeof morph, "morph names");
      check();
      // The whole buffer is copied; the destination is a slot of the same size in the block that
      // allocMemory laid out.
      if (keep) std::memcpy(m.m_morphNames[i], morph, sizeof morph);
    }
    for (uint32_t l = 0; l < c.lods; ++l) {
      uint32_t packets = 0;
      m_reader.u32(packets, "packet count");
      check();
      // The limit has to precede the allocation, which is sized by this count. A LOD with no
      // packets is valid and keeps a null array.
      limitCount(packets, kMaxPackets, "packets");
      CBonePacket* array = nullptr;
      if (packets > 0) {
        array = new (std::nothrow) CBonePacket[packets];
        if (array == nullptr) FATAL_ERROR("Out of memory");
      }
      for (uint32_t p = 0; p < packets; ++p) {
        CBonePacket& packet = array[p];
        if (!packet.loadHeader(m_reader.stream, &m_error)) {
          failLoad(m_name, m_error.c_str());
        }
        // loadHeader can't judge the indices it reads, as it doesn't know the model's counts, so
        // they are compared here. The negative test comes first and the cast then only sees valid
        // values.
        if (packet.material < 0 || static_cast<uint32_t>(packet.material) >= c.materials) {
          refuse("Packet material %d past the %d materials", packet.material,
                 static_cast<int32_t>(c.materials));
        }
        if (packet.palette < 0 || static_cast<uint32_t>(packet.palette) >= c.palettes) {
          refuse("Packet bone palette %d past the %d palettes", packet.palette,
                 static_cast<int32_t>(c.palettes));
        }
        // One loop walks both lists. With 2 shown and 3 hidden parts, k = 0 and 1 read showParts,
        // and k = 2 to 4 read hideParts[0] to [2].
        for (int32_t k = 0; k < packet.showCount + packet.hideCount; ++k) {
          const int32_t part = k < packet.showCount ? packet.showParts[k]
                                                    : packet.hideParts[k - packet.showCount];
          if (static_cast<uint32_t>(part) >= c.parts) {
            refuse("Packet part %d past the %d parts", part, static_cast<int32_t>(c.parts));
          }
        }
      }
      // When keeping, the model takes over the array. Otherwise each packet's data is freed before
      // the array that holds it is deleted.
      if (keep) {
        m.m_lods[l].packetCount = static_cast<int32_t>(packets);
        m.m_lods[l].packets = array;
      } else {
        for (uint32_t p = 0; p < packets; ++p) array[p].packet.free();
        delete[] array;
      }
    }
  }

 private:
  CDeformableModel& m_model;
  const char* m_name;

 public:
  SAnimReader m_reader;

 private:
  String& m_error;
};

// A short read or an over-long part list returns false and leaves the caller to report it, but a
// wrong version is fatal at once.
bool CBonePacket::loadHeader(CInStream* stream, String* error) {
  SAnimReader r{stream, error};
  uint32_t version = 0;
  if (!r.u32(version, "bone packet version")) return false;
  if (version != kBonePacketVersion) {
    FATAL_ERROR("CBonePacket::loadHeader - Bad version %d must be %d", static_cast<int32_t>(version),
                static_cast<int32_t>(kBonePacketVersion));
    return false;
  }
  r.i32(material, "packet material");
  r.i32(palette, "packet bone palette");
  uint32_t count = 0;
  if (!r.u32(count, "packet show parts")) return false;
  // The lists are fixed arrays inside the packet, so the count must be known to fit before the
  // loop fills them.
  if (count > static_cast<uint32_t>(kDeformablePacketParts)) {
    error->sprintf("A packet shows %d parts, at most %d", static_cast<int32_t>(count),
                   kDeformablePacketParts);
    return false;
  }
  showCount = static_cast<int32_t>(count);
  for (int32_t i = 0; i < showCount; ++i) {
    int16_t part = 0;
    r.i16(part, "packet show parts");
    // The cast keeps the index from being negative: a stored -1 becomes 65535 and meets the
    // caller's comparison with the part count as a large number.
    showParts[i] = static_cast<uint16_t>(part);
  }
  if (!r.u32(count, "packet hide parts")) return false;
  if (count > static_cast<uint32_t>(kDeformablePacketParts)) {
    error->sprintf("A packet hides %d parts, at most %d", static_cast<int32_t>(count),
                   kDeformablePacketParts);
    return false;
  }
  hideCount = static_cast<int32_t>(count);
  for (int32_t i = 0; i < hideCount; ++i) {
    int16_t part = 0;
    r.i16(part, "packet hide parts");
    hideParts[i] = static_cast<uint16_t>(part);
  }
  // Covers the reads above whose results were not tested one by one, before the render packet is
  // read from the same stream.
  if (!r.ok) return false;
  packet.loadBinary(stream);
  return true;
}

// Reads four version words in a fixed order and stops at the first that differs. On success the
// stream stands just past them; the platform only selects which material version is expected.
bool CDeformableModel::checkVersions(CInStream* stream, String* error, int32_t platform) {
  SAnimReader r{stream, error};
  const uint32_t expected[4] = {kBfmVersion, static_cast<uint32_t>(getMaterialVersion(platform)),
                                kBfmRenderPacketVersion, kBonePacketVersion};
  // Entry i belongs to expected[i], so the two tables must keep the same order.
  static const char* const kTexts[4] = {
      "Incorrect .bfm version %d - current version is %d",
      "Incorrect .mtb version %d - current version is %d",
      "Incorrect render packet version %d - current version is %d",
      "Incorrect bone packet version %d - current version is %d"};
  for (int32_t i = 0; i < 4; ++i) {
    uint32_t version = 0;
    if (!r.u32(version, "versions")) return false;
    if (version != expected[i]) {
      error->sprintf(kTexts[i], static_cast<int32_t>(version), static_cast<int32_t>(expected[i]));
      return false;
    }
  }
  return true;
}

void CDeformableModel::allocMemory(int32_t lods, int32_t materials, int32_t parts, int32_t tags,
                                   int32_t morphNames) {
  // What the model held before goes first, so anything stored in it must be set after this call,
  // not before.
  release();
  if (lods > 0 && materials < 1) {
    FATAL_ERROR("CDeformableModel::allocMemory - must have one texture");
  }
  // The loader passes the file's unsigned counts: compared unsigned, one
  // with its top bit set is the large request it is, not a negative that
  // passes and lets the reader fill the fixed tables past their end.
  if (static_cast<uint32_t>(parts) > static_cast<uint32_t>(kDeformableMaxParts)) {
    FATAL_ERROR("Too many parts in CDeformableModel::allocMemory.  Max is %d, requested %u.",
                kDeformableMaxParts, static_cast<uint32_t>(parts));
  }
  if (static_cast<uint32_t>(lods) > static_cast<uint32_t>(kDeformableMaxLods)) {
    FATAL_ERROR("Too many LODs in CDeformableModel::allocMemory.  Max is %d, requested %u.",
                kDeformableMaxLods, static_cast<uint32_t>(lods));
  }
  m_lodCount = lods;
  // Every LOD slot gets the default words, not just those in use; readBody then overwrites the
  // ones the file describes.
  for (int32_t l = 0; l < kDeformableMaxLods; ++l) {
    m_lods[l].words[0] = 1;
    m_lods[l].words[1] = 0;
  }
  m_partCount = parts;
  if (materials > 0) {
    // The trailing parentheses zero the table, so a slot is null until its material has been read.
    // bindResources skips null slots.
    m_materials = new (std::nothrow) CMaterialGen3*[static_cast<size_t>(materials)]();
    if (m_materials == nullptr) FATAL_ERROR("Out of memory");
  }
  m_materialCount = materials;
  if (tags > 0) {
    m_tags = new (std::nothrow) SModelTag[static_cast<size_t>(tags)]();
    if (m_tags == nullptr) {
      FATAL_ERROR("CDeformableModel::allocMemory - Out of memory for %d tags", tags);
    }
  }
  m_tagCount = tags;
  if (morphNames > 0) {
    m_morphNames = new (std::nothrow) char*[static_cast<size_t>(morphNames)];
    if (m_morphNames == nullptr) {
      FATAL_ERROR("CDeformableModel::allocMemory - Out of memory for %d morph names", morphNames);
    }
    // All names share one zeroed block and the table points into it: name i starts at i *
    // kDeformableMorphNameSize. The pointers are therefore not separate allocations and must not
    // be deleted one by one.
    m_morphBlock = new (std::nothrow) char[static_cast<size_t>(morphNames) * kDeformableMorphNameSize]();
    if (m_morphBlock == nullptr) {
      FATAL_ERROR("CDeformableModel::allocMemory - Out of memory for morph names");
    }
    for (int32_t i = 0; i < morphNames; ++i) {
      m_morphNames[i] = m_morphBlock + static_cast<size_t>(i) * kDeformableMorphNameSize;
    }
  }
  m_morphCount = morphNames;
}

// A name means load and keep; null means move past the header without storing its contents. If an
// earlier call recorded the size, skipping needs no reading at all.
void CDeformableModel::loadHeader(CInStream* stream, const char* name) {
  if (name == nullptr && m_headerSize > 0) {
    stream->seek(m_headerSize, SEEK_SET);
    return;
  }
  const char* shownName = name != nullptr ? name : m_name;
  // Refused before anything is read or released. The limit leaves room for the terminating zero.
  if (name != nullptr && std::strlen(name) >= static_cast<size_t>(kDeformableNameSize)) {
    char text[160];
    std::snprintf(text, sizeof text, "Model name longer than %d characters",
                  kDeformableNameSize - 1);
    failLoad(name, text);
  }
  // The padding and the recorded size count from here, so a header need not begin at offset 0 for
  // its padding to be measured properly.
  int32_t start = stream->tell();
  if (start < 0) start = 0;
  String error;
  if (!checkVersions(stream, &error, 0)) {
    failLoad(shownName, error.c_str());
  }
  // The dependency list lies between the versions and the counts, so the stream has to be moved
  // past it before readCounts.
  skipAssetDependencyList(stream);
  CDeformableModelReader reader(*this, stream, shownName, error);
  SCounts counts = {};
  reader.readCounts(counts);
  const bool keep = name != nullptr;
  if (counts.parts > static_cast<uint32_t>(kDeformableMaxParts) ||
      counts.lods > static_cast<uint32_t>(kDeformableMaxLods) ||
      (counts.lods > 0 && counts.materials < 1) || keep) {
    // The limits' own fatal errors, for a kept model and a skipped one alike.
    if (!keep) {
      // allocMemory releases the model it is called on, so while skipping it runs on a scratch
      // model and this one keeps its contents. Tags and morph names are passed as 0 because their
      // limits were already applied.
      CDeformableModel scratch;
      scratch.allocMemory(static_cast<int32_t>(counts.lods), static_cast<int32_t>(counts.materials),
                          static_cast<int32_t>(counts.parts), 0, 0);
    } else {
      allocMemory(static_cast<int32_t>(counts.lods), static_cast<int32_t>(counts.materials),
                  static_cast<int32_t>(counts.parts), static_cast<int32_t>(counts.tags),
                  static_cast<int32_t>(counts.morphs));
    }
  }
  // Palettes and the bone count are not among allocMemory's arguments, and its release comes
  // first, so they can only be set after it.
  if (keep) {
    if (counts.palettes > 0) {
      m_palettes = new (std::nothrow) SBonePalette[counts.palettes]();
      if (m_palettes == nullptr) FATAL_ERROR("Out of memory");
    }
    m_paletteCount = static_cast<int32_t>(counts.palettes);
    m_boneCount = static_cast<int32_t>(counts.bones);
  }
  reader.readBody(counts, keep);
  if (keep) setName(name);
  // The header is padded to a multiple of 16 bytes from its start: after 100 bytes, 12 more are
  // read to reach 112. A negative getChar means the file ended inside the padding.
  while ((stream->tell() - start) % 16 != 0) {
    if (stream->getChar() < 0) {
      failLoad(shownName, "Short file reading header padding");
    }
  }
  m_headerSize = stream->tell() - start;
}

void CDeformableModel::loadData(CInStream* stream) {
  // One take of the render lock for every packet's buffers: while the
  // loading screen runs, each take moves the device's context between
  // threads.
  CRenderLockScope lock;
  // Each packet reads from the current position, so the order, LOD by LOD and packet by packet, is
  // part of the format. The stream must stand at the end of the header.
  for (int32_t l = 0; l < m_lodCount; ++l) {
    for (int32_t p = 0; p < m_lods[l].packetCount; ++p) {
      m_lods[l].packets[p].packet.loadData(stream);
    }
  }
}

// Returns false only when the file can't be opened; a fault in its contents doesn't come back from
// loadHeader.
bool CDeformableModel::open(const char* name, String* error) {
  char fileName[kMaxPath];
  std::snprintf(fileName, sizeof fileName, "%s", name);
  // Only the local copy gets the extension. The model is loaded under the name as the caller gave
  // it.
  replaceExtension(fileName, ".bfm");
  CInStreamFile file;
  if (!file.openInFolder(kModelFolder, fileName, true)) {
    error->sprintf("Can't open file '%s'", fileName);
    return false;
  }
  loadHeader(&file, name);
  loadData(&file);
  file.close();
  return true;
}

bool CDeformableModel::bindResources(int32_t textureFlags, String* error, int32_t cacheFlags) {
  (void)cacheFlags;
  // The skeleton is looked up by the name in the header only if none is set yet, so a skeleton
  // given beforehand is used as it is.
  if (m_skeleton == nullptr) {
    String reason;
    CSkeleton* skeleton = SkeletonCache::getSkeleton(m_skeletonName, reason);
    if (skeleton == nullptr) {
      error->sprintf("Can't cache skeleton %s.  %s", m_skeletonName, reason.c_str());
      return false;
    }
    // Palettes, parts and tags index the skeleton's bones: a skeleton with
    // fewer bones than the model would have them read past its matrices.
    if (skeleton->getBoneCount() < m_boneCount) {
      error->sprintf("Skeleton %s has %d bones, the model needs %d", m_skeletonName,
                     skeleton->getBoneCount(), m_boneCount);
      SkeletonCache::removeReference(skeleton);
      return false;
    }
    // The model is given the skeleton before this function drops its own reference; in the other
    // order the skeleton could be let go before the model had it.
    setSkeleton(skeleton);
    SkeletonCache::removeReference(skeleton);
  } else {
    setSkeleton(m_skeleton);
  }
  CStrList warnings;
  for (int32_t i = 0; i < m_materialCount; ++i) {
    // The first material that fails to load ends the binding with its text in error; those loaded
    // before it are not undone here.
    if (m_materials[i] != nullptr && !m_materials[i]->load(textureFlags != 0, 1, error, &warnings)) {
      return false;
    }
  }
  // The animations' assets come last, and their success decides the result. The skeleton is set on
  // both paths above, so the pointer is valid here.
  return m_skeleton->cacheAnimationAssets(*error, nullptr);
}
