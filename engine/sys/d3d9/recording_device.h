#pragma once

// A device that draws nothing and records every call: the render backend's
// unit tests install it (installRecordingRenderSystem) and assert on its log.
//
// Each call is logged as one line: the method name, then its arguments
// separated by blanks; states by name ("setRenderState ZEnable 1"); objects by
// kind and serial ("texture#3", "surface#7", "null"). A test can make the n-th
// next call of a method fail with a chosen result, report a lost device, and
// change the capabilities, adapters, modes and depth formats the system
// offers before the renderer asks for them.
//
// Threads: main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "sys/d3d9/device.h"

struct SRecordingAdapter {
  std::string description = "Recording Adapter";
  std::string monitorName = "\\\\.\\DISPLAY1";
  SRect monitorRect = {0, 0, 1920, 1080};
  bool identifierFails = false;
  std::vector<SDisplayMode> modes = {{640, 480, 60, kFmtX8R8G8B8},
                                     {800, 600, 60, kFmtX8R8G8B8},
                                     {1024, 768, 60, kFmtX8R8G8B8},
                                     {1920, 1080, 60, kFmtX8R8G8B8}};
};

/// What the recording system offers; tests change it before the renderer
/// starts. resetRecordingConfig restores these defaults.
struct SRecordingConfig {
  bool createFails = false;  ///< createRenderSystem returns null
  uint32_t createError = 0;  ///< the system error reported then
  SDeviceCaps caps = {shaderVersion(3, 0), shaderVersion(3, 0), kTexOpCapsDotProduct3,
                      kCaps2DynamicTextures, 4096, 4096, 6, 256, 8};
  std::vector<SRecordingAdapter> adapters = {SRecordingAdapter{}};
  SDisplayMode desktopMode = {1920, 1080, 60, kFmtX8R8G8B8};
  std::vector<EFormat> depthFormats = {kFmtD24S8, kFmtD32, kFmtD16};
  std::vector<EFormat> textureFormats = {kFmtA8R8G8B8, kFmtX8R8G8B8, kFmtA16B16G16R16F,
                                         kFmtR32F, kFmtA4R4G4B4, kFmtA8L8, kFmtDxt1,
                                         kFmtDxt3, kFmtDxt5};
};

extern SRecordingConfig g_recordingConfig;

/// The shared log of every recording object.
struct SRecordingLog {
  std::vector<std::string> calls;
  /// Number of logged calls whose line starts with prefix.
  int32_t count(const std::string& prefix) const;
  /// Lines logged after the first mark entries.
  std::vector<std::string> since(size_t mark) const;
  bool contains(const std::string& line) const;
  void clear() { calls.clear(); }
};

extern SRecordingLog g_recordingLog;

/// Installs the recording system as the factory of createRenderSystem, resets
/// the config, the log, the failures and the lost flag.
void installRecordingRenderSystem();
/// Puts the OpenGL system back as the factory.
void uninstallRecordingRenderSystem();
void resetRecordingConfig();

/// The n-th (1 = next) following call of method returns result instead of
/// succeeding. Several failures may be pending.
void failRecordedCall(const std::string& method, HRESULT result, int32_t nth = 1);
/// While set, present, testCooperativeLevel and reset report kErrDeviceLost.
void setRecordedDeviceLost(bool lost);
/// Device objects (of any kind) alive now.
int32_t recordingLiveObjects();
/// The recording device last created; null when none lives.
IRenderDevice* recordingDevice();
/// The label used in the log for an object ("texture#3"; "null").
std::string recordingLabel(const void* object);
/// The float4 constant registers as the last set calls left them (256 each,
/// zero at install).
const float* recordedVertexConstant(uint32_t reg);
const float* recordedPixelConstant(uint32_t reg);
