// Writes the game's data folder: build_content <folder>.

#include <cstdio>
#include <string>

#include "content_builder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: build_content <folder>\n");
    return 2;
  }
  std::string error;
  if (!buildGameContent(argv[1], error)) {
    std::fprintf(stderr, "build_content: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
