/*
 * Lays out a tree as vertex arrays plus strip and LOD tables. The trunk and then the limbs go into
 * the branch arrays as tubes, and a record of each limb is kept because fronds and leaves are
 * placed along it afterwards. LODs share one set of vertices and differ in the indices they name,
 * so strips are built once the tubes or ribbons exist. One random sequence runs through limbs and
 * then leaves, so adding, removing or reordering a draw changes all that follows it.
 */
#include "treekit/tree_generator.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;

struct SVec {
  float x, y, z;
};
SVec operator+(SVec a, SVec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
SVec operator-(SVec a, SVec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
SVec operator*(SVec a, float s) { return {a.x * s, a.y * s, a.z * s}; }
SVec cross(SVec a, SVec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float length(SVec a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
// Falls back to straight up for a vector too short to divide by, so even zero input gives unit
// length.
SVec normalise(SVec a) {
  const float l = length(a);
  return l > 1e-12f ? a * (1.0f / l) : SVec{0, 1, 0};
}

// Small fixed generator (xorshift32) so results never depend on the library.
class CRandom {
 public:
  // A xorshift state of zero would stay zero for good, so it is replaced by 1.
  explicit CRandom(uint32_t seed) : m_state(seed * 2654435761u + 0x6D2B79F5u) {
    if (m_state == 0) m_state = 1;
  }
  uint32_t next() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return m_state;
  }
  /// [0, 1)
  float unit() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }
  /// [-1, 1)
  float signedUnit() { return unit() * 2.0f - 1.0f; }

 private:
  uint32_t m_state;
};

template <class V>
void push3(V& v, SVec a) {
  v.push_back(a.x);
  v.push_back(a.y);
  v.push_back(a.z);
}

// Vertices lie ring by ring, sides + 1 to a ring, so column s of ring r is firstVertex + r *
// (sides + 1) + s. tubeRun depends on this layout.
struct STube {
  int32_t firstVertex;
  int32_t rings;
  int32_t sides;
};

struct SWindRamp {
  uint8_t index1, index2;
  float weightBase, weightTip;
};

// Needs a unit dir and at least 2 rings, since f divides by rings - 1. f runs from 0 at the base
// to 1 at the tip and drives radius, v, scalar and wind weight alike.
STube addTube(SIndexedData& d, SVec base, SVec dir, float tubeLength, float radiusBase, float radiusTip,
              int32_t rings, int32_t sides, const SWindRamp& wind) {
  // The cross product with an axis parallel to dir would vanish. The upright trunk therefore takes
  // x as its reference, giving side1 (0, 0, 1) and side2 (1, 0, 0).
  const SVec ref = std::fabs(dir.y) > 0.99f ? SVec{1, 0, 0} : SVec{0, 1, 0};
  const SVec side1 = normalise(cross(ref, dir));
  const SVec side2 = cross(dir, side1);
  const STube tube{d.vertexCount(), rings, sides};
  const float around = 2.0f * kPi * radiusBase;
  for (int32_t r = 0; r < rings; ++r) {
    const float f = static_cast<float>(r) / static_cast<float>(rings - 1);
    const SVec centre = base + dir * (tubeLength * f);
    const float radius = radiusBase + (radiusTip - radiusBase) * f;
    // The first column is repeated at the seam with u = 1 instead of 0, so the texture closes
    // around the tube: 8 sides give 9 columns.
    for (int32_t s = 0; s <= sides; ++s) {
      const float theta = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(sides);
      const SVec n = side1 * std::cos(theta) + side2 * std::sin(theta);
      push3(d.positions, centre + n * radius);
      push3(d.normals, n);
      push3(d.tangents, side1 * -std::sin(theta) + side2 * std::cos(theta));
      d.scalars.push_back(0.6f + 0.4f * f);
      const float u = static_cast<float>(s) / static_cast<float>(sides);
      // v counts base circumferences, so a tube as long as its circumference ends at v = 1; a
      // radius near zero falls back to 0..1.
      const float v = around > 1e-6f ? tubeLength * f / around : f;
      d.tex0.push_back(u);
      d.tex0.push_back(v);
      d.tex1.push_back(u * 4.0f);
      d.tex1.push_back(v * 4.0f);
      d.tex2.push_back(u);
      d.tex2.push_back(v);
      d.windIndices.push_back(wind.index1);
      d.windIndices.push_back(wind.index2);
      const float w = wind.weightBase + (wind.weightTip - wind.weightBase) * f;
      d.windWeights.push_back(w);
      d.windWeights.push_back(w * 0.5f);
    }
  }
  return tube;
}

// Appends a strip run to the open strip, joining with a degenerate pair.
template <class V>
void appendRun(V& indices, int32_t& length, const uint32_t* run, int32_t count) {
  if (count == 0) return;
  // length counts the open strip alone, while indices may already hold earlier strips, so parity
  // is taken from length. Joining 5 6 7 to 0 1 2 adds 2 and 5, then another 5 to reach an even 6,
  // and gives 0 1 2 2 5 5 5 6 7.
  if (length > 0) {
    const uint32_t last = indices.back();
    indices.push_back(last);
    indices.push_back(run[0]);
    length += 2;
    // Keep the next run's winding: its first triangle must start even.
    if (length % 2 != 0) {
      indices.push_back(run[0]);
      ++length;
    }
  }
  indices.insert(indices.end(), run, run + count);
  length += count;
}

// A tube's strip at a LOD: bands between every step-th ring (the last ring
// always kept), joined with degenerate triangles.
template <class V>
void tubeRun(V& run, const STube& tube, int32_t step) {
  run.clear();
  int32_t length = 0;
  // Room for two rings of the widest tube: 32 sides make 33 columns.
  uint32_t band[2 * 33];
  int32_t previous = 0;
  while (previous < tube.rings - 1) {
    // With 6 rings and step 4 the rings used are 0, 4 and 5; landing on the last ring also ends
    // the loop.
    const int32_t ring = previous + step >= tube.rings - 1 ? tube.rings - 1 : previous + step;
    int32_t count = 0;
    for (int32_t s = 0; s <= tube.sides; ++s) {
      band[count++] = static_cast<uint32_t>(tube.firstVertex + previous * (tube.sides + 1) + s);
      band[count++] = static_cast<uint32_t>(tube.firstVertex + ring * (tube.sides + 1) + s);
    }
    appendRun(run, length, band, count);
    previous = ring;
  }
}

// Strips of every LOD: runsOfLod(lod, scratch, emit) emits the LOD's pieces;
// composite joins them into one strip, else each piece is a strip.
template <class Runs>
void buildLods(SIndexedData& d, int32_t lods, bool composite, Runs runsOfLod) {
  KitVector<uint32_t> run;
  for (int32_t lod = 0; lod < lods; ++lod) {
    d.lodFirstStrip.push_back(static_cast<int32_t>(d.stripStart.size()));
    int32_t strips = 0;
    int32_t length = 0;
    runsOfLod(lod, run, [&](const KitVector<uint32_t>& piece) {
      // Strips never span LODs: strips restarts at 0, so a LOD's first piece opens a new strip
      // even in composite mode. Resetting length keeps appendRun from joining it to the strip
      // before.
      if (!composite || strips == 0) {
        d.stripStart.push_back(static_cast<int32_t>(d.indices.size()));
        d.stripLength.push_back(0);
        ++strips;
        length = 0;
      }
      appendRun(d.indices, length, piece.data(), static_cast<int32_t>(piece.size()));
      d.stripLength.back() = length;
    });
    d.lodStripCount.push_back(strips);
  }
}

}  // namespace

// Relies on the parameter ranges having been checked on load: a limbRings of 1, for example, would
// divide by zero.
void generateTree(const STreeDescription& description, uint32_t seed, int32_t windMatrices, bool compositeStrips,
                  SIndexedData& branches, SIndexedData& fronds, SLeafData& leaves) {
  const STreeGenerator& g = description.generator;
  CRandom random(g.seed ^ (seed * 0x9E3779B9u));
  // At least 1 keeps the modulo operations below valid, at most 255 keeps the indices within a
  // byte.
  const int32_t winds = windMatrices < 1 ? 1 : (windMatrices > 255 ? 255 : windMatrices);
  branches.clear();
  fronds.clear();
  leaves.clear();

  struct SLimb {
    SVec base, dir;
    float length;
    uint8_t wind;
    float weight;
  };
  KitVector<STube> tubes;
  KitVector<SLimb> limbs;
  // The trunk's weight climbs from 0 to 0.3, so at height fraction t it is 0.3 * t, the weight a
  // limb starts with there.
  tubes.push_back(addTube(branches, {0, 0, 0}, {0, 1, 0}, g.height, g.trunkRadius, g.trunkRadius * 0.3f,
                          g.trunkRings, g.trunkSides,
                          {0, static_cast<uint8_t>(1 % winds), 0.0f, 0.3f}));
  for (int32_t i = 0; i < g.limbCount; ++i) {
    // Limbs sit in the middle of equal slots: 12 limbs from 0.3 up give t = 0.329 for the first
    // and 0.971 for the last.
    const float t = g.limbStart + (1.0f - g.limbStart) * (static_cast<float>(i) + 0.5f) / static_cast<float>(g.limbCount);
    const float azimuth = static_cast<float>(i) * 2.3999632f + random.signedUnit() * 0.17f;
    const float elevation = (g.limbElevation + random.signedUnit() * 5.0f) / 57.29578f;
    const SVec dir{std::cos(elevation) * std::cos(azimuth), std::sin(elevation), std::cos(elevation) * std::sin(azimuth)};
    const float limbLength = g.limbLength * (1.0f - 0.5f * t) * (0.85f + 0.3f * random.unit());
    // As a first index, matrix 0 is left to the trunk when there are others: with 6 matrices,
    // limbs cycle through 1 to 5.
    const uint8_t wind = static_cast<uint8_t>(winds > 1 ? 1 + i % (winds - 1) : 0);
    const SLimb limb{{0, t * g.height, 0}, dir, limbLength, wind, 0.3f * t};
    limbs.push_back(limb);
    const float radius = g.trunkRadius * 0.35f * (1.0f - 0.5f * t);
    tubes.push_back(addTube(branches, limb.base, dir, limbLength, radius, radius * 0.25f, g.limbRings,
                            g.trunkSides > 4 ? g.trunkSides / 2 : 3,
                            {wind, static_cast<uint8_t>((wind + 1) % winds), limb.weight, 0.9f}));
  }
  branches.lodFade = 0.2f;
  buildLods(branches, g.branchLods, compositeStrips, [&](int32_t lod, KitVector<uint32_t>& run, auto emit) {
    for (size_t k = 0; k < tubes.size(); ++k) {
      // Tube 0 is the trunk; limb i is tube i + 1.
      if (k > 0 && (k - 1) % static_cast<size_t>(lod + 1) != 0) continue;
      tubeRun(run, tubes[k], 1 << lod);
      emit(run);
    }
  });

  // Fronds: crossed ribbons along each limb, sagging toward their tips.
  struct SRibbon {
    int32_t firstVertex, steps, limb, number;
  };
  KitVector<SRibbon> ribbons;
  for (int32_t i = 0; i < static_cast<int32_t>(limbs.size()) && g.frondsPerLimb > 0; ++i) {
    const SLimb& limb = limbs[i];
    const SVec ref = std::fabs(limb.dir.y) > 0.99f ? SVec{1, 0, 0} : SVec{0, 1, 0};
    const SVec side1 = normalise(cross(ref, limb.dir));
    const SVec side2 = cross(limb.dir, side1);
    for (int32_t j = 0; j < g.frondsPerLimb; ++j) {
      // A ribbon reaches to both sides of its limb, so half a turn covers all directions: two
      // ribbons stand at 0 and 90 degrees.
      const float turn = kPi * static_cast<float>(j) / static_cast<float>(g.frondsPerLimb);
      const SVec across = side1 * std::cos(turn) + side2 * std::sin(turn);
      const SVec normal = normalise(cross(across, limb.dir));
      const int32_t steps = g.limbRings;
      ribbons.push_back({fronds.vertexCount(), steps, i, j});
      for (int32_t k = 0; k < steps; ++k) {
        const float u = static_cast<float>(k) / static_cast<float>(steps - 1);
        const float half = g.frondWidth * 0.5f * (1.0f - 0.6f * u);
        // The sag grows with the square of u: a width of 3 drops 0.1125 halfway and 0.45 at the
        // tip.
        const SVec centre = limb.base + limb.dir * (limb.length * u) + SVec{0, -0.15f * g.frondWidth * u * u, 0};
        for (int32_t edge = 0; edge < 2; ++edge) {
          push3(fronds.positions, centre + across * (edge == 0 ? -half : half));
          push3(fronds.normals, normal);
          push3(fronds.tangents, limb.dir);
          fronds.scalars.push_back(1.0f);
          fronds.tex0.push_back(edge == 0 ? g.frondTexRect[0] : g.frondTexRect[2]);
          fronds.tex0.push_back(g.frondTexRect[1] + (g.frondTexRect[3] - g.frondTexRect[1]) * u);
          for (int32_t z = 0; z < 2; ++z) {
            fronds.tex1.push_back(0.0f);
            fronds.tex2.push_back(0.0f);
          }
          fronds.windIndices.push_back(limb.wind);
          fronds.windIndices.push_back(static_cast<uint8_t>((limb.wind + 1) % winds));
          const float w = limb.weight + (0.95f - limb.weight) * u;
          fronds.windWeights.push_back(w);
          fronds.windWeights.push_back(w * 0.5f);
        }
      }
    }
  }
  fronds.lodFade = 0.25f;
  // Without ribbons the LOD tables stay empty instead of listing LODs that have no strips.
  if (!ribbons.empty()) {
    buildLods(fronds, g.frondLods, compositeStrips, [&](int32_t lod, KitVector<uint32_t>& run, auto emit) {
      for (const SRibbon& ribbon : ribbons) {
        // Ribbon 0 of limb 0 sums to 0 and passes at each LOD, so none comes out empty.
        if ((ribbon.limb + ribbon.number) % (lod + 1) != 0) continue;
        run.clear();
        for (int32_t k = 0; k < ribbon.steps * 2; ++k) run.push_back(static_cast<uint32_t>(ribbon.firstVertex + k));
        emit(run);
      }
    });
  }

  // Leaves around the limbs, facing out of the crown.
  const int32_t cards = static_cast<int32_t>(description.cards.size());
  const SVec crown{0, g.height * 0.65f, 0};
  const float crownRadius = g.limbLength > 1e-3f ? g.limbLength : 1.0f;
  for (size_t i = 0; i < limbs.size() && g.leavesPerLimb > 0 && cards > 0; ++i) {
    const SLimb& limb = limbs[i];
    for (int32_t j = 0; j < g.leavesPerLimb; ++j) {
      const float u = 0.3f + 0.7f * random.unit();
      // Braced initialisers are evaluated left to right, so x, y and z take their draws in a fixed
      // order; function arguments would not promise that.
      const SVec offset{random.signedUnit(), random.signedUnit(), random.signedUnit()};
      const SVec position = limb.base + limb.dir * (limb.length * u) + offset * g.leafSpread;
      push3(leaves.positions, position);
      leaves.cards.push_back(static_cast<int32_t>(random.next() % static_cast<uint32_t>(cards)));
      const SVec out = normalise(position - crown);
      const SVec ref = std::fabs(out.y) > 0.99f ? SVec{1, 0, 0} : SVec{0, 1, 0};
      const SVec s1 = normalise(cross(ref, out));
      const SVec s2 = cross(out, s1);
      static const float kCorner[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
      for (const auto& corner : kCorner) {
        // Each corner's normal leans towards its own corner, so a flat card shades as if it were
        // rounded.
        const SVec n = normalise(out + s1 * (corner[0] * 0.3f) + s2 * (corner[1] * 0.3f));
        push3(leaves.cornerNormals, n);
        // For a normal straight up the cross product is zero. The small x term then yields (1, 0,
        // 0), where normalise would otherwise fall back to up, parallel to the normal.
        push3(leaves.cornerTangents, normalise(cross(SVec{0, 1, 0}, n) + SVec{1e-4f, 0, 0}));
      }
      float depth = length(position - crown) / crownRadius;
      if (depth > 1.0f) depth = 1.0f;
      leaves.dimming.push_back(0.55f + 0.45f * depth);
      const float phi = random.unit() * 2.0f * kPi;
      push3(leaves.orientations, {std::cos(phi), 0, std::sin(phi)});
      push3(leaves.orientations, {0, 1, 0});
      push3(leaves.orientations, {-std::sin(phi), 0, std::cos(phi)});
      leaves.windIndices.push_back(limb.wind);
      leaves.windIndices.push_back(static_cast<uint8_t>((limb.wind + 2) % winds));
      leaves.windWeights.push_back(0.9f);
      leaves.windWeights.push_back(0.3f + 0.6f * random.unit());
    }
  }
  const int32_t leafCount = leaves.leafCount();
  for (int32_t lod = 0; lod < g.leafLods && leafCount > 0; ++lod) {
    // An offset and not a pointer, since lodLeaves still grows and may move.
    leaves.lodFirst.push_back(static_cast<int32_t>(leaves.lodLeaves.size()));
    SArborLeafLod entry;
    // Counts round up: 5 leaves give 5, 3 and 2 over three LODs.
    for (int32_t l = 0; l < leafCount; l += 1 << lod) {
      leaves.lodLeaves.push_back(l);
      ++entry.leafCount;
    }
    entry.angleScalars[0] = description.leafAngleScalars[0] * (1.0f + 0.5f * static_cast<float>(lod));
    entry.angleScalars[1] = description.leafAngleScalars[1] * (1.0f + 0.25f * static_cast<float>(lod));
    leaves.lods.push_back(entry);
  }
}
