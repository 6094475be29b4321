/*
 * Builds texture files in memory by appending to one growing byte vector. The wider integer
 * writers break a value down to single bytes, low byte first, so the result does not depend on the
 * host's byte order. The whole-file call writes version, dependency list, header and texels in
 * that order, and the block helpers each fill a temporary writer whose bytes the caller can pass
 * on as texels.
 */
#include "render_fixtures/texture_writer.h"

namespace render_fixtures {

void CTextureWriter::u8(uint8_t v) { bytes.push_back(v); }

void CTextureWriter::u16(uint16_t v) {
  u8(static_cast<uint8_t>(v));
  u8(static_cast<uint8_t>(v >> 8));
}

void CTextureWriter::u32(uint32_t v) {
  u16(static_cast<uint16_t>(v));
  u16(static_cast<uint16_t>(v >> 16));
}

void CTextureWriter::raw(const std::vector<uint8_t> &data) {
  bytes.insert(bytes.end(), data.begin(), data.end());
}

void CTextureWriter::dependencyList(const std::vector<std::string> &names) {
  for (int i = 0; i < 16; ++i)
    u8(static_cast<uint8_t>(0xA0 + i));
  for (const std::string &name : names) {
    for (char c : name)
      u8(static_cast<uint8_t>(c));
    u8(0);
    for (int i = 0; i < 16; ++i)
      u8(static_cast<uint8_t>(0xB0 + i));
  }
  u8(0);
  // The filler counts from the start of the vector, not of the list. After the 4-byte version an
  // empty list takes 16 + 1 bytes, reaching 21, so three zeros bring it to 24.
  while (bytes.size() % 4 != 0)
    u8(0);
}

void CTextureWriter::header(const STextureHeader &h) {
  u32(static_cast<uint32_t>(h.format));
  u32(static_cast<uint32_t>(h.width));
  u32(static_cast<uint32_t>(h.height));
  u32(static_cast<uint32_t>(h.transparency));
  u32(static_cast<uint32_t>(h.lastMip));
  u32(static_cast<uint32_t>(h.word5));
  u32(static_cast<uint32_t>(h.word6));
}

void CTextureWriter::file(const STextureHeader &h,
                          const std::vector<uint8_t> &texels,
                          const std::vector<std::string> &dependencies,
                          uint32_t version) {
  u32(version);
  dependencyList(dependencies);
  header(h);
  raw(texels);
}

std::vector<uint8_t> dxtColourBlock(uint16_t colour0, uint16_t colour1,
                                    uint32_t indices) {
  CTextureWriter w;
  w.u16(colour0);
  w.u16(colour1);
  w.u32(indices);
  return w.bytes;
}

std::vector<uint8_t> dxt3Block(uint64_t alphas, uint16_t colour0,
                               uint16_t colour1, uint32_t indices) {
  CTextureWriter w;
  w.u32(static_cast<uint32_t>(alphas));
  w.u32(static_cast<uint32_t>(alphas >> 32));
  w.raw(dxtColourBlock(colour0, colour1, indices));
  return w.bytes;
}

std::vector<uint8_t> dxt5Block(uint8_t alpha0, uint8_t alpha1,
                               uint64_t alphaIndices, uint16_t colour0,
                               uint16_t colour1, uint32_t indices) {
  CTextureWriter w;
  w.u8(alpha0);
  w.u8(alpha1);
  // Six bytes carry 16 x 3 = 48 bits, lowest first; the top 16 bits of the argument are dropped.
  for (int i = 0; i < 6; ++i)
    w.u8(static_cast<uint8_t>(alphaIndices >> (8 * i)));
  w.raw(dxtColourBlock(colour0, colour1, indices));
  return w.bytes;
}

} // namespace render_fixtures
