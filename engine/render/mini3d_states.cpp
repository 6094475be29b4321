// Cached render states, fog, material variables, lights and the
// texture-stage forwarders of the drawing layer.

#include <cmath>
#include <cstring>
#include <strings.h>

#include "base/core/fatal_error.h"
#include "platform/renderer_table.h"
#include "render/mini3d.h"
#include "render/texture_cache.h"

namespace {

// Keeps the drawing layer's render settings in g_mini3d and passes changes on through the function
// pointers of g_rendererTable, skipping a pointer that is null. Cull mode, fog and ambient colour
// also wait for deviceReady before they are forwarded, though the stored copy changes at once.
// Material variables live in a table searched by name, which setFog also fills with the water
// values. Light directions and the point light are stored in world space; the getters ending in
// InObject bring them into the frame of the current matrix-stack entry, and computeVertexLighting
// builds a vertex colour from those directions.
bool ready() { return g_mini3d.deviceReady == 1; }

// Stands in for the values of a name that is not in the table, so it must be at least
// kMaterialVariableValues (12) floats long.
const float kZeroValues[17] = {};  // 68 zero bytes

// A zero vector comes out as zero instead of dividing by zero, and isLightActive relies on that to
// recognise a light that is off. For example (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
void normalise(const float* in, float* out) {
  const float length = std::sqrt(in[0] * in[0] + in[1] * in[1] + in[2] * in[2]);
  for (int32_t i = 0; i < 3; ++i) {
    out[i] = length > 0.0f ? in[i] / length : 0.0f;
  }
}

// Requests never write past the 12 values an entry holds.
uint32_t boundedCount(uint32_t count) {
  return count > static_cast<uint32_t>(kMaterialVariableValues)
             ? static_cast<uint32_t>(kMaterialVariableValues)
             : count;
}

// Copies at most 15 characters into a 16-byte field. Clearing the field first guarantees the
// closing NUL, so a longer name is cut and two names that differ only after the 15th character
// count as the same.
void copyName(char* to, const char* from) {
  std::memset(to, 0, 16);
  for (int32_t i = 0; i < 15 && from[i] != '\0'; ++i) {
    to[i] = from[i];
  }
}

// Here count must not exceed 12, the size of request.values, because the copy below uses it
// unbounded.
void setWaterVariable(const char* name, uint32_t count, const float* values) {
  SMaterialVariable request = {};
  request.count = count;
  // No index is known for a request built afresh, and -1 sends the lookup straight to the search
  // by name.
  request.cachedIndex = -1;
  copyName(request.name, name);
  std::memcpy(request.values, values, sizeof(float) * count);
  const uint32_t locked = CMini3D::lockRender();
  CMini3D::setMaterialVariable(&request);
  // Only a lock that was really taken is given back; lockRender returns 0 when there is nothing to
  // release.
  if (locked != 0) {
    CMini3D::unlockRender();
  }
}

}  // namespace

void CMini3D::setSrcBlend(uint32_t code) {
  g_mini3d.srcBlend = code;
  if (g_rendererTable.APIDLLsetSrcBlend != nullptr) {
    g_rendererTable.APIDLLsetSrcBlend(static_cast<int32_t>(code));
  }
}

void CMini3D::setDestBlend(uint32_t code) {
  g_mini3d.destBlend = code;
  if (g_rendererTable.APIDLLsetDestBlend != nullptr) {
    g_rendererTable.APIDLLsetDestBlend(static_cast<int32_t>(code));
  }
}

void CMini3D::setAlphaTest(uint32_t code) {
  g_mini3d.alphaTestMode = code;
  if (g_rendererTable.APIDLLsetAlphaTest != nullptr) {
    g_rendererTable.APIDLLsetAlphaTest(static_cast<int32_t>(code));
  }
}

void CMini3D::setAlphaRefValue(float value) {
  if (g_rendererTable.APIDLLsetAlphaRefValue != nullptr) {
    g_rendererTable.APIDLLsetAlphaRefValue(value);
  }
}

void CMini3D::setFillMode(uint32_t code) {
  // A repeated mode never reaches the renderer. The field starts at 2, so asking for 2 before any
  // other mode forwards nothing.
  if (code == g_mini3d.fillMode) {
    return;
  }
  g_mini3d.fillMode = code;
  if (g_rendererTable.APIDLLsetFillMode != nullptr) {
    g_rendererTable.APIDLLsetFillMode(static_cast<int32_t>(code));
  }
}

void CMini3D::setZCompare(uint32_t code) {
  g_mini3d.zCompare = code;
  if (g_rendererTable.APIDLLsetZCompare != nullptr) {
    g_rendererTable.APIDLLsetZCompare(static_cast<int32_t>(code));
  }
}

void CMini3D::setDepthBias(float bias) {
  g_mini3d.depthBias = bias;
  if (g_rendererTable.APIDLLsetDepthBias != nullptr) {
    // The renderer takes the bias as the raw bits of the float, not as a converted integer: 1.0f
    // is passed as 0x3F800000.
    uint32_t bits;
    std::memcpy(&bits, &bias, sizeof(bits));
    g_rendererTable.APIDLLsetDepthBias(bits);
  }
}

void CMini3D::setLightingMode(uint32_t code) {
  if (code == g_mini3d.lightingMode) {
    return;
  }
  g_mini3d.lightingMode = code;
  if (g_rendererTable.APIDLLsetLightingMode != nullptr) {
    g_rendererTable.APIDLLsetLightingMode(static_cast<int32_t>(code));
  }
}

void CMini3D::setCullMode(uint32_t code) {
  g_mini3d.cullMode = code;
  if (ready() && g_rendererTable.APIDLLsetCullMode != nullptr) {
    g_rendererTable.APIDLLsetCullMode(static_cast<int32_t>(code));
  }
}

uint32_t CMini3D::getCullMode() { return g_mini3d.cullMode; }

void CMini3D::setShaderConstant(int32_t id, const float* values, int32_t count) {
  if (g_rendererTable.APIDLLsetShaderConstant != nullptr) {
    g_rendererTable.APIDLLsetShaderConstant(id, values, count);
  }
}

void CMini3D::setWaterClipHeight(float height, const float* normal) {
  if (g_rendererTable.APIDLLsetWaterClipHeight != nullptr) {
    g_rendererTable.APIDLLsetWaterClipHeight(height, normal);
  }
}

void CMini3D::setFog(int32_t red, int32_t green, int32_t blue, float start, float end,
                     float maximum) {
  SMini3DState& s = g_mini3d;
  float above = 1.0f;
  int32_t rgb[3] = {red, green, blue};
  // Under water the service replaces colour, start, end and maximum in place, so everything below
  // must use rgb and these parameters, not red, green and blue.
  if (mini3d_services::underWaterFog(rgb, &start, &end, &maximum)) {
    above = 0.0f;
    // Scaled to 0-2 rather than 0-1: a component of 51 becomes 0.4, while fogColourF holds 0.2 for
    // it.
    const float bottom[3] = {2.0f * static_cast<float>(rgb[0]) / 255.0f,
                             2.0f * static_cast<float>(rgb[1]) / 255.0f,
                             2.0f * static_cast<float>(rgb[2]) / 255.0f};
    setWaterVariable("ouat_water_bott", 3, bottom);
  }
  // Written on every call, 1 above water and 0 below, so that surfacing resets the value left by
  // an earlier call under water.
  setWaterVariable("ouat_water_chan", 1, &above);
  constexpr float kInv255 = 1.0f / 255.0f;
  for (int32_t i = 0; i < 3; ++i) {
    s.fogColour[i] = rgb[i];
    s.fogColourF[i] = static_cast<float>(rgb[i]) * kInv255;
  }
  // Packed as 0x00RRGGBB without masking, so components must lie in 0-255 or they spill into their
  // neighbours: 255, 128, 0 gives 0xFF8000.
  s.fogColourPacked = (static_cast<uint32_t>(rgb[0]) << 16) |
                      (static_cast<uint32_t>(rgb[1]) << 8) | static_cast<uint32_t>(rgb[2]);
  s.fogStart = start;
  s.fogEnd = end;
  s.fogMax = maximum;
  if (ready() && g_rendererTable.APIDLLsetFog != nullptr) {
    g_rendererTable.APIDLLsetFog(s.fogColourF[0], s.fogColourF[1], s.fogColourF[2], start, end,
                                 maximum);
  }
  s.worldMatrixChanged = 1;
}

uint32_t CMini3D::getFogColour() { return g_mini3d.fogColourPacked; }

SMaterialVariableEntry* CMini3D::findMaterialVariable(SMaterialVariable* request) {
  SMini3DState& s = g_mini3d;
  char name[16];
  // The name is cut the same way as when it was stored, so an overlong request still finds its
  // entry.
  copyName(name, request->name);
  const int32_t cached = request->cachedIndex;
  // The cached index is only a hint: it must lie inside the filled part of the table and its entry
  // must still carry the name. A stale index, say from before clearMaterialVariables, therefore
  // just costs a search.
  if (cached >= 0 && cached < s.materialVariableCount &&
      strcasecmp(s.materialVariables[cached].name, name) == 0) {
    return &s.materialVariables[cached];
  }
  for (int32_t i = 0; i < s.materialVariableCount; ++i) {
    if (strcasecmp(s.materialVariables[i].name, name) == 0) {
      request->cachedIndex = i;
      return &s.materialVariables[i];
    }
  }
  return nullptr;
}

// Returns true when the name was already in the table, false when it was added or the table is
// full. A full table still accepts new values for names it holds.
bool CMini3D::setMaterialVariable(SMaterialVariable* request) {
  SMini3DState& s = g_mini3d;
  SMaterialVariableEntry* entry = findMaterialVariable(request);
  const bool existed = entry != nullptr;
  if (!existed) {
    if (s.materialVariableCount >= kMaterialVariableCount) {
      FATAL_ERROR("Too many material variables");
      return false;
    }
    request->cachedIndex = s.materialVariableCount;
    entry = &s.materialVariables[s.materialVariableCount++];
  }
  entry->count = boundedCount(request->count);
  copyName(entry->name, request->name);
  // Copies all 12 values whatever the count, so nothing of an earlier, longer value set remains in
  // the entry.
  std::memcpy(entry->values, request->values, sizeof(entry->values));
  return existed;
}

// The length comes from the table entry, not from request->count, so values must hold as many
// floats as the entry was last set with. An unknown name is ignored.
void CMini3D::setMaterialVariableValues(SMaterialVariable* request, const float* values) {
  SMaterialVariableEntry* entry = findMaterialVariable(request);
  if (entry != nullptr) {
    std::memcpy(entry->values, values, sizeof(float) * boundedCount(entry->count));
  }
}

// Never returns null. For a known name the pointer leads into the live table, so later sets show
// through it and a clear zeroes what it points at.
const float* CMini3D::getMaterialVariableValues(SMaterialVariable* request) {
  const SMaterialVariableEntry* entry = findMaterialVariable(request);
  return entry != nullptr ? entry->values : kZeroValues;
}

void CMini3D::clearMaterialVariables() {
  std::memset(g_mini3d.materialVariables, 0, sizeof(g_mini3d.materialVariables));
  g_mini3d.materialVariableCount = 0;
}

void CMini3D::setShaderMode(uint32_t key) {
  // shaderModeChanged is asked first, so it sees the key even when the renderer has no entry for
  // it.
  if (shaderModeChanged(key) && g_rendererTable.APIDLLsetShaderMode != nullptr) {
    g_rendererTable.APIDLLsetShaderMode(key);
  }
}

void CMini3D::setTextureClamp(uint32_t flags, int32_t stage) {
  if (g_rendererTable.APIDLLsetTextureAddress != nullptr) {
    g_rendererTable.APIDLLsetTextureAddress(flags, stage);
  }
}

void CMini3D::setTextureTransform(int32_t slot, const float* matrix) {
  applyTextureTransform(slot, matrix);
}

void CMini3D::setAmbientColor(float red, float green, float blue) {
  g_mini3d.ambientColour[0] = red;
  g_mini3d.ambientColour[1] = green;
  g_mini3d.ambientColour[2] = blue;
  if (ready() && g_rendererTable.APIDLLsetAmbientColor != nullptr) {
    g_rendererTable.APIDLLsetAmbientColor(red, green, blue);
  }
}

void CMini3D::setAmbientLevel(float level) { setAmbientColor(level, level, level); }

void CMini3D::getAmbientColor(float* red, float* green, float* blue) {
  if (red != nullptr) *red = g_mini3d.ambientColour[0];
  if (green != nullptr) *green = g_mini3d.ambientColour[1];
  if (blue != nullptr) *blue = g_mini3d.ambientColour[2];
}

void CMini3D::setLightDirection(const float* direction, int32_t index) {
  normalise(direction, g_mini3d.lightDirection[index]);
}

void CMini3D::getLightDirection(float* direction, int32_t index) {
  std::memcpy(direction, g_mini3d.lightDirection[index], sizeof(float) * 3);
}

void CMini3D::setLightColor(float red, float green, float blue, int32_t index) {
  g_mini3d.lightColour[index][0] = red;
  g_mini3d.lightColour[index][1] = green;
  g_mini3d.lightColour[index][2] = blue;
  if (g_rendererTable.APIDLLsetLightColor != nullptr) {
    g_rendererTable.APIDLLsetLightColor(red, green, blue, index);
  }
}

void CMini3D::getLightColor(float* red, float* green, float* blue, int32_t index) {
  if (red != nullptr) *red = g_mini3d.lightColour[index][0];
  if (green != nullptr) *green = g_mini3d.lightColour[index][1];
  if (blue != nullptr) *blue = g_mini3d.lightColour[index][2];
}

// A light counts as active when its stored direction is not zero; its colour plays no part.
// Setting a zero direction is thus the way to switch a light off.
bool CMini3D::isLightActive(int32_t index) {
  if (index >= 3) {
    FATAL_ERROR("CMini3D::isLightActive - Bad index");
    return false;
  }
  const float* d = g_mini3d.lightDirection[index];
  return d[0] != 0.0f || d[1] != 0.0f || d[2] != 0.0f;
}

void CMini3D::getLightDirectionInObject(float* direction, int32_t index) {
  const float* d = g_mini3d.lightDirection[index];
  // With only the base entry on the stack no object transform is pushed, so the world direction is
  // returned as it is.
  if (g_mini3d.matrixStackDepth == 0) {
    std::memcpy(direction, d, sizeof(float) * 3);
    return;
  }
  const float* w = getWorldToObjectMatrix();
  float out[3];
  for (int32_t j = 0; j < 3; ++j) {
    // Row vector times the upper 3 x 3 part. The translation in elements 12-14 is left out because
    // a direction has no position.
    out[j] = d[0] * w[j] + d[1] * w[4 + j] + d[2] * w[8 + j];
  }
  std::memcpy(direction, out, sizeof(out));
}

void CMini3D::setPointLight(const float* position, float intensity, float red, float green,
                            float blue) {
  std::memcpy(g_mini3d.pointLightPosition, position, sizeof(float) * 3);
  // The object-space copy was worked out from the old position; clearing its bit makes
  // getPointLightInObject compute it again on the next request.
  g_mini3d.matrixCacheValid &= ~kCachePointLight;
  if (g_rendererTable.APIDLLsetPointLight != nullptr) {
    g_rendererTable.APIDLLsetPointLight(intensity, red, green, blue);
  }
}

void CMini3D::setPointLightPacked(const float* position, float intensity, uint32_t colour) {
  setPointLight(position, intensity, static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                static_cast<float>(colour & 0xFF) / 255.0f);
}

const float* CMini3D::getPointLightInObject() {
  SMini3DState& s = g_mini3d;
  // The result is kept until the bit is cleared, so whatever changes the world-to-object matrix
  // must clear kCachePointLight too, or the old position is returned.
  if ((s.matrixCacheValid & kCachePointLight) == 0) {
    const float* w = getWorldToObjectMatrix();
    const float* p = s.pointLightPosition;
    for (int32_t j = 0; j < 3; ++j) {
      // Unlike a light direction, the position also takes the translation row w[12 + j].
      s.pointLightInObject[j] = p[0] * w[j] + p[1] * w[4 + j] + p[2] * w[8 + j] + w[12 + j];
    }
    s.matrixCacheValid |= kCachePointLight;
  }
  return s.pointLightInObject;
}

// Takes the normal from vertex[3] to vertex[5], in the object's frame, and writes out in the order
// blue, green, red, alpha.
void CMini3D::computeVertexLighting(const float* vertex, float* out) {
  const SMini3DState& s = g_mini3d;
  float blue = s.ambientColour[2];
  float green = s.ambientColour[1];
  float red = s.ambientColour[0];
  for (int32_t i = 0; i < 3; ++i) {
    float l[3];
    getLightDirectionInObject(l, i);
    const float d = vertex[3] * l[0] + vertex[4] * l[1] + vertex[5] * l[2];
    // Directions point the way the light travels, so a negative product means the surface faces
    // the light, and subtracting it brightens. With ambient 0.5 and light colour 1, a product of
    // -0.25 gives 0.75, and -1 gives 1.5, which is capped at 1 below. An inactive light has
    // product 0 and adds nothing.
    if (d < 0.0f) {
      blue -= s.lightColour[i][2] * d;
      green -= s.lightColour[i][1] * d;
      red -= s.lightColour[i][0] * d;
    }
  }
  out[0] = blue > 1.0f ? 1.0f : blue;
  out[1] = green > 1.0f ? 1.0f : green;
  out[2] = red > 1.0f ? 1.0f : red;
  out[3] = s.colourA;
}
