#pragma once

// Test support for effect drawing on the recording device: the renderer up
// on a fake window, the effects heap and the emitter, lifetime and renderer
// modules registered, a working folder of its own for model and material
// files, and the world matrix handed to the device logged as
// "world x y z" (the place the drawing stands).

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/io/file_system.h"
#include "base/io/temp_folder_test_util.h"
#include "base/math/vector.h"
#include "effects/effects_heap.h"
#include "effects/emitter_modules.h"
#include "effects/lifetime_modules.h"
#include "effects/model_renderers.h"
#include "effects/module.h"
#include "effects/quad_renderer.h"
#include "effects/variable.h"
#include "model_writer/model_writer.h"
#include "platform/renderer_table.h"
#include "render/material_cache.h"
#include "render/mini3d_state.h"
#include "render/mini3d_test_util.h"
#include "render_fixtures/material_writer.h"
#include "scene/model_cache.h"

namespace effects_draw {

inline void (*&realWorldMatrix())() {
  static void (*real)() = nullptr;
  return real;
}

// The stack keeps each entry's offset to the camera, which stands at the
// origin here: the drawing's place is its negation.
inline void loggedWorldMatrix() {
  float t[3] = {};
  CMini3D::getTopMatrixTranslation(t);
  char line[96];
  std::snprintf(line, sizeof(line), "world %g %g %g", -t[0], -t[1], -t[2]);
  g_recordingLog.calls.push_back(line);
  realWorldMatrix()();
}

}  // namespace effects_draw

class EffectsDrawTest : public CMini3DTest {
 protected:
  void SetUp() override {
    CMini3DTest::SetUp();
    ASSERT_TRUE(m_folder.ok());
    startGraphics();
    initEffectsHeap();
    nameBuiltinVariables();
    registerEmitterModules();
    registerLifetimeModules();
    registerModelRenderers();
    registerQuadRenderer();
    CModelCache::enable();
    effects_draw::realWorldMatrix() = g_rendererTable.APIDLLsetWorldMatrix;
    ASSERT_NE(effects_draw::realWorldMatrix(), nullptr);
    g_rendererTable.APIDLLsetWorldMatrix = &effects_draw::loggedWorldMatrix;
  }
  void TearDown() override {
    g_rendererTable.APIDLLsetWorldMatrix = effects_draw::realWorldMatrix();
    for (int32_t t = eModule_Emitter; t <= eModule_SkeletalEmitter; ++t) setModuleMaker(t, nullptr);
    shutdownEffectsHeap();
    CModelCache::reset();
    CMini3DTest::TearDown();
  }

  /// A material file "materials/<name>.mtb" with the given flags.
  static void writeMaterial(const char* name, uint32_t id, uint32_t flags) {
    render_fixtures::SMaterialDesc material;
    material.id = id;
    material.flags = flags;
    ASSERT_TRUE(model_writer::writeBytesToFile(std::string("materials/") + name + ".mtb",
                                               render_fixtures::materialFile(material)));
    invalidateDiskPathCache();
  }

  CTestWorkingFolder m_folder{"effects_draw"};
};
