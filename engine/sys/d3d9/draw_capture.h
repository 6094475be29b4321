#pragma once

// Capture of what the OpenGL device draws, for the benchmarks that set the
// engine beside a bare OpenGL loop drawing the same work (gl_bench_loop.h
// replays a capture). While a capture is on, every draw of the OpenGL device
// is recorded as the card got it: the clip-space positions its vertex shader
// wrote (read back through transform feedback, so skinning, wind and
// billboards are already applied), the first texture coordinates and first
// colour the vertex stream fed it, the index list, the primitive, the
// texture of stage 0 (its pixels as the shaders sample them), the targets
// of the same frame that the draw samples (what it must wait for), and the
// blend, depth, cull, alpha-test and colour-write states, the viewport and
// the target. Clears are recorded in order between the draws.
//
// Off unless a benchmark or test turns it on: the device then pays one
// pointer test per draw. A capture reads buffers and textures back, so the
// frame it records is slow; time other frames.
//
// Threads: the thread the device's context is current on.

#include <cstdint>
#include <vector>

/// A texture as the replay uploads it: RGBA bytes (red first), top row
/// first, the swizzle of its format applied; every level, the largest
/// first, one after another.
struct SCapturedTexture {
  int32_t width = 0;
  int32_t height = 0;
  int32_t levels = 1;
  std::vector<uint8_t> rgba;
};

/// A colour target drawn into; the back buffer is flagged. Its OpenGL
/// internal format is the one the device made it with (a half-float target
/// costs the rasteriser more per pixel than an 8-bit one), so that the
/// replay draws into the same kind of target.
struct SCapturedTarget {
  int32_t width = 0;
  int32_t height = 0;
  bool backBuffer = false;
  uint32_t internalFormat = 0x8058;  ///< GL_RGBA8 unless the device says otherwise
};

/// How many targets sampled by stages other than 0 a draw records.
constexpr int32_t kCapturedSampledTargets = 3;

enum ECapturedOp : uint8_t {
  kCapturedClear,
  kCapturedDraw,
};

/// One clear or draw. States are OpenGL's values, converted from the
/// device's render and sampler states as the device converts them.
struct SCapturedDraw {
  ECapturedOp op = kCapturedDraw;
  int32_t target = 0;  ///< index into SCapturedFrame::targets
  uint32_t viewport[4] = {};  ///< x, y, width, height (row 0 at the top)
  float depthRange[2] = {0.0f, 1.0f};
  // Clears.
  uint32_t clearFlags = 0;  ///< kClear* bits
  uint32_t clearColor = 0;  ///< 0xAARRGGBB
  float clearZ = 1.0f;
  // Draws.
  uint32_t mode = 0;          ///< OpenGL primitive
  uint32_t firstVertex = 0;   ///< into the frame's vertex arrays
  uint32_t vertexCount = 0;
  uint32_t firstIndex = 0;    ///< into the frame's index list
  uint32_t indexCount = 0;    ///< 0: not indexed, vertexCount vertices in order
  int32_t texture = -1;       ///< index into textures; -1 none
  /// When stage 0's texture is a target of this frame: that target (the
  /// texture above still holds its pixels as the draw read them).
  int32_t textureTarget = -1;
  /// Targets of this frame that the draw's other stages sample, the first
  /// kCapturedSampledTargets of them; -1 past the last.
  int32_t sampledTargets[kCapturedSampledTargets] = {-1, -1, -1};
  uint32_t minFilter = 0;     ///< OpenGL filters and wrap modes
  uint32_t magFilter = 0;
  uint32_t wrapS = 0;
  uint32_t wrapT = 0;
  bool depthTest = false;
  bool depthWrite = false;
  uint32_t depthFunc = 0;
  uint32_t cullFace = 0;      ///< GL_FRONT or GL_BACK; 0 no culling
  bool blend = false;
  uint32_t srcBlend = 0;
  uint32_t destBlend = 0;
  uint32_t blendEquation = 0;
  bool alphaTest = false;
  uint32_t alphaFunc = 8;     ///< the device's compare (kCmp*)
  uint32_t alphaRef = 0;      ///< 0..255
  uint32_t colorWrite = 0xF;  ///< bit 0 red .. bit 3 alpha
};

/// One captured frame. Per vertex: a clip-space position (4 floats, y and
/// z as the device's shaders hand them to OpenGL), texture coordinates (2
/// floats) and a colour (RGBA bytes; white when the stream has none).
/// Indices count from their draw's firstVertex.
struct SCapturedFrame {
  std::vector<SCapturedTexture> textures;
  std::vector<SCapturedTarget> targets;
  std::vector<SCapturedDraw> ops;
  std::vector<float> positions;
  std::vector<float> uvs;
  std::vector<uint8_t> colours;
  std::vector<uint32_t> indices;
  /// Clip-space z in 0..w (Direct3D's range, the context has clip control);
  /// otherwise the device remapped it to OpenGL's -w..w.
  bool zeroToOneDepth = false;
  /// Draws the capture could not record (no program, a failed read).
  int32_t skippedDraws = 0;
};

/// Draws and triangles of a captured frame (strips and fans count n - 2
/// triangles for n vertices; points and lines none).
uint64_t capturedDrawCount(const SCapturedFrame& frame);
uint64_t capturedTriangleCount(const SCapturedFrame& frame);

/// Starts recording the OpenGL device's clears and draws into frame (which
/// is emptied). The device's context must be current.
void beginDrawCapture(SCapturedFrame* frame);
/// Stops recording and frees what the capture made on the card.
void endDrawCapture();
/// True between beginDrawCapture and endDrawCapture.
bool drawCaptureOn();
