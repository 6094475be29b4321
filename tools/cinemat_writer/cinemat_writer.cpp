/*
 * Turns a cinemat description into bytes in memory and, on request, into a file. CBytes grows one
 * string and breaks wider values down to single bytes, so the result does not depend on the host's
 * byte order. cinematBytes walks header, tracks and frames in turn, with the version and each
 * track's camera flag deciding which optional pieces appear. makeCinematFrame sizes its lists from
 * the description's tracks, so those must be filled in before it is called.
 */
#include "cinemat_writer.h"

#include <cstring>
#include <fstream>

namespace {

class CBytes {
 public:
  void u8(uint8_t v) { m_text.push_back(static_cast<char>(v)); }
  void u16(uint16_t v) {
    u8(static_cast<uint8_t>(v & 0xFF));
    u8(static_cast<uint8_t>(v >> 8));
  }
  void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
  void u32(uint32_t v) {
    for (int32_t i = 0; i < 4; ++i) u8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void f32(float v) {
    uint32_t bits;
    memcpy(&bits, &v, 4);
    u32(bits);
  }
  void vec(const float* v) {
    for (int32_t i = 0; i < 3; ++i) f32(v[i]);
  }
  void mask(const std::array<uint8_t, 64>& m) {
    for (uint8_t b : m) u8(b);
  }
  void element(const SCinematWriterElement& e) {
    vec(e.position);
    for (int16_t a : e.angles) i16(a);
    // Pads the element from 18 bytes to 20.
    u16(0);
  }
  std::string& text() { return m_text; }

 private:
  std::string m_text;
};

}  // namespace

std::string cinematBytes(const SCinematDescription& cinemat) {
  CBytes out;
  out.i32(cinemat.version);
  // A negative count selects the real size; 0 or more is written as given, even where it disagrees
  // with the frames that follow.
  out.i32(cinemat.frameCount >= 0 ? cinemat.frameCount : static_cast<int32_t>(cinemat.frames.size()));
  out.f32(cinemat.framesPerSecond);
  if (cinemat.version < 9) {
    out.vec(cinemat.headerVector1);
    out.vec(cinemat.headerVector2);
  }
  out.mask(cinemat.roomMask);
  out.i32(cinemat.trackCount >= 0 ? cinemat.trackCount : static_cast<int32_t>(cinemat.tracks.size()));
  for (const SCinematWriterTrack& track : cinemat.tracks) {
    // The name and its terminator fill a multiple of four bytes.
    const size_t stored = (track.name.size() + 1 + 3) / 4 * 4;
    // The terminator has to fit too, so a 3-letter name takes 4 bytes and a 4-letter one takes 8.
    for (size_t i = 0; i < stored; ++i) out.u8(i < track.name.size() ? static_cast<uint8_t>(track.name[i]) : 0);
    out.i32(static_cast<int32_t>(track.bones.size()));
    for (const auto& bone : track.bones) {
      out.u32(bone.first);
      out.i32(bone.second);
    }
  }
  for (const SCinematWriterFrame& frame : cinemat.frames) {
    if (cinemat.version >= 9) {
      out.vec(frame.vector1);
      out.vec(frame.vector2);
    }
    for (size_t t = 0; t < cinemat.tracks.size(); ++t) {
      if (cinemat.tracks[t].camera) {
        out.u16(frame.fieldOfViewWord);
        out.u16(0);
        out.mask(frame.roomMask);
      }
      // The lists are indexed by track, so a frame must hold at least as many of them as the
      // description has tracks.
      const std::vector<SCinematWriterElement>& elements = frame.tracks[t];
      for (const SCinematWriterElement& e : elements) out.element(e);
    }
  }
  return out.text();
}

bool writeCinematFile(const SCinematDescription& cinemat, const std::string& path) {
  std::ofstream file(path, std::ios::binary);
  const std::string bytes = cinematBytes(cinemat);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in its failed state, so the write does nothing and this
  // returns false.
  return static_cast<bool>(file);
}

SCinematWriterFrame makeCinematFrame(const SCinematDescription& cinemat, int32_t frame) {
  SCinematWriterFrame out;
  out.vector1[0] = static_cast<float>(frame);
  out.vector2[1] = static_cast<float>(frame);
  for (size_t t = 0; t < cinemat.tracks.size(); ++t) {
    std::vector<SCinematWriterElement> elements(1 + cinemat.tracks[t].bones.size());
    elements[0].position[0] = static_cast<float>(t);
    elements[0].position[2] = static_cast<float>(frame);
    // Index 0 is the track's own element, so bones count from 1: bone 2 of track 1 in frame 5 sits
    // at (1, 2, 5).
    for (size_t b = 1; b < elements.size(); ++b) {
      elements[b].position[0] = static_cast<float>(t);
      elements[b].position[1] = static_cast<float>(b);
      elements[b].position[2] = static_cast<float>(frame);
    }
    out.tracks.push_back(elements);
  }
  return out;
}
