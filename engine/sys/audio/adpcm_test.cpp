#include "sys/audio/adpcm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

SAdpcmFormat monoFormat() {
  SAdpcmFormat f;
  f.channels = 1;
  f.blockAlign = 134;
  f.samplesPerBlock = 256;
  setStandardAdpcmCoefficients(f);
  return f;
}

TEST(Adpcm, BlockSizesMatchTheSampleFileKinds) {
  SAdpcmFormat f = monoFormat();
  EXPECT_EQ(adpcmFramesInBlock(f, 134), 256);
  f.channels = 2;
  EXPECT_EQ(adpcmFramesInBlock(f, 268), 256);
  EXPECT_EQ(adpcmFramesInBlock(f, 13), 0);  // shorter than the 14-byte header
  EXPECT_EQ(adpcmFramesInBlock(f, 14 + 4), 6);  // short last block: 2 + 4 code frames
}

TEST(Adpcm, DecodesAHandMadeBlock) {
  // Predictor 0 (256, 0): each sample is sample1 + code x delta, delta adapts.
  SAdpcmFormat f = monoFormat();
  const uint8_t block[] = {0, 16, 0, 100, 0, 50, 0, 0x12, 0xF0};
  int16_t out[8] = {};
  ASSERT_EQ(decodeAdpcmBlock(f, block, sizeof(block), out, 8), 6);
  EXPECT_EQ(out[0], 50);   // sample 2 first
  EXPECT_EQ(out[1], 100);  // then sample 1
  EXPECT_EQ(out[2], 116);  // 100 + 1 x 16; delta 230 x 16 >> 8 = 14 -> 16
  EXPECT_EQ(out[3], 148);  // 116 + 2 x 16; delta stays 16
  EXPECT_EQ(out[4], 132);  // code 0xF = -1: 148 - 16
  EXPECT_EQ(out[5], 132);  // code 0
}

TEST(Adpcm, ExtraBytesCarryTheCoefficientTable) {
  uint8_t extra[kAdpcmExtraBytes] = {0x00, 0x01, 2, 0, 0x00, 0x01, 0, 0, 0x00, 0x02, 0x00, 0xFF};
  SAdpcmFormat f;
  ASSERT_TRUE(readAdpcmExtraBytes(f, extra));
  EXPECT_EQ(f.samplesPerBlock, 256);
  EXPECT_EQ(f.coefficientCount, 2);
  EXPECT_EQ(f.coefficient1[1], 512);
  EXPECT_EQ(f.coefficient2[1], -256);
  extra[2] = 9;
  EXPECT_FALSE(readAdpcmExtraBytes(f, extra));
}

TEST(Adpcm, DamagedPredictorDecodesSilence) {
  SAdpcmFormat f = monoFormat();
  std::vector<uint8_t> block(134, 0x77);
  block[0] = 7;
  std::vector<int16_t> out(256, 1);
  EXPECT_EQ(decodeAdpcmBlock(f, block.data(), 134, out.data(), 256), 256);
  for (int16_t s : out) EXPECT_EQ(s, 0);
}

TEST(Adpcm, DamagedBlocksSaturateInsteadOfOverflowing) {
  // A block of nothing but code 7 grows the step size every sample: the
  // output must climb to full scale and stay there, never wrap.
  SAdpcmFormat f = monoFormat();
  std::vector<uint8_t> block(134, 0x77);
  block[0] = 0;
  block[1] = 0x00;  // delta 0x7F00
  block[2] = 0x7F;
  block[3] = block[4] = block[5] = block[6] = 0;
  std::vector<int16_t> out(256);
  ASSERT_EQ(decodeAdpcmBlock(f, block.data(), 134, out.data(), 256), 256);
  for (size_t i = 2; i < out.size(); ++i) EXPECT_EQ(out[i], 32767) << i;

  // Coefficients at their extremes with full-scale history: the prediction
  // exceeds 32 bits before the shift and must saturate, not change sign.
  SAdpcmFormat extreme = monoFormat();
  extreme.coefficient1[0] = -32768;
  extreme.coefficient2[0] = -32768;
  const uint8_t edge[] = {0, 16, 0, 0x00, 0x80, 0x00, 0x80, 0x00};
  int16_t two[4] = {};
  ASSERT_EQ(decodeAdpcmBlock(extreme, edge, sizeof(edge), two, 4), 4);
  EXPECT_EQ(two[2], 32767);
}

TEST(Adpcm, EncodedSineDecodesCloseToTheInput) {
  SAdpcmFormat f = monoFormat();
  f.channels = 2;
  f.blockAlign = 268;
  std::vector<int16_t> in(256 * 2);
  for (int32_t i = 0; i < 256; ++i) {
    in[i * 2] = static_cast<int16_t>(8000.0 * std::sin(i * 0.05));
    in[i * 2 + 1] = static_cast<int16_t>(-4000.0 * std::sin(i * 0.11));
  }
  std::vector<uint8_t> block(268);
  encodeAdpcmBlock(f, in.data(), 256, block.data());
  std::vector<int16_t> out(512);
  ASSERT_EQ(decodeAdpcmBlock(f, block.data(), 268, out.data(), 256), 256);
  for (int32_t i = 0; i < 512; ++i) EXPECT_NEAR(out[i], in[i], 400) << i;
}

}  // namespace
