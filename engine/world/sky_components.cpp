/*
 * Implements the parts a sky layer is built from: reading them from a stream, moving them over
 * time and drawing them. Materials and models are reached through one replaceable resources
 * object, so a reference must be released while the resources that gave it are still installed. A
 * part is read first, then bound or loaded, and only then drawn; drawing changes shared render
 * flags and puts them back. Reads stop at the first short field and report false, leaving the
 * fields before it already written.
 */
#include "world/sky_components.h"

#include <cmath>
#include <cstring>

#include "base/core/engine_string.h"
#include "base/core/seam_registry.h"
#include "base/core/str_list.h"
#include "base/io/stream.h"
#include "base/math/angles.h"
#include "base/math/matrix.h"
#include "base/math/random.h"
#include "render/material.h"
#include "render/material_cache.h"
#include "render/mini3d.h"

namespace {

// A null stream and a short read fail alike, so the readers built on this need no check of their
// own.
bool readBytes(CInStream* stream, void* out, int32_t count) {
  return stream != nullptr && stream->read(out, count) == count;
}

// Puts the four bytes together from the lowest up, which gives the same value on any host byte
// order, then copies the bits into the float. The output is untouched on failure.
bool readF32(CInStream* stream, float& out) {
  uint8_t b[4];
  if (!readBytes(stream, b, 4)) return false;
  const uint32_t bits = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                        static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
  std::memcpy(&out, &bits, 4);
  return true;
}

// Borrows the float reader for its four bytes and copies the bits back out; no numeric conversion
// takes place, so the integer arrives exact.
bool readI32(CInStream* stream, int32_t& out) {
  float f;
  if (!readF32(stream, f)) return false;
  std::memcpy(&out, &f, 4);
  return true;
}

bool readVector(CInStream* stream, CVector& out) {
  return readF32(stream, out.x) && readF32(stream, out.y) && readF32(stream, out.z);
}

// A fixed-size raw name field; the last byte is forced to zero so a field
// written without a terminator stays inside its bounds.
bool readName(CInStream* stream, char* field, int32_t size) {
  if (!readBytes(stream, field, size)) return false;
  field[size - 1] = '\0';
  return true;
}

constexpr uint32_t kSkyGeometryTypes = 1;

CMaterialSkyResources s_materialSkyResources;
ISkyResources* s_defaultSkyResources = &s_materialSkyResources;
ISkyResources* s_skyResources = &s_materialSkyResources;

}  // namespace

// Materials come from the material cache for geometry type 1 and are cached
// when found.
void* CMaterialSkyResources::getMaterial(const char* name) {
  // The error text is dropped here; a caller learns of a missing material only from the null
  // result.
  String error;
  CMaterialGen3* material = CMaterialCache::getMaterial(name, kSkyGeometryTypes, &error);
  if (material != nullptr) material->cacheOrReport();
  return material;
}

void CMaterialSkyResources::releaseMaterial(void* material) {
  CMaterialCache::removeReference(static_cast<CMaterialGen3*>(material));
}

void CMaterialSkyResources::selectMaterial(void* material) { static_cast<CMaterialGen3*>(material)->select(); }

void setSkyResources(ISkyResources* resources) {
  s_skyResources = resources != nullptr ? resources : s_defaultSkyResources;
}

// Also replaces whatever setSkyResources installed before, so a test's fake has to be installed
// after this call.
void setDefaultSkyResources(ISkyResources* resources) {
  s_defaultSkyResources = resources != nullptr ? resources : &s_materialSkyResources;
  s_skyResources = s_defaultSkyResources;
}

ISkyResources& skyResources() { return *s_skyResources; }

// The condition is a function, so it gives the state at the time it is asked: true once the
// defaults are something other than the material-only object.
const CSeamRegistration kSkyModelsSeam("the sky's models",
                                       [] { return s_defaultSkyResources != &s_materialSkyResources; });

SkyBoxLayerCommon::~SkyBoxLayerCommon() {
  if (material != nullptr) skyResources().releaseMaterial(material);
}

void SkyBoxLayerCommon::setTextureName(const char* name) {
  std::strncpy(textureName, name, sizeof(textureName) - 1);
  // strncpy writes no terminator when the name fills the space, so the last byte is set by hand;
  // at most 63 characters are kept.
  textureName[sizeof(textureName) - 1] = '\0';
  textureRef.setName("");
}

void SkyBoxLayerCommon::bind() {
  if (textureName[0] != '\0') {
    textureRef.setName(textureName);
    String error;
    CStrList warnings;
    // Slot 0 is what getTextureRef reads as unbound, so after a failure drawing falls through to
    // the next choice of surface.
    if (!CMini3D::cacheTexture(&textureRef, &error, &warnings)) textureRef.slot = 0;
  }
  // Dropping the old reference first lets bind be called again without leaking one. With an empty
  // material name the layer simply ends up without a material.
  if (material != nullptr) skyResources().releaseMaterial(material);
  material = nullptr;
  if (materialName[0] != '\0') {
    // The extension is cut from a copy so that materialName stays as it was read and a later bind
    // starts from the same text.
    char name[sizeof(materialName)];
    std::memcpy(name, materialName, sizeof(name));
    char* dot = std::strrchr(name, '.');
    // Only a dot in the last path part counts as an extension: "sky/dome.mtl" becomes "sky/dome",
    // while "set.1/dome" keeps its dot because a slash follows it.
    if (dot != nullptr && std::strpbrk(dot, "\\/") == nullptr) *dot = '\0';
    material = skyResources().getMaterial(name);
  }
}

void SkyBoxLayerCommon::selectSurface() {
  if (material != nullptr) {
    skyResources().selectMaterial(material);
  } else if (textureName[0] != '\0' && getTextureRef() != nullptr) {
    CMini3D::selectTexture(&textureRef, 0);
  } else {
    mini3d_services::selectWhiteTexture();
  }
}

bool SkyBoxLayerCommon::read(CInStream* stream) {
  return readName(stream, textureName, sizeof(textureName)) &&
         readName(stream, materialName, sizeof(materialName)) && readF32(stream, opacity) &&
         readF32(stream, fogAmount);
}

void SSkyRotation::clear() {
  base.clear();
  rate.clear();
  current.clear();
}

void SSkyRotation::advance(float seconds) {
  // Wrapping at each step keeps the angles small, so a sky that turns for hours does not lose
  // float precision.
  current.x = wrapPi(current.x + rate.x * seconds);
  current.y = wrapPi(current.y + rate.y * seconds);
  current.z = wrapPi(current.z + rate.z * seconds);
}

bool SSkyRotation::read(CInStream* stream) { return readVector(stream, base) && readVector(stream, rate); }

void SSkyDrift::setDefaults() { *this = SSkyDrift(); }

void SSkyDrift::advance(float seconds) {
  current += velocity * seconds;
  // Only x and z are measured, so climbing or sinking never triggers the wrap.
  if (std::sqrt(current.x * current.x + current.z * current.z) <= radius) return;
  const float speed = velocity.length();
  // Written as a negated test so that NaN leaves as well as zero; the division below needs a
  // positive speed.
  if (!(speed > 0.0f)) return;
  const CVector unit = velocity * (1.0f / speed);
  const float horizontal = std::sqrt(unit.x * unit.x + unit.z * unit.z);
  if (!(horizontal > 0.0f)) return;
  // Dividing by the horizontal share makes the horizontal length come out at the radius even for a
  // sloping velocity. With unit (0.6, 0.8, 0) and radius 1000 the factor is about -1666.67, so x
  // becomes about -1000. The new point lies on the line through the centre along the velocity,
  // whatever side offset there was before.
  current = unit * -(radius / horizontal - 0.00001f);
  current.y = start.y;
}

bool SSkyDrift::read(CInStream* stream) {
  return readVector(stream, start) && readVector(stream, velocity) && readF32(stream, radius);
}

void SSkyDistanceFade::setDefaults() { *this = SSkyDistanceFade(); }

// With a fade distance of 1000, d = 250 gives 0.75 and d = 1000 gives 0. A fade distance of zero
// takes the 0 branch for any d from zero up, so it is never divided by.
void SSkyDistanceFade::update(float d) { alpha = fadeDistance > d ? 1.0f - d / fadeDistance : 0.0f; }

bool SSkyDistanceFade::read(CInStream* stream) { return readF32(stream, fadeDistance); }

void SSkyBillboard::setDefaults() { *this = SSkyBillboard(); }

// Undoes any earlier move: the current angles and distance are taken again from the values that
// were read.
void SSkyBillboard::place() {
  currentAngles = angles;
  CMatrix m;
  m.setEulerAngles(CEulerAngles(angles.x, angles.y, angles.z));
  position = m.getColumn(2) * distance;
  currentDistance = distance;
  afterDistance[0] = 0.0f;
  afterDistance[1] = 0.0f;
}

void SSkyBillboard::moveTo(float x, float y, float z) {
  // Uses the current distance, not the one read, so a billboard whose distance has changed keeps
  // it. At 100, the direction (0, 1, 0) gives (0, -100, 0).
  position = CVector(x, y, z) * -currentDistance;
}

bool SSkyBillboard::read(CInStream* stream) {
  return readVector(stream, angles) && readF32(stream, layerFloats[0]) &&
         readF32(stream, layerFloats[1]) && readF32(stream, layerFloats[2]) &&
         readF32(stream, distance);
}

bool SSkySize::read(CInStream* stream) { return readF32(stream, width) && readF32(stream, height); }

bool SSkyModel::read(CInStream* stream) {
  return readName(stream, modelName, sizeof(modelName)) && modelName[0] != '\0';
}

bool SSkyModel::load() {
  // The new reference is taken before the old one is dropped, so reloading the same model never
  // lets go of its last reference in between. If the name is not found, the old model is gone too.
  void* found = skyResources().findModel(modelName);
  release();
  model = found;
  return model != nullptr;
}

void SSkyModel::release() {
  if (model != nullptr) skyResources().releaseModel(model);
  model = nullptr;
}

void SSkyModel::draw(SkyBoxLayerCommon& common, const CVector& offset, const CVector& angles, float opacity) {
  if (model == nullptr) return;
  float camera[3];
  CMini3D::getCameraPosition(camera);
  // The position follows the camera, so the viewer can never get closer to the model by walking.
  const float moved[3] = {camera[0] + offset.x, camera[1] + offset.y, camera[2] + offset.z};
  CMini3D::setMatrixTranslationFromCamera(moved);
  const uint32_t sky = g_mini3d.skyDrawing;
  g_mini3d.skyDrawing = 1;
  CMini3D::setAlpha(opacity);  // clamped to 0..1
  const float turn[3] = {angles.x, angles.y, angles.z};
  // No further shift: the translation is already in the matrix set above, and this push only adds
  // the turn.
  const float here[3] = {0.0f, 0.0f, 0.0f};
  CMini3D::pushAngles(turn, here);
  // There is no white fallback here, unlike selectSurface: without material or texture the surface
  // is left as it is.
  if (common.hasMaterial()) {
    skyResources().selectMaterial(common.getMaterial());
  } else if (common.textureName[0] != '\0' && common.getTextureRef() != nullptr) {
    CMini3D::selectTexture(common.getTextureRef(), 0);
  }
  skyResources().drawFirstMesh(model);
  g_mini3d.skyDrawing = sky;
  // Balances pushAngles; a return added between the two would leave the matrix stack one deeper
  // and the sky flag on.
  CMini3D::popMatrix();
}

void SSkyStarField::generate(float brightness, bool alphaOnly) {
  if (starCount < 1) return;
  float scaled = brightness * 255.0f;
  // Clamping comes before the cast because converting a negative, NaN or too large float to an
  // unsigned integer is undefined. A brightness of 0.5 gives 127.5, cut to 127, so alpha is
  // 0x7F000000.
  if (!(scaled > 0.0f)) scaled = 0.0f;  // also NaN
  if (scaled > 255.0f) scaled = 255.0f;
  const uint32_t alpha = static_cast<uint32_t>(scaled) << 24;
  const int32_t count = starCount < kSkyMaxStars ? starCount : kSkyMaxStars;
  if (alphaOnly) {
    // Only the top byte is replaced, so stars keep the places and greys of the full generation and
    // no random numbers are used up.
    for (int32_t i = 0; i < count * 4; ++i) vertices[i].colour = (vertices[i].colour & 0x00FFFFFFu) | alpha;
    return;
  }
  constexpr float kDelta = 0.0017453293548896909f;
  constexpr float kRadius = 1000.0f;
  for (int32_t i = 0; i < count; ++i) {
    // Scales a draw by 2 pi / 2^31 and shifts it by -pi, so 2^30 lands on azimuth 0. The order of
    // the three draws decides which sky a given generator state produces.
    const float theta = static_cast<float>(randomStep()) * 6.2831855f / 2147483648.0f - 3.1415927f;
    const float phi = static_cast<float>(randomStep()) * 1.0995574593544006f / 2147483648.0f +
                      0.15707963705062866f;
    // The remainder gives greys 0 to 254, and the same value fills all three colour bytes.
    const uint32_t grey = randomStep() % 255u;
    const uint32_t colour = alpha | grey << 16 | grey << 8 | grey;
    const float corners[4][2] = {{theta + kDelta, phi + kDelta},
                                 {theta - kDelta, phi + kDelta},
                                 {theta - kDelta, phi - kDelta},
                                 {theta + kDelta, phi - kDelta}};
    for (int32_t k = 0; k < 4; ++k) {
      SSkyStarVertex& v = vertices[i * 4 + k];
      const float t = corners[k][0];
      const float p = corners[k][1];
      v.x = kRadius * std::cos(t) * std::cos(p);
      v.y = kRadius * std::sin(p);
      v.z = kRadius * std::sin(t) * std::cos(p);
      v.zero0 = 0;
      v.colour = colour;
      v.zero1 = 0;
      v.u = 0.5f;
      v.v = 0.5f;
    }
    uint16_t* idx = &indices[i * 6];
    // The last possible star, 255, starts at vertex 1020, so 16-bit indices are enough. Each quad
    // is two triangles, 0-1-2 and 0-2-3, sharing a diagonal.
    const uint16_t base = static_cast<uint16_t>(i * 4);
    idx[0] = base;
    idx[1] = static_cast<uint16_t>(base + 1);
    idx[2] = static_cast<uint16_t>(base + 2);
    idx[3] = base;
    idx[4] = static_cast<uint16_t>(base + 2);
    idx[5] = static_cast<uint16_t>(base + 3);
  }
}

void SSkyStarField::draw(SkyBoxLayerCommon& common, float opacity) {
  // Writes the opacity into the alpha of the vertices already there, so a full generate must have
  // run before for the stars to have positions.
  generate(opacity, true);
  if (starCount < 1) return;
  CMini3D::enableClipping();
  float camera[3];
  CMini3D::getCameraPosition(camera);
  CMini3D::setMatrixTranslationFromCamera(camera);
  common.selectSurface();
  const uint32_t fog = g_mini3d.fogEnabled;
  const uint32_t sky = g_mini3d.skyDrawing;
  g_mini3d.fogEnabled = 0;
  g_mini3d.skyDrawing = 1;
  CMini3D::setDestBlend(1);
  // Four vertices and two triangles per star: 200 stars make 800 vertices and 400 triangles.
  CMini3D::polyListColored(vertices, starCount * 4, indices, starCount * 2);
  CMini3D::setDestBlend(0);
  g_mini3d.fogEnabled = fog;
  g_mini3d.skyDrawing = sky;
}

bool SSkyStarField::read(CInStream* stream) {
  // Read into a local first, so a short stream or a count out of range leaves the previous star
  // count in place. The upper limit is the size of the vertex and index arrays.
  int32_t count;
  if (!readI32(stream, count)) return false;
  if (count < 0 || count > kSkyMaxStars) return false;
  starCount = count;
  return true;
}
