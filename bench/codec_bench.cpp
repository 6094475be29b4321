// Compression benchmark: for each stored compression number, on three kinds
// of data (text, a program binary, data that compresses badly), the
// compression ratio and the compress and decompress speeds, each set beside
// zlib at level 6 measured in the same run; then the read speed of
// CInStreamFile (read and getChar) on plain and compressed archive entries.
//
// The text is the licence texts every Debian system keeps in
// /usr/share/common-licenses, the binary the start of /bin/bash; when they
// are missing the program makes stand-ins. The badly compressing data are
// pseudo-random bytes made here. Speeds are in MB/s of uncompressed data
// (1 MB = 1,000,000 bytes), each the best of several timed passes.
//
//   build/bench/bench_codecs [seconds per measurement, default 0.3]

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/codec/codec.h"
#include "base/codec/codec_pipe.h"
#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "base/io/memory_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Time budget that bestSeconds spends on each measurement. main may replace it from the command
// line before the first measurement and accepts only values above zero.
double g_secondsPerMeasurement = 0.3;

struct SCorpus {
  const char* name;
  std::string source;
  Bytes data;
};

Bytes readWholeFile(const char* path, size_t limit) {
  Bytes bytes;
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    return bytes;
  }
  uint8_t chunk[65536];
  size_t got;
  while (bytes.size() < limit && (got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  std::fclose(file);
  // The loop tests the limit only between chunks, so the last chunk can overshoot it. With a limit
  // of 100,000 and a larger file, two chunks give 131,072 bytes, which are cut back here.
  if (bytes.size() > limit) {
    bytes.resize(limit);
  }
  return bytes;
}

// Xorshift generator: three shift-and-xor steps update the state in place, and the new state is
// the result. The state must never be zero, since zero would map to itself for ever. The callers
// use fixed non-zero seeds, so generated data are identical from run to run.
uint32_t nextRandom(uint32_t* state) {
  *state ^= *state << 13;
  *state ^= *state >> 17;
  *state ^= *state << 5;
  return *state;
}

// Joins whichever licence texts can be read. A missing one adds nothing, and the word generator is
// used only when none gave any bytes, so the result is never empty. benchStoredPipe relies on
// that.
SCorpus makeText() {
  SCorpus corpus{"text", "", {}};
  static const char* const kLicences[] = {"GPL-3", "GPL-2", "LGPL-2.1", "LGPL-3", "Apache-2.0",
                                          "Artistic", "MPL-2.0", "GFDL-1.3", "MPL-1.1"};
  for (const char* licence : kLicences) {
    std::string path = std::string("/usr/share/common-licenses/") + licence;
    Bytes bytes = readWholeFile(path.c_str(), 1 << 20);
    corpus.data.insert(corpus.data.end(), bytes.begin(), bytes.end());
  }
  if (!corpus.data.empty()) {
    corpus.source = "/usr/share/common-licenses (9 licence texts)";
    return corpus;
  }
  static const char* const kWords[] = {"the ", "licence ", "software ", "copy ", "of ",
                                       "and ", "program ", "any ", "to ", "work.\n"};
  uint32_t state = 12345;
  while (corpus.data.size() < 200000) {
    const char* word = kWords[nextRandom(&state) % 10];
    corpus.data.insert(corpus.data.end(), word, word + std::strlen(word));
  }
  corpus.source = "generated words (licence texts missing)";
  return corpus;
}

SCorpus makeBinary() {
  SCorpus corpus{"binary", "/bin/bash, first 512 KB", readWholeFile("/bin/bash", 512 * 1024)};
  if (corpus.data.empty()) {
    corpus.source = "generated instruction-like bytes (/bin/bash missing)";
    uint32_t state = 99;
    for (int32_t i = 0; i < 512 * 1024; ++i) {
      uint32_t r = nextRandom(&state);
      // One value in four, on average, keeps a full byte and the others are cut to 0..15, which
      // gives skewed, compressible data. For example r = 0x1234 has its low two bits clear and
      // yields 0x12, while r = 0xAB01 yields 0x0B.
      corpus.data.push_back(static_cast<uint8_t>((r & 3) == 0 ? r >> 8 : (r >> 8) & 0x0F));
    }
  }
  return corpus;
}

SCorpus makeNoise() {
  SCorpus corpus{"random", "512 KB of pseudo-random bytes", {}};
  uint32_t state = 2463534242u;
  for (int32_t i = 0; i < 512 * 1024; ++i) {
    corpus.data.push_back(static_cast<uint8_t>(nextRandom(&state) >> 11));
  }
  return corpus;
}

// Best time of repeated runs of work, run until the measurement time is used.
double bestSeconds(const std::function<void()>& work) {
  double best = 1e30;
  double total = 0;
  int32_t runs = 0;
  // At least two runs are made even when one uses up the budget, and at most 1000 when the work is
  // very short. With a budget of 0.3 s, work of 0.08 s runs four times (0.32 s in total) and work
  // of 1 s runs twice.
  while (runs < 2 || (total < g_secondsPerMeasurement && runs < 1000)) {
    auto start = Clock::now();
    work();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    best = std::min(best, seconds);
    total += seconds;
    ++runs;
  }
  return best;
}

double megabytesPerSecond(size_t bytes, double seconds) {
  // A time too short for the clock to register gives 0 instead of a division by zero. Otherwise
  // 524,288 bytes in 0.01 s come out as about 52.4 MB/s.
  return seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0.0;
}

// Runs a fresh codec of the number over input; false when a step fails.
bool runCodec(int32_t number, bool compress, const Bytes& input, Bytes* output,
              size_t outputLimit) {
  // A new codec is made and destroyed on each call, so no state passes from one timed run to the
  // next, and that set-up is part of the measured time.
  CCodec* codec = getCompressor(number, compress);
  codec->reset();
  static const uint8_t kNothing = 0;
  // data() of an empty vector may be null, so an empty input is given the address of a dummy byte
  // with length 0.
  CInStreamMemory in(input.empty() ? &kNothing : input.data(), static_cast<int32_t>(input.size()));
  // The buffer gets its full size before the stream is pointed at it, and must not be resized
  // until writing is over. This also wipes the old contents, so output and input must be different
  // vectors.
  output->assign(outputLimit, 0);
  COutStreamMemory out(output->data(), static_cast<int32_t>(outputLimit));
  int32_t result = codec->convert(&in, &out);
  // Running out of input is not yet success: finish then writes to the same output and its result
  // replaces the one from convert. Only a final value of 1 counts as success.
  if (result == kCodecInputUsed) {
    result = codec->finish(&out);
  }
  destroyCodec(codec);
  // Cuts the buffer from its limit down to the bytes really written, so callers can use size() as
  // the compressed or unpacked length.
  output->resize(static_cast<size_t>(out.tell()));
  return result == 1;
}

// Baseline for one corpus. ratio is compressed size divided by original size, so smaller is
// better, and both speeds count uncompressed bytes.
struct SZlibFigures {
  double ratio;
  double deflateSpeed;
  double inflateSpeed;
};

SZlibFigures measureZlib(const Bytes& data) {
  Bytes packed(compressBound(static_cast<uLong>(data.size())));
  uLongf packedSize = 0;
  double deflateSeconds = bestSeconds([&] {
    // compress2 reads this variable as the room available and overwrites it with the compressed
    // size, so it has to be set again before each run. The value left by the last run is used
    // below for inflating and for the ratio.
    packedSize = static_cast<uLongf>(packed.size());
    compress2(packed.data(), &packedSize, data.data(), static_cast<uLong>(data.size()), 6);
  });
  Bytes unpacked(data.size());
  double inflateSeconds = bestSeconds([&] {
    uLongf unpackedSize = static_cast<uLongf>(unpacked.size());
    uncompress(unpacked.data(), &unpackedSize, packed.data(), packedSize);
  });
  if (unpacked != data) {
    std::printf("  zlib round trip FAILED\n");
  }
  return SZlibFigures{static_cast<double>(packedSize) / static_cast<double>(data.size()),
                      megabytesPerSecond(data.size(), deflateSeconds),
                      megabytesPerSecond(data.size(), inflateSeconds)};
}

// Spells out the stages of the three pipe methods and leaves the other names to
// getCompressionName. The longest text here has 30 characters and fits the 31-character column of
// the tables.
const char* numberName(int32_t number) {
  switch (number) {
    case kCompressionPipeHuffman:
      return "pipe RLE-BWT-MTF-RLE-Huffman";
    case kCompressionPipeLZW:
      return "pipe BWT-MTF-LZW";
    case kCompressionPipeFibonacci:
      return "pipe RLE-BWT-MTF-RLE-Fibonacci";
    default:
      return getCompressionName(number);
  }
}

// Prints one table for a corpus. zlib is measured first because every row is divided by its
// figures.
void benchCorpus(const SCorpus& corpus) {
  const Bytes& data = corpus.data;
  SZlibFigures zlib = measureZlib(data);
  std::printf("\n%s: %s, %zu bytes\n", corpus.name, corpus.source.c_str(), data.size());
  std::printf("zlib level 6: size %.1f%%, deflate %.1f MB/s, inflate %.1f MB/s\n",
              100.0 * zlib.ratio, zlib.deflateSpeed, zlib.inflateSpeed);
  std::printf("%-3s %-31s %8s %9s %9s %10s %10s\n", "no", "method", "size", "vs zlib",
              "comp MB/s", "decomp MB/s", "vs inflate");
  for (int32_t number = 0; number < kCompressionCount; ++number) {
    Bytes packed;
    // The worst expansion of any method stays well below 3x (Fibonacci: 13 bits a byte).
    const size_t packedLimit = data.size() * 3 + 65536;
    bool packedOk = true;
    double compressSeconds =
        bestSeconds([&] { packedOk = runCodec(number, true, data, &packed, packedLimit) && packedOk; });
    Bytes unpacked;
    bool unpackedOk = true;
    double decompressSeconds = bestSeconds(
        [&] { unpackedOk = runCodec(number, false, packed, &unpacked, data.size() + 64) && unpackedOk; });
    const double ratio = static_cast<double>(packed.size()) / static_cast<double>(data.size());
    const double decompressSpeed = megabytesPerSecond(data.size(), decompressSeconds);
    // For example, 1,000,000 bytes packed to 300,000 print as 30.0%, and as 1.20x if zlib reached
    // 25%. Unpacking at 50 MB/s against 200 MB/s for inflate prints 0.250x.
    std::printf("%-3d %-31s %7.1f%% %8.2fx %9.2f %11.2f %9.3fx%s\n", number, numberName(number),
                100.0 * ratio, ratio / zlib.ratio, megabytesPerSecond(data.size(), compressSeconds),
                decompressSpeed, decompressSpeed / zlib.inflateSpeed,
                packedOk && unpackedOk && unpacked == data ? "" : "  ROUND TRIP FAILED");
  }
}

// Where one packed copy of the text lies in the container file: its compression number, its first
// byte and its packed length.
struct SEntry {
  int32_t number;
  int32_t offset;
  int32_t size;
};

void benchArchiveReads(const Bytes& data) {
  // One container file holding the same text as a plain entry and once
  // compressed with each number; each entry is opened the way an archive
  // lookup hands it over (an SFileInfo with location, offset, sizes and
  // compression number).
  char folder[] = "/tmp/bench_codecs_XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    std::printf("\nArchive reads skipped: no temporary folder\n");
    return;
  }
  const std::string path = std::string(folder) + "/entries.pod";
  std::vector<SEntry> entries;
  Bytes container;
  for (int32_t number = 0; number < kCompressionCount; ++number) {
    Bytes packed;
    // A number whose compression fails gets no entry and therefore no row in the table.
    if (!runCodec(number, true, data, &packed, data.size() * 3 + 65536)) {
      continue;
    }
    // The offset is the container size before the bytes are appended, so this must come before the
    // insert. Packed sizes of 500 and 300 give offsets 0 and 500, and the next entry starts at
    // 800.
    entries.push_back(SEntry{number, static_cast<int32_t>(container.size()),
                             static_cast<int32_t>(packed.size())});
    container.insert(container.end(), packed.begin(), packed.end());
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(container.data(), 1, container.size(), file) != container.size()) {
    std::printf("\nArchive reads skipped: cannot write %s\n", path.c_str());
    if (file != nullptr) {
      std::fclose(file);
    }
    return;
  }
  std::fclose(file);

  initFileHandleCache();
  std::printf("\nCInStreamFile on archive entries (text, %zu bytes; open included)\n", data.size());
  std::printf("%-3s %-31s %12s %14s\n", "no", "entry", "read MB/s", "getChar MB/s");
  for (const SEntry& entry : entries) {
    SFileInfo info;
    // Clears the whole record first, so that fields not set below hold zero and not leftover stack
    // bytes.
    std::memset(&info, 0, sizeof(info));
    std::snprintf(info.name, sizeof(info.name), "entry%d.txt", entry.number);
    std::snprintf(info.file, sizeof(info.file), "%s", path.c_str());
    info.offset = entry.offset;
    info.size = entry.size;
    info.uncompressedSize = static_cast<int32_t>(data.size());
    info.compression = entry.number;
    info.location = kFileLocationArchive;

    Bytes copy(data.size());
    bool readOk = true;
    double readSeconds = bestSeconds([&] {
      CInStreamFile stream;
      readOk = stream.openInfo(info, true) && readOk;
      int32_t total = 0;
      for (;;) {
        // The request never goes past the end of copy. For 10,000 bytes, full reads ask for 4096,
        // 4096 and 1808, then for 0, and the loop ends when read returns 0 or less.
        int32_t got = stream.read(copy.data() + total, std::min<int32_t>(
                                                           4096, static_cast<int32_t>(copy.size()) - total));
        if (got <= 0) {
          break;
        }
        total += got;
      }
      readOk = readOk && total == static_cast<int32_t>(data.size());
    });
    // Compares the contents outside the timed work, so only the bytes of the last run are checked
    // here, while the length was checked in every run.
    readOk = readOk && copy == data;
    bool getCharOk = true;
    double getCharSeconds = bestSeconds([&] {
      CInStreamFile stream;
      getCharOk = stream.openInfo(info, true) && getCharOk;
      int32_t total = 0;
      // A negative value ends the stream, so byte values 0 to 255 all count as data. The
      // comparison with the original is inside the timed loop and its cost is part of the getChar
      // figure.
      for (int32_t byte = stream.getChar(); byte >= 0; byte = stream.getChar()) {
        getCharOk = getCharOk && byte == data[static_cast<size_t>(total)];
        ++total;
      }
      getCharOk = getCharOk && total == static_cast<int32_t>(data.size());
    });
    std::printf("%-3d %-31s %12.2f %14.2f%s\n", entry.number,
                entry.number == 0 ? "plain" : numberName(entry.number),
                megabytesPerSecond(data.size(), readSeconds),
                megabytesPerSecond(data.size(), getCharSeconds),
                readOk && getCharOk ? "" : "  READ FAILED");
  }
  // The handle cache is shut down before the file is removed, and the file must go before the
  // folder because rmdir only deletes an empty one.
  shutdownFileHandleCache();
  std::remove(path.c_str());
  rmdir(folder);
}

// The stored codec (number 0) inside a CInStreamPipe over a memory stream,
// with the file layer's 2048-byte pipe buffer: the pump alone, no file.
void benchStoredPipe(const Bytes& text) {
  Bytes data;
  // Repeats the text until at least 8,388,608 bytes are there; a text of 200,000 bytes is appended
  // 42 times. An empty text would never end this loop.
  while (data.size() < 8u << 20) {
    data.insert(data.end(), text.begin(), text.end());
  }
  std::printf("\nCInStreamPipe over the stored codec (%zu bytes from memory, 2048-byte pipe buffer)\n",
              data.size());
  std::printf("%-12s %12s\n", "read size", "read MB/s");
  Bytes copy(data.size());
  // The same data are read with three request sizes, so the rows show how much the cost per call
  // matters while the pipe buffer stays the same.
  for (int32_t chunk : {4096, 65536, 1 << 20}) {
    bool ok = true;
    const double seconds = bestSeconds([&] {
      CInStreamMemory source(data.data(), static_cast<int32_t>(data.size()));
      CCodec* codec = getCompressor(kCompressionNone, false);
      CInStreamPipe pipe;
      pipe.open(codec, &source, false, 2048);
      int32_t total = 0;
      for (;;) {
        const int32_t got =
            pipe.read(copy.data() + total, std::min<int32_t>(chunk, static_cast<int32_t>(copy.size()) - total));
        if (got <= 0) {
          break;
        }
        total += got;
      }
      // The pipe was opened on this codec, so it is closed before the codec is destroyed. The
      // codec is made and released here in each run.
      pipe.close();
      destroyCodec(codec);
      ok = ok && total == static_cast<int32_t>(data.size());
    });
    ok = ok && copy == data;
    std::printf("%-12d %12.2f%s\n", chunk, megabytesPerSecond(data.size(), seconds), ok ? "" : "  READ FAILED");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    // atof gives 0 for text that is not a number, so such an argument ends in the usage message
    // and exit code 2, as zero and negative values do.
    g_secondsPerMeasurement = std::atof(argv[1]);
    if (g_secondsPerMeasurement <= 0) {
      std::fprintf(stderr, "usage: bench_codecs [seconds per measurement]\n");
      return 2;
    }
  }
  // Done ahead of the first getCompressor call, which benchCorpus makes.
  initCodecHeap();
  std::printf("Codec benchmark: size = compressed / original; vs zlib = size / zlib's size "
              "(below 1 beats zlib);\nvs inflate = decompress speed / zlib inflate speed "
              "(above 1 beats zlib)\n");
  // The text must stay first, because both stream measurements below take corpora[0].
  const SCorpus corpora[3] = {makeText(), makeBinary(), makeNoise()};
  for (const SCorpus& corpus : corpora) {
    benchCorpus(corpus);
  }
  benchArchiveReads(corpora[0].data);
  benchStoredPipe(corpora[0].data);
  return 0;
}
