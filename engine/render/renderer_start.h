#pragma once

// Starting and stopping the renderer behind the function table
// (platform/renderer_table.h): clearing and filling the table, starting the
// renderer on a window, shutting it down, choosing the display adapter, and
// the guarded listing of display cards.
//
// Threads: main thread, outside any frame.

#include <cstdint>

#include "platform/renderer_table.h"

class String;

/// 1 once the table has been filled, 0 after clearing.
extern uint8_t rendererReady;
/// Adapter on which the device is created; 0 by default.
extern uint32_t rendererAdapter;
/// The window of the last startRenderer call that supplied one.
extern HWND rendererWindow;

/// Empties entries 0-95 and 97-112 (96 is never filled and never touched);
/// rendererReady := 0. Returns 0.
int32_t clearRendererTable();
/// Stores the renderer's functions into their entries; rendererReady := 1.
bool fillRendererTable();
/// Fills the table and creates the render system; with a window (or a
/// remembered one) also the device for it in the current display mode. False
/// with the renderer's message in error.
bool startRenderer(HWND window, String* error);
/// Entry 103 when filled, then clearRendererTable.
void shutdownRenderer();
/// Stores rendererAdapter; returns 1.
int32_t setRendererAdapter(uint32_t adapter);
/// Entry 11 when the table is filled; 0 (cards untouched) otherwise.
int32_t enumerateRenderCards(SDisplayCardInfo* cards);
