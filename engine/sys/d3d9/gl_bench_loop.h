#pragma once

// Bare OpenGL 3.3 loops for the benchmarks that compare the engine's device
// with straight OpenGL: the same triangles, programs and uploads, with
// nothing between the program and OpenGL. Benchmarks only; they keep SDL2
// and OpenGL inside this folder.
//
// Threads: the calling thread. runBareGlLoop and runBareGlShaderLoop make a
// context of their own, so no engine device may be current meanwhile (run
// them before the renderer starts or after it has shut down). CBareGlRing
// draws on the context already current on the calling thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "sys/d3d9/draw_capture.h"

/// One workload: frames of draws, each draw trianglesPerDraw triangles of a
/// strip-shaped mesh. streamed: every draw's vertices and indices are copied
/// into streaming buffers first (the engine's ring buffers); otherwise the
/// mesh sits in static buffers (the engine's packets with device buffers).
/// toggleBlend: blending changes before every draw (a state change per draw).
/// targetSwitches: each frame first draws into that many square off-screen
/// targets of targetSize (a colour texture and a depth buffer, bound,
/// cleared and drawn into in turn), the frame's draws shared evenly among
/// them and the screen, which gets the remainder.
struct SBareGlWorkload {
  int32_t frames;
  int32_t drawsPerFrame;
  int32_t trianglesPerDraw;
  bool streamed;
  bool toggleBlend;
  int32_t width;
  int32_t height;
  int32_t targetSwitches = 0;
  int32_t targetSize = 0;
};

/// Seconds the workload took (finished on the card); negative when no
/// OpenGL context could be made.
double runBareGlLoop(const SBareGlWorkload& workload);

/// What changes before every draw of the shader workload.
enum EBareGlShaderChange {
  kBareGlSameProgram,     ///< nothing: identical draws
  kBareGlSwitchProgram,   ///< the program alternates and the registers are uploaded
  kBareGlUploadConstant,  ///< the registers are uploaded, the program stays
  /// The program samples a texture (64 x 64 with every level) times the
  /// colour; the texture alternates between two and the registers are
  /// uploaded: a material change.
  kBareGlSwitchTexture,
};

/// Frames of draws of one streamed mesh through two programs over 256-register
/// vertex and pixel uniform blocks (the device's register files). A change
/// uploads vertex registers 18-29 and pixel register 22. The mesh is lit
/// vertices of 32 bytes: position as three floats at 0, colour as BGRA
/// bytes at 16, texture coordinates as two floats at 24; at most 256 bytes
/// of vertices and of indices. The vertex transform is a 0.04 scale.
struct SBareGlShaderWorkload {
  int32_t frames;
  int32_t drawsPerFrame;
  EBareGlShaderChange change;
  const void* vertices;
  uint32_t vertexBytes;
  const uint16_t* indices;
  uint32_t indexCount;
  int32_t width;
  int32_t height;
  /// When set: drawsPerFrame matrices of 16 floats, four rows taking a
  /// vertex to clip space (clip = M p), uploaded into vertex registers 0-3
  /// before their draw in every frame, in place of the fixed 0.04 scale.
  const float* drawMatrices = nullptr;
};

/// Seconds the workload took (finished on the card); negative when no
/// OpenGL context could be made.
double runBareGlShaderLoop(const SBareGlShaderWorkload& workload);

/// The post-processing frame done straight: into an off-screen back buffer
/// of width x height, per frame a copy of it, four full-target quads into
/// the chain's targets (a quarter, a quarter in half floats, two eighths),
/// the composite quad back, grainColumns x grainRows blended cell quads
/// twice, then another copy and the overlay quad.
struct SBarePostProcessWorkload {
  int32_t frames;
  int32_t width;
  int32_t height;
  int32_t grainColumns;
  int32_t grainRows;
};

/// Seconds the workload took (finished on the card); negative when no
/// OpenGL context could be made.
double runBarePostProcessLoop(const SBarePostProcessWorkload& workload);
/// Frames of a copy of a whole saved width x height picture (a texture
/// behind a framebuffer, blitted) to the window, each presented. Seconds
/// (finished on the card); negative when no context could be made.
double runBareGlCopyPresentLoop(int32_t width, int32_t height, int32_t frames);

/// A bare program's first frame: SDL's video started, a width x height
/// window with a 3.3 core context made, the screen cleared and presented.
/// Seconds from the call until that frame is finished on the card; negative
/// when no context could be made. Run it in a process of its own, before
/// anything else starts SDL, for the cost a program pays once.
double runBareGlFirstFrame(int32_t width, int32_t height);

/// Streaming draws on the context current on the calling thread, with the
/// device's ring discipline: vertices and indices are mapped into two ring
/// buffers (invalidated when a ring wraps, unsynchronised otherwise) and
/// drawn as an indexed triangle list. Vertices are pretransformed, 32 bytes:
/// screen position x, y, z, rhw as floats at 0 and colour as BGRA bytes at
/// 16, positions in pixels of a target width x height.
class CBareGlRing {
 public:
  CBareGlRing(int32_t width, int32_t height, uint32_t ringVertexBytes, uint32_t ringIndexBytes);
  ~CBareGlRing();
  CBareGlRing(const CBareGlRing&) = delete;
  CBareGlRing& operator=(const CBareGlRing&) = delete;

  /// False when the current context lacks an entry point; then nothing draws.
  bool ready() const;
  /// One draw of indexCount / 3 triangles.
  void draw(const void* vertices, uint32_t vertexBytes, const uint16_t* indices,
            uint32_t indexCount);
  /// Waits until the card has drawn everything.
  void finish();

 private:
  struct SState;
  std::unique_ptr<SState> m_state;
};

/// Draws of one program with four vec4 uniforms (u[0..3], plain uniforms set
/// with one glUniform4fv) that change before every draw, each draw the same
/// streamed triangle list of vertexCount positions (three floats each): the
/// bare counterpart of an effect technique whose four constants are set,
/// committed and drawn each time. The values come from benchUniformValues.
/// drawsPerFrame draws make a frame (cleared, then swapped).
struct SBareGlUniformWorkload {
  int32_t draws;
  int32_t drawsPerFrame;
  const float* positions;
  uint32_t vertexCount;
  int32_t width;
  int32_t height;
};

/// Seconds the workload took (finished on the card); negative when no
/// OpenGL context could be made.
double runBareGlUniformLoop(const SBareGlUniformWorkload& workload);

/// The four float4 values of draw number draw (16 floats): offset xyz,
/// colour scale, scale in x, colour.
void benchUniformValues(int32_t draw, float* values);

/// Camera-facing blades drawn straight: static meshes of 40-byte vertices
/// (position as three floats at 0, colour as RGBA bytes at 12, texture
/// coordinates as two floats at 16, the blade's corner, throw, width and
/// height as four floats at 24) with 32-bit indices, each blade spread in
/// the vertex shader from the frame's unit quad (the grass effect's work),
/// textured, alpha-tested at 84/255, depth-tested, into an off-screen
/// colour texture and depth buffer of width x height. Frame f draws
/// drawCounts[f] meshes listed from drawLists[drawStarts[f]]; its constants
/// are 36 floats at frameConstants + 36 f: the view-projection (16, row
/// vectors), the four unit-quad corners (16), far LOD, transition, time and
/// a spare. The texture is textureWidth x textureHeight 0xAARRGGBB texels.
struct SBareGlBladeMesh {
  const void* vertices;
  uint32_t vertexBytes;
  const uint32_t* indices;
  uint32_t indexCount;
};
struct SBareGlBladeWorkload {
  const SBareGlBladeMesh* meshes;
  int32_t meshCount;
  int32_t frames;
  const int32_t* drawStarts;
  const int32_t* drawCounts;
  const int32_t* drawLists;
  const float* frameConstants;
  const uint32_t* texels;
  int32_t textureWidth;
  int32_t textureHeight;
  int32_t width;
  int32_t height;
};

/// Seconds the frames took (finished on the card); negative when no OpenGL
/// context could be made.
double runBareGlBladeLoop(const SBareGlBladeWorkload& workload);

/// A captured frame (draw_capture.h) drawn straight: its vertices, indices
/// and textures uploaded once, then every frame its clears and draws in
/// order, each draw with its own states, into a framebuffer of its own per
/// captured target, through one fixed program: the captured clip-space
/// position, the texture (white when none) times the vertex colour, the
/// captured alpha test. Clip planes are not applied. With present, each
/// frame ends as the device's present does: the back buffer blitted to the
/// window, turned over, and the window swapped.
///
/// With liveTargets, a draw that sampled a target of the frame samples the
/// replay's own target there: stage 0's as its texture, the others' through
/// a second program that reads them at a weight of 0. Each such draw then
/// waits for the target it reads, as the device's did, and draws what the
/// replay drew into it. Without, stage 0 reads the pixels the capture
/// copied and nothing else is read: no draw waits for an earlier one.
struct SBareGlReplay {
  const SCapturedFrame* frame;
  int32_t frames;
  int32_t width;   ///< the window
  int32_t height;
  bool present = true;
  /// When set: after the last frame, the pixels of the back buffer (or,
  /// when the frame drew none, of the last target drawn), top row first, as
  /// 0xAARRGGBB, that target's width by its height.
  std::vector<uint32_t>* backBufferPixels = nullptr;
  bool liveTargets = true;
};

/// Seconds the frames took (finished on the card); negative when no OpenGL
/// context could be made or the frame drew nothing.
double runBareGlReplay(const SBareGlReplay& replay);
