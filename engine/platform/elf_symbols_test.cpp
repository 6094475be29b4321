#include "platform/elf_symbols.h"

#include <cstdio>
#include <string>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace elf_symbols_test {

uintptr_t g_returnAddress = 0;

__attribute__((noinline)) void keepReturnAddress() {
  g_returnAddress = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  __asm__ volatile("" ::: "memory");
}

constexpr int kCallLine = __LINE__ + 3;
__attribute__((noinline)) int markedFunction(int x) {
  __asm__ volatile("" ::: "memory");
  keepReturnAddress();
  return x * 3 + 1;
}

}  // namespace elf_symbols_test

namespace {

// How far the loader moved this program from the addresses its file gives.
uintptr_t programBias() {
  uintptr_t bias = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        // The program itself comes first, with an empty name.
        *static_cast<uintptr_t*>(out) = info->dlpi_addr;
        return 1;
      },
      &bias);
  return bias;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The call in markedFunction, found from the return address it left as a
// crash report finds its frames: one byte back, in the call instruction.
TEST(ElfSymbols, AFunctionOfThisProgramIsNamedWithItsFileAndLine) {
  EXPECT_EQ(elf_symbols_test::markedFunction(2), 7);
  const uintptr_t start = reinterpret_cast<uintptr_t>(&elf_symbols_test::markedFunction);
  const uintptr_t call = elf_symbols_test::g_returnAddress - 1;
  ASSERT_GT(call, start);
  SCodeLocation where;
  ASSERT_TRUE(findCodeLocation("/proc/self/exe", call - programBias(), where));
  EXPECT_STREQ(where.symbol, "_ZN16elf_symbols_test14markedFunctionEi");
  EXPECT_EQ(where.symbolOffset, call - start);
  // Test files are compiled in batches that include them by a path
  // relative to the batch file, which the line table keeps with its ".."
  // segments: the name is given with them folded away.
  EXPECT_TRUE(endsWith(where.file, "engine/platform/elf_symbols_test.cpp")) << where.file;
  EXPECT_EQ(std::string(where.file).find(".."), std::string::npos) << where.file;
  EXPECT_EQ(where.line, elf_symbols_test::kCallLine);
  // The function's first byte: the same symbol, offset 0.
  ASSERT_TRUE(findCodeLocation("/proc/self/exe", start - programBias(), where));
  EXPECT_STREQ(where.symbol, "_ZN16elf_symbols_test14markedFunctionEi");
  EXPECT_EQ(where.symbolOffset, 0u);
}

// The C library keeps only its exported symbols (".dynsym"): an exported
// function is named by one of its names, which the loader finds at the
// same address.
TEST(ElfSymbols, AnExportedFunctionOfAStrippedLibraryIsNamed) {
  void* getpidAddress = dlsym(RTLD_DEFAULT, "getpid");
  ASSERT_NE(getpidAddress, nullptr);
  Dl_info info = {};
  ASSERT_NE(dladdr(getpidAddress, &info), 0);
  SCodeLocation where;
  ASSERT_TRUE(findCodeLocation(info.dli_fname, reinterpret_cast<uintptr_t>(getpidAddress) + 2 -
                                                   reinterpret_cast<uintptr_t>(info.dli_fbase),
                               where));
  EXPECT_EQ(dlsym(RTLD_DEFAULT, where.symbol), getpidAddress) << where.symbol;
  EXPECT_EQ(where.symbolOffset, 2u);
}

TEST(ElfSymbols, NothingIsFoundOutsideCodeOrWithoutAnElfFile) {
  SCodeLocation where;
  EXPECT_FALSE(findCodeLocation("/proc/self/exe", 0, where));
  EXPECT_STREQ(where.symbol, "");
  EXPECT_EQ(where.line, 0);
  EXPECT_FALSE(findCodeLocation("/proc/self/status", 0x1000, where));
  EXPECT_FALSE(findCodeLocation("/nonexistent/module.so", 0x1000, where));
}

}  // namespace
