/*
 * Turns a short settings text plus the current strength, direction and time into bend matrices and
 * leaf angles. A load parses into a local array and commits to the members only once the whole
 * text has passed, so a failure part-way changes nothing but the error text. The strength and
 * direction setters only store their input; matrices and angles follow at the next Advance with
 * update set or the next successful load, as both end in recompute.
 */
#include "treekit/wind.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kDegrees = 57.29578f;

struct SWindKey {
  const char* name;
  float low;
  float high;
  bool integer;
};

// The row order is also the index order of the values array in LoadFromText, so a row added or
// moved here needs the same change there. The upper limits of the two counts equal the array sizes
// in the class, which keeps recompute's loops inside them.
constexpr SWindKey kKeys[] = {
    {"NumWindMatrices", 1, CArborWind::kMaxMatrices, true},
    {"NumLeafAngles", 1, CArborWind::kMaxLeafAngles, true},
    {"BendAngle", 0, 90, false},
    {"BendFrequency", 0, 20, false},
    {"GustAngle", 0, 90, false},
    {"GustFrequency", 0, 20, false},
    {"LeafRockAngle", 0, 90, false},
    {"LeafRockFrequency", 0, 20, false},
    {"LeafRustleAngle", 0, 90, false},
    {"LeafRustleFrequency", 0, 20, false},
};
constexpr int32_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

// Splits a line into its first word and the rest, trimmed.
void splitLine(const std::string& line, std::string& key, std::string& value) {
  size_t begin = line.find_first_not_of(" \t\r");
  if (begin == std::string::npos) {
    key.clear();
    value.clear();
    return;
  }
  size_t end = line.find_first_of(" \t\r", begin);
  key = line.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  value.clear();
  if (end == std::string::npos) return;
  begin = line.find_first_not_of(" \t\r", end);
  if (begin == std::string::npos) return;
  // Only the ends are trimmed: "BendAngle 1 2" gives the value "1 2", which parseNumber then
  // refuses.
  end = line.find_last_not_of(" \t\r");
  value = line.substr(begin, end - begin + 1);
}

// A whole-string number; false for trailing text, not-a-number or infinity.
bool parseNumber(const std::string& text, bool integer, float& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  if (integer) {
    const long value = std::strtol(text.c_str(), &end, 10);
    // The digits must run to the end, so "6.5" stops at the dot and fails. A number too large for
    // long comes back as the type's limit and falls to the range test.
    if (*end != '\0' || value < -1000000 || value > 1000000) return false;
    out = static_cast<float>(value);
    return true;
  }
  const float value = std::strtof(text.c_str(), &end);
  // NaN has to be refused here, because it would pass both range comparisons in LoadFromText.
  if (*end != '\0' || !std::isfinite(value)) return false;
  out = value;
  return true;
}

}  // namespace

// The matrices start as all zeros, which would collapse vertices to the origin; at the initial
// strength of 0 this turns them into identities.
CArborWind::CArborWind() { recompute(true, true); }

bool CArborWind::LoadFromText(const char* text, int32_t size) {
  m_error[0] = '\0';
  if (text == nullptr || size < 0) {
    std::snprintf(m_error, sizeof m_error, "no settings text");
    return false;
  }
  // Seeded with the current settings, so a key absent from the text keeps its present value. A key
  // given twice takes the later one.
  float values[kKeyCount] = {static_cast<float>(m_numMatrices), static_cast<float>(m_numLeafAngles), m_bendAngle,
                             m_bendFrequency, m_gustAngle, m_gustFrequency, m_rockAngle, m_rockFrequency,
                             m_rustleAngle, m_rustleFrequency};
  bool versionSeen = false;
  int32_t lineNumber = 0;
  int32_t at = 0;
  std::string key;
  std::string value;
  while (at < size) {
    int32_t end = at;
    while (end < size && text[end] != '\n') ++end;
    std::string line(text + at, static_cast<size_t>(end - at));
    at = end + 1;
    ++lineNumber;
    // The number parsers stop at a zero byte, so a 4 followed by one and then junk would otherwise
    // read as a plain 4.
    if (line.find('\0') != std::string::npos) {
      std::snprintf(m_error, sizeof m_error, "line %d: stray zero byte", lineNumber);
      return false;
    }
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    splitLine(line, key, value);
    if (key.empty()) continue;
    if (!versionSeen) {
      if (key != "ArborWind" || value != "1") {
        std::snprintf(m_error, sizeof m_error, "line %d: expected \"ArborWind 1\"", lineNumber);
        return false;
      }
      versionSeen = true;
      continue;
    }
    int32_t k = 0;
    while (k < kKeyCount && key != kKeys[k].name) ++k;
    float number = 0.0f;
    // The unknown-key test must come first, since kKeys[k] would then lie past the table.
    if (k == kKeyCount || !parseNumber(value, kKeys[k].integer, number) || number < kKeys[k].low ||
        number > kKeys[k].high) {
      std::snprintf(m_error, sizeof m_error, "line %d: bad setting", lineNumber);
      return false;
    }
    values[k] = number;
  }
  if (!versionSeen) {
    std::snprintf(m_error, sizeof m_error, "no \"ArborWind 1\" line");
    return false;
  }
  m_numMatrices = static_cast<int32_t>(values[0]);
  m_numLeafAngles = static_cast<int32_t>(values[1]);
  m_bendAngle = values[2];
  m_bendFrequency = values[3];
  m_gustAngle = values[4];
  m_gustFrequency = values[5];
  m_rockAngle = values[6];
  m_rockFrequency = values[7];
  m_rustleAngle = values[8];
  m_rustleFrequency = values[9];
  recompute(true, true);
  return true;
}

void CArborWind::SetStrength(float strength) {
  // Written as a negation so that NaN also becomes 0.
  if (!(strength > 0.0f)) strength = 0.0f;
  if (strength > 1.0f) strength = 1.0f;
  m_strength = strength;
}

void CArborWind::SetDirection(const float direction[3]) {
  const float length = std::sqrt(direction[0] * direction[0] + direction[2] * direction[2]);
  if (!(length >= 1e-6f)) return;
  m_direction[0] = direction[0] / length;
  m_direction[1] = 0.0f;
  m_direction[2] = direction[2] / length;
}

void CArborWind::GetDirection(float direction[3]) const {
  for (int32_t i = 0; i < 3; ++i) direction[i] = m_direction[i];
}

void CArborWind::Advance(float time, bool update, bool matricesOnly, const float cameraDirection[3]) {
  (void)cameraDirection;
  m_time = time;
  if (update) recompute(true, !matricesOnly);
}

const float* CArborWind::GetWindMatrix(int32_t i) const {
  if (i < 0 || i >= m_numMatrices) return nullptr;
  return m_matrices[i];
}

void CArborWind::recompute(bool matrices, bool leafAngles) {
  const double t = m_time;
  if (matrices) {
    // Bend about the horizontal axis up x direction = (dz, 0, -dx), which
    // tips +y toward the wind.
    const double ax = m_direction[2];
    const double az = -m_direction[0];
    for (int32_t i = 0; i < m_numMatrices; ++i) {
      const double phase = kTwoPi * i / m_numMatrices;
      // With BendAngle 12 at full strength the first term swings between 6 and 12 degrees and so
      // keeps its sign, while a GustAngle of 4 adds up to 4 degrees either way.
      const double degrees =
          m_strength * (m_bendAngle * (0.75 + 0.25 * std::sin(kTwoPi * m_bendFrequency * t + phase)) +
                        m_gustAngle * std::sin(kTwoPi * m_gustFrequency * t + 2.0 * phase));
      const double angle = degrees / kDegrees;
      const double c = std::cos(angle);
      const double s = std::sin(angle);
      const double k = 1.0 - c;
      // Column-vector rotation R about unit axis (ax, 0, az); stored
      // transposed for row vectors.
      const double r[3][3] = {{c + ax * ax * k, -az * s, ax * az * k},
                              {az * s, c, -ax * s},
                              {az * ax * k, ax * s, c + az * az * k}};
      float* m = m_matrices[i];
      for (int32_t row = 0; row < 3; ++row) {
        // The swapped indices do the transposing. Row 1 of m becomes (dx s, c, dz s), the image of
        // +y: about (0.156, 0.988, 0) for a 9 degree bend along +x.
        for (int32_t col = 0; col < 3; ++col) m[row * 4 + col] = static_cast<float>(r[col][row]);
        m[row * 4 + 3] = 0.0f;
      }
      m[12] = m[13] = m[14] = 0.0f;
      m[15] = 1.0f;
    }
  }
  if (leafAngles) {
    for (int32_t j = 0; j < m_numLeafAngles; ++j) {
      const double phase = kTwoPi * j / m_numLeafAngles;
      m_rock[j] = static_cast<float>(m_strength * m_rockAngle * std::sin(kTwoPi * m_rockFrequency * t + phase));
      m_rustle[j] = static_cast<float>(m_strength * m_rustleAngle * std::cos(kTwoPi * m_rustleFrequency * t + phase));
    }
  }
}
