// CEffect: construction, lookups and reading the effect file.

#include <cstdio>

#include "base/core/string_utils.h"
#include "base/text/property_reader.h"
#include "effects/effect.h"
#include "effects/effect_file.h"
#include "effects/variable.h"

// The effect is itself a module, the root of the tree, so its own effect pointer leads back to
// itself. A count of -1 ends the render table, and with -1 in every entry render() finds no group
// to draw until cache() has filled the table.
CEffect::CEffect() {
  effect = this;
  enabled = true;
  for (SRenderGroup& g : m_renderTable) g.count = -1;
}

CEffect::~CEffect() {
  // The module list is the one place that names every module once, whatever
  // a damaged file did to the tree: delete through it, not through children.
  for (int32_t i = 0; i < m_moduleCount; ++i) m_modules[i]->dropChildren();
  dropChildren();
  for (int32_t i = 0; i < m_moduleCount; ++i) delete m_modules[i];
  m_moduleCount = 0;
  for (CPyrolumeVariable* v : m_variables) delete v;
  m_variables.clear();
}

CPyrolumeModule* CEffect::getModule(int32_t i) const { return i >= 0 && i < m_moduleCount ? m_modules[i] : nullptr; }

int32_t CEffect::getModuleIndex(const CPyrolumeModule* module) const {
  for (int32_t i = 0; i < m_moduleCount; ++i) {
    if (m_modules[i] == module) return i;
  }
  return -1;
}

// Ignores case and returns the first match in file order, so a later module of the same name is
// not found this way.
CPyrolumeModule* CEffect::getModuleByName(const char* text) const {
  for (int32_t i = 0; i < m_moduleCount; ++i) {
    if (strcmpNoCase(m_modules[i]->name, text) == 0) return m_modules[i];
  }
  return nullptr;
}

CPyrolumeVariable* CEffect::getVariable(int32_t i) const {
  if (i < 0) return getBuiltinVariable(i);
  return i < m_variables.count() ? m_variables[i] : nullptr;
}

// The inverse of getVariable(). Zero from the built-in lookup means "not a built-in", since
// built-ins have negative indices; the const_cast is only there for the parameter type of find().
int32_t CEffect::getVariableIndex(const CPyrolumeVariable* variable) const {
  const int32_t builtin = getBuiltinVariableIndex(variable);
  if (builtin != 0) return builtin;
  const int32_t at = m_variables.find(const_cast<CPyrolumeVariable*>(variable));
  return at >= 0 ? at : -1;
}

// Built-ins from -2 to -7 are tried first, so one of them hides a file variable of the same name.
// -1 stays out of that range because it means not found.
int32_t CEffect::getVariableIndexByName(const char* text) const {
  for (int32_t i = -2; i >= -7; --i) {
    if (strcmpNoCase(getBuiltinVariable(i)->name, text) == 0) return i;
  }
  for (int32_t i = 0; i < m_variables.count(); ++i) {
    if (strcmpNoCase(m_variables[i]->name, text) == 0) return i;
  }
  return -1;
}

int32_t CEffect::getMemorySize() const {
  int32_t size = static_cast<int32_t>(sizeof(*this));
  for (int32_t i = 0; i < m_moduleCount; ++i) size += m_modules[i]->getMemorySize();
  for (const CPyrolumeVariable* v : m_variables) size += v->getMemorySize();
  return size + m_frames.getMemorySize();
}

void CEffect::forgetVariable(const CPyrolumeVariable* variable) {
  for (CPyrolumeVariable* v : m_variables) v->forgetVariable(variable);
  m_frames.forgetVariable(variable);
  for (int32_t i = 0; i < m_moduleCount; ++i) m_modules[i]->forgetVariable(variable);
}

// Works in two passes: the declarations create every variable, then the data blocks fill them in
// the same order, so a variable's data can refer to one declared later. After a failure the
// variables made so far stay in m_variables, where the destructor deletes them.
bool CEffect::readVariables(CReader& reader, String& error) {
  int32_t count = 0;
  if (!reader.readInt("variableCount", count, error)) return false;
  if (count < 0 || count > 65536) {
    error.sprintf("variableCount %d is outside 0 to 65536", count);
    return false;
  }
  char key[48];
  if (!readEffectBlockStart(reader, "variableDeclarations", error)) return false;
  for (int32_t i = 0; i < count; ++i) {
    String varName;
    int32_t type = 0;
    std::snprintf(key, sizeof(key), "variable_%d_name", i);
    if (!reader.readString(key, varName, error)) return false;
    std::snprintf(key, sizeof(key), "variable_%d_type", i);
    if (!reader.readInt(key, type, error)) return false;
    CPyrolumeVariable* v = createVariable(this, type);
    v->name = varName;
    m_variables.add(v);
  }
  if (!reader.readBlockEnd(error)) return false;
  if (!readEffectBlockStart(reader, "variableData", error)) return false;
  for (CPyrolumeVariable* v : m_variables) {
    if (!readEffectBlockStart(reader, nullptr, error) || !v->read(reader, error) || !reader.readBlockEnd(error)) {
      return false;
    }
  }
  return reader.readBlockEnd(error);
}

// Declares all modules before reading the data of any, as readVariables() does, so a child named
// in that data already exists whatever its position. The limit on count also keeps the fixed
// arrays of checkTree() and removeOldOrientModules() large enough.
bool CEffect::readModules(CReader& reader, String& error) {
  int32_t count = 0;
  if (!reader.readInt("moduleCount", count, error)) return false;
  if (count < 0 || count > kMaxEffectModules) {
    error.sprintf("moduleCount %d is outside 0 to %d", count, kMaxEffectModules);
    return false;
  }
  char key[48];
  if (!readEffectBlockStart(reader, "moduleDeclarations", error)) return false;
  for (int32_t i = 0; i < count; ++i) {
    String moduleName;
    int32_t type = 0;
    std::snprintf(key, sizeof(key), "module_%d_name", i);
    if (!reader.readString(key, moduleName, error)) return false;
    std::snprintf(key, sizeof(key), "module_%d_type", i);
    if (!reader.readInt(key, type, error)) return false;
    CPyrolumeModule* module = createModule(this, type);
    if (module == nullptr) {
      error = "Invalid module type";
      return false;
    }
    module->name = moduleName;
    module->index = i;
    // The count grows with each module, so after a failed read the destructor deletes exactly
    // those created.
    m_modules[m_moduleCount++] = module;
  }
  if (!reader.readBlockEnd(error)) return false;
  if (!readEffectBlockStart(reader, "moduleData", error)) return false;
  for (int32_t i = 0; i < m_moduleCount; ++i) {
    m_modules[i]->index = i;
    if (!readEffectBlockStart(reader, nullptr, error) || !m_modules[i]->read(reader, error) ||
        !reader.readBlockEnd(error)) {
      return false;
    }
  }
  return reader.readBlockEnd(error);
}

bool CEffect::checkTree(String& error) {
  // Every module is claimed by at most one parent (the module reader makes
  // sure), so a walk from the effect meets each module at most once; one it
  // misses would never be processed, drawn or owned.
  bool reached[kMaxEffectModules] = {};
  const CPyrolumeModule* stack[kMaxEffectModules + 1];
  int32_t top = 0;
  // The walk keeps its own stack. With effect -> {0, 1} and 0 -> {2} it pops the effect, pushes 0
  // and 1, pops 1, pops 0, then pushes and pops 2. The effect is not in m_modules and has no flag
  // in reached.
  stack[top++] = this;
  while (top > 0) {
    const CPyrolumeModule* m = stack[--top];
    for (int32_t i = 0; i < m->childCount; ++i) {
      reached[m->children[i]->index] = true;
      stack[top++] = m->children[i];
    }
  }
  for (int32_t i = 0; i < m_moduleCount; ++i) {
    if (!reached[i]) {
      error.sprintf("Module %d ('%s') is not reached from the effect", i, m_modules[i]->name.c_str());
      return false;
    }
  }
  return true;
}

// Render groups hold positions in m_modules, so this renumbering has to come before cache(). With
// modules 0 to 4, where 2 is the orienter and 3 its child, subtree is {2, 3}, kept ends at 3 and
// old module 4 becomes index 2.
void CEffect::removeOldOrientModules() {
  for (int32_t i = 0; i < m_moduleCount;) {
    CPyrolumeModule* root = m_modules[i];
    if (root->getType() != eModule_OrientWithVelocity) {
      ++i;
      continue;
    }
    // Take the whole subtree out of the list, then delete it through its root.
    const CPyrolumeModule* subtree[kMaxEffectModules];
    int32_t n = 0;
    subtree[n++] = root;
    // The array is its own queue: n grows while k catches up, until there is no child left to add.
    for (int32_t k = 0; k < n; ++k) {
      for (int32_t c = 0; c < subtree[k]->childCount; ++c) subtree[n++] = subtree[k]->children[c];
    }
    int32_t kept = 0;
    for (int32_t j = 0; j < m_moduleCount; ++j) {
      bool removed = false;
      for (int32_t k = 0; k < n && !removed; ++k) removed = subtree[k] == m_modules[j];
      if (!removed) {
        m_modules[kept] = m_modules[j];
        m_modules[kept]->index = kept;
        ++kept;
      }
    }
    for (int32_t j = kept; j < m_moduleCount; ++j) m_modules[j] = nullptr;
    m_moduleCount = kept;
    if (root->parent != nullptr) root->parent->removeChild(root);
    delete root;
    // Positions have shifted, so the scan starts again; each removal shortens the list, so this
    // comes to an end.
    i = 0;
  }
}

// Returns false at the first problem, with the object partly filled. The modules are read before
// the effect's own module block because that block names its children among them, and checkTree()
// needs both.
bool CEffect::read(CReader& reader, String& error) {
  int32_t version = 0;
  if (!reader.readInt("version", version, error)) return false;
  if (version < kEffectFileOldestVersion || version > kEffectFileVersion) {
    error.sprintf("Invalid version %d.  Current version is %d.", version, kEffectFileVersion);
    return false;
  }
  setEffectFileVersion(version);
  if (!reader.readFloat("duration", duration, error)) return false;
  depthBias = 0.0f;
  if (version >= 32 && !reader.readFloat("depthBias", depthBias, error)) return false;
  if (!readVariables(reader, error)) return false;
  m_frames.owner = this;
  if (!m_frames.read(reader, error)) return false;
  if (!readModules(reader, error)) return false;
  if (!CPyrolumeModule::read(reader, error)) return false;
  if (!checkTree(error)) return false;
  frame = m_frames.getFrame(0);
  // Version 14 loses its orienter modules, version 15 keeps them. The tree has been checked by
  // now, so collecting a subtree cannot meet a module twice.
  if (version < 15) removeOldOrientModules();
  return true;
}
