/*
 * Builds a straight chain of bones skinned with a flat strip, as a model, a skeleton, a material
 * and two one-frame animations. A single call fills the model and skeleton structures, passes them
 * to the writers and returns the results paired with relative paths. The model names its skeleton
 * and the skeleton its animations by strings built from the same name, so those strings and the
 * returned paths have to change together.
 */
#include "bfm_writer/sample_chain.h"

#include <algorithm>

#include "anim_writer.h"
#include "bfm_writer/bfm_writer.h"
#include "render_fixtures/material_writer.h"

namespace bfm_writer {

namespace {

constexpr float kHalfHeight = 0.5f;

SBfmVertex chainVertex(float x, float y, int16_t entry) {
  SBfmVertex v;
  v.position = {x, y, 0};
  v.indices = {entry, 0, 0, 0};
  return v;
}

}  // namespace

// Needs at least two bones to draw anything: a quad spans two neighbours, so one bone gives a part
// of zero length and no packet.
std::vector<SSampleFile> sampleChainFiles(const std::string& name, int32_t bones, float link) {
  SBfmFile f;
  f.skeletonName = name + ".skb";
  f.boneCount = static_cast<uint32_t>(bones);
  for (int32_t i = 0; i < bones; ++i) {
    f.boneOffsets.push_back({i == 0 ? 0.0f : link, 0, 0});
    f.childBones.push_back(i + 1 < bones ? i + 1 : -1);
    const float x = static_cast<float>(i) * link;
    f.boneBounds.push_back({x - link, -kHalfHeight, -0.1f, x + link, kHalfHeight, 0.1f});
  }
  const float length = static_cast<float>(bones - 1) * link;
  f.parts = {{"cloth", 0, {0, -kHalfHeight, -0.1f, length, kHalfHeight, 0.1f}}};
  f.materials = {{name + "_cloth", std::nullopt}};
  // Packets of up to kChainPaletteBones bones; neighbouring packets share
  // their seam bone so the strip has no gaps.
  for (int32_t first = 0; first < bones - 1; first += kChainPaletteBones - 1) {
    const int32_t last = std::min(bones - 1, first + kChainPaletteBones - 1);
    std::vector<uint32_t> palette;
    SBfmPacket p;
    // Read before this packet's palette is appended below, so the current size is the index it
    // will get.
    p.palette = static_cast<uint32_t>(f.palettes.size());
    p.showParts = {0};
    for (int32_t b = first; b <= last; ++b) {
      // A vertex refers to the bone's place in this packet's palette, not in the skeleton: with 20
      // bones, bone 15 is entry 15 of the first packet (bones 0 to 15) and entry 0 of the second
      // (15 to 19).
      const int16_t entry = static_cast<int16_t>(b - first);
      palette.push_back(static_cast<uint32_t>(b));
      const float x = static_cast<float>(b) * link;
      p.vertices.push_back(chainVertex(x, -kHalfHeight, entry));
      p.vertices.push_back(chainVertex(x, kHalfHeight, entry));
    }
    for (int32_t q = 0; q < last - first; ++q) {
      // Each bone added its bottom vertex and then its top one, so quad 1 starts at 2: triangles
      // 2-3-5 and 2-5-4, then both reversed.
      const uint16_t a = static_cast<uint16_t>(2 * q);
      for (uint16_t i : {a, uint16_t(a + 1), uint16_t(a + 3), a, uint16_t(a + 3), uint16_t(a + 2), a,
                         uint16_t(a + 3), uint16_t(a + 1), a, uint16_t(a + 2), uint16_t(a + 3)})
        p.faces.push_back(i);
    }
    f.palettes.push_back(palette);
    f.packets.push_back(p);
  }

  SSkbFile s;
  for (int32_t i = 0; i < bones; ++i) {
    SSkbBone bone;
    bone.name = "Bone" + std::to_string(i);
    bone.parent = i - 1;
    // The bones form a single line, so the subtree of each one runs to the last bone.
    bone.lastDescendant = static_cast<uint32_t>(bones - 1);
    s.bones.push_back(bone);
  }
  // Two still poses: "home" (what soft bodies freeze back to) and "hang",
  // the animation a bone-sim actor plays at set-up.
  for (const char* pose : {"home", "hang"}) {
    SSkbAnimation a;
    a.name = pose;
    a.fileName = name + "_" + pose + ".ani";
    s.animations.push_back(a);
  }

  std::vector<SSampleFile> files;
  files.push_back({"skeletal/" + name + ".bfm", writeBfmFile(f)});
  files.push_back({"skeletal/" + name + ".skb", writeSkeletonFile(s)});
  files.push_back({"materials/" + name + "_cloth.mtb", render_fixtures::materialFile(skinnedMaterial())});
  for (const char* pose : {"home", "hang"}) {
    SAniFile still;
    still.frameCount = 1;
    files.push_back({"animations/" + name + "_" + pose + ".ani", writeAnimationFile(still)});
  }
  return files;
}

}  // namespace bfm_writer
