#pragma once

// The cinemat writer: emits a streaming cinemat (".cinemat") field by field,
// little-endian, in the layouts of versions 8, 9 and 10 (9 and 10 are the
// same layout): version, frame count, frames per second, the two header
// vectors (version 8 only), the 64-byte room mask, the track count; per
// track the name padded with zeros so that it and its terminator fill a
// multiple of 4 bytes, the element count and the bone id / index pairs; per
// frame the two vectors (version 9 on), then per track the 68-byte camera
// part (camera track only: field-of-view word, unused word, room mask), the
// 20-byte element and the bone elements.
//
// Every field is written as given, so a description can also hold the
// damaged forms a loader must refuse. Used by tests and the sample content.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

/// A position and three angles (32767 stands for pi).
struct SCinematWriterElement {
  float position[3] = {0, 0, 0};
  int16_t angles[3] = {0, 0, 0};
};

struct SCinematWriterFrame {
  float vector1[3] = {0, 0, 0};
  float vector2[3] = {0, 0, 0};
  uint16_t fieldOfViewWord = 2048;  ///< camera track: word / 2048 x 18
  std::array<uint8_t, 64> roomMask = {};
  /// Per track: its element, then its bone elements.
  std::vector<std::vector<SCinematWriterElement>> tracks;
};

struct SCinematWriterTrack {
  std::string name;
  bool camera = false;  ///< the camera part is written in each frame
  std::vector<std::pair<uint32_t, int32_t>> bones;  ///< bone id, bone index
};

struct SCinematDescription {
  int32_t version = 10;
  int32_t frameCount = -1;  ///< -1 writes frames.size()
  float framesPerSecond = 30.0f;
  float headerVector1[3] = {0, 0, 0};  ///< version 8 only
  float headerVector2[3] = {0, 0, 0};
  std::array<uint8_t, 64> roomMask = {};
  int32_t trackCount = -1;  ///< -1 writes tracks.size()
  std::vector<SCinematWriterTrack> tracks;
  std::vector<SCinematWriterFrame> frames;
};

/// The file's bytes.
std::string cinematBytes(const SCinematDescription& cinemat);
/// Writes the file; false when it cannot be written.
bool writeCinematFile(const SCinematDescription& cinemat, const std::string& path);
/// A frame for the description's tracks with every element at position
/// (base + track, 0, frame) and angles 0 (bones: (track, bone, frame)).
SCinematWriterFrame makeCinematFrame(const SCinematDescription& cinemat, int32_t frame);
