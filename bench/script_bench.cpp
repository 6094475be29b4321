// Script machine benchmark: runs the same four small programs on the Mirto
// virtual machine and on Lua 5.4 in one run and prints a table of speeds and
// the ratio to Lua. Lua is a black-box comparator reached only through its
// public C API. Run by hand: build/bench/bench_script
//
// The Mirto programs run as a script thread under the scheduler, the way
// level scripts run: each frame gives the thread a slice, and the thread
// idles after a chunk of iterations (a run may not exceed 10,000
// instructions), so the figures include the per-frame scheduling.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "base/io/memory_stream.h"
#include "script/script_assembler.h"
#include "script/script_builtins.h"
#include "script/script_vm.h"

namespace {

struct SBenchProgram {
  const char* name;
  /// The thread function's declaration in the Mirto program.
  const char* function;
  /// Iterations per idle (the chunk a frame runs) and instructions each.
  int32_t chunk;
  int32_t instructionsPerIteration;
  /// The same work as a Lua chunk taking the iteration count.
  const char* lua;
};

// Data of program "b": the String "item" at 0, the iteration total at 4,
// the done flag at 8.
const char* const kMirtoSource = R"asm(
.data 16
.string "item"
.export C "void count()" count
.export C "void calls()" calls
.export C "void natives()" natives
.export C "void concat()" concat
.export C "int inc(int)" inc
.export C "void __b_init()" init
init:
  RET

count:                                  ; i at [8], checkpoint at [12]
  MOV [8], z                            ; frame slots start with old contents
  MOV [12], #4000
count_loop:
  ADDI [8], [8], one
  JLTI #count_loop, [8], [12]
  ADDI [12], [12], #4000
  CALL %N"void idle()", z, #-1
  JLTI #count_loop, [8], @D"__b_data"+4
  MOV @D"__b_data"+8, one
  RET

calls:                                  ; i at [8] (the callee's result slot)
  MOV [8], z                            ; frame slots start with old contents
  MOV [24], #1600
calls_loop:
  MOV [12], [8]
  CALL %C"int inc(int)", #16, z
  JLTI #calls_loop, [8], [24]
  ADDI [24], [24], #1600
  CALL %N"void idle()", z, #-1
  JLTI #calls_loop, [8], @D"__b_data"+4
  MOV @D"__b_data"+8, one
  RET
inc:
  ADDI [-8], [-4], one
  RET

natives:                                ; i at [8] (the native's result slot)
  MOV [8], z                            ; frame slots start with old contents
  MOV [24], #2400
natives_loop:
  MOV [12], [8]
  CALL %N"int nativeInc(int)", z, #8
  JLTI #natives_loop, [8], [24]
  ADDI [24], [24], #2400
  CALL %N"void idle()", z, #-1
  JLTI #natives_loop, [8], @D"__b_data"+4
  MOV @D"__b_data"+8, one
  RET

concat:                                 ; i at [8], number at [16], text at [20]
  MOV [8], z                            ; frame slots start with old contents
  CTRSTR [16], z
  CTRSTR [20], z
  MOV [24], #2000
concat_loop:
  ITOS [16], [8]
  ADDS [20], @D"__b_data"+0, [16]
  ADDI [8], [8], one
  JLTI #concat_loop, [8], [24]
  ADDI [24], [24], #2000
  CALL %N"void idle()", z, #-1
  JLTI #concat_loop, [8], @D"__b_data"+4
  DTRSTR [20]
  DTRSTR [16]
  MOV @D"__b_data"+8, one
  RET
)asm";

const SBenchProgram kPrograms[] = {
    {"counting loop", "void count()", 4000, 2,
     "local n = ...; local i = 0; while i < n do i = i + 1 end; return i"},
    {"function-call loop", "void calls()", 1600, 5,
     "local n = ...; local function inc(x) return x + 1 end; local i = 0; "
     "while i < n do i = inc(i) end; return i"},
    {"native-call loop", "void natives()", 2400, 3,
     "local n = ...; local i = 0; while i < n do i = nativeInc(i) end; return i"},
    {"string concatenation", "void concat()", 2000, 4,
     "local n = ...; local s; local i = 0; while i < n do s = \"item\" .. i; i = i + 1 end; return i"},
};

void nativeInc(CMirtoArgs& args) { args.setInt(0, args.getInt(4) + 1); }

int luaNativeInc(lua_State* state) {
  lua_pushinteger(state, luaL_checkinteger(state, 1) + 1);
  return 1;
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

uint32_t dataWord(const MirtoProgram* program, int32_t offset) {
  uint32_t value;
  memcpy(&value, MirtoVirtualMachine::dataSpace() + program->getDataBase() + offset, 4);
  return value;
}

// Runs the program's thread frame by frame until it is done; seconds taken,
// or a negative number on a failure.
double runMirto(const SBenchProgram& b, MirtoProgram* program, int32_t iterations) {
  memcpy(MirtoVirtualMachine::dataSpace() + program->getDataBase() + 4, &iterations, 4);
  const uint32_t zero = 0;
  memcpy(MirtoVirtualMachine::dataSpace() + program->getDataBase() + 8, &zero, 4);
  FastString error;
  const auto start = std::chrono::steady_clock::now();
  if (MirtoVirtualMachine::startThreadByName(b.function, 0, program, error) < 0) {
    fprintf(stderr, "%s: %s\n", b.name, error.c_str());
    return -1.0;
  }
  while (dataWord(program, 8) == 0) {
    MirtoVirtualMachine::setTimeSlice(1.0f / 30.0f);
    if (MirtoVirtualMachine::runScheduler(error) < 0) {
      fprintf(stderr, "%s: %s\n", b.name, error.c_str());
      MirtoVirtualMachine::killAllThreads();
      return -1.0;
    }
  }
  return seconds(start);
}

double runLua(const SBenchProgram& b, lua_State* state, int32_t iterations) {
  if (luaL_loadstring(state, b.lua) != LUA_OK) {
    fprintf(stderr, "%s: %s\n", b.name, lua_tostring(state, -1));
    lua_pop(state, 1);
    return -1.0;
  }
  lua_pushinteger(state, iterations);
  const auto start = std::chrono::steady_clock::now();
  const int status = lua_pcall(state, 1, 1, 0);
  const double taken = seconds(start);
  if (status != LUA_OK || lua_tointeger(state, -1) != iterations) {
    fprintf(stderr, "%s: %s\n", b.name, status != LUA_OK ? lua_tostring(state, -1) : "wrong result");
    lua_pop(state, 1);
    return -1.0;
  }
  lua_pop(state, 1);
  return taken;
}

}  // namespace

int main(int argc, char** argv) {
  // Iterations of each program (a multiple of every chunk); an argument
  // scales them.
  int32_t iterations = 4800000;
  if (argc > 1) iterations = static_cast<int32_t>(atoi(argv[1]) / 48000 * 48000);
  if (iterations < 48000) iterations = 48000;

  MirtoVirtualMachine::initVM();
  registerScriptBuiltins();
  MirtoVirtualMachine::declareNative(nullptr, "int nativeInc(int value)", nativeInc);
  std::string text;
  std::string problem;
  if (!CMirtoAssembler::assemble(kMirtoSource, text, problem)) {
    fprintf(stderr, "assembler: %s\n", problem.c_str());
    return 1;
  }
  FastString error;
  MirtoProgram* program = MirtoVirtualMachine::addProgram("b", "", error);
  CInStreamMemory stream(text.data(), static_cast<int32_t>(text.size()));
  if (program == nullptr || !program->loadFromStream(&stream, "b.mirto", error)) {
    fprintf(stderr, "load: %s\n", error.c_str());
    return 1;
  }

  lua_State* state = luaL_newstate();
  luaL_openlibs(state);
  lua_register(state, "nativeInc", luaNativeInc);

  printf("%d iterations per program (best of 3 runs)\n\n", iterations);
  printf("%-22s %14s %14s %14s %9s\n", "program", "Mirto iter/s", "Mirto instr/s", "Lua 5.4 iter/s",
         "Mirto/Lua");
  int status = 0;
  for (const SBenchProgram& b : kPrograms) {
    double mirto = 1e30;
    double lua = 1e30;
    for (int run = 0; run < 3; ++run) {
      const double m = runMirto(b, program, iterations);
      const double l = runLua(b, state, iterations);
      if (m < 0.0 || l < 0.0) {
        status = 1;
        break;
      }
      if (m < mirto) mirto = m;
      if (l < lua) lua = l;
    }
    if (status != 0) break;
    const double mirtoRate = iterations / mirto;
    const double luaRate = iterations / lua;
    printf("%-22s %14.3e %14.3e %14.3e %9.2f\n", b.name, mirtoRate, mirtoRate * b.instructionsPerIteration, luaRate,
           mirtoRate / luaRate);
  }
  lua_close(state);
  MirtoVirtualMachine::unloadAll();
  return status;
}
