/*
 * Checks which results are reported, with what text and in what order, and when a release counts
 * as unbalanced. Fatal paths run in a child process whose exit code and error output are matched,
 * so the test process keeps its device and objects.
 */
#include "render/device_errors.h"

#include <cstdio>

#include "base/core/fatal_error.h"
#include "render/render_test_util.h"

namespace {

class DeviceErrorsTest : public CRendererTest {};

// The hook lambda captures nothing, so its count has to live outside the test.
int g_messageBoxes = 0;

TEST_F(DeviceErrorsTest, SuccessIsNotReported) {
  start();
  const SFatalErrorHooks saved = getFatalErrorHooks();
  // Starting from a copy of the saved hooks replaces the message box alone and leaves the other
  // hooks as they were.
  SFatalErrorHooks counting = saved;
  counting.showMessageBox = [](const char*, const char*, uint32_t) -> int32_t {
    ++g_messageBoxes;
    return 0;
  };
  setFatalErrorHooks(counting);
  IRenderDevice* device = g_renderer.device;
  reportDirectXError(kResultOk, "set render target");
  setFatalErrorHooks(saved);
  EXPECT_EQ(g_messageBoxes, 0);
  EXPECT_EQ(g_renderer.device, device);  // the device is kept
  EXPECT_NE(device, nullptr);
}

TEST_F(DeviceErrorsTest, DescriptionsFollowTheResultCode) {
  struct SCase {
    HRESULT result;
    const char* text;
  };
  // The last two rows are codes without an entry: one is a success code above 0, the other has the
  // look of a device error.
  const SCase cases[] = {
      {kErrDeviceLost,
       "The device is lost and cannot be restored at the current time, so rendering is not "
       "possible."},
      {kErrInvalidArg, "An invalid parameter was passed to the returning function"},
      {kErrOutOfVideoMemory,
       "Direct3D does not have enough display memory to perform the operation."},
      {kErrFail, "An undetermined error occurred inside the Direct3D subsystem."},
      {kResultFalse, "D3DERR_ELIFINO: An unknown error code was returned."},
      {0x8876FFFF, "D3DERR_ELIFINO: An unknown error code was returned."},
  };
  for (const SCase& c : cases) {
    EXPECT_STREQ(describeDeviceResult(c.result), c.text);
  }
}

// The report needs no device, so start is not called. The code 1 is printed padded to eight
// digits.
TEST_F(DeviceErrorsTest, ASuccessCodeAboveZeroIsStillReported) {
  EXPECT_EXIT(reportDirectXError(kResultFalse, "DrawIndexedPrimitive"),
              ::testing::ExitedWithCode(1),
              "DirectX error\nCode: 00000001\nDescription: D3DERR_ELIFINO: An unknown error code "
              "was returned.\nWhile trying to do this: DrawIndexedPrimitive");
}

TEST_F(DeviceErrorsTest, ALostDeviceIsForgottenBeforeTheReport) {
  start();
  // The report's message box is the last thing the process does: it tells
  // whether the device was already forgotten then.
  EXPECT_EXIT(
      {
        SFatalErrorHooks hooks = getFatalErrorHooks();
        hooks.showMessageBox = [](const char*, const char*, uint32_t) -> int32_t {
          // The death test matches the child's error output, so the hook prints what it sees
          // there.
          fprintf(stderr, g_renderer.device == nullptr ? "[device forgotten]" : "[device kept]");
          return 0;
        };
        setFatalErrorHooks(hooks);
        reportDirectXError(kErrDeviceLost, "Present the back buffer");
      },
      ::testing::ExitedWithCode(1),
      "Code: 88760868\nDescription: The device is lost and cannot be restored(.|\n)*\\[device "
      "forgotten\\]");
}

TEST_F(DeviceErrorsTest, AReleasedObjectStillReferencedIsFatalWithTheCount) {
  start();
  IRenderTexture* texture = nullptr;
  ASSERT_EQ(g_renderer.device->createTexture(4, 4, 1, 0, kFmtA8R8G8B8, kPoolManaged, &texture),
            kResultOk);
  // Creation gives one reference and these calls make three, so the release in the child leaves 2.
  texture->addRef();
  texture->addRef();
  EXPECT_EXIT(checkedRelease(texture), ::testing::ExitedWithCode(1),
              "COM imbalance refcount is 2");
  // The child's release did not touch this process's count of three. Two releases bring it to 1,
  // and checkedRelease then gives up the last one without a report.
  texture->release();
  texture->release();
  checkedRelease(texture);
  checkedRelease(nullptr);
}

}  // namespace
