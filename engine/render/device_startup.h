#pragma once

// Device start-up: the render system, the device on an adapter for the main
// window, the display mode, depth format and presentation parameters, the
// minimum card check, the adapter list for the video options, and the
// objects that live in device memory as long as the device does.
//
// Threads: main thread, outside a frame.

#include <cstdint>

#include "render/render_device.h"

/// The render-configuration file and its key.
constexpr const char* kRenderIniFile = ".\\system\\render.ini";

/// Entry 36: starts from nothing, clears the window table, reads syncRetrace,
/// creates the render system. 0 with "Direct3DCreate9 failed, error code =
/// 0x%08X" in error (kRendererErrorSize bytes) when that fails.
int32_t APIDLLInit(char* error);
/// Entry 41: creates the device on adapter for desc's window; 0 with a
/// message in error when refused (no render system, caps unreadable, a card
/// below shader model 3, device creation failed, device objects failed).
int32_t APIDLLinitCard(uint32_t adapter, const SRenderWindowDesc* desc, char* error);
/// Entry 11: fills up to kMaxDisplayCards records; returns how many.
int32_t APIDLLenumerateModes(SDisplayCardInfo* cards);
/// Entry 0: ends an open scene, releases every device object and the device.
void APIDLLreleaseDevice();
/// Entry 103: releases everything and the render system; 1.
int32_t APIDLLshutdown();

/// The first display mode of the adapter's X8R8G8B8 list that is width by
/// height in a colour format full screen may use; false when it offers none
/// (or no render system is up).
bool findFullScreenMode(int32_t width, int32_t height, SDisplayMode* mode);
/// Fills params for window (full-screen: an X8R8G8B8 mode of the window's
/// size, else the desktop mode; the first depth format of D24S8, D32, D16).
void choosePresentParams(const SRenderWindowRecord& window, SPresentParams* params);
/// Creates the device objects (after creation and every reset); false with
/// the master buffers' message in error.
bool createDeviceObjects(char* error);
/// Releases the device objects; withTextures also frees the device textures
/// (after the released callback). The generated shaders and the materials'
/// shader sets stay: only their device shaders go, made again by
/// createDeviceObjects.
void releaseDeviceObjects(bool withTextures);
/// Moves window to its monitor's top-left corner, keeping its size.
void placeWindowOnMonitor(const SRenderWindowRecord& window);

/// The message shown for a card below shader model 3.
constexpr const char* kMinimumSpecText =
    "Your video card is below the minimum specifications required to run Orrinbrook: Vellicor. "
    "Please refer to the games manual for minimum specifications.";
