/*
 * Looks up foliage effect sources by file name and compiles them on request. One index ties a name
 * to its bytes and its cache slot, so preload() fills names and contents together and release()
 * clears all three. getCompiledEffect() takes the source from findPreloadedFile() and hands the
 * compiler a ShaderIncludeHandler, whose open() comes back to the same lookup. Before preload() no
 * name is registered, so these lookups return null.
 */
#include "foliage/foliage_shader_files.h"

#include <cstring>

#include "base/core/engine_string.h"
#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "render/mini3d.h"
#include "sys/d3d9/effect.h"

namespace {

ShaderFilesPreloader g_preloader;

// No foliage effect file comes near this; a larger one is not read.
constexpr int32_t kMaxShaderFileBytes = 16 << 20;

// The name and extension of a path: what follows its last separator.
const char* fileNamePart(const char* path) {
  // Both separators count, so "fx\FoliageShaders\Leaf.fx" and "fx/Leaf.fx" both give "Leaf.fx". A
  // path ending in a separator gives an empty name.
  const char* part = path;
  for (const char* c = path; *c != '\0'; ++c) {
    if (*c == '\\' || *c == '/') part = c + 1;
  }
  return part;
}

bool equalNoCase(const std::string& a, const char* b) {
  size_t length = std::strlen(b);
  if (a.size() != length) return false;
  for (size_t i = 0; i < length; ++i) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char above 0x7f can hold.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>* data) {
  data->clear();
  CInStreamFile file;
  if (!file.open(path.c_str(), true)) return false;
  // The size is found by seeking to the end and asking for the position, so the file must be
  // rewound before the read. An empty file succeeds with empty data; a short read clears the
  // buffer, so partial text is never kept.
  if (file.seek(0, 2) == 0) return false;
  int32_t size = file.tell();
  if (size < 0 || size > kMaxShaderFileBytes || file.seek(0, 0) == 0) return false;
  data->resize(static_cast<size_t>(size));
  if (size > 0 && file.read(data->data(), size) != size) {
    data->clear();
    return false;
  }
  return true;
}

}  // namespace

IShaderFilesPreloader* g_shaderFilesPreloader = &g_preloader;

ShaderFilesPreloader& shaderFilesPreloader() { return g_preloader; }

const std::vector<std::string>& ShaderFilesPreloader::GetFileList() {
  static const std::vector<std::string> names = {
      "CompileCommands.fx", "ArborKit.fx", "Utility.fx",   "Branch.fx",
      "Leaf.fx",            "Frond.fx",    "Billboard.fx", "Overlay.fx",
      "FrondBranchShadows.fx", "LeafShadows.fx", "GrassKit.fx"};
  return names;
}

void ShaderFilesPreloader::addFileName(const std::string& name) {
  // The cap keeps the index of a name inside m_cache, which has kShaderFileCount slots.
  if (static_cast<int32_t>(m_fileNames.size()) >= kShaderFileCount) return;
  m_fileNames.push_back(name);
}

void ShaderFilesPreloader::preload() {
  if (!m_fileNames.empty()) return;
  for (const std::string& name : GetFileList()) addFileName(name);
  // The buffers are created before the reads, so a failed read leaves an empty buffer at its index
  // and later files keep theirs.
  m_fileData.assign(m_fileNames.size(), {});
  for (size_t i = 0; i < m_fileNames.size(); ++i) {
    readWholeFile(kFoliageShaderFolder + m_fileNames[i], &m_fileData[i]);
  }
  m_loadedCount = static_cast<int32_t>(m_fileNames.size());
  m_cacheCount = m_loadedCount;
}

void ShaderFilesPreloader::release() {
  for (SCacheSlot& slot : m_cache) {
    if (slot.compiled != nullptr) {
      CMini3D::lockRender();
      slot.compiled.reset();
      CMini3D::unlockRender();
    }
    slot.macros.clear();
  }
  m_fileNames.clear();
  m_fileData.clear();
  m_loadedCount = 0;
  m_cacheCount = 0;
}

const uint8_t* ShaderFilesPreloader::findPreloadedFile(const char* path, uint32_t* size) const {
  if (path == nullptr) return nullptr;
  const char* name = fileNamePart(path);
  for (size_t i = 0; i < m_fileNames.size() && i < m_fileData.size(); ++i) {
    if (equalNoCase(m_fileNames[i], name)) {
      // The returned bytes belong to m_fileData and stay valid until release(). They have no
      // terminating zero, so callers need the size.
      if (size != nullptr) *size = static_cast<uint32_t>(m_fileData[i].size());
      // An empty buffer still answers (the file was registered but missing).
      static const uint8_t kEmpty = 0;
      return m_fileData[i].empty() ? &kEmpty : m_fileData[i].data();
    }
  }
  return nullptr;
}

CompiledEffect ShaderFilesPreloader::getCompiledEffect(const char* fileName,
                                                       const std::vector<std::string>& macros) {
  const char* name = fileNamePart(fileName);
  for (size_t i = 0; i < m_fileNames.size() && i < static_cast<size_t>(kShaderFileCount); ++i) {
    if (!equalNoCase(m_fileNames[i], name)) continue;
    SCacheSlot& slot = m_cache[i];
    // A hit needs a buffer as well as an equal list: after a failed compilation the list is stored
    // but the buffer is null, so the same request compiles again.
    if (slot.compiled != nullptr && slot.macros == macros) return slot.compiled;
    // The old buffer goes with its macro list: it must never be handed out
    // for the new list, whether or not the new compilation succeeds.
    slot.macros = macros;
    slot.compiled.reset();
    uint32_t size = 0;
    const uint8_t* source = findPreloadedFile(m_fileNames[i].c_str(), &size);
    // The array points into the strings of slot.macros, so that list must not change until
    // compileEffect() returns.
    std::vector<SEffectMacro> array = buildEffectMacros(slot.macros);
    ShaderIncludeHandler include;
    std::string compiled;
    std::string errors;
    ++m_compileCount;
    if (source == nullptr ||
        !compileEffect(reinterpret_cast<const char*>(source), size, m_fileNames[i].c_str(),
                       array.data(), &include, &compiled, &errors)) {
      continue;
    }
    slot.compiled = std::make_shared<const std::string>(std::move(compiled));
    return slot.compiled;
  }
  return nullptr;
}

HRESULT ShaderIncludeHandler::open(uint32_t, const char* fileName, const void*, const void** data,
                                   uint32_t* bytes) {
  std::string path = std::string(kFoliageShaderFolder) + (fileName != nullptr ? fileName : "");
  uint32_t size = 0;
  // The lookup cuts the path back to its last part, so a folder inside the requested name plays no
  // role.
  const uint8_t* found = g_preloader.findPreloadedFile(path.c_str(), &size);
  if (found == nullptr) return 2;
  *data = found;
  *bytes = size;
  return kResultOk;
}

// There is nothing to free: open() lent a pointer into the preloader's own memory.
HRESULT ShaderIncludeHandler::close(const void*) { return kResultOk; }

std::vector<SEffectMacro> buildEffectMacros(const std::vector<std::string>& macros) {
  std::vector<SEffectMacro> array;
  // The list {"A", "1", "B"} becomes A/"1", B/"" and the closing null pair; an empty list gives
  // the null pair alone.
  for (size_t i = 0; i < macros.size(); i += 2) {
    array.push_back({macros[i].c_str(), i + 1 < macros.size() ? macros[i + 1].c_str() : ""});
  }
  array.push_back({nullptr, nullptr});
  return array;
}
