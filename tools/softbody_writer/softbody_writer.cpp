/*
 * Turns soft-body and bone-spring descriptions into versioned text, and can build both for a
 * simple chain of bones. Each writer fills one CText row by row, and the version number decides
 * which fields appear, in what order and whether a row has a label or name above it. The count
 * overrides and the cut change the text without touching the lists, so inconsistent files can be
 * produced on purpose. The chain builders fill the structs and pass them through the same writers.
 */
#include "softbody_writer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace softbody_writer {

namespace {

// Fields gather on the current row, with a comma before each but the first. A row must be closed
// with end() before line() or skip() is called, because those neither add a comma nor reset the
// row state.
class CText {
 public:
  void line(const char* text) {
    out += text;
    out += '\n';
  }
  void skip(const char* label) { line(label); }
  void d(int32_t v) { sep(), out += std::to_string(v); }
  // Nine significant digits are enough to read the same float back; 0.1f becomes 0.100000001.
  void f(float v) {
    char b[48];
    std::snprintf(b, sizeof b, "%.9g", static_cast<double>(v));
    sep(), out += b;
  }
  void raw(const std::string& text) { sep(), out += text; }
  void end() {
    out += '\n';
    first = true;
  }
  std::string out;

 private:
  void sep() {
    if (!first) out += ',';
    first = false;
  }
  bool first = true;
};

void sbsBone(CText& t, int32_t version, const SSbsBone& b) {
  t.line(b.name.c_str());
  // Versions up to 1 put 20 fields on one row. The 7s and 9s are fixed fillers, not taken from the
  // bone, and hold the positions of the real fields. The third range, geom offset, weight, joint
  // and shape are not written.
  if (version <= 1) {
    for (int i = 0; i < 4; ++i) t.f(9.0f);
    t.d(7);
    for (float v : b.endOffset) t.f(v);
    t.d(7), t.f(9.0f);
    t.f(b.ranges[0][0]), t.f(b.ranges[0][1]), t.f(b.ranges[1][0]), t.f(b.ranges[1][1]);
    t.f(9.0f), t.f(9.0f), t.d(7);
    for (float v : b.size) t.f(v);
    t.end();
    return;
  }
  // Versions 2 to 6 also use one row, and each addition goes at its end: 14 fields in version 2,
  // 15 in 3, 18 in 4, 19 in 5 and 20 in 6. The third range is still left out.
  if (version <= 6) {
    for (float v : b.endOffset) t.f(v);
    t.d(7);
    t.f(b.ranges[0][0]), t.f(b.ranges[0][1]), t.f(b.ranges[1][0]), t.f(b.ranges[1][1]);
    for (float v : b.geomOffset) t.f(v);
    for (float v : b.size) t.f(v);
    if (version >= 3) t.f(b.weight);
    if (version >= 4) t.d(b.jointType), t.d(b.hingeAxis), t.f(9.0f);
    if (version >= 5) t.d(b.shape);
    if (version >= 6) t.f(9.0f);
    t.end();
    return;
  }
  t.skip("end offset");
  for (float v : b.endOffset) t.f(v);
  t.end();
  static const char* const kAxes[] = {"x range", "y range", "z range"};
  for (int axis = 0; axis < 3; ++axis) {
    t.skip(kAxes[axis]);
    t.f(b.ranges[axis][0]), t.f(b.ranges[axis][1]);
    t.end();
  }
  t.skip("geom offset");
  for (float v : b.geomOffset) t.f(v);
  t.end();
  t.skip("size");
  for (float v : b.size) t.f(v);
  t.end();
  t.skip("weight");
  t.f(b.weight), t.end();
  t.skip("joint type, hinge axis");
  t.d(b.jointType), t.d(b.hingeAxis);
  if (version == 7) t.f(9.0f);
  t.end();
  t.skip("shape");
  t.d(b.shape), t.end();
  if (version == 7) {
    t.skip("unused");
    t.f(9.0f), t.end();
    return;
  }
  // Versions 8 and 9 end at the shape; the later rows build up, so version 13 has all three.
  if (version >= 10) t.skip("animated"), t.d(b.animated), t.end();
  if (version >= 11) t.skip("motor variant"), t.d(b.motorVariant), t.end();
  if (version >= 13) t.skip("fixed ERP, CFM"), t.f(b.fixedERP), t.f(b.fixedCFM), t.end();
}

}  // namespace

std::string writeSbs(const SSbsFile& file) {
  CText t;
  t.skip("version");
  t.d(file.version), t.end();
  t.skip("bones");
  t.d(file.overrideBoneCount ? file.boneCount : static_cast<int32_t>(file.bones.size())), t.end();
  t.skip("bone list");
  for (const SSbsBone& b : file.bones) sbsBone(t, file.version, b);
  if (file.version >= 12) {
    t.skip("links");
    t.d(file.overrideLinkCount ? file.linkCount : static_cast<int32_t>(file.links.size())), t.end();
    t.skip("link list");
    for (const auto& l : file.links) {
      t.skip("first bone");
      t.line(l.first.c_str());
      t.skip("second bone");
      t.line(l.second.c_str());
    }
  }
  // A cut of 0 empties the text; a negative cut, or one at or past the end, leaves it whole.
  if (file.cutAt >= 0 && static_cast<size_t>(file.cutAt) < t.out.size()) t.out.resize(file.cutAt);
  return t.out;
}

std::string writeJug(const SJugFile& file) {
  const int32_t v = file.version;
  CText t;
  t.skip("version");
  t.d(v), t.end();
  t.skip("sims");
  t.d(file.overrideSimCount ? file.simCount : static_cast<int32_t>(file.sims.size())), t.end();
  t.skip("sim list");
  for (const SJugSim& s : file.sims) {
    // In versions 2 to 7 a fixed label stands where the name would go, and the bone index on the
    // row identifies the sim. From version 8 the name does that and the index is dropped.
    if (v >= 2 && v <= 7)
      t.skip("sim");
    else
      t.line(s.name.c_str());
    if (v <= 7) t.d(s.boneIndex);
    t.f(s.stiffness), t.f(s.damping);
    if (v >= 3) t.f(s.gravity);
    if (v >= 5) t.f(s.inertia);
    if (v >= 6) t.d(s.collide);
    if (v >= 4)
      for (float o : s.offset) t.f(o);
    if (v >= 7) t.d(s.spare);
    if (v >= 10) t.f(s.tipRadius);
    if (v >= 11) {
      t.f(s.pitchMin), t.f(s.pitchMax), t.f(s.yawMin), t.f(s.yawMax), t.f(s.groundFriction);
      t.f(s.spareFloat);
    }
    if (v >= 12) t.d(s.limit);
    if (v >= 14) t.d(s.segmentCollide), t.f(s.segmentRadius);
    t.end();
  }
  if (v >= 6) {
    t.skip("collide bones");
    t.d(static_cast<int32_t>(file.collides.size())), t.end();
    for (const SJugCollide& c : file.collides) {
      char b[512];
      std::snprintf(b, sizeof b, "\"%s\",%.9g,%.9g, %.9g,%.9g,%.9g, %.9g,%.9g,%.9g, %.9g", c.name.c_str(),
                    c.radius1, c.radius2, c.position[0], c.position[1], c.position[2], c.angles[0], c.angles[2],
                    c.angles[1], c.lengthOverride);
      t.line(b);
    }
  }
  if (v >= 9) {
    t.skip("links");
    t.d(file.overrideLinkCount ? file.linkCount : static_cast<int32_t>(file.links.size())), t.end();
    for (const SJugLink& l : file.links) {
      // Below version 13 a link refers to its sims by number, from then on by quoted name.
      if (v < 13) {
        t.d(l.simA), t.d(l.simB), t.f(l.restLength), t.end();
      } else {
        t.raw("\"" + l.nameA + "\""), t.raw("\"" + l.nameB + "\""), t.f(l.restLength), t.end();
      }
    }
  }
  if (v >= 15) t.skip("hair pose"), t.d(file.usesHairPose), t.end();
  if (v >= 16) t.skip("link scale"), t.f(file.linkScale), t.end();
  return t.out;
}

bool writeTextFile(const std::string& path, const std::string& text) {
  std::error_code ec;
  const std::filesystem::path p(path);
  // The error code keeps this call from throwing; a folder that could not be made shows up as a
  // failed open below.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream out(path, std::ios::binary);
  if (!out) return false;
  out << text;
  return static_cast<bool>(out);
}

}  // namespace softbody_writer

namespace softbody_writer {

std::string chainJug(int32_t bones, float link) {
  SJugFile f;
  // Bone0 gets no sim, so 4 bones give sims Bone1 to Bone3 and the links 1-2 and 2-3. One bone or
  // fewer gives empty lists.
  for (int32_t i = 1; i < bones; ++i) {
    SJugSim s;
    s.name = "Bone" + std::to_string(i);
    s.boneIndex = i;
    s.stiffness = 4.0f;
    s.damping = 0.95f;
    s.inertia = 0.2f;
    s.offset[0] = link;
    f.sims.push_back(s);
  }
  for (int32_t i = 1; i + 1 < bones; ++i) {
    SJugLink l;
    l.nameA = "Bone" + std::to_string(i);
    l.nameB = "Bone" + std::to_string(i + 1);
    l.restLength = link;
    f.links.push_back(l);
  }
  return writeJug(f);
}

std::string chainSbs(int32_t bones, float link) {
  SSbsFile f;
  for (int32_t i = 0; i < bones; ++i) {
    SSbsBone b;
    b.name = "Bone" + std::to_string(i);
    b.endOffset[0] = link, b.endOffset[1] = 0, b.endOffset[2] = 0;
    // The box centre lies halfway along the bone, so a box one link long spans from its start to
    // its end.
    b.geomOffset[0] = link * 0.5f, b.geomOffset[1] = 0, b.geomOffset[2] = 0;
    b.size[0] = link, b.size[1] = 0.3f, b.size[2] = 0.3f;
    b.weight = 10.0f;
    f.bones.push_back(b);
  }
  return writeSbs(f);
}

}  // namespace softbody_writer
