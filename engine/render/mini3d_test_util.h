#pragma once

// Test support for the drawing layer: the renderer on the recording device
// and the layer reset to its start-of-program state, brought up as the
// engine does it.

#include "render/mini3d.h"
#include "render/render_test_util.h"

class CMini3DTest : public CRendererTest {
 protected:
  void SetUp() override {
    CRendererTest::SetUp();
    CMini3D::resetRenderState();
    CMini3D::init();
    CMini3D::clearMaterialVariables();
  }

  void TearDown() override {
    CMini3D::closeDevice();
    CRendererTest::TearDown();
    CMini3D::resetRenderState();
  }

  /// The renderer on a fake window and the layer in its start-up state.
  static void startGraphics(int32_t width = 640, int32_t height = 480) {
    start(width, height);
    g_mini3d.deviceReady = 1;
    CMini3D::initRenderStates();
  }
};
