// Profile and catalogue benchmark: a plain program that prints, in one run,
// ms to build a profile record on the main thread and ms for a whole profile
// save (record, save thread, 74,508-byte atomic write), beside a bare write
// of the same 74,508 bytes with sync and rename; and ms per
// CInventory::loadCatalogue of a 500-item catalogue beside reading the
// file's bytes alone. Saves go to a temporary data home.
// Run by hand: build/bench/bench_profile

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/io/file_stream.h"
#include "catalogue_writer.h"
#include "core/inventory.h"
#include "core/profile.h"
#include "core/save_container.h"
#include "core/statistics.h"
#include "services/engine_services.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The same bytes written the plain way: temporary file, fsync, rename.
bool bareWrite(const std::string& folder, const std::vector<uint8_t>& bytes) {
  const std::string temporary = folder + "/bare.tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && fsync(fd) == 0;
  close(fd);
  return ok && rename(temporary.c_str(), (folder + "/bare.sav").c_str()) == 0;
}

}  // namespace

int main() {
  installEngineServices();
  char pattern[] = "/tmp/bench_profile.XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string home = pattern;
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  if (chdir(home.c_str()) != 0) return 1;
  invalidateDiskPathCache();

  // Catalogue: 500 generated items.
  const std::vector<uint8_t> catalogue = buildGeneratedCatalogue(500);
  if (!writeCatalogueFile("tarvo.inb", catalogue)) return 1;
  constexpr int32_t kCatalogueRuns = 50;
  double loadMs = 0.0;
  double readMs = 0.0;
  for (int32_t run = 0; run < kCatalogueRuns; ++run) {
    auto start = Clock::now();
    {
      CInventory inventory;
      if (!inventory.loadCatalogue("tarvo.inb", home.c_str())) return 1;
    }
    loadMs += msSince(start);
    start = Clock::now();
    CInStreamFile in;
    if (!in.openInFolder(home.c_str(), "tarvo.inb", true)) return 1;
    std::vector<uint8_t> bytes(catalogue.size());
    if (in.read(bytes.data(), static_cast<int32_t>(bytes.size())) != static_cast<int32_t>(bytes.size())) return 1;
    in.close();
    readMs += msSince(start);
  }

  // Profile saves with the catalogue's inventory and the statistics linked.
  CInventory inventory;
  inventory.loadCatalogue("tarvo.inb", home.c_str());
  gInventory = &inventory;
  PlayerProfile& profile = getStaticProfile();
  profile.linkStatistics();
  profile.name = "Bench";
  gSaveDevice = 1;
  constexpr int32_t kSaveRuns = 30;
  std::vector<uint8_t> record(kProfileRecordSize);
  double buildMs = 0.0;
  double saveMs = 0.0;
  double bareMs = 0.0;
  const std::vector<uint8_t> bare(74508, 0x5A);
  for (int32_t run = 0; run < kSaveRuns; ++run) {
    auto start = Clock::now();
    profile.buildRecord(record.data(), false);
    buildMs += msSince(start);
    start = Clock::now();
    profile.save();
    profile.waitForJob();
    saveMs += msSince(start);
    if (profile.job.success != 1) return 1;
    start = Clock::now();
    if (!bareWrite(home, bare)) return 1;
    bareMs += msSince(start);
  }
  const auto saved = std::filesystem::file_size(home + "/KWD Vellicor/Vellicor.sav");
  printf("profile record build      %8.3f ms\n", buildMs / kSaveRuns);
  printf("profile save (whole)      %8.3f ms   (%ju-byte file)\n", saveMs / kSaveRuns,
         static_cast<uintmax_t>(saved));
  printf("bare 74,508-byte write    %8.3f ms   (sync and rename)\n", bareMs / kSaveRuns);
  printf("loadCatalogue, 500 items  %8.3f ms\n", loadMs / kCatalogueRuns);
  printf("read the file's bytes     %8.3f ms   (%zu bytes)\n", readMs / kCatalogueRuns, catalogue.size());
  gInventory = nullptr;
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return 0;
}
