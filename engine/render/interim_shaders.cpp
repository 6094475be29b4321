/*
 * Supplies the renderer with three small built-in shader pairs, for plain screen quads, textured
 * screen quads and coloured 3D geometry, through the g_renderHooks table. The choosing hook picks
 * a pair from the vertex type and the texture in slot 0 and creates it on first use; the upload
 * hook fills the vertex registers that the shader texts read. The pairs are kept in globals until
 * the release hook empties them, after which the next choice creates them again.
 */
#include "render/interim_shaders.h"

#include <cstring>
#include <initializer_list>

#include "render/device_errors.h"
#include "render/render_device.h"
#include "render/render_state_cache.h"
#include "render/vertex_types.h"

namespace {

// Vertex registers of the automatic constants these shaders read.
constexpr uint32_t kRegisterObjectToClip = 0;  // id 31, four registers
// The shader texts name these registers by number, as vc[26] and vc[27], so a change here has to
// be made there too.
constexpr uint32_t kRegisterScreenCentre = 26;  // id 29
constexpr uint32_t kRegisterClipping = 27;      // id 30

// Pre-transformed: pixel x in [-0.5, width - 0.5] spans the viewport; depth
// is the view depth mapped linearly from near to far.
const char* const kScreenVertexShader =
    "in vec4 inPosition;\n"
    "in vec4 inColor0;\n"
    "in vec2 inTexCoord0;\n"
    "out vec4 colour;\n"
    "out vec2 uv;\n"
    "void main() {\n"
    "  uv = inTexCoord0;\n"
    "  vec2 ndc = (inPosition.xy + vec2(0.5) - vc[26].xy) * vc[26].zw;\n"
    "  float depth = clamp((inPosition.z - vc[27].x) * vc[27].y, 0.0, 1.0);\n"
    "  gl_Position = vec4(ndc, depth, 1.0);\n"
    "  colour = inColor0;\n"
    "}\n";

// 3D: registers 0-3 hold the columns of the row-vector object-to-clip matrix.
const char* const kWorldVertexShader =
    "in vec4 inPosition;\n"
    "in vec4 inColor0;\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "  vec4 p = vec4(inPosition.xyz, 1.0);\n"
    "  gl_Position = vec4(dot(vc[0], p), dot(vc[1], p), dot(vc[2], p), dot(vc[3], p));\n"
    "  colour = inColor0;\n"
    "}\n";

// Serves both the plain screen pair and the 3D pair, whose vertex shader has no uv output and so
// could not feed the textured one.
const char* const kColourPixelShader =
    "in vec4 colour;\n"
    "void main() { fragColor = colour; }\n";

// Screen quads with a texture in stage 0 (the present quad) take its texels.
const char* const kTexturedPixelShader =
    "uniform sampler2D s0;\n"
    "in vec4 colour;\n"
    "in vec2 uv;\n"
    "void main() { fragColor = colour * texture(s0, uv); }\n";

// A null vertex shader marks a pair that has not been created yet.
struct SInterimPair {
  IRenderVertexShader* vertex;
  IRenderPixelShader* pixel;
};
SInterimPair g_screenPair = {};
SInterimPair g_texturedPair = {};
SInterimPair g_worldPair = {};

// Uses the device without checking it; chooseShaders has already returned if there is none.
void createPair(SInterimPair* pair, const char* vertexText, const char* pixelText) {
  IRenderDevice* device = g_renderer.device;
  reportDirectXError(device->createVertexShader(vertexText, std::strlen(vertexText),
                                                &pair->vertex),
                     "Create vertex shader");
  reportDirectXError(device->createPixelShader(pixelText, std::strlen(pixelText), &pair->pixel),
                     "Create pixel shader");
}

void chooseShaders(int32_t vertexType, uint32_t, SShaderChoice* choice) {
  if (g_renderer.device == nullptr) {
    return;
  }
  const bool screen = vertexType == kVertexTypeTransformed;
  // Slot 0 counts only for pre-transformed vertices; 3D geometry gets the colour pair even with a
  // texture bound.
  const bool textured = screen && g_stateCache.slotTextures[0] != nullptr;
  SInterimPair* pair = textured ? &g_texturedPair : screen ? &g_screenPair : &g_worldPair;
  if (pair->vertex == nullptr) {
    createPair(pair, screen ? kScreenVertexShader : kWorldVertexShader,
               textured ? kTexturedPixelShader : kColourPixelShader);
  }
  // The pair's address serves as the entry for both halves, since they are created and released
  // together.
  choice->vertexEntry = pair;
  choice->vertexShader = pair->vertex;
  choice->pixelEntry = pair;
  choice->pixelShader = pair->pixel;
  choice->samplerCount = textured ? 1 : 0;
  choice->samplerSlots[0] = 0;
}

void uploadConstants(const SShaderChoice&) {
  IRenderDevice* device = g_renderer.device;
  if (device == nullptr) {
    return;
  }
  // The screen centre follows the viewport the device draws into.
  const SViewport& v = g_renderer.cachedViewport;
  // For a 128 x 96 viewport at the origin the constant is (64, 48, 1/64, -1/48). Pixel x -0.5 then
  // maps to -1 and 127.5 to 1; the minus sign turns downward pixel y into upward clip y. An empty
  // viewport gives scale 0 instead of a division by zero.
  const float halfWidth = static_cast<float>(v.width) * 0.5f;
  const float halfHeight = static_cast<float>(v.height) * 0.5f;
  const float centre[4] = {static_cast<float>(v.x) + halfWidth,
                           static_cast<float>(v.y) + halfHeight,
                           halfWidth > 0.0f ? 1.0f / halfWidth : 0.0f,
                           halfHeight > 0.0f ? -1.0f / halfHeight : 0.0f};
  device->setVertexShaderConstantF(kRegisterScreenCentre, centre, 1);
  device->setVertexShaderConstantF(kRegisterClipping, g_renderer.clippingConstant, 1);
  device->setVertexShaderConstantF(kRegisterObjectToClip, g_renderer.worldViewProjection, 4);
}

// Ignores its arguments, because these shaders read only the registers that uploadConstants fills.
void setShaderConstant(int32_t, const float*) {}

void releaseShaders() {
  // Loops over pointers so that the reset below clears the globals themselves and not copies.
  for (SInterimPair* pair : {&g_screenPair, &g_texturedPair, &g_worldPair}) {
    if (pair->vertex != nullptr) {
      checkedRelease(pair->vertex);
    }
    if (pair->pixel != nullptr) {
      checkedRelease(pair->pixel);
    }
    *pair = {};
  }
}

}  // namespace

// The hooks are set together because choosing and releasing work on the same stored pairs.
void installInterimShaders() {
  g_renderHooks.chooseShaders = chooseShaders;
  g_renderHooks.uploadConstants = uploadConstants;
  g_renderHooks.setShaderConstant = setShaderConstant;
  g_renderHooks.releaseShaders = releaseShaders;
}
