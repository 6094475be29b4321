/*
 * Serialises the sky's layers into byte records for the set description and, separately, paints
 * the textures and writes the materials and dome model that those records name. The layer helpers
 * fill an SRecord field by field, and addFirstLevelSky appends the results in slot order. The art
 * functions work from the same phase table and share no state with it beyond constants, so they
 * can run in any order. Records and files are tied together by name strings alone, so a rename on
 * one side has to be made on the other.
 */
#include "first_level_sky.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

#include "model_writer/model_writer.h"
#include "render_fixtures/material_writer.h"
#include "render_fixtures/texture_writer.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDomeRadius = 700.0f;

/// Little-endian fields of the sky layer records.
struct SRecord {
  std::vector<uint8_t> bytes;
  // Shifting writes the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02
  // 01.
  void u32(uint32_t v) {
    for (int32_t i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  // Writes the float's bit pattern, not its rounded value: 1.0f is 0x3F800000 and is stored as 00
  // 00 80 3F.
  void f32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    u32(v);
  }
  void vec(float x, float y, float z) {
    f32(x);
    f32(y);
    f32(z);
  }
  // A fixed-width field: short text is padded with zeros and long text is cut at size. Text of
  // exactly size characters gets no terminating zero.
  void name(const std::string& text, size_t size) {
    for (size_t i = 0; i < size; ++i) bytes.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
  }
  /// Texture name, material name, base opacity, fog factor.
  void common(const std::string& texture, float opacity, float fog, const std::string& material = "") {
    // These fields open each layer record and take 64 + 256 + 4 + 4 = 328 bytes, even when a name
    // is empty, so what follows starts at the same offset.
    name(texture, 64);
    name(material, 256);
    f32(opacity);
    f32(fog);
  }
  /// Start angles and spin rates (radians, radians per second).
  void rotation(float spin) {
    vec(0, 0, 0);
    vec(0, spin, 0);
  }
};

// The order of the calls is the record's layout: 328 common bytes, a 12-byte vector, a 128-byte
// model name and 24 bytes of rotation, 492 in all. The leading 1 in the result is the layer type.
SSetSkyLayerDesc dome(const std::string& texture, const std::string& material) {
  SRecord r;
  r.common(texture, 1.0f, 0.0f, material);
  r.vec(0.0f, -1.0f, 0.0f);
  r.name("sky_dome", 128);
  r.rotation(0.0f);
  return {1, r.bytes};
}

// pitch < 0 lifts the billboard above the horizon; yaw turns it from +z.
SSetSkyLayerDesc billboard(const std::string& texture, float pitch, float yaw, float distance, float size) {
  SRecord r;
  r.common(texture, 1.0f, 0.0f);
  r.rotation(0.0f);
  r.vec(pitch, yaw, 0.0f);
  r.vec(0.0f, 0.0f, 0.0f);
  r.f32(distance);
  r.f32(size);
  r.f32(size);
  return {2, r.bytes};
}

// Clouds drift level: the height is fixed at 160 and the vertical speed is zero. The rotation
// comes before the position here, as in billboard.
SSetSkyLayerDesc cloud(const std::string& texture, float x, float z, float vx, float vz, float size) {
  SRecord r;
  r.common(texture, 0.8f, 0.0f);
  r.rotation(0.01f);
  r.vec(x, 160.0f, z);
  r.vec(vx, 0.0f, vz);
  r.f32(900.0f);   // wrap radius
  r.f32(1000.0f);  // fade distance
  r.f32(size);
  r.f32(size);
  return {3, r.bytes};
}

// Unlike the other layers it has no rotation block; the count follows the common fields directly.
SSetSkyLayerDesc starField() {
  SRecord r;
  r.common("", 1.0f, 0.0f);
  r.i32(220);
  return {4, r.bytes};
}

// Calls paint once per texel, row by row, before returning, so paint may refer to the caller's
// locals.
std::vector<uint8_t> textureFile(int32_t side, const std::function<uint32_t(float, float)>& paint) {
  std::vector<uint8_t> texels;
  texels.reserve(size_t(side * side * 4));
  for (int32_t y = 0; y < side; ++y) {
    for (int32_t x = 0; x < side; ++x) {
      // Samples at texel centres, so u and v never reach 0 or 1: with 32 texels they run from
      // 0.015625 to 0.984375.
      const uint32_t argb = paint((float(x) + 0.5f) / float(side), (float(y) + 0.5f) / float(side));
      // Low byte first turns ARGB into blue, green, red, alpha in the file.
      for (int32_t shift = 0; shift < 32; shift += 8) texels.push_back(static_cast<uint8_t>(argb >> shift));
    }
  }
  render_fixtures::STextureHeader header;
  header.format = 3;
  header.width = side;
  header.height = side;
  render_fixtures::CTextureWriter writer;
  writer.file(header, texels);
  return writer.bytes;
}

// Clamps each channel to 0..1, then truncates: 0.5 gives 127, and 1.2 gives 255. Alpha is 255
// throughout.
uint32_t rgb(float r, float g, float b) {
  auto byte = [](float v) { return static_cast<uint32_t>(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f); };
  return 0xFF000000u | byte(r) << 16 | byte(g) << 8 | byte(b);
}

/// A vertical gradient: v = 0 at the dome's top, 1 at the horizon and below.
std::vector<uint8_t> gradient(const float top[3], const float horizon[3]) {
  // The lambda captures pointers, not copies of the colours; both arrays must live until
  // textureFile returns.
  return textureFile(32, [top, horizon](float, float v) {
    // Squaring holds the top colour further down the dome: halfway, at v = 0.5, only a quarter of
    // the horizon colour is mixed in.
    const float t = v * v;
    return rgb(top[0] + (horizon[0] - top[0]) * t, top[1] + (horizon[1] - top[1]) * t,
               top[2] + (horizon[2] - top[2]) * t);
  });
}

/// A round glow on black (the billboards add their colour).
std::vector<uint8_t> glow(float r, float g, float b, float core) {
  return textureFile(64, [=](float u, float v) {
    // Distance from the centre, scaled to 1 at the middle of each edge and about 1.41 in the
    // corners, which therefore stay black.
    const float d = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f)) * 2.0f;
    // Full strength inside core, then a linear fall to 0 at d = 1. With core 0.25, d = 0.625 gives
    // k = 0.5, which the squaring below dims to 0.25. core must stay below 1, or the division
    // breaks down.
    const float k = d < core ? 1.0f : std::fmax(0.0f, 1.0f - (d - core) / (1.0f - core));
    return rgb(r * k * k, g * k * k, b * k * k);
  });
}

/// A soft cloud of a few overlapping puffs on black.
std::vector<uint8_t> puffs(float shift) {
  return textureFile(64, [shift](float u, float v) {
    // Each row is a centre (u, v) and a radius. A positive shift moves the first two puffs towards
    // each other: 0.06 puts them at 0.41 and 0.54. With the shifts in use each puff ends inside
    // the texture, leaving its border black.
    const float centres[3][3] = {{0.35f + shift, 0.5f, 0.22f}, {0.6f - shift, 0.45f, 0.26f}, {0.5f, 0.62f, 0.2f}};
    float k = 0.0f;
    for (const auto& c : centres) {
      const float d = std::sqrt((u - c[0]) * (u - c[0]) + (v - c[1]) * (v - c[1])) / c[2];
      // Taking the strongest puff instead of the sum keeps overlaps from brightening past 1.
      k = std::fmax(k, 1.0f - d);
    }
    k = std::fmax(0.0f, k);
    return rgb(0.9f * k, 0.9f * k, 0.92f * k);
  });
}

struct SPhaseSky {
  const char* name;
  float top[3];
  float horizon[3];
};
// The row order fixes dome slots 0 to 5 and the material ids, and each name becomes part of the
// texture and material names.
const SPhaseSky kPhases[6] = {
    {"dawn", {0.20f, 0.22f, 0.40f}, {0.75f, 0.55f, 0.55f}},
    {"sunrise", {0.30f, 0.45f, 0.70f}, {0.95f, 0.65f, 0.40f}},
    {"day", {0.25f, 0.50f, 0.90f}, {0.75f, 0.85f, 0.95f}},
    {"sunset", {0.25f, 0.30f, 0.55f}, {0.95f, 0.45f, 0.20f}},
    {"dusk", {0.12f, 0.12f, 0.30f}, {0.45f, 0.35f, 0.45f}},
    {"night", {0.01f, 0.02f, 0.06f}, {0.06f, 0.08f, 0.15f}},
};

std::string skyTexture(const std::string& name) { return "set\\sky_" + name + ".tga"; }
std::string skyMaterial(const std::string& name) { return "set\\sky_" + name; }

}  // namespace

void addFirstLevelSky(SSetDescription& set) {
  SSetSkyDesc& sky = set.sky;
  // Slots come from push order alone, so starting empty is what puts the first dome at 0; a second
  // call rebuilds the same 21 layers.
  sky.layers.clear();
  for (const SPhaseSky& p : kPhases) sky.layers.push_back(dome(skyTexture(p.name), skyMaterial(p.name)));
  sky.layers.push_back(billboard(skyTexture("sun"), -0.6f, 0.4f, 600.0f, 45.0f));
  sky.layers.push_back(starField());
  for (int32_t phase = 0; phase < 6; ++phase) {
    // Speeds repeat every three phases: 1.5, 2.0, 2.5. The second cloud moves at 0.8 of that, so
    // the pair drifts apart.
    const float drift = 1.5f + 0.5f * float(phase % 3);
    sky.layers.push_back(cloud(skyTexture("cloud_a"), -300.0f, 250.0f, drift, 0.4f, 140.0f));
    sky.layers.push_back(cloud(skyTexture("cloud_b"), 200.0f, 420.0f, drift * 0.8f, -0.3f, 110.0f));
  }
  // Low in the sky ahead of the level's start view, where a player sees
  // it; pale enough to pass for the day moon when the sky is bright.
  sky.layers.push_back(billboard(skyTexture("moon"), -0.3f, 0.15f, 600.0f, 22.0f));
  for (uint32_t& group : sky.layerGroups) group = 0;
  // Light from the south-west in the time of day's night moon colour; by
  // day the level script gives the light the day's colour (setMoonColor).
  sky.moonDirection = CVector(0.35f, -0.75f, 0.55f);
  sky.moonColor[0] = 57;
  sky.moonColor[1] = 76;
  sky.moonColor[2] = 81;

  set.ambientColor[0] = 0.30f;
  set.ambientColor[1] = 0.30f;
  set.ambientColor[2] = 0.33f;
  set.outdoorAmbientColor[0] = 0.45f;
  set.outdoorAmbientColor[1] = 0.47f;
  set.outdoorAmbientColor[2] = 0.52f;
  // A light haze that thickens toward the horizon.
  set.fogEnabled = true;
  set.fogColor[0] = 190;
  set.fogColor[1] = 205;
  set.fogColor[2] = 220;
  set.fogBegin = 120.0f;
  set.fogEnd = 900.0f;
  set.fogMaximum = 0.6f;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> firstLevelSkyTextures() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (const SPhaseSky& p : kPhases) {
    files.emplace_back(std::string("art\\set\\sky_") + p.name + ".tex", gradient(p.top, p.horizon));
  }
  files.emplace_back("art\\set\\sky_sun.tex", glow(1.0f, 0.95f, 0.8f, 0.25f));
  files.emplace_back("art\\set\\sky_moon.tex", glow(0.6f, 0.62f, 0.68f, 0.55f));
  files.emplace_back("art\\set\\sky_cloud_a.tex", puffs(0.0f));
  files.emplace_back("art\\set\\sky_cloud_b.tex", puffs(0.06f));
  return files;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> firstLevelSkyMaterials() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  // The phases take consecutive ids, 200 for dawn to 205 for night.
  uint32_t id = 200;
  for (const SPhaseSky& p : kPhases) {
    render_fixtures::SMaterialDesc desc;
    desc.id = id++;
    render_fixtures::SMaterialTextureDesc stage;
    stage.file = skyTexture(p.name);
    desc.textures.push_back(stage);
    files.emplace_back("materials\\" + skyMaterial(p.name) + ".mtb", render_fixtures::materialFile(desc));
  }
  return files;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> firstLevelSkyModels() {
  // A hemisphere seen from inside, with a skirt below the horizon so that no
  // gap shows under it; both windings, so that no cull mode hides it.
  constexpr int32_t kSegments = 16;
  constexpr int32_t kRings = 7;  // 6 above the horizon, 1 below
  model_writer::SRenderPartDesc part;
  part.name = "dome";
  for (int32_t ring = 0; ring <= kRings; ++ring) {
    // Ring 6 lies on the horizon; ring 7 is 15 degrees below it, about 181 units down at this
    // radius.
    const float elevation = kPi * 0.5f * (1.0f - float(ring) / 6.0f);  // pi/2 at the top, -pi/12 last
    // The last column repeats the first one's position with u = 1 instead of 0, so the texture
    // does not run backwards across the seam.
    for (int32_t s = 0; s <= kSegments; ++s) {
      const float azimuth = 2.0f * kPi * float(s) / float(kSegments);
      const float c = std::cos(elevation);
      const float x = c * std::sin(azimuth), y = std::sin(elevation), z = c * std::cos(azimuth);
      // Normals point inward, to the viewer. Ring 7 would get v = 7/6; the clamp keeps the skirt
      // in the horizon colour.
      model_writer::SModelVertex v = {{x * kDomeRadius, y * kDomeRadius, z * kDomeRadius},
                                      {-x, -y, -z},
                                      {float(s) / float(kSegments), std::fmin(1.0f, float(ring) / 6.0f)}};
      part.vertices.push_back(v);
    }
  }
  const int32_t row = kSegments + 1;
  for (int32_t ring = 0; ring < kRings; ++ring) {
    for (int32_t s = 0; s < kSegments; ++s) {
      // a and b lie on the upper ring, c and d below them. The 8 rows of 17 vertices end at index
      // 135, well within 16 bits.
      const uint16_t a = uint16_t(ring * row + s), b = uint16_t(a + 1), c = uint16_t(a + row), d = uint16_t(c + 1);
      for (uint16_t i : {a, c, b, b, c, d, a, b, c, b, d, c}) part.faces.push_back(i);
    }
  }
  model_writer::SModelDesc model;
  // One model serves all six phases, because each dome layer names its own material in its record.
  model.materials = {{"stock\\black", std::nullopt}};
  model.renderParts = {part};
  model.boundsMin = CVector(-kDomeRadius, -kDomeRadius, -kDomeRadius);
  model.boundsMax = CVector(kDomeRadius, kDomeRadius, kDomeRadius);
  return {{"models\\sky_dome.smb", model_writer::writeModel(model)}};
}
