#pragma once

// The function and source line of a code address, read from the tables that
// the module's file keeps: the ELF symbol table (".symtab", or ".dynsym" in a
// stripped library) and the DWARF line table (".debug_line", versions 2 to
// 5, which a RelWithDebInfo build keeps). The crash report names its frames
// with it.
//
// Everything here is async-signal-safe: the file is read with open and pread
// into buffers on the caller's stack, nothing is allocated and no lock is
// taken, so it runs inside the crash handler after the heap may have been
// damaged. Nothing is kept between calls.

#include <cstdint>

/// Longest symbol name and source path kept (longer ones are cut),
/// terminating zero included.
constexpr int32_t kCodeSymbolCapacity = 1024;
constexpr int32_t kCodeFileCapacity = 256;

/// What a module's file says about one address of its code.
struct SCodeLocation {
  char symbol[kCodeSymbolCapacity];  ///< the function's symbol as stored (mangled); "" when none holds the address
  uint64_t symbolOffset;             ///< bytes from the function's start
  char file[kCodeFileCapacity];      ///< the source file; "" without a line table entry
  int32_t line;                      ///< 1-based; 0 without a line table entry
};

/// Looks fileAddress (an address as the module's file numbers it: the
/// address in memory less the module's load bias) up in the tables of the
/// ELF file at modulePath. The symbol is the function symbol whose extent
/// holds the address; the line is that of the line-table row that covers
/// it. A source path that the compiler recorded relative to the build folder
/// ("../game/core/game.cpp") is given from the project's root
/// ("game/core/game.cpp"). False when the file cannot be read or holds
/// neither. Async-signal-safe.
bool findCodeLocation(const char* modulePath, uint64_t fileAddress, SCodeLocation& where);
