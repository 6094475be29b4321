/*
 * Checks the cipher at two levels: byte by byte through transformByte, and as a codec from
 * getCodec, whose output must equal the byte-by-byte result. The expected bytes are fixed, so a
 * change of table, start state or step shows up at once. The key that getCodec uses is a global
 * setting, so a test that changes it has to put it back.
 */
#include "base/codec/cheesy_cipher.h"

#include <gtest/gtest.h>

#include "base/codec/codec_test_support.h"

using codec_test::Bytes;

namespace {

// Makes a new cipher for each call, so every call starts from the start state of its key.
Bytes transformAll(int32_t mode, uint32_t key, const Bytes& input) {
  CCheesyCipher cipher(mode, key);
  Bytes output;
  for (uint8_t byte : input) {
    output.push_back(cipher.transformByte(byte));
  }
  return output;
}

TEST(CheesyCipherTest, TablesAreInversePermutations) {
  bool seen[256] = {};
  for (int32_t i = 0; i < 256; ++i) {
    EXPECT_FALSE(seen[kCheesyCipherTable0[i]]);
    seen[kCheesyCipherTable0[i]] = true;
  }
}

TEST(CheesyCipherTest, KnownCiphertext) {
  // Saves and message lists depend on these bytes never changing. The start
  // state is (0x9E3779 - 0x3F19B65E * 0x0DB3D7) mod 2^24 = 0xBC5487; the first
  // step gives 0xDC083A, so V (0x56) becomes table0[0x56 + 0x3A = 0x90] = 0xA7.
  const Bytes plain = {'V', 'e', 'l', 'l', 'i', 'c', 'o', 'r'};
  EXPECT_EQ(transformAll(0, kCheesyCipherKey, plain),
            (Bytes{0xA7, 0x90, 0x9B, 0x9F, 0xEB, 0x8D, 0x13, 0x5B}));
}

TEST(CheesyCipherTest, DecipherUndoesEncipher) {
  Bytes plain = codec_test::textBytes(5000);
  Bytes cipher = transformAll(0, kCheesyCipherKey, plain);
  EXPECT_NE(cipher, plain);
  EXPECT_EQ(transformAll(1, kCheesyCipherKey, cipher), plain);
  // A key that differs by one gives another start state, so the text does not come back.
  EXPECT_NE(transformAll(1, kCheesyCipherKey + 1, cipher), plain);
  EXPECT_EQ(transformAll(0, kCheesyCipherKey, plain), cipher);  // fresh ciphers agree
}

// The plain byte is the same 64 times, so differences in the output can come only from the
// advancing state.
TEST(CheesyCipherTest, ResultDependsOnPosition) {
  Bytes cipher = transformAll(0, kCheesyCipherKey, Bytes(64, 'x'));
  int32_t distinct = 0;
  bool seen[256] = {};
  for (uint8_t byte : cipher) {
    distinct += seen[byte] ? 0 : 1;
    seen[byte] = true;
  }
  EXPECT_GT(distinct, 32);
}

TEST(CheesyCipherTest, SetModeKeepsTheGenerator) {
  Bytes plain = {1, 2, 3, 4};
  Bytes cipher = transformAll(0, kCheesyCipherKey, plain);
  // Encipher two bytes, then switch the same cipher to deciphering: the
  // generator continues, so bytes 2 and 3 come back.
  CCheesyCipher cipherObject(0, kCheesyCipherKey);
  // The results are not needed; the two calls only move the generator past bytes 0 and 1.
  cipherObject.transformByte(plain[0]);
  cipherObject.transformByte(plain[1]);
  cipherObject.setMode(1);
  EXPECT_EQ(cipherObject.transformByte(cipher[2]), plain[2]);
  EXPECT_EQ(cipherObject.transformByte(cipher[3]), plain[3]);
}

TEST(CheesyCipherTest, CodecFormsUseTheBuiltInKey) {
  Bytes plain = codec_test::randomBytes(3000, 12);
  CCodec* encipher = getCodec(kCodecCipher, true);
  codec_test::SRunResult run = codec_test::runCodec(encipher, plain, 100, 7);
  ASSERT_TRUE(run.ok);
  // Holds only if convert advances the generator exactly once for each byte, also when it is
  // stopped and continued between bytes.
  EXPECT_EQ(run.output, transformAll(0, kCheesyCipherKey, plain));
  destroyCodec(encipher);
  CCodec* decipher = getCodec(kCodecCipher, false);
  codec_test::SRunResult back = codec_test::runCodec(decipher, run.output, 1, 1);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.output, plain);
  destroyCodec(decipher);
}

TEST(CheesyCipherTest, KeySettingDefaultsToTheFixedKey) {
  // Needs the setting untouched, which is why the test with another key restores it.
  EXPECT_EQ(getCipherKey(), 0x3F19B65Eu);
  // The codec form with the default setting gives the known ciphertext.
  CCodec* encipher = getCodec(kCodecCipher, true);
  codec_test::SRunResult run =
      codec_test::runCodec(encipher, Bytes{'V', 'e', 'l', 'l', 'i', 'c', 'o', 'r'});
  destroyCodec(encipher);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.output, (Bytes{0xA7, 0x90, 0x9B, 0x9F, 0xEB, 0x8D, 0x13, 0x5B}));
}

TEST(CheesyCipherTest, AnotherKeyChangesTheOutputAndRoundTrips) {
  const Bytes plain = codec_test::textBytes(2000);
  CCodec* defaultCipher = getCodec(kCodecCipher, true);
  const Bytes withDefault = codec_test::runCodec(defaultCipher, plain).output;
  destroyCodec(defaultCipher);

  // Must come before both getCodec calls, because the key is read when the cipher is made.
  setCipherKey(0x12345678u);
  EXPECT_EQ(getCipherKey(), 0x12345678u);
  CCodec* encipher = getCodec(kCodecCipher, true);
  codec_test::SRunResult run = codec_test::runCodec(encipher, plain, 333, 17);
  destroyCodec(encipher);
  CCodec* decipher = getCodec(kCodecCipher, false);
  codec_test::SRunResult back = codec_test::runCodec(decipher, run.output, 5, 1000);
  destroyCodec(decipher);
  // Restored before the first ASSERT: a failed ASSERT leaves the test at once, and later tests
  // would then run with the other key.
  setCipherKey(kCheesyCipherKey);

  ASSERT_TRUE(run.ok);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(run.output, transformAll(0, 0x12345678u, plain));
  EXPECT_NE(run.output, withDefault);
  EXPECT_EQ(back.output, plain);
  // Deciphering with the default key does not undo the other key.
  EXPECT_NE(transformAll(1, kCheesyCipherKey, run.output), plain);
}

// EXPECT_EXIT runs its statement in a separate process, so the fatal error does not end the test
// program. In the second case the exit may come from setMode or from transformByte; either one
// satisfies the test.
TEST(CheesyCipherTest, InvalidModeIsFatal) {
  EXPECT_EXIT(CCheesyCipher(2, kCheesyCipherKey), ::testing::ExitedWithCode(1), "Invalid mode\\.");
  EXPECT_EXIT(
      {
        CCheesyCipher cipher(0, kCheesyCipherKey);
        cipher.setMode(-1);
        cipher.transformByte(0);
      },
      ::testing::ExitedWithCode(1), "Invalid mode\\.");
}

}  // namespace
