// Writes the game's equipment catalogue: catalogue_builder <data folder>
// writes "<data folder>/tarvo.inb", the plain items with our own tackle
// (its rods, reels, lines and lures, equipped) merged in.

#include <cstdio>
#include <string>

#include "catalogue_writer.h"
#include "tackle_content.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: catalogue_builder <data folder>\n");
    return 2;
  }
  const std::string path = std::string(argv[1]) + "/tarvo.inb";
  if (!writeCatalogueFile(path.c_str(), buildGameCatalogue(tackleCatalogueItems()))) {
    fprintf(stderr, "catalogue_builder: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
