#pragma once

// The foliage layer's device, its reporter and its internal-error dialog,
// and the small render-state helpers the forest and grass drawing use.
//
// Threads: main thread.

#include <cstdint>
#include <string>
#include <vector>

#include "sys/d3d9/device.h"

/// Stores the device for the render-state helpers, the geometry buffers, the
/// textures and the grass drawing; the foliage loader sets it before it
/// builds a forest.
void setFoliageDevice(IRenderDevice* device);
IRenderDevice* foliageDevice();

/// The foliage reporter: formats the text; only the last 64 reports are
/// kept (tests read them), nothing is shown.
void foliageReport(const char* format, ...);
const std::vector<std::string>& foliageReports();
void clearFoliageReports();

/// The internal-error dialog: the formatted text in a message box captioned
/// "ArborKit INTERNAL ERROR" with an error icon; returns when it is closed.
void showFoliageError(const char* format, ...);

void setAlphaBlending(bool on);
/// Reference truncated to an int; function 1 "greater", otherwise "less".
void setAlphaFunction(int32_t function, float reference);
void setAlphaTesting(bool on);
/// 2 cull counter-clockwise, 1 clockwise, other values none.
void setFaceCulling(int32_t mode);
/// 1 wireframe, other values solid.
void setFillMode(int32_t mode);
void initRenderStates();
void unbindTextureStage(uint32_t stage);

/// Applies a captured device state (the state before the foliage drew) and
/// brings the renderer's render-state cache in line with it: the shadows of
/// every render and sampler state and the bound textures take the captured
/// values, the chosen shaders are forgotten and the automatic constants
/// marked for upload, so that the renderer's next draw sends what differs.
HRESULT applyFoliageStateBlock(IRenderStateBlock* block);
