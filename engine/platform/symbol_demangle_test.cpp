/*
 * Checks demangleSymbol in three ways: against a hand-written table, against input it must refuse,
 * and against abi::__cxa_demangle on the running test program's own symbols. The tests share one
 * helper that supplies a large buffer and hands back the text and the success flag. For the third
 * check the program reads its own file as 64-bit ELF and collects mangled function names, which
 * are then rendered and compared one at a time. It needs a binary that has not been stripped,
 * since stripping removes the SHT_SYMTAB section the names come from.
 */
#include "platform/symbol_demangle.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <cxxabi.h>
#include <elf.h>

#include <gtest/gtest.h>

namespace {

std::string demangled(const char* mangled, bool* ok = nullptr) {
  // A name that does not fit here makes demangleSymbol return false, so the comparison with the
  // runtime skips it but still counts it in the total.
  char out[2048];
  const bool done = demangleSymbol(mangled, out, sizeof out);
  if (ok != nullptr) *ok = done;
  return out;
}

// Names worked out by hand from the Itanium C++ ABI's mangling rules.
TEST(SymbolDemangle, NamesAFunctionWithoutItsParameters) {
  const struct {
    const char* mangled;
    const char* name;
  } cases[] = {
      {"_ZN7CAngler6updateEf", "CAngler::update"},
      {"_ZNK6String6lengthEv", "String::length"},
      {"_Z10fatalErrorPKcz", "fatalError"},
      {"_ZL9stepLocalv", "stepLocal"},
      {"_ZN5CGameC2Ev", "CGame::CGame"},
      {"_ZN5CGameD1Ev", "CGame::~CGame"},
      {"_ZN12_GLOBAL__N_14stepEf", "(anonymous namespace)::step"},
      {"_ZplRK7CVectorS1_", "operator+"},
      {"_ZN7CVectoraSERKS_", "CVector::operator="},
      {"_ZN4CBoxcvbEv", "CBox::operator bool"},
      {"_ZN4CBoxnwEm", "CBox::operator new"},
      // Template arguments, with the kept substitutions S_, S0_ and the
      // standard abbreviations.
      {"_Z3fooIiEvT_", "foo<int>"},
      {"_ZN8CQXArrayIP6CActorE3addERKS1_", "CQXArray<CActor*>::add"},
      {"_ZN8CQXArrayIiEC1Ev", "CQXArray<int>::CQXArray"},
      {"_ZNSt6vectorIiSaIiEE9push_backEOi", "std::vector<int, std::allocator<int> >::push_back"},
      {"_ZNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEE6appendEPKc",
       "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >::append"},
      {"_ZN1AILi3ELb1ELj7EE1fEv", "A<3, true, 7u>::f"},
      {"_ZN1AIFviEPFvvEE1fEv", "A<void (int), void (*)()>::f"},
      {"_ZN1AIPKcS1_E1fEv", "A<char const*, char const*>::f"},
      {"_ZN1AIJicEE1fEv", "A<int, char>::f"},
      {"_ZStlsISt11char_traitsIcEERSt13basic_ostreamIcT_ES5_PKc", "std::operator<< <std::char_traits<char> >"},
      // A local entity is named within its function, whose parameters the
      // runtime's demangler shows.
      {"_ZZN5CGame3runEvENKUliE_clEi", "CGame::run()::{lambda(int)#1}::operator()"},
      {"_ZZN5CGame3runEvENKUlvE0_clEv", "CGame::run()::{lambda()#2}::operator()"},
      {"_ZZNK5CGame4drawEiE5count", "CGame::draw(int) const::count"},
      {"_ZNSt17_Function_handlerIFvvEZN5CGame3runEvEUlvE_E9_M_invokeERKSt9_Any_data",
       "std::_Function_handler<void (), CGame::run()::{lambda()#1}>::_M_invoke"},
      // Thunks and GCC's clones.
      {"_ZThn8_N5CFish7processEf", "non-virtual thunk to CFish::process"},
      {"_ZN5CGame6updateEv.cold", "CGame::update [clone .cold]"},
      {"_ZN5CGame6updateEv.constprop.0.isra.0", "CGame::update [clone .constprop.0] [clone .isra.0]"},
  };
  for (const auto& c : cases) {
    bool ok = false;
    EXPECT_EQ(demangled(c.mangled, &ok), c.name) << c.mangled;
    EXPECT_TRUE(ok) << c.mangled;
  }
}

TEST(SymbolDemangle, APlainNameIsKeptAndWhatItCannotReadStaysMangled) {
  bool ok = false;
  EXPECT_EQ(demangled("main", &ok), "main");
  EXPECT_TRUE(ok);
  EXPECT_EQ(demangled("malloc_consolidate", &ok), "malloc_consolidate");
  EXPECT_TRUE(ok);
  // Cut short, an unknown substitution, a pointer to member.
  for (const char* broken : {"_ZN7CAngler", "_ZN1AIS3_E1fEv", "_ZN1AIM1BFvvEE1fEv", "_Z"}) {
    // A refusal hands the input back, so the expected text is the input itself.
    EXPECT_EQ(demangled(broken, &ok), broken);
    EXPECT_FALSE(ok) << broken;
  }
  // Too long for the caller's buffer: the mangled name, cut.
  char small[12];
  // Twelve bytes hold eleven characters and the terminating zero, so the copy ends just after
  // "_ZN7CAngler".
  EXPECT_FALSE(demangleSymbol("_ZN7CAngler6updateEf", small, sizeof small));
  EXPECT_STREQ(small, "_ZN7CAngler");
}

// This program's own function symbols, read from its file.
std::vector<std::string> programFunctionSymbols() {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> names;
  // A file that could not be opened leaves the vector empty; the caller's check on the number of
  // names then fails instead of passing on nothing.
  if (file.size() < sizeof(Elf64_Ehdr)) return names;
  Elf64_Ehdr header;
  // Copied out rather than read through a cast pointer, because a char buffer promises neither the
  // type nor the alignment at these offsets.
  std::memcpy(&header, file.data(), sizeof header);
  for (int i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr table;
    std::memcpy(&table, file.data() + header.e_shoff + i * sizeof(Elf64_Shdr), sizeof table);
    if (table.sh_type != SHT_SYMTAB) continue;
    Elf64_Shdr strings;
    // For a symbol table, sh_link is the section index of the string table that holds its names.
    std::memcpy(&strings, file.data() + header.e_shoff + table.sh_link * sizeof(Elf64_Shdr), sizeof strings);
    for (size_t at = 0; at + sizeof(Elf64_Sym) <= table.sh_size; at += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, file.data() + table.sh_offset + at, sizeof symbol);
      // Undefined symbols are functions imported from shared libraries, with no code in this
      // program.
      if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_shndx == SHN_UNDEF) continue;
      // st_name is a byte offset into the string table, where each name ends with a zero.
      const char* name = file.data() + strings.sh_offset + symbol.st_name;
      if (std::strncmp(name, "_Z", 2) == 0) names.emplace_back(name);
    }
  }
  return names;
}

// Every name the reader renders is the runtime demangler's name of the same
// symbol up to its parameter list; nearly every function of this program
// (the engine's base, the platform and GoogleTest with their templates) is
// rendered.
TEST(SymbolDemangle, AgreesWithTheRuntimesDemanglerOnThisProgramsFunctions) {
  const std::vector<std::string> names = programFunctionSymbols();
  ASSERT_GT(names.size(), 1000u);
  size_t rendered = 0;
  size_t compared = 0;
  for (const std::string& mangled : names) {
    bool ok = false;
    std::string ours = demangled(mangled.c_str(), &ok);
    if (!ok) continue;
    ++rendered;
    int status = 0;
    char* full = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    // A name the runtime rejects stays in rendered but not in compared.
    if (full == nullptr) continue;
    const std::string reference = full;
    std::free(full);
    ++compared;
    // The runtime puts the clone suffix after the parameter list, so it must go before the search
    // for a name followed by "(".
    const size_t clone = ours.find(" [clone ");
    if (clone != std::string::npos) ours.resize(clone);
    // "ret name(parameters)" or "name(parameters)".
    bool found = false;
    // For "void foo<int>(int)", "foo<int>" is found at 5, with a space at 4 and "(" at 13, so it
    // matches. Later occurrences are tried too, since the same text may stand earlier inside a
    // return type or a longer name.
    for (size_t at = reference.find(ours); at != std::string::npos && !found; at = reference.find(ours, at + 1)) {
      found = (at == 0 || reference[at - 1] == ' ') && at + ours.size() < reference.size() &&
              reference[at + ours.size()] == '(';
    }
    EXPECT_TRUE(found) << mangled << "\n  ours: " << ours << "\n  runtime: " << reference;
  }
  // At least 98 percent without a division: of 2,000 names, 1,960 must be rendered.
  EXPECT_GE(rendered * 100, names.size() * 98) << rendered << " of " << names.size();
  EXPECT_GT(compared, 1000u);
}

}  // namespace
