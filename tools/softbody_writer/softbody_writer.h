#pragma once

// Text writers of the soft-body (".sbs") and bone-spring (".jug") files.
// Every value is written in decimal, one field at a time, in the order and
// line layout of the file's version; skipped lines carry a label.

#include <cstdint>
#include <string>
#include <vector>

namespace softbody_writer {

struct SSbsBone {
  std::string name;
  float endOffset[3] = {0, 0, 1};
  float ranges[3][2] = {{-0.5f, 0.5f}, {-0.5f, 0.5f}, {-0.5f, 0.5f}};
  float geomOffset[3] = {0, 0, 0.5f};
  float size[3] = {0.5f, 0.5f, 1.0f};
  float weight = 10.0f;
  int32_t jointType = 0;
  int32_t hingeAxis = 1;
  int32_t shape = 0;
  int32_t animated = 0;
  int32_t motorVariant = 0;
  float fixedERP = 0.5f;
  float fixedCFM = 0.1f;
};

struct SSbsFile {
  int32_t version = 13;
  std::vector<SSbsBone> bones;
  std::vector<std::pair<std::string, std::string>> links;  ///< version 12 on
  /// Damaged forms: counts written in place of the real ones (when set), and
  /// the text cut after this many characters (when 0 or more).
  bool overrideBoneCount = false;
  int32_t boneCount = 0;
  bool overrideLinkCount = false;
  int32_t linkCount = 0;
  int32_t cutAt = -1;
};

std::string writeSbs(const SSbsFile& file);

struct SJugSim {
  std::string name;  ///< written from version 8 (and below 2)
  int32_t boneIndex = 0;
  float stiffness = 0, damping = 0.98f, gravity = 32.0f, inertia = 0;
  int32_t collide = 0;
  float offset[3] = {0, 0, 0};
  int32_t spare = 0;
  float tipRadius = 0.0625f;
  float pitchMin = -9999.9f, pitchMax = 9999.9f, yawMin = -9999.9f, yawMax = 9999.9f;
  float groundFriction = 0.5f, spareFloat = 0.75f;
  int32_t limit = 0;
  int32_t segmentCollide = 0;
  float segmentRadius = 0.0625f;
};

struct SJugCollide {
  std::string name;
  float radius1 = 0.25f, radius2 = 0.25f;
  float position[3] = {0, 0, 0};
  /// Euler angles 1, 2, 3 by meaning; the file holds them as 1, 3, 2.
  float angles[3] = {0, 0, 0};
  float lengthOverride = 0;
};

struct SJugLink {
  int32_t simA = 0, simB = 1;        ///< below version 13
  std::string nameA, nameB;          ///< from version 13
  float restLength = 0;
};

struct SJugFile {
  int32_t version = 16;
  std::vector<SJugSim> sims;
  std::vector<SJugCollide> collides;  ///< version 6 on
  std::vector<SJugLink> links;        ///< version 9 on
  int32_t usesHairPose = 0;           ///< version 15 on
  float linkScale = 1.0f;             ///< version 16 on
  bool overrideSimCount = false;
  int32_t simCount = 0;
  bool overrideLinkCount = false;
  int32_t linkCount = 0;
};

std::string writeJug(const SJugFile& file);

/// Writes text to path (folders made as needed); false on failure.
bool writeTextFile(const std::string& path, const std::string& text);

}  // namespace softbody_writer

namespace softbody_writer {

/// The bone springs of a chain of n bones named "Bone0" ... along +x, link
/// feet apart (bfm_writer/sample_chain.h): one sim on every bone but the
/// first, its tip one link further along x, tied to the next by a link.
std::string chainJug(int32_t bones, float link);
/// The soft body of the first n bones of such a chain: ball-jointed boxes a
/// link long, 10 pounds each.
std::string chainSbs(int32_t bones, float link);

}  // namespace softbody_writer
