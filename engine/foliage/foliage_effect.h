#pragma once

// The foliage layer's effect wrappers: an effect made from a preloaded
// foliage effect file and a define list, its techniques and its constants
// (sys/d3d9/effect.h underneath). Failures go to the foliage reporter with
// the texts the forest's callers know; only the booleans carry them out.
//
// Matrices: SetMatrix uploads the transpose of what it is given, SetMatrix
// with transposed false uploads it as given (sys/d3d9/effect.h fixes what a
// shader sees), SetModelviewProjectionMatrix uploads the stored transpose of
// view x projection.
//
// Threads: main thread, device calls under the render lock.

#include <cstdint>
#include <string>
#include <vector>

class CDeviceEffect;
class IRenderBaseTexture;
class CArbTexture;

class CArbEffect {
 public:
  CArbEffect() = default;
  ~CArbEffect();
  CArbEffect(const CArbEffect&) = delete;
  CArbEffect& operator=(const CArbEffect&) = delete;

  /// Creates the effect of a preloaded file (path or name) with the defines
  /// (name, value, ...). error receives the failure's text, empty on success:
  /// "Shader file [%s] does not exist\n" when the file is not preloaded,
  /// else the compiler's message.
  bool Load(const char* fileName, const std::vector<std::string>& defines, std::string* error);
  /// Uploads changed constants (inside a pass).
  bool CommitChanges();
  const std::string& fileName() const { return m_fileName; }
  CDeviceEffect* effect() const { return m_effect; }

 private:
  std::string m_fileName;
  CDeviceEffect* m_effect = nullptr;
};

class CArbTechnique {
 public:
  /// Looks the technique up by name (invalid when the effect lacks it).
  bool Init(CArbEffect* effect, const char* name);
  bool IsValid() const { return m_handle >= 0; }
  /// Selects the technique, begins it (state not saved) and its pass.
  bool Begin(int32_t pass = 0);
  /// Ends the pass and the technique.
  bool End();
  const std::string& name() const { return m_name; }

 private:
  CArbEffect* m_effect = nullptr;
  int32_t m_handle = -1;
  std::string m_name = "Uninitialized";
};

class CArbEffectConstant {
 public:
  /// Looks the constant up by name; two constants of one name share it.
  bool Init(CArbEffect* effect, const char* name);
  bool IsValid() const { return m_handle >= 0; }
  const std::string& name() const { return m_name; }

  bool Set1f(float x);
  bool Set2f(float x, float y);
  bool Set2fv(const float* xy);
  bool Set3fv(const float* xyz);
  bool Set4f(float x, float y, float z, float w);
  bool Set4fv(const float* xyzw);
  /// count float4 vectors.
  bool Set4fvArray(const float* vectors, uint32_t count);
  /// transposed true: the matrix's transpose is uploaded; false: as given.
  bool SetMatrix(const float* matrix, bool transposed = true);
  /// One element of a matrix array, as given.
  bool SetMatrixIndex(const float* matrix, uint32_t index);
  bool SetModelviewProjectionMatrix();
  bool SetTexture(const CArbTexture& texture);
  bool SetTexture(IRenderBaseTexture* texture);

  /// Stores the transpose of view x projection (4 x 4 each, row vectors)
  /// for SetModelviewProjectionMatrix.
  static void StoreModelviewProjection(const float* view, const float* projection);

 private:
  bool setFloats(const float* values, uint32_t count, const char* what);

  CArbEffect* m_effect = nullptr;
  int32_t m_handle = -1;
  std::string m_name = "Uninitialized";
};
