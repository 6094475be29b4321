#pragma once

// Readable names for the crash report's frames, from the mangled names that
// the program's symbol table keeps (the Itanium C++ ABI's mangling, which
// GCC and Clang use on Linux).
//
// The report is written inside a signal handler, after the heap may have
// been damaged, so this reader allocates nothing, takes no lock and calls no
// library function: it renders into a fixed scratch area on the caller's
// stack. It renders what a crash report needs to name a function: its
// qualified name with template arguments, without its parameter list or
// return type ("CAngler::update", "CQXArray<int>::add",
// "std::vector<int, std::allocator<int> >::push_back"). A local entity is
// named within its function, whose parameters are then shown as the
// runtime's demangler shows them ("CGame::run()::{lambda(int)#1}::operator()").
// GCC's clone suffixes follow as " [clone .cold]". Parts of the grammar that a
// frame rarely needs (expressions, function and array types as template
// arguments, pointers to members) make the reader give up rather than guess.

#include <cstdint>

/// Writes the readable name of mangled into out (capacity bytes, always
/// zero-terminated when capacity > 0). A name that is not mangled (no "_Z"
/// prefix: C functions, "main") is copied as it is. Returns false when the
/// mangling uses what this reader does not render or the name does not fit;
/// out then holds the mangled name as given (cut to capacity).
/// Async-signal-safe.
bool demangleSymbol(const char* mangled, char* out, int32_t capacity);
