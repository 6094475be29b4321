#pragma once

// A bare OpenGL 3.3 loop for the frame-time benchmark: the same triangles as
// the engine draws, on a context of its own, with nothing between the
// program and OpenGL. Benchmarks only.
//
// Threads: the calling thread; no engine device may be current meanwhile
// (run it before the renderer starts or after it has shut down).

#include <cstdint>

/// One workload: frames of draws, each draw trianglesPerDraw triangles of a
/// strip-shaped mesh. streamed: every draw's vertices and indices are copied
/// into streaming buffers first (the engine's ring buffers); otherwise the
/// mesh sits in static buffers (the engine's packets with device buffers).
/// toggleBlend: blending changes before every draw (a state change per draw).
struct SBareGlWorkload {
  int32_t frames;
  int32_t drawsPerFrame;
  int32_t trianglesPerDraw;
  bool streamed;
  bool toggleBlend;
  int32_t width;
  int32_t height;
};

/// Seconds the workload took (finished on the card); negative when no
/// OpenGL context could be made.
double runBareGlLoop(const SBareGlWorkload& workload);
