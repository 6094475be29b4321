// Writes the game's data folder: build_content <folder> [HH:MM], the optional
// time being the game clock's start time on the first level.

#include <cstdio>
#include <string>

#include "content_builder.h"

int main(int argc, char** argv) {
  int hour = -1;
  int minute = 0;
  if (argc == 3) {
    char rest = 0;
    if (std::sscanf(argv[2], "%d:%d%c", &hour, &minute, &rest) != 2 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59) {
      std::fprintf(stderr, "build_content: the start time is HH:MM, not '%s'\n", argv[2]);
      return 2;
    }
  } else if (argc != 2) {
    std::fprintf(stderr, "usage: build_content <folder> [HH:MM]\n");
    return 2;
  }
  std::string error;
  if (!buildGameContent(argv[1], error, hour, minute)) {
    std::fprintf(stderr, "build_content: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
