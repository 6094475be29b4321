#pragma once

// Small shader pairs that let the drawing layer put pixels on the screen
// before the shader system exists: pre-transformed vertices (screen pixels),
// (textured when stage 0 holds a texture, as the present quad does), and 3D
// vertices with a vertex colour. They read only the automatic
// constants 29 (screen centre and inverse half extents, vertex register 26),
// 30 (clipping, vertex register 27) and 31 (object to clip, vertex registers
// 0-3), so the shader system replaces the hooks without touching the
// renderer.
//
// Threads: the renderer's thread, under the render lock.

/// Installs chooseShaders, uploadConstants, setShaderConstant and
/// releaseShaders in g_renderHooks.
void installInterimShaders();
