#pragma once

// The foliage effect files kept in memory: a preloader that reads the eleven
// files once through the engine's file layer, the include handler that
// answers the effect compiler from that memory (never from the disk), and a
// cache of one compiled effect per file, reused while a file is asked for
// again with an equal macro list.
//
// Threads: main thread (the loader's); cached buffers are released under
// the render lock.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sys/d3d9/effect_preprocess.h"

class IShaderFilesPreloader {
 public:
  virtual void preload() = 0;
  virtual void release() = 0;

 protected:
  ~IShaderFilesPreloader() = default;
};

constexpr int32_t kShaderFileCount = 11;

/// A compiled effect buffer; a copy of the pointer is a new reference.
using CompiledEffect = std::shared_ptr<const std::string>;

class ShaderFilesPreloader : public IShaderFilesPreloader {
 public:
  /// The eleven names, in order.
  static const std::vector<std::string>& GetFileList();

  /// Registers the list when none is registered, then reads every
  /// "fx\FoliageShaders\<name>" (a file that does not open keeps an empty
  /// buffer). Later calls do nothing.
  void preload() override;
  /// Releases every cached compiled effect and forgets names and contents.
  void release() override;

  /// Adds a name (nothing once eleven are registered).
  void addFileName(const std::string& name);
  /// The preloaded bytes of the file whose name and extension (the part of
  /// path after its last separator) equal a registered name, case ignored;
  /// null when none (size untouched then).
  const uint8_t* findPreloadedFile(const char* path, uint32_t* size) const;
  /// The compiled effect of a file for a macro list (name, value, ...):
  /// the cached one when the list equals the one it was compiled with,
  /// else compiled now and kept; null when it does not compile.
  CompiledEffect getCompiledEffect(const char* fileName, const std::vector<std::string>& macros);

  int32_t fileCount() const { return static_cast<int32_t>(m_fileNames.size()); }
  int32_t loadedCount() const { return m_loadedCount; }
  /// Compilations run since start (tests).
  int32_t compileCount() const { return m_compileCount; }

 private:
  struct SCacheSlot {
    std::vector<std::string> macros;
    CompiledEffect compiled;
  };
  std::vector<std::string> m_fileNames;
  int32_t m_loadedCount = 0;
  std::vector<std::vector<uint8_t>> m_fileData;
  int32_t m_cacheCount = 0;
  SCacheSlot m_cache[kShaderFileCount];
  int32_t m_compileCount = 0;
};

/// The one preloader of the run, and the interface pointer the foliage
/// manager reaches it through.
ShaderFilesPreloader& shaderFilesPreloader();
extern IShaderFilesPreloader* g_shaderFilesPreloader;

/// Answers include requests from the preloaded files: "fx\FoliageShaders\"
/// + the requested name; 2 (failure) when not preloaded.
class ShaderIncludeHandler : public IEffectInclude {
 public:
  HRESULT open(uint32_t type, const char* fileName, const void* parentData, const void** data,
               uint32_t* bytes) override;
  HRESULT close(const void* data) override;
};

/// The folder of the foliage effect files.
constexpr const char* kFoliageShaderFolder = "fx\\FoliageShaders\\";

/// The macro array of a list (name, value, ...; an odd last name gets an
/// empty value), ending with a pair of nulls; the strings stay in macros.
std::vector<SEffectMacro> buildEffectMacros(const std::vector<std::string>& macros);
