// Writes starting inputs for sm3_translate_fuzz: assembled vertex and pixel
// shaders covering declarations, definitions, every instruction form, flow
// control and relative addressing, each as the target reads it (a selector
// byte, then the stream without its version token).

#include <cstdio>
#include <string>

#include "sm3_assembler/sm3_assembler.h"

// Assembles each built-in shader text in turn and writes it to the folder named by the first
// argument, which must already exist. Each file holds one selector byte and then the assembled
// stream from its fifth byte on. The first shader that fails to assemble, or file that fails to
// open, ends the run with 1, and seeds written before it stay on disk.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_sm3_seeds folder\n");
    return 1;
  }
  // Adjacent literals join into one string, so only the commas separate shaders; losing one would
  // merge two programs into a single source text.
  const char* const kShaders[] = {
      "vs_3_0\ndcl_position v0\ndcl_normal v1\ndcl_position o0\ndcl_color0 o1\ndcl_fog o2.x\n"
      "def c200, 0, 0, -1, 0\nm4x4 o0, v0, c0\ndp3 r0.x, v1, c200\nmax r0.x, r0.x, c200.x\n"
      "mul o1, r0.x, c8\nmov o2.x, c9.y\n",
      "vs_3_0\ndcl_position v0\ndcl_texcoord0 v2\ndcl_position o0\ndcl_texcoord3 o5\n"
      "mova a0.x, v2.x\nmov o0, c[a0.x + 4]\ndefi i0, 4, 0, 1, 0\nloop aL, i0\n"
      "add r1, r1, c[aL + 10]\nendloop\nsgn r2, r1, r3, r4\nmov o[aL + 5], r2\n",
      "vs_3_0\ndcl_position o0\ndcl_2d s0\ntexldl r0, c0, s0\nmov o0, r0\ncall l1\nret\n"
      "label l1\nlog r1.x, c1.y\nexp r1.y, c1.x\nrcp r1.z, c1.z\nrsq r1.w, c1.w\nret\n",
      "ps_3_0\ndcl_texcoord0 v0\ndcl_color0 v1\ndcl_2d s0\ndcl_cube s1\ndcl_volume s2\n"
      "texld r0, v0, s0\ntexldp r1, v0, s1\ntexldb r2, v0, s2\ntexldd r3, v0, s0, c0, c1\n"
      "mul r0, r0, v1\nmad_sat oC0, r0, r1, r2\n",
      "ps_3_0\ndcl vPos.xy\ndcl vFace\ndefb b0, true\nif b0\ndsx r0, vPos\nelse\n"
      "dsy r0, vPos\nendif\nsetp_gt p0, r0, c0\n(p0) mov r1, vFace\n(!p0.x) cmp r1, c1, c2, c3\n"
      "ifc_lt r1.x, c4.x\ntexkill r1\nendif\nmov oDepth, c5.x\nmov oC0, r1\n",
      "ps_3_0\ndefi i1, 3, 0, 0, 0\nrep i1\nadd r0, r0, c0\nbreakc_ge r0.x, c1.x\nendrep\n"
      "pow r1.x, c2.x, c2.y\nnrm r2, c3\ncrs r3.xyz, c3, c4\nsincos r4.xy, c5.x\n"
      "lrp r5, c6, c7, c8\ndp2add r6.x, c9, c10, c11.x\nfrc r7, -c12_abs\ncallnz l2, !b3\n"
      "mov oC0, r0\nret\nlabel l2\nm3x3 r8.xyz, r0, c20\nret\n",
  };
  // Numbers both the file names and the error message; it advances only once a shader has
  // assembled, so a failure reports that shader's own index.
  int n = 0;
  for (const char* text : kShaders) {
    std::string error;
    const std::string bytes = sm3_assembler::assembleBytes(text, &error);
    if (bytes.empty()) {
      std::fprintf(stderr, "seed %d: %s\n", n, error.c_str());
      return 1;
    }
    // The profile name opens each text, so its first letter tells ps_3_0 from vs_3_0; seed3 is the
    // first pixel shader here.
    const bool pixel = text[0] == 'p';
    const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
      return 1;
    }
    const char selector = pixel ? 1 : 0;
    std::fwrite(&selector, 1, 1, file);
    // Skips the four-byte version token, whose shader kind the selector byte now carries.
    std::fwrite(bytes.data() + 4, 1, bytes.size() - 4, file);
    std::fclose(file);
  }
  return 0;
}
