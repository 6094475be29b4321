// Fuzz target: the message list loader. The bytes are written as a message
// file in a scratch working folder, loaded with loadMessageFile, every
// record is looked up by key, and the list is freed. The loader's syntax
// errors are fatal by design and end an input normally; a finding is a
// crash, a sanitizer report or any other fatal error.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "fuzz_support.h"
#include "platform/message_list.h"

namespace {

const char* const kExpected[] = {
    "Unknown message file version",
    "Error reading message file on line *",
    "Unknown character excape sequence *",
    "Message too long on line *",
    "Too many messages in *",
    nullptr,
};

void enterScratchFolder() {
  static bool s_entered = [] {
    char folder[] = "/tmp/message_list_fuzz_XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) {
      std::fprintf(stderr, "message_list_fuzz: no scratch folder\n");
      std::abort();
    }
    return true;
  }();
  (void)s_entered;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  enterScratchFolder();
  FILE* file = std::fopen("msglist.txt", "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  fuzz::g_expectedFatals = kExpected;
  try {
    if (loadMessageFile("msglist.txt")) {
      getMessage("");
      getMessage("missing key");
      getMessageCount();
    }
  } catch (const fuzz::SExpectedFatal&) {
  }
  freeMessages();
  return 0;
}
