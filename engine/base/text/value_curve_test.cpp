/*
 * These tests fix what five curve types compute and how they are stored: waveforms, 2D texture
 * transforms, key-frame curves, colour curves and dynamic floats. Two paths recur. Binary input is
 * assembled word by word in a byte builder and read through a memory stream, while text output is
 * written, compared character by character and read back into a new object. The same small
 * waveform and ramp helpers feed the direct tests and the types that embed them, so a change in a
 * waveform's layout also reaches the transform and dynamic float tests.
 */
#include "base/text/value_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "base/io/memory_stream.h"

namespace {

// Little-endian words, field by field, as the binary forms store them.
class CBinaryBuilder {
 public:
  // Shifting an unsigned copy keeps negative values well defined and puts the low byte first on
  // any host: 1 becomes 1, 0, 0, 0 and -1 becomes four bytes of 255.
  CBinaryBuilder& word(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
    return *this;
  }
  // The float's bit pattern is copied, not its value converted, so a NaN or a huge number reaches
  // the reader intact. For example 1.0 is 0x3f800000 and is stored as 00 00 80 3f.
  CBinaryBuilder& real(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return word(static_cast<int32_t>(u));
  }
  // A stored waveform takes six words, 24 bytes, and starts with its own version word 1. That word
  // is present even when the waveform sits inside a transform or a dynamic float, which have
  // version words of their own.
  CBinaryBuilder& wave(int32_t type, float bias, float amplitude, float frequency, float phase) {
    return word(1).word(type).real(bias).real(amplitude).real(frequency).real(phase);
  }
  std::vector<uint8_t> bytes;
};

SWaveformControl makeWave(EWaveType type, float bias, float amplitude, float frequency, float phase = 0.0f) {
  SWaveformControl w;
  w.type = type;
  w.bias = bias;
  w.amplitude = amplitude;
  w.frequency = frequency;
  w.phaseShift = phase;
  return w;
}

// The bytes are copied into a string by length because the stream is gone once the function
// returns. The check is an EXPECT, since the ASSERT macros only work in functions that return
// void.
std::string writeToText(const auto& value) {
  COutStreamMemory out;
  EXPECT_TRUE(value.writeText(&out));
  return std::string(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getLength()));
}

// The length passed leaves out the string's terminator, so the reader meets the end of the stream
// right after the last character. The stream lives only for this call, which lets callers pass a
// temporary string.
template <typename T>
bool readFromText(T& value, const std::string& text, String& error) {
  CInStreamMemory in(text.data(), static_cast<int32_t>(text.size()));
  return value.readText(&in, error);
}

// --- SWaveformControl -------------------------------------------------------

struct SWaveCase {
  EWaveType type;
  float t;
  float expected;
};

TEST(ValueCurve, WaveShapesOverOnePeriod) {
  // Bias 0, amplitude 1, frequency 1: the value is the shape itself.
  const SWaveCase cases[] = {
      {eWaveType_Constant, 0.3f, 0.0f}, {eWaveType_Saw, 0.25f, 0.25f},     {eWaveType_Saw, 1.0f, 0.0f},
      {eWaveType_Square, 0.25f, 0.0f},  {eWaveType_Square, 0.75f, 1.0f},   {eWaveType_Sine, 0.0f, 0.0f},
      {eWaveType_Triangle, 0.25f, 0.5f}, {eWaveType_Triangle, 0.5f, 1.0f}, {eWaveType_Triangle, 0.75f, 0.5f},
      {eWaveType_OnOnOff, 0.6f, 1.0f},  {eWaveType_OnOnOff, 0.7f, 0.0f},   {eWaveType_OffOffOn, 0.6f, 0.0f},
      {eWaveType_OffOffOn, 0.7f, 1.0f},
  };
  for (const SWaveCase& c : cases) {
    EXPECT_FLOAT_EQ(makeWave(c.type, 0.0f, 1.0f, 1.0f).evaluate(c.t), c.expected) << "type " << c.type << " t " << c.t;
  }
  // A quarter turn has no exact float value, so the peak of the sine is compared with an absolute
  // tolerance.
  EXPECT_NEAR(makeWave(eWaveType_Sine, 0.0f, 1.0f, 1.0f).evaluate(0.25f), 1.0f, 1e-6f);
}

TEST(ValueCurve, SawWithAmplitudeTwo) {
  const SWaveformControl saw = makeWave(eWaveType_Saw, 0.0f, 2.0f, 1.0f);
  EXPECT_FLOAT_EQ(saw.evaluate(0.5f), 1.0f);
  EXPECT_FLOAT_EQ(saw.evaluate(1.0f), 0.0f);
}

TEST(ValueCurve, WaveBiasPhaseAndUnknownType) {
  // The phase is added after time is multiplied by frequency: 2 * 0 + 0.25 = 0.25, and the saw
  // then gives 3 + 2 * 0.25 = 3.5.
  EXPECT_FLOAT_EQ(makeWave(eWaveType_Saw, 3.0f, 2.0f, 2.0f, 0.25f).evaluate(0.0f), 3.5f);
  // Type 9 has no shape, so the amplitude of 2 adds nothing and the bias of 4 is the result.
  EXPECT_FLOAT_EQ(makeWave(static_cast<EWaveType>(9), 4.0f, 2.0f, 1.0f).evaluate(0.3f), 4.0f);
}

TEST(ValueCurve, WaveFractionStaysBelowOne) {
  // frequency * t + phase is a hair below 0: x - floor(x) would round to 1.
  const SWaveformControl square = makeWave(eWaveType_Square, 0.0f, 1.0f, 1.0f, -1e-9f);
  EXPECT_FLOAT_EQ(square.evaluate(0.0f), 0.0f);
}

// Any one of three things makes a wave static: the constant type, a zero amplitude or a zero
// frequency.
TEST(ValueCurve, WaveStaticTests) {
  EXPECT_TRUE(makeWave(eWaveType_Constant, 0.0f, 1.0f, 1.0f).isStatic());
  EXPECT_TRUE(makeWave(eWaveType_Sine, 0.0f, 0.0f, 1.0f).isStatic());
  EXPECT_TRUE(makeWave(eWaveType_Sine, 0.0f, 1.0f, 0.0f).isStatic());
  EXPECT_FALSE(makeWave(eWaveType_Sine, 0.0f, 1.0f, 1.0f).isStatic());
  EXPECT_TRUE(makeWave(eWaveType_Sine, 0.0f, 0.0f, 1.0f).isAlwaysZero());
  EXPECT_FALSE(makeWave(eWaveType_Sine, 0.0f, 1.0f, 1.0f).isAlwaysZero());
  // With frequency and phase 0 the saw stays at its start, 0, so the value is held at 1 + 1 * 0 =
  // 1 although the amplitude is not zero.
  EXPECT_TRUE(makeWave(eWaveType_Saw, 1.0f, 1.0f, 0.0f).isAlwaysOne());
  EXPECT_TRUE(makeWave(eWaveType_Saw, 1.0f, 2.0f, 3.0f) == makeWave(eWaveType_Saw, 1.0f, 2.0f, 3.0f));
  // The two waves differ in phase alone, which shows that the phase takes part in the comparison.
  EXPECT_TRUE(makeWave(eWaveType_Saw, 1.0f, 2.0f, 3.0f) != makeWave(eWaveType_Saw, 1.0f, 2.0f, 3.0f, 0.5f));
}

TEST(ValueCurve, WaveTextFormExactAndRoundTrip) {
  // Each number here is exact in binary and short in decimal, so the text can be compared
  // literally and the wave read back can be compared with ==.
  const SWaveformControl wave = makeWave(eWaveType_Triangle, 0.5f, 1.25f, 2.0f, 0.125f);
  const std::string text = writeToText(wave);
  EXPECT_EQ(text,
            "// CWaveformControl version\n1\n// type, bias, amplitude, frequency, phaseShift\n"
            "4, 0.5, 1.25, 2, 0.125\n");
  SWaveformControl back;
  String error;
  ASSERT_TRUE(readFromText(back, text, error)) << error.c_str();
  EXPECT_TRUE(back == wave);
}

// The tables repeat the C++ layout by hand: the phase shift is the fifth four-byte field, hence
// offset 4 * 4 = 16. Moving or adding a field in the struct without changing the tables breaks
// these checks.
TEST(ValueCurve, ScriptTablesMatchTheRecord) {
  EXPECT_EQ(g_waveformScriptMembers[0].offset, 0);
  EXPECT_EQ(g_waveformScriptMembers[4].offset, 16);
  EXPECT_STREQ(g_waveformScriptMembers[4].declaration, "float phaseShift");
  EXPECT_STREQ(g_waveTypeScriptValues[6].name, "eWaveType_OffOffOn");
  EXPECT_EQ(g_waveTypeScriptValues[6].value, 6);
  EXPECT_STREQ(g_2DTransformSlotScriptValues[5].name, "e2DTransformController_VTrans");
  EXPECT_EQ(kWaveformScriptTypeSize, static_cast<int32_t>(sizeof(SWaveformControl)));
}

// --- C2DTransform -------------------------------------------------------------

TEST(ValueCurve, TransformDefaultsAreIdentity) {
  C2DTransform xf;
  xf.updateFlags();
  EXPECT_EQ(xf.flags, 0u);
  // The result is two rows of four: u' = m[0] * u + m[1] * v + m[3] and v' = m[4] * u + m[5] * v +
  // m[7]. Elements 2 and 6 are 0 in the identity.
  float m[8];
  xf.evaluate(1.7f, m);
  const float expected[8] = {1, 0, 0, 0, 0, 1, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(m[i], expected[i]) << i;
}

TEST(ValueCurve, TransformGridFollowsSawFrames) {
  C2DTransform xf;
  xf.columns = 4;
  xf.rows = 4;
  xf.controllers[e2DTransformController_Animation] = makeWave(eWaveType_Saw, 5.0f, 3.0f, 1.0f);
  // With a grid and a saw controller, updateFlags does more than set flags: it replaces the bias
  // of 5 and the amplitude of 3 by 0 and 1, so one saw period runs through the grid exactly once.
  // It has to run after the fields are set and before evaluate.
  xf.updateFlags();
  EXPECT_EQ(xf.flags, C2DTransform::kFlagFrameAnimation | C2DTransform::kFlagTimeVarying);
  EXPECT_EQ(xf.controllers[e2DTransformController_Animation].bias, 0.0f);
  EXPECT_EQ(xf.controllers[e2DTransformController_Animation].amplitude, 1.0f);
  EXPECT_EQ(xf.getFrameCount(), 16);
  for (int frame = 0; frame < 16; ++frame) {
    // The half step samples the middle of each frame's time slot, so rounding cannot tip the
    // result into a neighbouring frame. Frame 6 is sampled at 6.5 / 16 = 0.40625.
    const float t = (static_cast<float>(frame) + 0.5f) / 16.0f;
    float m[8];
    xf.evaluate(t, m);
    // The texture centre maps to the centre of the frame's cell.
    const float u = m[0] * 0.5f + m[1] * 0.5f + m[3];
    const float v = m[4] * 0.5f + m[5] * 0.5f + m[7];
    // Frames run along a row first: frame 6 is column 6 % 4 = 2 and row 6 / 4 = 1, so its centre
    // is (2.5 / 4, 1.5 / 4) = (0.625, 0.375).
    EXPECT_FLOAT_EQ(u, (static_cast<float>(frame % 4) + 0.5f) / 4.0f) << frame;
    EXPECT_FLOAT_EQ(v, (static_cast<float>(frame / 4) + 0.5f) / 4.0f) << frame;
    EXPECT_FLOAT_EQ(m[0], 0.25f);
    EXPECT_FLOAT_EQ(m[5], 0.25f);
  }
}

TEST(ValueCurve, TransformFrameListPacesFrames) {
  C2DTransform xf;
  xf.columns = 2;
  xf.rows = 2;
  // Each entry holds a grid frame and the time at which it ends, counted from the start of the
  // list and not from the entry before. The last end time, 2.0, is therefore the length of the
  // cycle, and updateFlags turns it into a frequency of 1 / 2 = 0.5.
  xf.frames.add({3, 0.5f});
  xf.frames.add({1, 2.0f});
  xf.updateFlags();
  EXPECT_TRUE(xf.flags & C2DTransform::kFlagTimeVarying);
  EXPECT_FLOAT_EQ(xf.controllers[e2DTransformController_Animation].frequency, 0.5f);
  float m[8];
  xf.evaluate(0.25f, m);  // frame 3: column 1, row 1
  // The offset is the cell's centre, 0.75, less half the cell's size of 0.5. That puts the corner
  // of column 1 at 0.5.
  EXPECT_FLOAT_EQ(m[3], -0.25f + 0.75f);
  EXPECT_FLOAT_EQ(m[7], -0.25f + 0.75f);
  xf.evaluate(1.0f, m);  // frame 1: column 1, row 0
  EXPECT_FLOAT_EQ(m[3], -0.25f + 0.75f);
  EXPECT_FLOAT_EQ(m[7], -0.25f + 0.25f);

  // A duration is the difference between neighbouring end times, with 0 before the first: 0.5 - 0
  // and 2.0 - 0.5.
  EXPECT_FLOAT_EQ(xf.getFrameDuration(0), 0.5f);
  EXPECT_FLOAT_EQ(xf.getFrameDuration(1), 1.5f);
  // Lengthening frame 0 by 0.5 moves the later end time by the same amount, from 2.0 to 2.5, so
  // the second frame still lasts 1.5.
  xf.setFrameDuration(0, 1.0f);
  EXPECT_FLOAT_EQ(xf.frames[0].endTime, 1.0f);
  EXPECT_FLOAT_EQ(xf.frames[1].endTime, 2.5f);
  EXPECT_FLOAT_EQ(xf.getFrameDuration(1), 1.5f);
}

TEST(ValueCurve, TransformRotationScaleTranslation) {
  C2DTransform xf;
  xf.controllers[e2DTransformController_Rotation] = makeWave(eWaveType_Constant, 90.0f, 0.0f, 0.0f);
  xf.controllers[e2DTransformController_UScale] = makeWave(eWaveType_Constant, 2.0f, 0.0f, 0.0f);
  xf.controllers[e2DTransformController_UTrans] = makeWave(eWaveType_Saw, 0.0f, 1.0f, 1.0f);
  xf.updateFlags();
  EXPECT_EQ(xf.flags, C2DTransform::kFlagRotation | C2DTransform::kFlagScale | C2DTransform::kFlagTranslation |
                          C2DTransform::kFlagTimeVarying);
  float m[8];
  xf.evaluate(0.25f, m);
  // The cosine of 90 degrees comes out as a tiny non-zero float, so the two zero elements need an
  // absolute tolerance. Scaling acts on the u row after rotation: -sin * 2 gives -2 in m[1], while
  // m[4] keeps the plain sine, 1.
  EXPECT_NEAR(m[0], 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(m[1], -2.0f);
  EXPECT_FLOAT_EQ(m[4], 1.0f);
  EXPECT_NEAR(m[5], 0.0f, 1e-6f);
  // Rotation and scale turn about the texture centre, so 0.5 is taken off before and put back
  // after, and the saw's 0.25 is added last: -0.5 * (0 - 2) + 0.5 + 0.25 = 1.75.
  EXPECT_NEAR(m[3], -0.5f * (m[0] + m[1]) + 0.5f + 0.25f, 1e-6f);
  EXPECT_NEAR(m[7], -0.5f * (m[4] + m[5]) + 0.5f, 1e-6f);
}

// Sizes set in code are raised to 1 by updateFlags, and a 1 x 1 grid does not count as frame
// animation. The binary reader treats such sizes differently and refuses them.
TEST(ValueCurve, TransformGridBelowOneBecomesOne) {
  C2DTransform xf;
  xf.columns = 0;
  xf.rows = -3;
  xf.updateFlags();
  EXPECT_EQ(xf.columns, 1);
  EXPECT_EQ(xf.rows, 1);
  EXPECT_FALSE(xf.hasFrameAnimation());
}

// The stored count and the number of entries really written are separate arguments, so a test can
// announce more frames than the stream holds. The layout is version, flags, six waveforms,
// columns, rows, count, then pairs of frame and end time.
CBinaryBuilder transformBytes(int32_t frameCount, int32_t framesPresent) {
  CBinaryBuilder b;
  b.word(1).word(6);
  // Controller i gets bias i and only controller 1 gets type 3, so a reader that mixes up the
  // order of controllers is noticed.
  for (int i = 0; i < 6; ++i) b.wave(i == 1 ? 3 : 0, static_cast<float>(i), 1.0f, 0.5f, 0.0f);
  b.word(2).word(3).word(frameCount);
  for (int i = 0; i < framesPresent; ++i) b.word(i).real(0.25f * static_cast<float>(i + 1));
  return b;
}

TEST(ValueCurve, TransformBinaryReads) {
  const CBinaryBuilder b = transformBytes(2, 2);
  CInStreamMemory in(b.bytes.data(), static_cast<int32_t>(b.bytes.size()));
  C2DTransform xf;
  ASSERT_TRUE(xf.readBinary(&in));
  // The flags are the stored word 6, taken as it is and not worked out again from the controllers.
  EXPECT_EQ(xf.flags, 6u);
  EXPECT_EQ(xf.controllers[1].type, eWaveType_Sine);
  EXPECT_EQ(xf.controllers[5].bias, 5.0f);
  EXPECT_EQ(xf.columns, 2);
  EXPECT_EQ(xf.rows, 3);
  ASSERT_EQ(xf.frames.count(), 2);
  EXPECT_EQ(xf.frames[1].frame, 1);
  EXPECT_EQ(xf.frames[1].endTime, 0.5f);
  // Reaching the end shows that the reader consumed exactly the bytes of this layout, with none
  // left over.
  EXPECT_EQ(in.eof(), 1);

  C2DTransform same;
  CInStreamMemory again(b.bytes.data(), static_cast<int32_t>(b.bytes.size()));
  ASSERT_TRUE(same.readBinary(&again));
  EXPECT_TRUE(same == xf);
  same.frames[0].endTime = 9.0f;
  EXPECT_TRUE(same != xf);
}

TEST(ValueCurve, TransformBinaryCountBeyondDataFails) {
  // A count far beyond the bytes present fails at the first missing frame
  // instead of sizing an array for it.
  const CBinaryBuilder b = transformBytes(0x7fffffff, 1);
  CInStreamMemory in(b.bytes.data(), static_cast<int32_t>(b.bytes.size()));
  C2DTransform xf;
  EXPECT_FALSE(xf.readBinary(&in));
  // A failed read leaves what it had read so far in the object: the one complete entry stays.
  // Callers must look at the return value before using the contents.
  EXPECT_EQ(xf.frames.count(), 1);
  EXPECT_LT(xf.frames.getAllocated(), 1000);

  const CBinaryBuilder negative = transformBytes(-1, 0);
  CInStreamMemory in2(negative.bytes.data(), static_cast<int32_t>(negative.bytes.size()));
  EXPECT_FALSE(xf.readBinary(&in2));
}

TEST(ValueCurve, TransformBinaryRefusesDamagedGrids) {
  // An empty grid would divide by zero when evaluated; an oversized one
  // overflows columns x rows.
  struct Case {
    int32_t columns, rows;
    bool accepted;
  };
  // Each side is checked by itself because the product alone can mislead: -4 * -4 is a plausible
  // 16, while 0x10000 * 0x10000 is 2^32 and does not fit in 32 bits.
  const Case cases[] = {{0, 3, false},         {2, 0, false}, {-4, -4, false}, {0x10000, 0x10000, false},
                        {0x7fffffff, 2, false}, {1024, 1024, true}, {1, 1, true}};
  for (const Case& c : cases) {
    CBinaryBuilder b;
    b.word(1).word(C2DTransform::kFlagFrameAnimation);
    for (int i = 0; i < 6; ++i) b.wave(0, 0.0f, 1.0f, 1.0f, 0.0f);
    b.word(c.columns).word(c.rows).word(0);
    CInStreamMemory in(b.bytes.data(), static_cast<int32_t>(b.bytes.size()));
    C2DTransform xf;
    EXPECT_EQ(xf.readBinary(&in), c.accepted) << c.columns << " x " << c.rows;
  }
}

TEST(ValueCurve, TransformFrameStaysOnTheGridForWildWaves) {
  // Stored controllers are taken as they are: a huge, negative or NaN wave
  // still picks a frame of the 4 x 4 grid (huge: the last frame; negative or
  // NaN: the first). The frame's corner is (column / 4, row / 4).
  struct Case {
    float amplitude;
    float u, v;
  };
  const Case cases[] = {{1e30f, 0.75f, 0.75f}, {-1e30f, 0.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f}};
  for (const Case& c : cases) {
    CBinaryBuilder b;
    b.word(1).word(C2DTransform::kFlagFrameAnimation);
    // The case's amplitude is written into the bias slot, because a constant wave evaluates to its
    // bias. No updateFlags call follows the read, so the value reaches the frame choice unchanged.
    b.wave(eWaveType_Constant, c.amplitude, 0.0f, 0.0f, 0.0f);
    for (int i = 1; i < 6; ++i) b.wave(0, 0.0f, 1.0f, 1.0f, 0.0f);
    b.word(4).word(4).word(0);
    CInStreamMemory in(b.bytes.data(), static_cast<int32_t>(b.bytes.size()));
    C2DTransform xf;
    ASSERT_TRUE(xf.readBinary(&in));
    float out[8];
    xf.evaluate(0.5f, out);
    // In C++ converting a NaN or an out-of-range float to an integer is undefined, so the range
    // has to be limited before the conversion. The last frame, 15, is column 3 and row 3, which
    // gives the corner (0.75, 0.75).
    EXPECT_FLOAT_EQ(out[3], c.u) << c.amplitude;
    EXPECT_FLOAT_EQ(out[7], c.v) << c.amplitude;
  }
}

// A wrong version in the binary form ends the process with exit code 1, whereas a short stream
// makes readBinary return false and a wrong version in the text form returns an error string.
// EXPECT_EXIT runs each read in a child process, so the test itself goes on.
TEST(ValueCurveDeathTest, WrongBinaryVersionsAreFatal) {
  CBinaryBuilder b;
  b.word(2).word(0).word(0).word(0).word(0).word(0).word(0);
  // Each call opens a new stream, so every reader starts at the version word, 2.
  auto readWith = [&](auto& value) {
    CInStreamMemory in(b.bytes.data(), static_cast<int32_t>(b.bytes.size()));
    value.readBinary(&in);
  };
  SWaveformControl wave;
  C2DTransform xf;
  CKeyFrameControl curve;
  CKeyFramedARGB colour;
  CDynamicFloat dyn;
  EXPECT_EXIT(readWith(wave), ::testing::ExitedWithCode(1), "Wrong CWaveformControl binary version");
  EXPECT_EXIT(readWith(xf), ::testing::ExitedWithCode(1), "Invalid C2DTransform version 2");
  EXPECT_EXIT(readWith(curve), ::testing::ExitedWithCode(1), "Wrong CKeyFrameControl binary version");
  EXPECT_EXIT(readWith(colour), ::testing::ExitedWithCode(1), "Wrong CKeyFramedARGB binary version");
  EXPECT_EXIT(readWith(dyn), ::testing::ExitedWithCode(1), "Wrong CDynamicFloat binary version");
}

// --- CKeyFrameControl ---------------------------------------------------------

CKeyFrameControl rampCurve(int32_t type) {
  CKeyFrameControl c;
  c.addKey(0.0f, 0.0f);
  c.addKey(2.0f, 10.0f);
  c.type = type;
  return c;
}

TEST(ValueCurve, KeyFrameClampAndLoop) {
  const CKeyFrameControl clamp = rampCurve(CKeyFrameControl::kTypeClamp);
  EXPECT_FLOAT_EQ(clamp.evaluate(1.0f), 5.0f);
  EXPECT_FLOAT_EQ(clamp.evaluate(3.0f), 10.0f);
  EXPECT_FLOAT_EQ(clamp.evaluate(-1.0f), 0.0f);
  const CKeyFrameControl loop = rampCurve(CKeyFrameControl::kTypeLoop);
  // The loop is 2 long, so time 3 becomes 3 - 2 = 1 and the ramp gives 5, where the clamped curve
  // holds 10.
  EXPECT_FLOAT_EQ(loop.evaluate(3.0f), 5.0f);
  EXPECT_FLOAT_EQ(loop.evaluate(0.5f), 2.5f);
  EXPECT_FLOAT_EQ(rampCurve(CKeyFrameControl::kTypeNone).evaluate(1.0f), 0.0f);
  EXPECT_FLOAT_EQ(rampCurve(7).evaluate(1.0f), 0.0f);  // other types: the first key
  EXPECT_FLOAT_EQ(clamp.evaluate(NAN), 0.0f);
}

TEST(ValueCurve, KeyFrameFewKeys) {
  CKeyFrameControl c;
  EXPECT_FLOAT_EQ(c.evaluate(1.0f), 0.0f);
  EXPECT_EQ(c.type, CKeyFrameControl::kTypeNone);
  c.addKey(1.0f, 7.0f);
  EXPECT_EQ(c.type, CKeyFrameControl::kTypeClamp);
  EXPECT_FLOAT_EQ(c.evaluate(-4.0f), 7.0f);
  c.removeKey(0);
  EXPECT_EQ(c.getKeyCount(), 0);
}

// Both keys are at time 0, so the loop has no length, and a remainder by 0 would be NaN. The test
// asks only for a real number and leaves open which key's value is returned.
TEST(ValueCurve, KeyFrameLoopOfZeroLengthHoldsTheEnd) {
  CKeyFrameControl c;
  c.addKey(0.0f, 1.0f);
  c.addKey(0.0f, 2.0f);
  c.type = CKeyFrameControl::kTypeLoop;
  EXPECT_FALSE(std::isnan(c.evaluate(0.5f)));
}

// addKey returns the index at which the key was inserted, and later keys move up by one. Indexes
// kept from earlier calls can therefore point at another key after an insertion.
TEST(ValueCurve, KeyFrameAddKeepsTimeOrder) {
  CKeyFrameControl c;
  EXPECT_EQ(c.addKey(1.0f, 1.0f), 0);
  EXPECT_EQ(c.addKey(3.0f, 3.0f), 1);
  EXPECT_EQ(c.addKey(2.0f, 2.0f), 1);
  EXPECT_EQ(c.addKey(0.5f, 0.5f), 0);
  EXPECT_EQ(c.addKey(1.0f, 9.0f), 1);  // before the key at the same time
  const float times[] = {0.5f, 1.0f, 1.0f, 2.0f, 3.0f};
  ASSERT_EQ(c.getKeyCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(c.getKey(i).time, times[i]);
  EXPECT_EQ(c.getKey(1).value, 9.0f);

  // The search gives the first key at or after the time: 1.5 finds the key at 2.0, index 3. Past
  // the last key the result is -1.
  EXPECT_EQ(c.findKey(1.5f), 3);
  EXPECT_EQ(c.findKey(3.5f), -1);
  EXPECT_EQ(c.getMaxValue(), 9.0f);
  EXPECT_EQ(c.getMinValue(), 0.5f);
  EXPECT_EQ(c.getMaxTime(), 3.0f);
  EXPECT_EQ(c.getMinTime(), 0.5f);

  c.setKeyTime(3, 0.0f);  // before its neighbour: takes the neighbour's time
  EXPECT_EQ(c.getKey(3).time, 1.0f);
  // Changing a time never reorders the keys; it is limited to the range between the neighbours.
  // Key 3 lies between 1.0 and 3.0, so 9.0 becomes 3.0 and the index stays valid.
  c.setKeyTime(3, 9.0f);
  EXPECT_EQ(c.getKey(3).time, 3.0f);
  c.setKey(3, 2.5f, 4.0f);
  EXPECT_EQ(c.getKey(3).time, 2.5f);
  EXPECT_EQ(c.getKey(3).value, 4.0f);
  c.removeKey(0);
  EXPECT_EQ(c.getKeyCount(), 4);
  EXPECT_EQ(c.getKey(0).time, 1.0f);

  // An empty curve reports 0 for its extremes, so callers cannot tell it from a real 0 without
  // asking for the key count.
  CKeyFrameControl empty;
  EXPECT_EQ(empty.getMaxValue(), 0.0f);
  EXPECT_EQ(empty.getMinTime(), 0.0f);
}

TEST(ValueCurve, KeyFrameSolveTime) {
  const CKeyFrameControl c = rampCurve(CKeyFrameControl::kTypeClamp);
  float t = -1.0f;
  // The arguments are the start time, the result and the value sought. The ramp is worth 5 at time
  // 1, so the start itself is the answer.
  EXPECT_TRUE(c.solveTime(1.0f, &t, 5.0f));
  EXPECT_FLOAT_EQ(t, 1.0f);
  t = -1.0f;
  // The ramp ends at 10 without rising past it, so no time is found. On failure the result keeps
  // its earlier content, here -1.
  EXPECT_FALSE(c.solveTime(1.0f, &t, 10.0f));
  EXPECT_EQ(t, -1.0f);
  // No key lies at or after 2.5, and an empty curve has no keys, so both searches fail.
  EXPECT_FALSE(c.solveTime(2.5f, &t, 1.0f));
  EXPECT_FALSE(CKeyFrameControl().solveTime(0.0f, &t, 1.0f));

  // The first key at or after the start is key 0, already above the value:
  // the answer is the start, and it is stored.
  CKeyFrameControl late;
  late.addKey(1.0f, 5.0f);
  late.addKey(2.0f, 6.0f);
  t = -1.0f;
  EXPECT_TRUE(late.solveTime(0.5f, &t, 2.0f));
  EXPECT_EQ(t, 0.5f);
  t = -1.0f;
  EXPECT_TRUE(rampCurve(1).solveTime(0.0f, &t, -1.0f));
  EXPECT_EQ(t, 0.0f);
}

TEST(ValueCurve, KeyFrameEquality) {
  CKeyFrameControl a = rampCurve(1);
  const CKeyFrameControl b = rampCurve(1);
  EXPECT_TRUE(a == b);
  a.setValue(1, 11.0f);
  EXPECT_TRUE(a != b);
  EXPECT_TRUE(rampCurve(1) != rampCurve(2));
}

TEST(ValueCurve, KeyFrameTextFormExactAndRoundTrip) {
  CKeyFrameControl c = rampCurve(CKeyFrameControl::kTypeLoop);
  // The third key leaves the loop type alone, as the 2 under Type in the expected text shows.
  c.addKey(3.5f, -0.25f);
  const std::string text = writeToText(c);
  EXPECT_EQ(text,
            "// CKeyFrameControl version\n1\nType\n2\nCount\n3\nData {\n0, 0\n2, 10\n3.5, -0.25\n} Data\n");
  CKeyFrameControl back;
  String error;
  ASSERT_TRUE(readFromText(back, text, error)) << error.c_str();
  EXPECT_TRUE(back == c);
}

TEST(ValueCurve, KeyFrameBinaryRoundTrip) {
  CBinaryBuilder b;
  b.word(1).word(2).word(2).real(0.0f).real(1.0f).real(4.0f).real(3.0f);
  CInStreamMemory in(b.bytes.data(), static_cast<int32_t>(b.bytes.size()));
  CKeyFrameControl c;
  ASSERT_TRUE(c.readBinary(&in));
  EXPECT_EQ(c.type, 2);
  ASSERT_EQ(c.getKeyCount(), 2);
  EXPECT_EQ(c.getKey(1).time, 4.0f);
  EXPECT_EQ(c.getKey(1).value, 3.0f);

  CBinaryBuilder truncated;
  // The stream promises a million keys but holds only half of one, a time without its value, so
  // the read must fail.
  truncated.word(1).word(1).word(1000000).real(0.0f);
  CInStreamMemory in2(truncated.bytes.data(), static_cast<int32_t>(truncated.bytes.size()));
  EXPECT_FALSE(c.readBinary(&in2));
}

// --- Text-form errors, every reader ---------------------------------------------

struct STextErrorCase {
  const char* what;
  const char* text;
  const char* error;
};

// Each case gets a new value and a new error string, so nothing from an earlier failure can
// satisfy a later check. The whole message is compared, not just a part of it.
template <typename T>
void expectTextErrors(const STextErrorCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    T value;
    String error;
    EXPECT_FALSE(readFromText(value, cases[i].text, error)) << cases[i].what;
    EXPECT_STREQ(error.c_str(), cases[i].error) << cases[i].what;
  }
}

// A readable but wrong version gets its own message with the number in it; the other damage shown
// here is reported as corrupt, with the name of the type.
TEST(ValueCurve, TextFormErrors) {
  const STextErrorCase wave[] = {
      {"version", "// c\n2\n// c\n1, 0, 0, 0, 0\n", "Invalid CWaveformControl version number 2"},
      {"empty", "", "Corrupt CWaveformControl"},
      {"short data", "// c\n1\n// c\n1, 0, 0\n", "Corrupt CWaveformControl"},
  };
  expectTextErrors<SWaveformControl>(wave, std::size(wave));

  const STextErrorCase curve[] = {
      {"version", "// c\n0\nType\n1\nCount\n0\nData {\n} Data\n", "Invalid CKeyFrameControl version number 0"},
      {"blank instead of comma", "// c\n1\nType\n1\nCount\n1\nData {\n0 0\n} Data\n", "Corrupt CKeyFrameControl"},
      {"missing keys", "// c\n1\nType\n1\nCount\n3\nData {\n0, 0\n", "Corrupt CKeyFrameControl"},
      {"negative count", "// c\n1\nType\n1\nCount\n-2\nData {\n} Data\n", "Corrupt CKeyFrameControl"},
      {"no type", "// c\n1\nType\nclamp\n", "Corrupt CKeyFrameControl"},
  };
  expectTextErrors<CKeyFrameControl>(curve, std::size(curve));

  const STextErrorCase colour[] = {
      {"version", "// c\n3\nType\n1\nCount\n0\nData {\n} Data\n", "Invalid CKeyFramedARGB version number 3"},
      {"four numbers", "// c\n1\nType\n1\nCount\n1\nData {\n0, 1, 1, 1\n} Data\n", "Corrupt CKeyFramedARGB"},
  };
  expectTextErrors<CKeyFramedARGB>(colour, std::size(colour));

  // Errors inside an embedded curve keep the curve's own message. The last case stops after the
  // constant and fails, so the editor settings must be present even though their values are not
  // kept.
  const STextErrorCase dynamic[] = {
      {"version", "// c\n5\n", "Invalid CDynamicFloat version number 5"},
      {"no constant", "// c\n1\nvt\n0\nk\n0\nx\n", "Corrupt CDynamicFloat"},
      {"embedded curve", "// c\n1\nvt\n0\nk\n1\n// c\n4\n", "Invalid CKeyFrameControl version number 4"},
      {"no grid", "// c\n1\nvt\n0\nk\n0\n2.5\n", "Corrupt CDynamicFloat"},
  };
  expectTextErrors<CDynamicFloat>(dynamic, std::size(dynamic));
}

// --- CKeyFramedARGB ------------------------------------------------------------

SColorKey colorKey(float t, float a, float r, float g, float b) { return SColorKey{t, a, r, g, b}; }

// A loop's period is the time of its last key, 2, and not the distance between the keys. Before
// the first key the colour blends from the last key, taken as time 0, to the first at time 1, so
// at 0.5 alpha is (0 + 1) / 2 = 0.5. The output order is alpha, red, green, blue.
TEST(ValueCurve, ColourLoopWrapsFromLastKeyToFirst) {
  CKeyFramedARGB c;
  c.addKey(colorKey(1.0f, 1.0f, 0.0f, 0.0f, 0.0f));
  c.addKey(colorKey(2.0f, 0.0f, 1.0f, 0.5f, 0.25f));
  c.type = CKeyFramedARGB::kTypeLoop;
  float out[4];
  c.evaluate(0.5f, out);  // half way from the key at 2 back to the key at 1
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_FLOAT_EQ(out[1], 0.5f);
  EXPECT_FLOAT_EQ(out[2], 0.25f);
  EXPECT_FLOAT_EQ(out[3], 0.125f);
  c.evaluate(3.5f, out);  // t' = 1.5: between the two keys
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_FLOAT_EQ(out[1], 0.5f);
}

TEST(ValueCurve, ColourClampNoneAndSingleKey) {
  CKeyFramedARGB c;
  // With no keys, and later with the none type, evaluate does not write to the output. The markers
  // 9 and 7 make that visible, and callers have to fill the array beforehand.
  float out[4] = {9, 9, 9, 9};
  c.evaluate(1.0f, out);
  EXPECT_EQ(out[0], 9.0f);
  c.addKey(colorKey(0.0f, 0.2f, 0.4f, 0.6f, 0.8f));
  c.evaluate(5.0f, out);
  EXPECT_FLOAT_EQ(out[3], 0.8f);
  c.addKey(colorKey(1.0f, 1.0f, 1.0f, 1.0f, 1.0f));
  c.evaluate(0.5f, out);
  EXPECT_FLOAT_EQ(out[0], 0.6f);
  c.evaluate(2.0f, out);
  EXPECT_FLOAT_EQ(out[1], 1.0f);
  c.type = CKeyFramedARGB::kTypeNone;
  out[0] = 7.0f;
  c.evaluate(0.5f, out);
  EXPECT_EQ(out[0], 7.0f);
}

TEST(ValueCurve, ColourKeysAlphaAndSize) {
  CKeyFramedARGB c;
  EXPECT_EQ(c.getMaxAlpha(), 0);
  EXPECT_EQ(c.effectData[2], 128u);
  c.addKey(colorKey(2.0f, 0.5f, 0, 0, 0));
  c.addKey(colorKey(1.0f, 0.9f, 0, 0, 0));
  EXPECT_EQ(c.getKey(0).time, 1.0f);
  // Alpha is scaled to 255 and cut down to a whole number: 0.9 * 255 = 229.5 gives 229.
  EXPECT_EQ(c.getMaxAlpha(), 229);
  EXPECT_EQ(c.getMinTime(), 1.0f);
  c.setKeyTime(0, 5.0f);
  EXPECT_EQ(c.getKey(0).time, 2.0f);
  c.setKeyColor(1, 0.1f, 0.2f, 0.3f, 0.4f);
  EXPECT_EQ(c.getKey(1).blue, 0.4f);
  EXPECT_EQ(c.getMaxAlpha(), 229);  // the largest value held is kept
  // The size is a fixed 48 bytes plus 20 for each allocated slot, five floats a key, so spare
  // capacity counts as well as keys in use.
  EXPECT_EQ(c.getMemorySize(), 48 + 20 * c.keys.getAllocated());
  // Clearing removes the keys but not the largest alpha seen, so 229 is still expected after the
  // next two keys. It can rise afterwards, and 1e30 stops at 255.
  c.clear();
  // Alphas out of 0..1 keep the largest alpha within 0..255.
  c.addKey(colorKey(0.0f, std::numeric_limits<float>::quiet_NaN(), 0, 0, 0));
  c.addKey(colorKey(1.0f, -1e30f, 0, 0, 0));
  EXPECT_EQ(c.getMaxAlpha(), 229);
  c.addKey(colorKey(2.0f, 1e30f, 0, 0, 0));
  EXPECT_EQ(c.getMaxAlpha(), 255);
  c.clear();
  EXPECT_EQ(c.getKeyCount(), 0);
}

TEST(ValueCurve, ColourTextAndBinaryRoundTrip) {
  CKeyFramedARGB c;
  c.addKey(colorKey(0.0f, 1.0f, 0.5f, 0.25f, 0.125f));
  c.addKey(colorKey(1.5f, 0.0f, 1.0f, 0.75f, 0.5f));
  c.type = CKeyFramedARGB::kTypeLoop;
  const std::string text = writeToText(c);
  EXPECT_EQ(text,
            "// CKeyFramedARGB version\n1\nType\n2\nCount\n2\nData {\n0, 1, 0.5, 0.25, 0.125\n"
            "1.5, 0, 1, 0.75, 0.5\n} Data\n");
  CKeyFramedARGB back;
  String error;
  ASSERT_TRUE(readFromText(back, text, error)) << error.c_str();
  EXPECT_TRUE(back == c);

  CBinaryBuilder b;
  b.word(1).word(2).word(2);
  // The fields are written in the stored order, time first and then alpha ahead of the colours. A
  // swap between channels would show up, because the first key's four colour values all differ.
  for (const SColorKey& k : c.keys) b.real(k.time).real(k.alpha).real(k.red).real(k.green).real(k.blue);
  CInStreamMemory in(b.bytes.data(), static_cast<int32_t>(b.bytes.size()));
  CKeyFramedARGB fromBinary;
  ASSERT_TRUE(fromBinary.readBinary(&in));
  EXPECT_TRUE(fromBinary == c);
}

// --- CDynamicFloat ----------------------------------------------------------------

TEST(ValueCurve, DynamicFloatRateAdvances) {
  CDynamicFloat d;
  d.kind = CDynamicFloat::kKindConstant;
  d.constant = 3.0f;
  d.valueType = CDynamicFloat::kValueTypeRate;
  // For a rate, evaluate gives only the change since the last advance and does not move the stored
  // time: the next advance to 1 still adds the full 3.
  EXPECT_FLOAT_EQ(d.evaluate(1.0f), 3.0f);
  EXPECT_FLOAT_EQ(d.advance(1.0f), 3.0f);
  // advance adds to a running total: 3 + 3 * (2 - 1) = 6. From the stored time 2, evaluate(2.5)
  // then gives 3 * 0.5 = 1.5.
  EXPECT_FLOAT_EQ(d.advance(2.0f), 6.0f);
  EXPECT_FLOAT_EQ(d.evaluate(2.5f), 1.5f);
  d.valueType = CDynamicFloat::kValueTypeValue;
  EXPECT_FLOAT_EQ(d.advance(9.0f), 3.0f);
}

TEST(ValueCurve, DynamicFloatKindsAndRanges) {
  CDynamicFloat d;
  d.kind = CDynamicFloat::kKindKeyFrames;
  d.keyFrames = rampCurve(1);
  EXPECT_FLOAT_EQ(d.evaluate(1.0f), 5.0f);
  EXPECT_EQ(d.getMax(), 10.0f);
  EXPECT_EQ(d.getMin(), 0.0f);
  d.kind = CDynamicFloat::kKindWaveform;
  d.waveform = makeWave(eWaveType_Sine, 1.0f, -2.0f, 1.0f);
  // The range uses the size of the amplitude without its sign, 1 + 2 and 1 - 2, so a negative
  // amplitude does not swap the maximum and the minimum.
  EXPECT_EQ(d.getMax(), 3.0f);
  EXPECT_EQ(d.getMin(), -1.0f);
  d.kind = 5;
  EXPECT_EQ(d.evaluate(1.0f), 0.0f);
  EXPECT_EQ(d.getMax(), 0.0f);
}

TEST(ValueCurve, DynamicFloatSample) {
  CDynamicFloat d;
  d.kind = CDynamicFloat::kKindConstant;
  d.constant = 2.0f;
  d.valueType = CDynamicFloat::kValueTypeRate;
  QXArray<float> samples;
  // An existing element shows that sample appends: 128 values follow it, at indexes 1 to 128. A
  // rate of 2 builds up from 0 to 2 over one unit of time, and the sum of many small steps needs a
  // tolerance.
  samples.add(-1.0f);
  d.sample(samples);
  ASSERT_EQ(samples.count(), 129);
  EXPECT_FLOAT_EQ(samples[1], 0.0f);
  EXPECT_NEAR(samples[128], 2.0f, 1e-5f);
}

TEST(ValueCurve, DynamicFloatGrid) {
  CDynamicFloat d;
  const float defaults[eGrid_Count] = {0, 1, 0, 1, 0, 100, 0, 1000, 0.1f, 0.1f, 0.01f, 0.01f, 0, 0};
  for (int i = 0; i < eGrid_Count; ++i) EXPECT_EQ(d.grid[i], defaults[i]) << i;
  d.setParams(-1000.0f, 1000.0f, -5.0f, 5.0f);
  EXPECT_EQ(d.grid[eGrid_VRangeMin], -1000.0f);
  EXPECT_EQ(d.grid[eGrid_VLimitMax], 5.0f);
  d.setGridPresetSeconds();
  EXPECT_EQ(d.grid[eGrid_HRangeMax], 5.0f);
  EXPECT_EQ(d.grid[eGrid_HLimitMax], 1000.0f);
  // The steps are derived from the current ranges, so the ranges have to be set first. A major
  // step is a tenth of the range and a minor step a tenth of that: 5 / 10 = 0.5 and 0.05 across,
  // 2000 / 10 = 200 and 20 up.
  d.computeGridSteps();
  EXPECT_FLOAT_EQ(d.grid[eGrid_HMajorStep], 0.5f);
  EXPECT_FLOAT_EQ(d.grid[eGrid_HMinorStep], 0.05f);
  EXPECT_FLOAT_EQ(d.grid[eGrid_VMajorStep], 200.0f);
  EXPECT_FLOAT_EQ(d.grid[eGrid_VMinorStep], 20.0f);
  d.setGridPresetUnit();
  EXPECT_EQ(d.grid[eGrid_HRangeMax], 1.0f);
  EXPECT_EQ(d.grid[eGrid_HLimitMax], 1.0f);
}

TEST(ValueCurve, DynamicFloatTextRoundTripEveryKind) {
  CDynamicFloat constant;
  constant.constant = 2.5f;
  constant.valueType = CDynamicFloat::kValueTypeRate;
  const std::string text = writeToText(constant);
  EXPECT_EQ(text,
            "// CDynamicFloat version\n1\nCDynamicFloat value type\n1\nCDynamicFloat type\n0\n2.5\n"
            "Editor Gris Settings {\n0\n1\n0\n1\n0\n100\n0\n1000\n0.1\n0.1\n0.01\n0.01\n0\n0\n"
            "} //Editor Grid Settings\n");

  CDynamicFloat curve;
  curve.kind = CDynamicFloat::kKindKeyFrames;
  curve.keyFrames = rampCurve(2);
  CDynamicFloat wave;
  wave.kind = CDynamicFloat::kKindWaveform;
  wave.waveform = makeWave(eWaveType_Square, 1.0f, 0.5f, 4.0f, 0.25f);

  for (const CDynamicFloat* d : {&constant, &curve, &wave}) {
    CDynamicFloat back;
    // The stored settings hold 0 in this place, so a 42 that survives the read shows that they
    // were not applied.
    back.grid[0] = 42.0f;
    String error;
    ASSERT_TRUE(readFromText(back, writeToText(*d), error)) << error.c_str();
    EXPECT_EQ(back.kind, d->kind);
    EXPECT_EQ(back.valueType, d->valueType);
    // Only the payload of the chosen kind is written. For a curve or a wave the constant never
    // reaches the text, and the new object keeps its 0.
    EXPECT_EQ(back.constant, d->kind == 0 ? d->constant : 0.0f);
    EXPECT_TRUE(back.keyFrames == d->keyFrames);
    EXPECT_TRUE(back.waveform == d->waveform);
    EXPECT_EQ(back.grid[0], 42.0f);  // the editor settings are read past, not kept
  }
}

TEST(ValueCurve, DynamicFloatBinaryEveryKind) {
  CBinaryBuilder constant;
  constant.word(1).word(1).word(0).real(7.5f);
  CBinaryBuilder curve;
  // The first three words are version, value type and kind. The next three belong to the embedded
  // curve, its version, type and key count, and one pair of time and value follows.
  curve.word(1).word(0).word(1).word(1).word(1).word(1).real(0.5f).real(2.0f);
  CBinaryBuilder wave;
  wave.word(1).word(0).word(2).wave(3, 1.0f, 2.0f, 3.0f, 4.0f);
  CDynamicFloat d;
  CInStreamMemory in1(constant.bytes.data(), static_cast<int32_t>(constant.bytes.size()));
  ASSERT_TRUE(d.readBinary(&in1));
  EXPECT_EQ(d.valueType, 1);
  EXPECT_EQ(d.constant, 7.5f);
  CInStreamMemory in2(curve.bytes.data(), static_cast<int32_t>(curve.bytes.size()));
  ASSERT_TRUE(d.readBinary(&in2));
  EXPECT_EQ(d.kind, 1);
  ASSERT_EQ(d.keyFrames.getKeyCount(), 1);
  EXPECT_EQ(d.keyFrames.getKey(0).value, 2.0f);
  CInStreamMemory in3(wave.bytes.data(), static_cast<int32_t>(wave.bytes.size()));
  ASSERT_TRUE(d.readBinary(&in3));
  EXPECT_TRUE(d.waveform == makeWave(eWaveType_Sine, 1.0f, 2.0f, 3.0f, 4.0f));
  // The full form is 12 + 24 = 36 bytes. Cutting it at 20 leaves the wave's version and type but
  // no bias, so the failure of the inner read has to be passed on.
  CInStreamMemory in4(wave.bytes.data(), 20);
  EXPECT_FALSE(d.readBinary(&in4));
}

}  // namespace
