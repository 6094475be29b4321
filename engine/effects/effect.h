#pragma once

// CEffect: one loaded effect file. The root module (type 0) of a tree of
// modules, owner of the effect's variables and reference frames, with its
// duration, depth bias and the render table that orders drawing modules.
//
// The effects manager (and the loading screen, with its own records) drives
// it with three operations on CEffectInstance records: instantiate, process
// and render. Reading refuses damaged files with an error text; the caller
// deletes a partly read effect. Main thread only (or the one thread that
// runs the effect's instances).

#include <cstdint>

#include "base/core/engine_string.h"
#include "base/core/qx_array.h"
#include "effects/module.h"
#include "effects/effect_instance.h"
#include "effects/ref_frame.h"

class CChunkDisplayList;
class CPyrolumeVariable;

/// Render groups of the render table, and modules per group.
constexpr int32_t kMaxRenderGroups = 16;
constexpr int32_t kMaxRenderGroupModules = 16;

/// Display-list flags every drawn instance starts with.
constexpr uint32_t kEffectDrawFlags = 0x20042;

/// The record an instance's display-list primitive carries; the display
/// list keeps a copy and hands it to the draw callback.
struct SEffectDrawRecord {
  CEffect* effect;
  CEffectInstance* instance;
  struct SGroup {
    int32_t count;  ///< -1 ends the record's groups
    int32_t modules[kMaxRenderGroupModules];
    float distances[kMaxRenderGroupModules];  ///< squared distance to the camera, decreasing
  } groups[kMaxRenderGroups];
};

class CEffect final : public CPyrolumeModule {
 public:
  CEffect();
  /// Deletes every module, variable and frame.
  ~CEffect() override;

  int32_t getType() const override { return eModule_Effect; }
  /// Builds the render table, caches every child, counts the code inputs
  /// and marks the effect cached.
  void cache() override;
  /// Advances one instance by dt seconds (see the definition for the steps).
  void process(float dt, CEffectInstance& instance) override;
  int32_t getMemorySize() const override;
  /// Loads the whole document. False with a reason in error.
  bool read(CReader& reader, String& error) override;
  void forgetVariable(const CPyrolumeVariable* variable) override;

  /// Prepares an instance the manager has reset and filled (serial, group,
  /// effect, duration, state): module data, frame states, code inputs.
  /// False when a module or the effects heap refuses.
  bool instantiate(CEffectInstance& instance);
  /// Undoes instantiate for the modules: particles, module data.
  void releaseInstanceRecord(CEffectInstance& instance);
  /// Queues one instance for drawing into the display list.
  void render(CChunkDisplayList& displayList, CEffectInstance& instance);
  /// The display list's draw callback for a copied SEffectDrawRecord.
  static void drawRecord(void* renderContext, const void* record);

  int32_t getModuleCount() const { return m_moduleCount; }
  /// Null outside 0 to count - 1.
  CPyrolumeModule* getModule(int32_t index) const;
  /// -1 when absent.
  int32_t getModuleIndex(const CPyrolumeModule* module) const;
  /// Case-insensitive; null when absent.
  CPyrolumeModule* getModuleByName(const char* name) const;

  int32_t getVariableCount() const { return m_variables.count(); }
  /// 0 and up the effect's variables, -2 to -7 the built-ins; null otherwise.
  CPyrolumeVariable* getVariable(int32_t index) const;
  /// -2 to -7 for built-ins, the position for the effect's, -1 otherwise.
  int32_t getVariableIndex(const CPyrolumeVariable* variable) const;
  /// Built-in names first, then the effect's; case-insensitive; -1 when absent.
  int32_t getVariableIndexByName(const char* name) const;

  CRefFrameArray& getFrames() { return m_frames; }
  const CRefFrameArray& getFrames() const { return m_frames; }
  int32_t getCodeInputCount() const { return m_codeInputCount; }
  bool isCached() const { return m_cached; }
  /// Render group g's count (-1 ends the table) and module indices.
  int32_t getRenderGroupCount(int32_t group) const { return m_renderTable[group].count; }
  const int32_t* getRenderGroup(int32_t group) const { return m_renderTable[group].modules; }

  String effectName;  ///< the name it was cached under
  float duration = 0.0f;   ///< seconds; 0 means no limit
  float depthBias = 0.0f;

 private:
  bool readVariables(CReader& reader, String& error);
  bool readModules(CReader& reader, String& error);
  bool checkTree(String& error);
  void removeOldOrientModules();
  void buildRenderTable();
  void followAttachment(CEffectInstance& instance);

  bool m_cached = false;
  int32_t m_moduleCount = 0;
  CPyrolumeModule* m_modules[kMaxEffectModules] = {};
  QXArray<CPyrolumeVariable*> m_variables;
  int32_t m_codeInputCount = -1;
  CRefFrameArray m_frames;
  struct SRenderGroup {
    int32_t count;
    int32_t modules[kMaxRenderGroupModules];
  } m_renderTable[kMaxRenderGroups + 1];
};
