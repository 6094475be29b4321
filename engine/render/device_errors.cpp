/*
 * Turns failed device calls and unbalanced releases into fatal errors. A caller passes a call's
 * result and a short phrase to reportDirectXError, which lets 0 through and otherwise looks up a
 * text and ends in FATAL_ERROR. The two release helpers give up one reference and insist that it
 * was the last.
 */
#include "render/device_errors.h"

#include "base/core/fatal_error.h"
#include "render/render_device.h"

namespace {

struct SResultText {
  HRESULT result;
  const char* text;
};

// A linear search takes the first entry whose code is equal, so each code should appear once. A
// code that is not listed gets the fallback text of describeDeviceResult.
constexpr SResultText kResultTexts[] = {
    {kErrWrongTextureFormat, "The pixel format of the texture surface is not valid."},
    {kErrUnsupportedColorOperation,
     "The device does not support a specified texture-blending operation for color values."},
    {kErrUnsupportedColorArg,
     "The device does not support a specified texture-blending argument for color values."},
    {kErrUnsupportedAlphaOperation,
     "The device does not support a specified texture-blending operation for the alpha "
     "channel."},
    {kErrUnsupportedAlphaArg,
     "The device does not support a specified texture-blending argument for the alpha channel."},
    {kErrTooManyOperations,
     "The application is requesting more texture-filtering operations than the device "
     "supports."},
    {kErrConflictingTextureFilter, "The current texture filters cannot be used together."},
    {kErrUnsupportedFactorValue, "The device does not support the specified texture factor value."},
    {kErrConflictingRenderState, "The currently set render states cannot be used together."},
    {kErrUnsupportedTextureFilter, "The device does not support the specified texture filter."},
    {kErrConflictingTexturePalette,
     "The current textures cannot be used simultaneously. This generally occurs when a "
     "multitexture device requires that all palletized textures simultaneously enabled also "
     "share the same palette."},
    {kErrDriverInternalError, "Internal driver error."},
    {kErrNotFound, "The requested item was not found."},
    {kErrMoreData, "There is more data available than the specified buffer size can hold."},
    {kErrDeviceLost,
     "The device is lost and cannot be restored at the current time, so rendering is not "
     "possible."},
    {kErrDeviceNotReset, "The device cannot be reset."},
    {kErrNotAvailable, "This device does not support the queried technique."},
    {kErrInvalidDevice, "The requested device type is not valid."},
    {kErrInvalidCall,
     "The method call is invalid. For example, a method's parameter may have an invalid value."},
    {kErrOutOfVideoMemory,
     "Direct3D does not have enough display memory to perform the operation."},
    {kErrInvalidArg, "An invalid parameter was passed to the returning function"},
    {kErrFail, "An undetermined error occurred inside the Direct3D subsystem."},
    {kErrOutOfMemory, "Direct3D could not allocate sufficient memory to complete the call."},
};

}  // namespace

const char* describeDeviceResult(HRESULT result) {
  for (const SResultText& entry : kResultTexts) {
    if (entry.result == result) {
      return entry.text;
    }
  }
  return "D3DERR_ELIFINO: An unknown error code was returned.";
}

void reportDirectXError(HRESULT result, const char* doing) {
  // The test is for exactly 0 and not for failure, so a success code such as 1 is reported too.
  // Callers that accept other success codes have to test the result themselves.
  if (result == kResultOk) {
    return;
  }
  if (result == kErrDeviceLost) {
    // The pointer is cleared before FATAL_ERROR, because code run by the report, such as the
    // message box hook, already has to see a renderer without a device.
    g_renderer.device = nullptr;
  }
  FATAL_ERROR("DirectX error\nCode: %08X\nDescription: %s\nWhile trying to do this: %s", result,
              describeDeviceResult(result), doing);
}

void checkedRelease(IDeviceObject* object) {
  if (object == nullptr) {
    return;
  }
  // release returns the references that remain. With three held, this leaves 2 and the report says
  // 2. At 0 the object may be gone, so it is not touched again.
  const uint32_t left = object->release();
  if (left != 0) {
    FATAL_ERROR("COM imbalance refcount is %d", static_cast<int32_t>(left));
  }
}

void checkedReleaseNoCount(IDeviceObject* object) {
  if (object == nullptr) {
    return;
  }
  // One reference is given up even when the check fails, as in checkedRelease.
  if (object->release() != 0) {
    FATAL_ERROR("COM imbalance");
  }
}
