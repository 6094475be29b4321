#pragma once

// The tree kit's wind: N bend matrices that the foliage effect applies to
// branch, frond and leaf vertices by their wind indices and weights, and M
// leaf angles in two lists (rocking and rustling) for the leaf cards and
// meshes. The state is a pure function of the settings, the strength, the
// direction and the time given to Advance, so two winds with equal inputs
// give equal matrices.
//
// Settings text ("art\Forest\ArborWind.ini" by the forest), one "Key value"
// a line, '#' starts a comment; the first non-comment line must be
// "ArborWind 1". Keys (all optional, defaults in brackets):
//   NumWindMatrices n [6]        1 to 16
//   NumLeafAngles m [8]          1 to 64
//   BendAngle degrees [12]       largest bend at strength 1, 0 to 90
//   BendFrequency hz [0.35]      0 to 20
//   GustAngle degrees [4]        0 to 90
//   GustFrequency hz [1.3]       0 to 20
//   LeafRockAngle degrees [10]   0 to 90
//   LeafRockFrequency hz [0.8]   0 to 20
//   LeafRustleAngle degrees [6]  0 to 90
//   LeafRustleFrequency hz [3]   0 to 20
// An unknown key, a malformed line, a missing or wrong version line or a
// value out of its range fails the whole load and leaves the wind as it was.
//
// Matrices are row-major, for row vectors (p' = p x M), translation in the
// fourth row (always zero here): matrix i bends +y toward the wind direction
// by strength x (BendAngle x (0.75 + 0.25 sin(2 pi BendFrequency t + phase i))
// + GustAngle x sin(2 pi GustFrequency t + 2 phase i)) degrees, phase i =
// 2 pi i / N.
// Leaf angle j (degrees): rock = strength x LeafRockAngle x sin(2 pi
// LeafRockFrequency t + 2 pi j / M); rustle = strength x LeafRustleAngle x
// cos(2 pi LeafRustleFrequency t + 2 pi j / M).

#include <cstdint>

class CArborWind {
 public:
  static constexpr int32_t kMaxMatrices = 16;
  static constexpr int32_t kMaxLeafAngles = 64;

  CArborWind();

  /// Reads settings text of size bytes (need not be terminated); true when
  /// the whole text is valid, else false with the wind unchanged.
  bool LoadFromText(const char* text, int32_t size);
  /// The reason of the last failed load (empty after a success).
  const char* LastError() const { return m_error; }

  int32_t GetNumWindMatrices() const { return m_numMatrices; }
  int32_t GetNumLeafAngles() const { return m_numLeafAngles; }

  /// Strength 0 (calm) to 1 (the settings' full angles); clamped to 0..1.
  void SetStrength(float strength);
  float GetStrength() const { return m_strength; }
  /// Direction of the wind; only x and z count (normalised); a horizontal
  /// length below 1e-6 keeps the previous direction.
  void SetDirection(const float direction[3]);
  void GetDirection(float direction[3]) const;

  /// Moves the wind to time seconds. update: recompute the state (false
  /// only stores the time); matricesOnly: leave the two angle lists as they
  /// were. The forest calls (time, true, false, direction) every frame.
  /// cameraDirection is accepted for that call and not used by this wind.
  void Advance(float time, bool update, bool matricesOnly, const float cameraDirection[3]);
  float GetTime() const { return m_time; }

  /// Matrix i (16 floats) or null outside 0..N-1. Pointers stay valid for
  /// the wind's life (loads change N but not the storage).
  const float* GetWindMatrix(int32_t i) const;
  /// Rock and rustle angle lists, M degrees each.
  const float* GetLeafAngles1() const { return m_rock; }
  const float* GetLeafAngles2() const { return m_rustle; }

 private:
  void recompute(bool matrices, bool leafAngles);

  int32_t m_numMatrices = 6;
  int32_t m_numLeafAngles = 8;
  float m_bendAngle = 12.0f;
  float m_bendFrequency = 0.35f;
  float m_gustAngle = 4.0f;
  float m_gustFrequency = 1.3f;
  float m_rockAngle = 10.0f;
  float m_rockFrequency = 0.8f;
  float m_rustleAngle = 6.0f;
  float m_rustleFrequency = 3.0f;
  float m_strength = 0.0f;
  float m_direction[3] = {1.0f, 0.0f, 0.0f};
  float m_time = 0.0f;
  float m_matrices[kMaxMatrices][16] = {};
  float m_rock[kMaxLeafAngles] = {};
  float m_rustle[kMaxLeafAngles] = {};
  char m_error[96] = {};
};
