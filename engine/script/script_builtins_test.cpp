/*
 * Calls the script machine's native functions the way a script would and checks what they leave
 * behind. The arithmetic, vector, text and dialog tests find an export by signature, fill a zeroed
 * parameter block by byte offset, call it and read the result slot at 0. Others assemble small
 * programs and run them, so that the calling sequence, error stops and thread switching are
 * covered too. Strings and objects live in a loaded program's data block, so those tests load a
 * program first and pass addresses or words taken from it. The thread tests extend the same
 * fixture and watch counters that their script functions keep in data words.
 */
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/math/angles.h"
#include "base/math/game_math.h"
#include "base/math/random.h"
#include "script/script_builtins.h"
#include "script/script_test_support.h"

namespace {

// Fixture that adds the global functions on top of the machine set up by CScriptTest. Its helpers
// split a native call into block, which sizes the memory, and invoke, which runs it, so a test can
// set parameters in between and reuse one block for several calls.
class ScriptBuiltins : public CScriptTest {
 protected:
  // The base part runs first; the declarations that follow add to the machine's exports and would
  // be fatal if made a second time.
  void SetUp() override {
    CScriptTest::SetUp();
    registerScriptBuiltins();
  }

  // Calls the native declared under signature with a block of its declared
  // size, filled by the caller through args.
  struct SCall {
    // Holds the result slot and the parameters. args gives a view onto these bytes rather than a
    // copy, so values set through it are what the native sees, and results are read back the same
    // way.
    std::vector<uint8_t> bytes;
    CMirtoArgs args() { return CMirtoArgs(bytes.data(), static_cast<int32_t>(bytes.size())); }
  };
  // An unknown signature fails the test but still returns, with an empty block. For a native
  // export the value is the index that getNativeBlockSize and callNative take.
  static SCall block(const char* signature) {
    const SMirtoExport* e = MirtoVirtualMachine::findExport(signature);
    EXPECT_NE(e, nullptr) << signature;
    EXPECT_EQ(e != nullptr ? e->kind : 0, kMirtoExportNative);
    SCall call;
    call.bytes.assign(
        static_cast<size_t>(e != nullptr ? MirtoVirtualMachine::getNativeBlockSize(static_cast<uint32_t>(e->value)) : 0),
        0);
    return call;
  }
  // Returns nothing because ASSERT_NE can only be used in a void function; the caller reads the
  // result from the block.
  static void invoke(const char* signature, SCall& call) {
    const SMirtoExport* e = MirtoVirtualMachine::findExport(signature);
    ASSERT_NE(e, nullptr) << signature;
    MirtoVirtualMachine::callNative(static_cast<uint32_t>(e->value), call.bytes.data(),
                                    static_cast<int32_t>(call.bytes.size()));
  }
  // The text in a String slot of a block, which is released afterwards.
  static std::string takeString(SCall& call, int32_t offset) {
    // The text is copied out before the slot is cleared, since clearing releases the String it
    // came from.
    std::string text = CMirtoString::textOf(call.args().getRaw(offset));
    CMirtoString::clearSlot(call.bytes.data() + offset);
    return text;
  }
};

// The program whose data block holds the String objects of the String tests.
const char* const kStringsProgram = R"asm(
.data 16
.string "abc"
.string "42.5x"
.string ""
)asm";

// Calls a String method that returns a String: result at 0, object address at 4, integer
// parameters from 8 on. The signature must name a declared native, as the export is used without a
// check. The result is copied before its slot is released.
std::string stringMethod(const char* signature, uint32_t object, std::vector<int32_t> params = {}) {
  const SMirtoExport* e = MirtoVirtualMachine::findExport(signature);
  std::vector<uint8_t> bytes(static_cast<size_t>(MirtoVirtualMachine::getNativeBlockSize(static_cast<uint32_t>(e->value))));
  CMirtoArgs args(bytes.data(), static_cast<int32_t>(bytes.size()));
  args.setRaw(4, object);
  for (size_t i = 0; i < params.size(); ++i) args.setInt(8 + 4 * static_cast<int32_t>(i), params[i]);
  MirtoVirtualMachine::callNative(static_cast<uint32_t>(e->value), bytes.data(), static_cast<int32_t>(bytes.size()));
  std::string text = CMirtoString::textOf(args.getRaw(0));
  CMirtoString::clearSlot(bytes.data());
  return text;
}

}  // namespace

TEST_F(ScriptBuiltins, StringMethods) {
  MirtoProgram* p = load("t", kStringsProgram);
  ASSERT_NE(p, nullptr);
  // The program's Strings take 4 bytes each, so "abc" is at this address, "42.5x" at +4 and the
  // empty text at +8.
  const uint32_t abc = p->getDataAddress();
  // The cases probe the edges: counts equal to, above and below the length, counts of zero and
  // less, and starts at or past the end. A run that is too long is cut, so substring(1, 5) of
  // "abc" gives "bc".
  struct SCase {
    const char* signature;
    std::vector<int32_t> params;
    const char* result;
  } cases[] = {
      {"String String::right{@String}(int)", {2}, "bc"},
      {"String String::right{@String}(int)", {5}, "abc"},
      {"String String::right{@String}(int)", {3}, "abc"},
      {"String String::right{@String}(int)", {0}, ""},
      {"String String::left{@String}(int)", {2}, "ab"},
      {"String String::left{@String}(int)", {9}, "abc"},
      {"String String::left{@String}(int)", {-1}, ""},
      {"String String::getCharacter{@String}(int)", {1}, "b"},
      {"String String::getCharacter{@String}(int)", {3}, ""},
      {"String String::substring{@String}(int,int)", {1, 5}, "bc"},
      {"String String::substring{@String}(int,int)", {0, 2}, "ab"},
      {"String String::substring{@String}(int,int)", {4, 1}, ""},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(stringMethod(c.signature, abc, c.params), c.result) << c.signature << " " << c.params[0];
    // Every case is repeated on a null object, which must give the empty text whatever the
    // parameters.
    EXPECT_EQ(stringMethod(c.signature, 0, c.params), "") << "null object";
  }
  // Null objects must not raise a native error either, as that would stop a calling script.
  EXPECT_EQ(MirtoVirtualMachine::getNativeErrorCode(), 0);

  SCall call = block("int String::length{@String}()");
  call.args().setRaw(4, abc);
  invoke("int String::length{@String}()", call);
  EXPECT_EQ(call.args().getInt(0), 3);
  // The third String is empty, so its length of 0 comes from a real object and not from the null
  // case.
  call.args().setRaw(4, abc + 8);
  invoke("int String::length{@String}()", call);
  EXPECT_EQ(call.args().getInt(0), 0);

  call = block("int String::atoi{@String}()");
  // Parsing stops at the first character that does not fit: atoi reads "42.5x" up to the point and
  // gives 42, atof reads up to the x and gives 42.5.
  call.args().setRaw(4, abc + 4);
  invoke("int String::atoi{@String}()", call);
  EXPECT_EQ(call.args().getInt(0), 42);
  call = block("float String::atof{@String}()");
  call.args().setRaw(4, abc + 4);
  invoke("float String::atof{@String}()", call);
  EXPECT_EQ(call.args().getFloat(0), 42.5f);
  // The block still holds 42.5 from the call before, so reading 0.0 shows that a null object
  // overwrites the result.
  call.args().setRaw(4, 0);
  invoke("float String::atof{@String}()", call);
  EXPECT_EQ(call.args().getFloat(0), 0.0f);
}

TEST_F(ScriptBuiltins, StringMethodsFromAScript) {
  // The script builds the native's block in its own frame: result slot at [8], object address at
  // [12], count at [16], and #8 in the CALL says where the block starts. The result String is
  // constructed before the call, copied into data word 4 and destroyed before RET.
  MirtoProgram* p = load("t", R"asm(
.data 16
.string "abc"
.export C "void f()" f
f:
  CTRSTR [8], z                                       ; result slot
  LEA [12], @D"__t_data"+0                            ; the object
  MOV [16], #2
  CALL %N"String String::right{@String}(int)", z, #8
  MOVS @D"__t_data"+4, [8]
  DTRSTR [8]
  RET
)asm");
  ASSERT_NE(p, nullptr);
  FastString error;
  // A result of 1 means the function ran to its end; one that is still waiting gives 0.
  EXPECT_EQ(run("void f()", {}, error), 1) << error.c_str();
  EXPECT_STREQ(CMirtoString::textOf(dataWord(p, 4)), "bc");
  // The script stored a String in this data slot, and the test releases it here.
  CMirtoString::clearSlot(MirtoVirtualMachine::dataSpace() + p->getDataBase() + 4);
}

TEST_F(ScriptBuiltins, VectorMethods) {
  MirtoProgram* p = load("t", ".data 16\n");
  ASSERT_NE(p, nullptr);
  const uint32_t v = p->getDataAddress();
  // Writes the Vector at the start of the data block, the object that the methods below are called
  // on.
  auto setV = [&](float x, float y, float z) {
    setDataFloat(p, 0, x);
    setDataFloat(p, 4, y);
    setDataFloat(p, 8, z);
  };
  setV(3.0f, 4.0f, 0.0f);
  // length has a float result at 0, so its object reference is at 4. normalize and zero return
  // nothing, and their object reference moves to 0.
  SCall length = block("float Vector::length{@Vector}()");
  length.args().setRaw(4, v);
  invoke("float Vector::length{@Vector}()", length);
  EXPECT_EQ(length.args().getFloat(0), 5.0f);

  SCall normalize = block("void Vector::normalize{@Vector}()");
  normalize.args().setRaw(0, v);
  invoke("void Vector::normalize{@Vector}()", normalize);
  // The expected value multiplies by the reciprocal instead of dividing by 5. The two can differ
  // in the last bit, and the comparison is exact.
  EXPECT_EQ(dataFloat(p, 0), 3.0f * (1.0f / 5.0f));
  EXPECT_EQ(dataFloat(p, 4), 4.0f * (1.0f / 5.0f));
  EXPECT_EQ(dataFloat(p, 8), 0.0f);

  setV(0.0f, 0.0f, 0.0f);
  // A zero vector has no direction; it must stay zero and not turn into NaN through a division by
  // its length.
  invoke("void Vector::normalize{@Vector}()", normalize);
  EXPECT_EQ(dataFloat(p, 0), 0.0f);
  EXPECT_FALSE(std::isnan(dataFloat(p, 4)));

  setV(1.0f, 2.0f, 3.0f);
  SCall zero = block("void Vector::zero{@Vector}()");
  zero.args().setRaw(0, v);
  invoke("void Vector::zero{@Vector}()", zero);
  EXPECT_EQ(dataFloat(p, 0), 0.0f);
  EXPECT_EQ(dataFloat(p, 8), 0.0f);

  // A null object does nothing and answers 0.0, without an error.
  length.args().setFloat(0, 9.0f);
  // The 9.0 placed in the result slot makes sure the 0.0 read below was written by the call.
  length.args().setRaw(4, 0);
  invoke("float Vector::length{@Vector}()", length);
  EXPECT_EQ(length.args().getFloat(0), 0.0f);
  zero.args().setRaw(0, 0);
  invoke("void Vector::zero{@Vector}()", zero);
  EXPECT_EQ(MirtoVirtualMachine::getNativeErrorCode(), 0);
}

TEST_F(ScriptBuiltins, GlobalsOfTheMachine) {
  const SMirtoExport* huge = MirtoVirtualMachine::findExport("float kHugeFloat");
  ASSERT_NE(huge, nullptr);
  float value;
  // For a variable the export's value is a script address, which must be resolved to host memory
  // before it can be read. The sizeof export below is different: its value is the number itself.
  memcpy(&value, MirtoVirtualMachine::resolveAddress(static_cast<uint32_t>(huge->value), 4), 4);
  EXPECT_EQ(value, 1.0e32f);
  EXPECT_NE(MirtoVirtualMachine::findExport("@float gTimeSlice"), nullptr);
  EXPECT_EQ(MirtoVirtualMachine::findExport("sizeof(Vector)")->value, 12);
}

TEST_F(ScriptBuiltins, AllGlobalFunctionsAreDeclaredUnderTheirSignatures) {
  const char* signatures[] = {
      "void idle()",
      "int beginThread((void()),bool)",
      "bool killThreadByHandle(int)",
      "int killThreadByFunction((void()))",
      "int findThreadByFunction((void()),int)",
      "bool isThreadActive(int)",
      "void debugPrint(String)",
      "int iRand(int,int)",
      "float fRand(float,float)",
      "float fAbs(float)",
      "float limit(float,float,float)",
      "float floor(float)",
      "float ceil(float)",
      "float sqrt(float)",
      "float wrapPi(float)",
      "float cos(float)",
      "float sin(float)",
      "bool randBool(float)",
      "bool simplePatternMatch(String,String)",
      "float distance(Vector,Vector)",
      "vector crossProduct(vector,vector)",
      "float dotProduct(vector,vector)",
      "string formatFloat(float,int)",
      "vector calcLaunchVelocityTime(vector,vector,float)",
      "vector calcLaunchVelocityPitch(vector,vector,float,float)",
      "Vector deltaToOrient(Vector)",
      "Vector orientToDelta(Vector)",
      "@CDialogDatabaseEntry findDBEntry(String)",
      "void GTFO(String)",
  };
  // Keeps the list above in step with the number of functions the header promises.
  EXPECT_EQ(sizeof signatures / sizeof signatures[0], 29u);
  // Starting from 0 also requires the first index to be at least 1. Each index must exceed the one
  // before, which pins the order of the declarations and not just their presence.
  uint32_t previous = 0;
  for (const char* signature : signatures) {
    const SMirtoExport* e = MirtoVirtualMachine::findExport(signature);
    ASSERT_NE(e, nullptr) << signature;
    EXPECT_EQ(e->kind, kMirtoExportNative) << signature;
    EXPECT_GT(static_cast<uint32_t>(e->value), previous) << signature << " is declared in order";
    previous = static_cast<uint32_t>(e->value);
  }
  // Entry 24 is calcLaunchVelocityPitch: a 12-byte result, two Vectors of 12 and two floats of 4
  // make 44 bytes.
  EXPECT_EQ(MirtoVirtualMachine::getNativeBlockSize(MirtoVirtualMachine::findExport(signatures[24])->value), 44);
}

TEST_F(ScriptBuiltins, DeclaringTheGlobalFunctionsTwiceIsFatal) {
  // SetUp has already declared the functions, so one more call is the second. The exit happens in
  // a child process, and the message is a regular expression, hence the escaped parentheses. It
  // names idle because that is the first declaration to be repeated.
  EXPECT_EXIT(registerScriptBuiltins(), ::testing::ExitedWithCode(1),
              "MirtoVirtualMachine::addExport - Symbol void idle\\(\\) already exported");
}

TEST_F(ScriptBuiltins, Arithmetic) {
  // Holds calls whose parameters and result are all floats. Negative inputs to floor and ceil tell
  // rounding down or up from plain truncation: floor(-1.5) is -2 and ceil(-1.5) is -1.
  struct SCase {
    const char* signature;
    std::vector<float> params;
    float result;
  } cases[] = {
      {"float limit(float,float,float)", {0.0f, 5.0f, 3.0f}, 3.0f},
      {"float limit(float,float,float)", {0.0f, -1.0f, 3.0f}, 0.0f},
      {"float limit(float,float,float)", {0.0f, 2.0f, 3.0f}, 2.0f},
      {"float sqrt(float)", {-4.0f}, 0.0f},
      {"float sqrt(float)", {6.25f}, 2.5f},
      {"float fAbs(float)", {-1.5f}, 1.5f},
      {"float floor(float)", {-1.5f}, -2.0f},
      {"float floor(float)", {2.9f}, 2.0f},
      {"float ceil(float)", {-1.5f}, -1.0f},
      {"float ceil(float)", {2.1f}, 3.0f},
      {"float cos(float)", {0.0f}, 1.0f},
      {"float sin(float)", {0.5f}, std::sin(0.5f)},
      {"float wrapPi(float)", {4.0f}, wrapPi(4.0f)},
  };
  for (const SCase& c : cases) {
    SCall call = block(c.signature);
    // Parameters follow the 4-byte result, so limit's third one lands at 4 + 4 * 2 = 12.
    for (size_t i = 0; i < c.params.size(); ++i) call.args().setFloat(4 + 4 * static_cast<int32_t>(i), c.params[i]);
    invoke(c.signature, call);
    EXPECT_EQ(call.args().getFloat(0), c.result) << c.signature << " " << c.params[0];
  }
}

TEST_F(ScriptBuiltins, RandomFunctionsDrawFromTheEngineGenerator) {
  // The expected values are drawn first, then the seed is set back and the natives draw again.
  // Both passes must draw the integer before the float, because they share one generator state.
  randomSeed = 1234;
  const int32_t expectedInt = iRand(5, 9);
  const float expectedFloat = fRand(-2.0f, 2.0f);
  randomSeed = 1234;
  SCall i = block("int iRand(int,int)");
  i.args().setInt(4, 5);
  i.args().setInt(8, 9);
  invoke("int iRand(int,int)", i);
  EXPECT_EQ(i.args().getInt(0), expectedInt);
  SCall f = block("float fRand(float,float)");
  f.args().setFloat(4, -2.0f);
  f.args().setFloat(8, 2.0f);
  invoke("float fRand(float,float)", f);
  EXPECT_EQ(f.args().getFloat(0), expectedFloat);

  SCall b = block("bool randBool(float)");
  // Index 0 counts the true answers at odds of 0, index 1 those at odds of 1.
  int32_t trues[2] = {0, 0};
  for (int32_t n = 0; n < 1000; ++n) {
    b.args().setFloat(4, 0.0f);
    // A thousand draws at each end: odds of 0 must never come true and odds of 1 must never fail.
    invoke("bool randBool(float)", b);
    trues[0] += b.args().getBool(0) ? 1 : 0;
    b.args().setFloat(4, 1.0f);
    invoke("bool randBool(float)", b);
    trues[1] += b.args().getBool(0) ? 1 : 0;
  }
  EXPECT_EQ(trues[0], 0);
  EXPECT_EQ(trues[1], 1000);
  // The seed whose next state is the largest, 2^31 - 1: its fraction rounds
  // to 1.0 as a float, yet it is below odds of 1.
  constexpr uint32_t kBeforeLargest = 230538014u;
  randomSeed = kBeforeLargest;
  // Confirms that this seed really reaches the rounding case; without it the check on randBool
  // below would prove little.
  EXPECT_EQ(randomUnit(), 1.0f);
  // The draw above moved the generator on, so the seed is set again to give randBool the same
  // state.
  randomSeed = kBeforeLargest;
  b.args().setFloat(4, 1.0f);
  invoke("bool randBool(float)", b);
  EXPECT_TRUE(b.args().getBool(0));
}

TEST_F(ScriptBuiltins, VectorFunctions) {
  SCall cross = block("vector crossProduct(vector,vector)");
  // The parameters start at 12 because the result is a Vector. The x axis crossed with the y axis
  // gives +z, so swapped operands would show up as -z.
  cross.args().setVector(12, CVector(1.0f, 0.0f, 0.0f));
  cross.args().setVector(24, CVector(0.0f, 1.0f, 0.0f));
  invoke("vector crossProduct(vector,vector)", cross);
  EXPECT_EQ(cross.args().getVector(0), CVector(0.0f, 0.0f, 1.0f));

  SCall dot = block("float dotProduct(vector,vector)");
  dot.args().setVector(4, CVector(1.0f, 2.0f, 3.0f));
  dot.args().setVector(16, CVector(4.0f, -5.0f, 6.0f));
  invoke("float dotProduct(vector,vector)", dot);
  // 1 * 4 + 2 * -5 + 3 * 6 = 12. The mixed signs make a misplaced component visible.
  EXPECT_EQ(dot.args().getFloat(0), 12.0f);

  SCall distance = block("float distance(Vector,Vector)");
  distance.args().setVector(4, CVector(1.0f, 2.0f, 3.0f));
  distance.args().setVector(16, CVector(4.0f, 6.0f, 3.0f));
  invoke("float distance(Vector,Vector)", distance);
  // The points differ by 3, 4 and 0, which makes the distance exactly 5.
  EXPECT_EQ(distance.args().getFloat(0), 5.0f);

  SCall orient = block("Vector deltaToOrient(Vector)");
  orient.args().setVector(12, CVector(1.0f, 0.0f, 0.0f));
  invoke("Vector deltaToOrient(Vector)", orient);
  CEulerAngles e;
  deltaToOrient(e, CVector(1.0f, 0.0f, 0.0f));
  // Compared with the engine function called directly, so the test covers the block offsets and
  // the order in which angles are copied into the Vector, not the formula.
  EXPECT_EQ(orient.args().getVector(0), CVector(e.x, e.y, e.z));

  SCall delta = block("Vector orientToDelta(Vector)");
  // The angle is in radians and goes in unchanged; the native does no conversion from degrees.
  delta.args().setVector(12, CVector(0.0f, kMathHalfPi, 0.0f));
  invoke("Vector orientToDelta(Vector)", delta);
  CVector d;
  orientToDelta(d, CEulerAngles(0.0f, kMathHalfPi, 0.0f));
  EXPECT_EQ(delta.args().getVector(0), d);
}

TEST_F(ScriptBuiltins, LaunchVelocities) {
  const CVector from(0.0f, 0.0f, 0.0f);
  const CVector to(10.0f, 0.0f, 20.0f);
  // The block is a 12-byte result, the start at 12, the target at 24 and the flight time at 36.
  SCall byTime = block("vector calcLaunchVelocityTime(vector,vector,float)");
  byTime.args().setVector(12, from);
  byTime.args().setVector(24, to);
  byTime.args().setFloat(36, 2.0f);
  invoke("vector calcLaunchVelocityTime(vector,vector,float)", byTime);
  CVector expected;
  // The last argument must equal the gravity the native passes, since the results are compared
  // exactly.
  calcLaunchVelocityTime(expected, from, to, 2.0f, 32.0f);
  EXPECT_EQ(byTime.args().getVector(0), expected);
  // The block still holds the velocity from the call before, so the zero vector shows that a
  // flight time of 0 overwrites the result.
  byTime.args().setFloat(36, 0.0f);
  invoke("vector calcLaunchVelocityTime(vector,vector,float)", byTime);
  EXPECT_EQ(byTime.args().getVector(0), CVector(0.0f, 0.0f, 0.0f));

  SCall byPitch = block("vector calcLaunchVelocityPitch(vector,vector,float,float)");
  byPitch.args().setVector(12, from);
  byPitch.args().setVector(24, to);
  byPitch.args().setFloat(36, 20.0f);
  byPitch.args().setFloat(40, 60.0f);
  invoke("vector calcLaunchVelocityPitch(vector,vector,float,float)", byPitch);
  // The native takes degrees and the engine function radians. The same float constant is used here
  // as in the native, so that the products agree to the last bit.
  calcLaunchVelocityPitch(expected, from, to, 20.0f * 0.01745329238474369f, 60.0f * 0.01745329238474369f);
  EXPECT_EQ(byPitch.args().getVector(0), expected);
  // The maximum stays at a valid 60, so the refusal comes from the minimum alone. Both values sit
  // exactly on the limits, which are excluded.
  for (float minElev : {90.0f, -90.0f}) {
    byPitch.args().setFloat(36, minElev);
    invoke("vector calcLaunchVelocityPitch(vector,vector,float,float)", byPitch);
    EXPECT_EQ(byPitch.args().getVector(0), CVector(0.0f, 0.0f, 0.0f));
  }
}

TEST_F(ScriptBuiltins, TextFunctions) {
  // The halves 2.5 and 3.5 at no digits test rounding of ties. The expected text comes from the
  // platform's own snprintf, so the test does not depend on how that library rounds.
  struct SCase {
    float value;
    int32_t digits;
  } cases[] = {{2.5f, 0}, {3.5f, 0}, {1.0f / 3.0f, 3}, {-0.125f, 2}, {1e30f, 1}};
  for (const SCase& c : cases) {
    SCall call = block("string formatFloat(float,int)");
    call.args().setFloat(4, c.value);
    call.args().setInt(8, c.digits);
    invoke("string formatFloat(float,int)", call);
    // Large enough for the longest case: 1e30 prints 31 digits, the point and one decimal, 33
    // characters in all.
    char expected[128];
    snprintf(expected, sizeof expected, "%.*f", c.digits, static_cast<double>(c.value));
    EXPECT_EQ(takeString(call, 0), expected);
  }
  // A script asking for more digits than a float has gets the exact
  // expansion instead of overrunning the formatting buffer.
  SCall call = block("string formatFloat(float,int)");
  call.args().setFloat(4, 1.5f);
  call.args().setInt(8, 100000);
  invoke("string formatFloat(float,int)", call);
  // The request is cut to kMirtoMaxFormatDigits, so the text is "1", the point and 1000 decimals:
  // 1002 characters.
  EXPECT_EQ(takeString(call, 0).size(), static_cast<size_t>(2 + kMirtoMaxFormatDigits));

  MirtoProgram* p = load("t", ".data 8\n.string \"A*c\"\n.string \"abC\"\n");
  ASSERT_NE(p, nullptr);
  SCall match = block("bool simplePatternMatch(String,String)");
  // A String parameter is the raw word of a String slot, so the words are copied straight from the
  // program's data.
  match.args().setRaw(4, dataWord(p, 0));
  match.args().setRaw(8, dataWord(p, 4));
  invoke("bool simplePatternMatch(String,String)", match);
  EXPECT_TRUE(match.args().getBool(0));
  // Swapping the two makes "abC" the pattern. It has no wildcard, so it does not match the text
  // "A*c"; this fixes which parameter is the pattern.
  match.args().setRaw(8, dataWord(p, 0));
  match.args().setRaw(4, dataWord(p, 4));
  invoke("bool simplePatternMatch(String,String)", match);
  EXPECT_FALSE(match.args().getBool(0));
}

namespace {

// A dialog database of one entry, tagged "HELLO", per program.
struct SEntry {
  int32_t id;
};
// Object references are typed, and getObject is later asked for this same type to turn the
// reference back into a pointer.
const SMirtoObjectType kEntryType = {"CDialogDatabaseEntry", nullptr};
struct SFakeDatabase {
  SEntry entry = {7};
};
// The initializers are positional and must keep the order of the hook structure's members. The
// release hook drops the entry's object reference, and the entry size and type at the end are what
// findDBEntry uses to make one.
const SMirtoDialogDatabaseHooks kFakeHooks = {
    []() -> void* { return new SFakeDatabase(); },
    [](void* database) { delete static_cast<SFakeDatabase*>(database); },
    [](void*, const char*, String&) { return true; },
    [](void* database) { MirtoVirtualMachine::releaseObject(&static_cast<SFakeDatabase*>(database)->entry); },
    [](const void*) { return 1; },
    [](const void* database, int32_t) -> void* { return &static_cast<SFakeDatabase*>(const_cast<void*>(database))->entry; },
    [](const void* database, const char* tag) -> void* {
      // The match is exact, case included. Any other tag gives null, which findDBEntry turns into
      // a 0 reference.
      return strcmp(tag, "HELLO") == 0 ? &static_cast<SFakeDatabase*>(const_cast<void*>(database))->entry : nullptr;
    },
    [](const void*) { return "HELLO"; },
    [](const void*) { return "hello there"; },
    static_cast<int32_t>(sizeof(SEntry)),
    &kEntryType,
};

}  // namespace

TEST_F(ScriptBuiltins, FindDBEntryAsksTheProgramsDialogDatabases) {
  MirtoProgram* p = load("t", ".data 8\n.string \"HELLO\"\n.string \"BYE\"\n");
  ASSERT_NE(p, nullptr);
  SCall call = block("@CDialogDatabaseEntry findDBEntry(String)");
  call.args().setRaw(4, dataWord(p, 0));
  invoke("@CDialogDatabaseEntry findDBEntry(String)", call);
  EXPECT_EQ(call.args().getRaw(0), 0u);  // no databases without the hooks
  // This program was loaded without hooks and has no dialog database, so it is unloaded and loaded
  // again once the hooks are set.
  MirtoVirtualMachine::unloadPrograms();

  MirtoVirtualMachine::setDialogDatabaseHooks(&kFakeHooks);
  p = load("t", ".data 8\n.string \"HELLO\"\n.string \"BYE\"\n");
  ASSERT_NE(p, nullptr);
  auto* database = static_cast<SFakeDatabase*>(p->getDialogDatabase());
  ASSERT_NE(database, nullptr);
  // The String word is read again because the program was reloaded; the block itself can be
  // reused.
  call.args().setRaw(4, dataWord(p, 0));
  invoke("@CDialogDatabaseEntry findDBEntry(String)", call);
  // Resolving the reference must lead back to the very entry inside the program's database, not to
  // a copy.
  EXPECT_EQ(MirtoVirtualMachine::getObject(call.args().getRaw(0), &kEntryType), &database->entry);
  call.args().setRaw(4, dataWord(p, 4));
  invoke("@CDialogDatabaseEntry findDBEntry(String)", call);
  // The slot held a valid reference from the call before, so 0 shows that an unknown tag
  // overwrites it.
  EXPECT_EQ(call.args().getRaw(0), 0u);
  // The programs go first, while the hooks that delete their databases are still set. The hooks
  // are then removed so that later tests start without them.
  MirtoVirtualMachine::unloadPrograms();
  MirtoVirtualMachine::setDialogDatabaseHooks(nullptr);
}

TEST_F(ScriptBuiltins, GTFOStopsTheScriptWithItsMessage) {
  // GTFO returns nothing, so the message word at [8] is the whole block. The MOV after the CALL
  // writes 1 to data word 4 and serves as a marker: it must not be reached.
  MirtoProgram* p = load("t", R"asm(
.data 8
.string "bail out"
.export C "void f()" f
f:
  MOV [8], @D"__t_data"+0
  CALL %N"void GTFO(String)", z, #8
  MOV @D"__t_data"+4, one
  RET
)asm");
  ASSERT_NE(p, nullptr);
  FastString error;
  // The native error comes back as the result of the run, with the script's own message as its
  // text.
  EXPECT_EQ(run("void f()", {}, error), -10);
  EXPECT_STREQ(error.c_str(), "bail out");
  EXPECT_EQ(dataWord(p, 4), 0u);
  // Reporting the error also clears it, so it cannot stop the next script that runs.
  EXPECT_EQ(MirtoVirtualMachine::getNativeErrorCode(), 0);
}

// ---------------------------------------------------------------- threads

namespace {

// Thread functions: quick returns at once; waiter idles once per frame and
// counts; spawner begins a thread (the function value in its data word 8,
// the duplicate flag in word 12) and keeps the handle in word 16.
const char* const kThreadProgram = R"asm(
.data 32
.export C "void quick()" quick
.export C "void waiter()" waiter
.export C "void spawner()" spawner
.export C "void suicide()" suicide
quick:
  ADDI @D"__t_data"+0, @D"__t_data"+0, one
  RET
waiter:
  ADDI @D"__t_data"+4, @D"__t_data"+4, one
  CALL %N"void idle()", z, #-1
  JEQI #waiter, z, z
spawner:
  MOV [12], @D"__t_data"+8
  MOV [16], @D"__t_data"+12
  CALL %N"int beginThread((void()),bool)", z, #8
  MOV @D"__t_data"+16, [8]
  RET
suicide:
  MOV [12], @D"__t_data"+20
  CALL %N"bool killThreadByHandle(int)", z, #8
  MOV @D"__t_data"+24, one
  RET
)asm";

// Adds short forms for calling the thread natives from outside a script. They suit natives with a
// 4-byte result and parameters passed as integers: function values, handles and flags.
class ScriptThreadBuiltins : public ScriptBuiltins {
 protected:
  // Places the parameters from offset 4 and returns the word at 0. Boolean answers come back as 0
  // or nonzero, so they can be tested directly.
  int32_t call(const char* signature, std::vector<int32_t> params) {
    SCall c = block(signature);
    for (size_t i = 0; i < params.size(); ++i) c.args().setInt(4 + 4 * static_cast<int32_t>(i), params[i]);
    invoke(signature, c);
    return c.args().getInt(0);
  }
  // A function's export value is its code address, the number beginThread expects. The program
  // must be loaded first, because the export is used without a check.
  static int32_t fn(const char* declaration) { return MirtoVirtualMachine::findExport(declaration)->value; }
  static int32_t liveThreads() {
    int32_t n = 0;
    // A slot counts as live while its code address is not negative, the same test the natives use.
    for (int32_t slot = 0; slot < kMirtoMaxThreads; ++slot) n += MirtoVirtualMachine::getThread(slot).codeAddress >= 0;
    return n;
  }
};

}  // namespace

TEST_F(ScriptThreadBuiltins, BeginThreadOfAFunctionThatReturnsLeavesNothing) {
  MirtoProgram* p = load("t", kThreadProgram);
  ASSERT_NE(p, nullptr);
  // quick returns within its first run, so its thread is over before beginThread reads the handle,
  // and the answer is 0 although the function did run.
  EXPECT_EQ(call("int beginThread((void()),bool)", {fn("void quick()"), 0}), 0);
  EXPECT_EQ(dataWord(p, 0), 1u);  // it ran at once
  EXPECT_EQ(liveThreads(), 0);
  // Neither 0 nor 70000 lies in 1 to 65535, so both are refused before a slot is taken.
  EXPECT_EQ(call("int beginThread((void()),bool)", {0, 0}), 0);
  EXPECT_EQ(call("int beginThread((void()),bool)", {70000, 0}), 0);
}

TEST_F(ScriptThreadBuiltins, BeginThreadRunsAtOnceAndRefusesDuplicates) {
  MirtoProgram* p = load("t", kThreadProgram);
  ASSERT_NE(p, nullptr);
  const int32_t first = call("int beginThread((void()),bool)", {fn("void waiter()"), 0});
  EXPECT_NE(first, 0);
  // The counter is already 1: waiter ran up to its idle call before beginThread returned.
  EXPECT_EQ(dataWord(p, 4), 1u);
  const int32_t slot = MirtoVirtualMachine::findThreadByHandle(first);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(MirtoVirtualMachine::getThread(slot).program, p);
  // With the flag at 0 the living waiter blocks a second one. The counter check below confirms
  // that this call ran nothing, as only the first and the third call add to it.
  EXPECT_EQ(call("int beginThread((void()),bool)", {fn("void waiter()"), 0}), 0);
  const int32_t second = call("int beginThread((void()),bool)", {fn("void waiter()"), 1});
  // Later threads get larger handles, which the walk with findThreadByFunction below relies on.
  EXPECT_GT(second, first);
  EXPECT_EQ(dataWord(p, 4), 2u);
  // Each start made its thread current for the first run; afterwards the state outside of any
  // thread must be restored.
  EXPECT_EQ(MirtoVirtualMachine::getCurrentThread(), -1);

  EXPECT_TRUE(call("bool isThreadActive(int)", {first}));
  EXPECT_FALSE(call("bool isThreadActive(int)", {0}));
  // Walks the waiters by handle: from 0 to the first, from the first to the second, and from the
  // second to 0, the end. quick has no live thread, so its search ends at once.
  EXPECT_EQ(call("int findThreadByFunction((void()),int)", {fn("void waiter()"), 0}), first);
  EXPECT_EQ(call("int findThreadByFunction((void()),int)", {fn("void waiter()"), first}), second);
  EXPECT_EQ(call("int findThreadByFunction((void()),int)", {fn("void waiter()"), second}), 0);
  EXPECT_EQ(call("int findThreadByFunction((void()),int)", {fn("void quick()"), 0}), 0);

  EXPECT_TRUE(call("bool killThreadByHandle(int)", {first}));
  // A handle dies with its thread, so killing it again finds nothing.
  EXPECT_FALSE(call("bool killThreadByHandle(int)", {first}));
  EXPECT_FALSE(call("bool isThreadActive(int)", {first}));
  call("int beginThread((void()),bool)", {fn("void waiter()"), 1});
  // The second waiter is still alive and one more was just started, so two are killed in one call.
  EXPECT_EQ(call("int killThreadByFunction((void()))", {fn("void waiter()")}), 2);
  EXPECT_EQ(liveThreads(), 0);
}

// Slot 0 is a valid slot, so the natives must take only negative slots as not found. Testing the
// slot for truth would report the first thread as inactive.
TEST_F(ScriptThreadBuiltins, IsThreadActiveOfSlotZero) {
  MirtoProgram* p = load("t", kThreadProgram);
  ASSERT_NE(p, nullptr);
  FastString error;
  int32_t slot = -1;
  // The result 0 says that waiter is idle and not finished, so its thread still holds the slot.
  EXPECT_EQ(run("void waiter()", {}, error, &slot), 0);
  ASSERT_EQ(slot, 0);
  const int32_t handle = MirtoVirtualMachine::getThread(0).handle;
  EXPECT_TRUE(call("bool isThreadActive(int)", {handle}));
  MirtoVirtualMachine::killThread(0);
  // The old handle must no longer be found once the slot has been given up.
  EXPECT_FALSE(call("bool isThreadActive(int)", {handle}));
}

TEST_F(ScriptThreadBuiltins, BeginThreadFromAScriptRestoresTheCaller) {
  MirtoProgram* p = load("t", kThreadProgram);
  ASSERT_NE(p, nullptr);
  // spawner reads the function to start from this data word. The duplicate flag in word 12 stays
  // 0.
  setDataWord(p, 8, static_cast<uint32_t>(fn("void waiter()")));
  FastString error;
  // beginThread runs waiter inside spawner's own turn. spawner must then carry on where it was,
  // and the result 1 with a handle stored in word 16 shows that it reached its end.
  EXPECT_EQ(run("void spawner()", {}, error), 1) << error.c_str();
  const int32_t handle = static_cast<int32_t>(dataWord(p, 16));
  EXPECT_NE(handle, 0);
  EXPECT_EQ(dataWord(p, 4), 1u);
  // spawner has finished, so the one live thread is the waiter it began.
  EXPECT_EQ(liveThreads(), 1);
  // A thread begun by a script takes over the program of the thread that began it.
  EXPECT_EQ(MirtoVirtualMachine::getThread(MirtoVirtualMachine::findThreadByHandle(handle)).program, p);
}

TEST_F(ScriptThreadBuiltins, AThreadThatKillsItselfStopsAtOnce) {
  MirtoProgram* p = load("t", kThreadProgram);
  ASSERT_NE(p, nullptr);
  FastString error;
  // startThread only prepares the thread and runs nothing yet. That leaves time to put its handle
  // into data word 20, where suicide looks for it.
  const int32_t slot =
      MirtoVirtualMachine::startThread(fn("void suicide()"), 0, p, error);
  ASSERT_GE(slot, 0);
  setDataWord(p, 20, static_cast<uint32_t>(MirtoVirtualMachine::getThread(slot).handle));
  // The thread kills itself in the middle of a native call, and the run reports 1, the same as for
  // a function that returned.
  EXPECT_EQ(MirtoVirtualMachine::runThreadNow(slot, error), 1);
  // The MOV after the CALL would set this word to 1; it stays 0 because no instruction runs after
  // the kill.
  EXPECT_EQ(dataWord(p, 24), 0u);
  // A code address of -1 and a handle of 0 mark the slot as free, so neither a scan of the table
  // nor the old handle finds the thread.
  EXPECT_EQ(MirtoVirtualMachine::getThread(slot).codeAddress, -1);
  EXPECT_EQ(MirtoVirtualMachine::getThread(slot).handle, 0);
}
