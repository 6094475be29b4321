// The global script functions. Each follows the native calling convention:
// the result slot first (when there is one), then the parameters in
// declaration order (4 bytes each, Vectors 12).

#include "script/script_builtins.h"

#include <cmath>
#include <cstdlib>

#include "base/math/angles.h"
#include "base/math/game_math.h"
#include "base/math/random.h"
#include "base/core/string_utils.h"
#include "script/script_vm_state.h"

namespace {


// Used by the flight-time launch only; the pitch launch passes no gravity.
constexpr float kLaunchGravity = 32.0f;
// Scripts give elevations in degrees, while calcLaunchVelocityPitch takes radians: 60 becomes
// about 1.047.
constexpr float kDegreesToRadians = 0.01745329238474369f;

// A function value names a script function when it is a code address.
bool isCodeAddress(int32_t value) { return value >= 1 && value <= 65535; }

// Zeroes the running thread's time slice so that it gives up the rest of its turn. Outside a
// thread the current slot is negative and nothing happens.
void idle(CMirtoArgs&) {
  const int32_t slot = MirtoVirtualMachine::getCurrentThread();
  if (slot >= 0) MirtoVirtualMachine::getThread(slot).timeSlice = 0.0f;
}

// "int beginThread((void()) threadProc, bool allowDuplicateFunction=false)"
void beginThread(CMirtoArgs& args) {
  // Answers 0 unless a handle is stored at the end, so each early return below reports failure.
  args.setInt(0, 0);
  const int32_t proc = args.getInt(4);
  const bool allowDuplicate = args.getBool(8);
  if (!isCodeAddress(proc)) return;
  // A slot is live while its codeAddress is not negative. One live thread started at the same
  // address is enough to refuse the call.
  if (!allowDuplicate)
    for (int32_t slot = 0; slot < kMirtoMaxThreads; ++slot) {
      const SMirtoThread& t = MirtoVirtualMachine::getThread(slot);
      if (t.codeAddress >= 0 && t.startAddress == proc) return;
    }
  // The new thread belongs to the caller's program. A call from outside a thread, or from a thread
  // without a program, falls back to program 1.
  const int32_t current = MirtoVirtualMachine::getCurrentThread();
  MirtoProgram* program = current >= 0 ? MirtoVirtualMachine::getThread(current).program : nullptr;
  if (program == nullptr) program = MirtoVirtualMachine::getProgram(1);
  FastString error;
  const int32_t slot = MirtoVirtualMachine::startThread(proc, 0, program, error);
  if (slot < 0) return;
  // The thread runs before beginThread returns, and its handle is read only afterwards. A function
  // that finishes in this first run has already given up its handle, so the caller gets 0.
  MirtoVirtualMachine::runThreadNow(slot, error);
  args.setInt(0, MirtoVirtualMachine::getThread(slot).handle);
}

// Answers whether the handle belonged to a live thread; a second kill with the same handle answers
// false.
void killThreadByHandle(CMirtoArgs& args) {
  const int32_t slot = MirtoVirtualMachine::findThreadByHandle(args.getInt(4));
  if (slot >= 0) MirtoVirtualMachine::killThread(slot);
  args.setBool(0, slot >= 0);
}

// Scans the whole table, since beginThread can start several threads of one function, and answers
// how many it killed.
void killThreadByFunction(CMirtoArgs& args) {
  const int32_t proc = args.getInt(4);
  int32_t killed = 0;
  if (isCodeAddress(proc))
    for (int32_t slot = 0; slot < kMirtoMaxThreads; ++slot) {
      const SMirtoThread& t = MirtoVirtualMachine::getThread(slot);
      if (t.codeAddress >= 0 && t.startAddress == proc) {
        MirtoVirtualMachine::killThread(slot);
        ++killed;
      }
    }
  args.setInt(0, killed);
}

// Answers the smallest live handle above the given one, whatever the slot order, or 0 when none is
// left. Passing each answer back in walks through the threads: with handles 3 and 7, starting at 0
// gives 3, then 7, then 0.
void findThreadByFunction(CMirtoArgs& args) {
  const int32_t proc = args.getInt(4);
  const int32_t after = args.getInt(8);
  int32_t best = 0;
  if (isCodeAddress(proc))
    for (int32_t slot = 0; slot < kMirtoMaxThreads; ++slot) {
      const SMirtoThread& t = MirtoVirtualMachine::getThread(slot);
      // A best of 0 means no match yet, so the first match is taken whatever its handle.
      if (t.codeAddress >= 0 && t.startAddress == proc && t.handle > after && (best == 0 || t.handle < best))
        best = t.handle;
    }
  args.setInt(0, best);
}

void isThreadActive(CMirtoArgs& args) { args.setBool(0, MirtoVirtualMachine::findThreadByHandle(args.getInt(4)) >= 0); }

// Scripts may call it, but the message is dropped.
void debugPrint(CMirtoArgs&) {}

void scriptIRand(CMirtoArgs& args) { args.setInt(0, iRand(args.getInt(4), args.getInt(8))); }

void scriptFRand(CMirtoArgs& args) { args.setFloat(0, fRand(args.getFloat(4), args.getFloat(8))); }

void fAbs(CMirtoArgs& args) { args.setFloat(0, std::fabs(args.getFloat(4))); }

// The parameters come as minimum, value, maximum. The lower bound is tested first, so it wins if
// the bounds are crossed: limit(5, 2, 3) gives 5.
void limit(CMirtoArgs& args) {
  const float low = args.getFloat(4);
  const float value = args.getFloat(8);
  const float high = args.getFloat(12);
  args.setFloat(0, value < low ? low : value > high ? high : value);
}

void scriptFloor(CMirtoArgs& args) { args.setFloat(0, std::floor(args.getFloat(4))); }

void scriptCeil(CMirtoArgs& args) { args.setFloat(0, std::ceil(args.getFloat(4))); }

void scriptSqrt(CMirtoArgs& args) {
  const float in = args.getFloat(4);
  // Negative input answers 0 rather than the NaN std::sqrt would give.
  args.setFloat(0, in < 0.0f ? 0.0f : std::sqrt(in));
}

void scriptWrapPi(CMirtoArgs& args) { args.setFloat(0, wrapPi(args.getFloat(4))); }

void scriptCos(CMirtoArgs& args) { args.setFloat(0, std::cos(args.getFloat(4))); }

void scriptSin(CMirtoArgs& args) { args.setFloat(0, std::sin(args.getFloat(4))); }

// The draw's fraction is compared exactly (x / 2^31 is below 1), so odds of 1
// are always true even where the fraction would round up to 1 as a float.
void randBool(CMirtoArgs& args) {
  const double fraction = static_cast<double>(randomStep()) * (1.0 / 2147483648.0);
  // The comparison is strict, so odds of 0 are false even for a fraction of 0.
  args.setBool(0, fraction < static_cast<double>(args.getFloat(4)));
}

void scriptSimplePatternMatch(CMirtoArgs& args) {
  // The pattern comes first, then the text. With false as the last argument case is ignored: "A*c"
  // matches "abC".
  args.setBool(0, simplePatternMatch(args.getString(4), args.getString(8), false));
}

// The float result takes 4 bytes, so the Vectors start at 4 and 16.
void distance(CMirtoArgs& args) {
  const CVector a = args.getVector(4);
  const CVector b = args.getVector(16);
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  const float dz = a.z - b.z;
  args.setFloat(0, std::sqrt(dx * dx + dy * dy + dz * dz));
}

// The result is itself a Vector of 12 bytes, which pushes the parameters to 12 and 24.
void crossProduct(CMirtoArgs& args) {
  const CVector a = args.getVector(12);
  const CVector b = args.getVector(24);
  args.setVector(0, CVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x));
}

void dotProduct(CMirtoArgs& args) {
  const CVector a = args.getVector(4);
  const CVector b = args.getVector(16);
  args.setFloat(0, a.x * b.x + a.y * b.y + a.z * b.z);
}

void formatFloat(CMirtoArgs& args) {
  // The digit count follows the float at 4. Only its upper end is limited here, which keeps the
  // text inside the formatting buffer.
  int32_t digits = args.getInt(4 + 4);
  if (digits > kMirtoMaxFormatDigits) digits = kMirtoMaxFormatDigits;
  FastString text;
  text.sprintf("%.*f", digits, static_cast<double>(args.getFloat(4)));
  args.setString(0, text);
}

void scriptCalcLaunchVelocityTime(CMirtoArgs& args) {
  const float time = args.getFloat(36);
  CVector out(0.0f, 0.0f, 0.0f);
  // A flight time of zero or less has no solution and leaves the zero vector as the answer.
  if (time > 0.0f) calcLaunchVelocityTime(out, args.getVector(12), args.getVector(24), time, kLaunchGravity);
  args.setVector(0, out);
}

// Both elevations must lie strictly between -90 and 90 degrees; otherwise the answer is the zero
// vector. They follow the Vector result and two Vector parameters, hence offsets 36 and 40.
void scriptCalcLaunchVelocityPitch(CMirtoArgs& args) {
  const float minElev = args.getFloat(36);
  const float maxElev = args.getFloat(40);
  CVector out(0.0f, 0.0f, 0.0f);
  if (std::fabs(minElev) < 90.0f && std::fabs(maxElev) < 90.0f)
    calcLaunchVelocityPitch(out, args.getVector(12), args.getVector(24), minElev * kDegreesToRadians,
                            maxElev * kDegreesToRadians);
  args.setVector(0, out);
}

// Scripts have no separate angle type here, so the three Euler angles travel in the x, y and z of
// a Vector, in radians.
void scriptDeltaToOrient(CMirtoArgs& args) {
  CEulerAngles e;
  deltaToOrient(e, args.getVector(12));
  args.setVector(0, CVector(e.x, e.y, e.z));
}

// Takes the angles in the layout that scriptDeltaToOrient writes.
void scriptOrientToDelta(CMirtoArgs& args) {
  const CVector v = args.getVector(12);
  CVector out;
  orientToDelta(out, CEulerAngles(v.x, v.y, v.z));
  args.setVector(0, out);
}

void findDBEntry(CMirtoArgs& args) {
  void* entry = MirtoVirtualMachine::findDialogEntry(args.getString(4));
  const SMirtoDialogDatabaseHooks* hooks = MirtoVirtualMachine::getDialogDatabaseHooks();
  // The hooks may be null when no dialog database is installed, so they are read only once an
  // entry has been found. The script receives a typed object reference, or 0 for an unknown tag.
  args.setRaw(0, entry != nullptr ? MirtoVirtualMachine::getObjectRef(entry, hooks->entrySize, hooks->entryType) : 0);
}

// There is no result slot, so the message is at 0. Raising the native error stops the calling
// script, with this text as the error.
void gtfo(CMirtoArgs& args) { setNativeError(args.getString(0), kMirtoNativeErrorCode); }

}  // namespace

// Each signature must agree with the offsets its handler reads, since the handlers use fixed
// positions. Adding a parameter or changing a result's size means changing both.
void registerScriptBuiltins() {
  using VM = MirtoVirtualMachine;
  VM::declareNative(nullptr, "void idle()", idle);
  // Parameter names and default values are dropped from the exported name, which becomes "int
  // beginThread((void()),bool)".
  VM::declareNative(nullptr, "int beginThread((void()) threadProc, bool allowDuplicateFunction=false)", beginThread);
  VM::declareNative(nullptr, "bool killThreadByHandle(int threadHandle)", killThreadByHandle);
  VM::declareNative(nullptr, "int killThreadByFunction((void()) threadProc)", killThreadByFunction);
  VM::declareNative(nullptr, "int findThreadByFunction((void()) threadProc, int searchStartHandle=0)",
                    findThreadByFunction);
  VM::declareNative(nullptr, "bool isThreadActive(int threadHandle)", isThreadActive);
  VM::declareNative(nullptr, "void debugPrint(String msg)", debugPrint);
  VM::declareNative(nullptr, "int iRand(int min, int max)", scriptIRand);
  VM::declareNative(nullptr, "float fRand(float min, float max)", scriptFRand);
  VM::declareNative(nullptr, "float fAbs(float value)", fAbs);
  VM::declareNative(nullptr, "float limit(float min, float value, float max)", limit);
  VM::declareNative(nullptr, "float floor(float in)", scriptFloor);
  VM::declareNative(nullptr, "float ceil(float in)", scriptCeil);
  VM::declareNative(nullptr, "float sqrt(float in)", scriptSqrt);
  VM::declareNative(nullptr, "float wrapPi(float value)", scriptWrapPi);
  VM::declareNative(nullptr, "float cos(float in)", scriptCos);
  VM::declareNative(nullptr, "float sin(float in)", scriptSin);
  VM::declareNative(nullptr, "bool randBool(float odds)", randBool);
  VM::declareNative(nullptr, "bool simplePatternMatch(String pattern, String testString)", scriptSimplePatternMatch);
  VM::declareNative(nullptr, "float distance(Vector p1, Vector p2)", distance);
  // The spelling of a type is part of the exported name: this one is found under "vector", not
  // "Vector".
  VM::declareNative(nullptr, "vector crossProduct(vector a, vector b)", crossProduct);
  VM::declareNative(nullptr, "float dotProduct(vector a, vector b)", dotProduct);
  VM::declareNative(nullptr, "string formatFloat(float floatVal, int decimalDigits)", formatFloat);
  VM::declareNative(nullptr,
                    "vector calcLaunchVelocityTime(vector launchPos, vector targetPos, float flightTime)",
                    scriptCalcLaunchVelocityTime);
  VM::declareNative(
      nullptr, "vector calcLaunchVelocityPitch(vector launchPos, vector targetPos, float minElev, float maxElev)",
      scriptCalcLaunchVelocityPitch);
  VM::declareNative(nullptr, "Vector deltaToOrient(Vector delta)", scriptDeltaToOrient);
  VM::declareNative(nullptr, "Vector orientToDelta(Vector orient)", scriptOrientToDelta);
  VM::declareNative(nullptr, "@CDialogDatabaseEntry findDBEntry(String tag)", findDBEntry);
  VM::declareNative(nullptr, "void GTFO(String msg)", gtfo);
}
