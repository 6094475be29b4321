#pragma once

// Failed device calls end the game with a readable report; a device object
// that someone still references when it is released is a leak and ends it
// too. Lost devices are handled before they get here wherever normal play can
// lose the device.
//
// Threads: whichever thread makes the device call (under the render lock).

#include "sys/d3d9/device.h"

/// The description of a device result ("D3DERR_ELIFINO: An unknown error code
/// was returned." for codes without one).
const char* describeDeviceResult(HRESULT result);

/// Nothing for 0; otherwise (success codes above 0 too) the fatal error
/// "DirectX error\nCode: %08X\nDescription: %s\nWhile trying to do this: %s".
/// For kErrDeviceLost the renderer first forgets its device (no release), so
/// that the shutdown after the report does not call into the lost device.
void reportDirectXError(HRESULT result, const char* doing);

/// Releases object (nothing for null); when references remain, the fatal
/// error "COM imbalance refcount is %d" with the remaining count. The caller
/// sets its pointer to null.
void checkedRelease(IDeviceObject* object);
/// As checkedRelease with the fatal error "COM imbalance" without the count
/// (the master swap chain and the vertex declarations).
void checkedReleaseNoCount(IDeviceObject* object);
