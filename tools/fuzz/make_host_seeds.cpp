// Writes starting corpora for the host-layer targets, made by the sound
// area's fixture writers: sound binaries and samples (with the selector byte
// of sound_loader_fuzz in front), dialog database texts and message files.
//   make_host_seeds <sound folder> <dialog folder> <message folder>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "sound/sound_test_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Goes up once for each seed file that could be opened, and main prints it as the final total.
int g_written = 0;

// The folder must already exist, since nothing here creates it. A path that cannot be opened is
// skipped without a message and shows only as a lower total.
void writeSeed(const std::string& folder, const std::string& name, const Bytes& bytes) {
  const std::string path = folder + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  ++g_written;
}

// The braces make a vector holding the one value selector. With parentheses it would be a vector
// of that many zero bytes instead.
Bytes withSelector(uint8_t selector, const Bytes& bytes) {
  Bytes out{selector};
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_host_seeds <sound folder> <dialog folder> <message folder>\n");
    return 2;
  }
  const std::string sound = argv[1];
  CSoundBinaryTestWriter empty;
  writeSeed(sound, "binary_empty", withSelector(0, empty.build()));
  CSoundBinaryTestWriter bank;
  bank.dependencies = {"sound\\a.smp"};
  bank.definitions.push_back(makeTestDefinition("hit", {makeTestSound("a"), makeTestSound("b", 1, 0)}));
  bank.definitions.push_back(makeTestDefinition("music", {makeTestSound("song", 1, 1)}));
  writeSeed(sound, "binary_bank", withSelector(0, bank.build()));

  CSampleTestWriter pcm = makeTestPcmSample(64);
  CSampleTestWriter stereo = makeTestPcmSample(40);
  stereo.channels = 2;
  // The sample was filled before channels became 2, so its frames are set again afterwards.
  stereo.setPcm16Frames(40);
  CSampleTestWriter adpcm;
  adpcm.channels = 2;
  adpcm.setAdpcmFrames(makeTestTone(300, 2, 440.0f, 8000.0f, 22050));
  int32_t index = 0;
  for (CSampleTestWriter* sample : {&pcm, &stereo, &adpcm}) {
    // Every sample goes out under selectors 1, 2 and 3, so the three samples give nine files, from
    // sample_0_1 to sample_2_3.
    for (uint8_t selector = 1; selector <= 3; ++selector) {
      writeSeed(sound, "sample_" + std::to_string(index) + "_" + std::to_string(selector),
                withSelector(selector, sample->build()));
    }
    ++index;
  }

  const std::string dialog = argv[2];
  writeSeed(dialog, "plain", textBytes("hello, Hello there.\nBYE.wav, \"Bye\" \\n now\n"));
  // Starts with a UTF-8 byte order mark and a comment line. The backslash before the line break
  // carries the first entry on to a second line, which ends in an escaped backslash, and the last
  // entry has loose spaces and a trailing comment.
  writeSeed(dialog, "continued",
            textBytes("\xEF\xBB\xBF// lines\nlong, first part \\\n  second part\\t\\\\\n\n  x ,y  // note\n"));

  const std::string messages = argv[3];
  writeSeed(messages, "list",
            textBytes("messages\n0\nsingle byte\n0\nfont\n\"Arial\"\n\"OK\", \"Okay\"\n"
                      "\"Quit\", \"Quit the \\\"game\\\"\\n\\tnow\"\n"));
  // Unlike the list above, this one has CRLF line ends, a 1 after "double byte" and a text made of
  // bytes above 0x7F.
  writeSeed(messages, "double",
            textBytes("messages\r\n0\r\ndouble byte\r\n1\r\nfont\r\n\"Font\"\r\n\"A\", \"\x82\xA0\x82\xA2\"\r\n"));
  std::printf("%d seed files written\n", g_written);
  return 0;
}
