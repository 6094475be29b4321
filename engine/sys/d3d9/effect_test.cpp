// Effects: the preprocessor (macros, conditionals, includes only through the
// handler, nesting bounded), the file's checks, one parameter block shared
// by the techniques and uploaded on commit and pass begin (recording
// device), and on Mesa the matrix convention (a point lands where the
// projection puts it) and the alpha test reaching effect programs.

#include "sys/d3d9/effect.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "foliage_writer/foliage_effect_files.h"
#include "sys/d3d9/gl_device.h"
#include "sys/d3d9/recording_device.h"

namespace {

// Files in memory; counts opens and closes.
class CMapInclude : public IEffectInclude {
 public:
  // Keyed by the name exactly as the #include line spells it. open hands out pointers into these
  // strings, so an entry must stay unchanged while it is open.
  std::map<std::string, std::string> files;
  // Counts successful opens alone; a failed lookup leaves it as it was, so a test can compare it
  // directly with closes.
  int32_t opens = 0;
  int32_t closes = 0;
  HRESULT open(uint32_t, const char* name, const void*, const void** data,
               uint32_t* bytes) override {
    // An unknown name fails before the outputs are written or the count is raised, in keeping with
    // the rule that a failed open gets no close.
    auto found = files.find(name);
    if (found == files.end()) return kErrFail;
    ++opens;
    *data = found->second.data();
    *bytes = static_cast<uint32_t>(found->second.size());
    return kResultOk;
  }
  // The map owns the bytes, so there is nothing to free; the pointer is ignored and just the call
  // is counted.
  HRESULT close(const void*) override {
    ++closes;
    return kResultOk;
  }
};

// Runs preprocessEffect under the name "t.fx" and returns its text, with the verdict in ok. When
// the caller passes no errors string, messages go to a local scratch one, so the call receives a
// real string either way.
std::string preprocess(const std::string& text, const SEffectMacro* macros,
                       IEffectInclude* include, bool* ok, std::string* errors = nullptr) {
  std::string out;
  std::string scratch;
  *ok = preprocessEffect(text.data(), text.size(), "t.fx", macros, include, &out,
                         errors != nullptr ? errors : &scratch);
  return out;
}

TEST(EffectPreprocess, MacrosSelectBranchesAndExpandInDirectives) {
  const SEffectMacro macros[] = {{"COUNT", "3"}, {"FLAG", "Doesn't matter"}, {nullptr, nullptr}};
  bool ok = false;
  // FLAG is defined, so "@a COUNT" is kept and becomes "@a 3". The next test is 3 > 2 with NOPE
  // undefined, so the code line stays, its COUNT untouched. #ifndef FLAG fails, and #elif 3 == 3
  // then picks "@d".
  std::string out = preprocess(
      "#ifdef FLAG\n@a COUNT\n#else\n@b\n#endif\n#if COUNT > 2 && !defined(NOPE)\ncode COUNT\n#endif\n"
      "#ifndef FLAG\n@c\n#elif COUNT == 3\n@d\n#endif\n",
      macros, nullptr, &ok);
  ASSERT_TRUE(ok);
  // The apostrophe value defines the name alone; shader lines are not expanded.
  EXPECT_EQ(out, "#define COUNT 3\n#define FLAG\n@a 3\ncode COUNT\n@d\n");
}

TEST(EffectPreprocess, IncludesComeOnlyFromTheHandler) {
  CMapInclude include;
  // The nested include stands before this file's own line, so b.fx's text must come out first: an
  // include is replaced in place, depth first, before the lines after it are read.
  include.files["a.fx"] = "#include \"b.fx\"\n@from_a\n";
  include.files["b.fx"] = "@from_b\n";
  bool ok = false;
  std::string out = preprocess("#include \"a.fx\"\n@main\n", nullptr, &include, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(out, "@from_b\n@from_a\n@main\n");
  // One open for a.fx and one for b.fx; equal closes show that nested files are handed back as
  // well as the outer one.
  EXPECT_EQ(include.opens, 2);
  EXPECT_EQ(include.closes, 2);
  std::string errors;
  preprocess("#include \"missing.fx\"\n", nullptr, &include, &ok, &errors);
  EXPECT_FALSE(ok);
  EXPECT_NE(errors.find("cannot open include file 'missing.fx'"), std::string::npos);
  // With no handler at all, an include has to fail, even for a name the handler above knows; there
  // is no fallback to the disk.
  preprocess("#include \"a.fx\"\n", nullptr, nullptr, &ok);
  EXPECT_FALSE(ok);
}

TEST(EffectPreprocess, IncludesNestAtMostSixteenDeep) {
  for (int32_t depth : {16, 17}) {
    CMapInclude include;
    for (int32_t i = 0; i < depth; ++i) {
      // Builds a chain in which f0 includes f1 and so on, with "@leaf" in the last file. For depth
      // 16 the files are f0 to f15, so the source's own include starts sixteen nested opens.
      include.files["f" + std::to_string(i)] =
          i + 1 < depth ? "#include \"f" + std::to_string(i + 1) + "\"\n" : "@leaf\n";
    }
    bool ok = false;
    std::string errors;
    preprocess("#include \"f0\"\n", nullptr, &include, &ok, &errors);
    // Sixteen levels equal kMaxEffectIncludeDepth and pass; the seventeenth is refused. The
    // balance check below runs in both cases, so files opened before the refusal must still be
    // closed.
    EXPECT_EQ(ok, depth == 16) << errors;
    EXPECT_EQ(include.opens, include.closes);
  }
  // A file including itself ends at the bound too.
  CMapInclude loop;
  loop.files["self"] = "#include \"self\"\n";
  bool ok = true;
  preprocess("#include \"self\"\n", nullptr, &loop, &ok);
  EXPECT_FALSE(ok);
}

TEST(EffectCompile, RefusesEveryDamagedForm) {
  // The map stays empty, so an include inside a damaged file fails in the handler instead of
  // reaching a real file.
  CMapInclude include;
  for (const auto& file : foliage_writer::damagedEffectFiles()) {
    std::string compiled;
    std::string errors;
    EXPECT_FALSE(compileEffect(file.text.data(), file.text.size(), "d.fx", nullptr, &include,
                               &compiled, &errors))
        << file.name;
    EXPECT_NE(errors.find("error"), std::string::npos) << file.name;
  }
}

TEST(EffectPreprocess, UnbalancedConditionalsAndErrorsFail) {
  // In order: an #if left open, an #endif and an #else with no #if, a second #else, an #error
  // line, an unclosed parenthesis in a condition, and an #ifdef with no name.
  for (const char* text : {"#if 1\n", "#endif\n", "#else\n", "#if 1\n#else\n#else\n#endif\n",
                           "#error stop\n", "#if (1\n#endif\n", "#ifdef\n#endif\n"}) {
    bool ok = true;
    preprocess(text, nullptr, nullptr, &ok);
    EXPECT_FALSE(ok) << text;
  }
}

// Registers are handed out in order of declaration: a takes 0, the matrix m takes 1 to 4 and the
// array v takes 5 to 7, eight in total. The texture t is a parameter too but takes no register.
const char* const kSmallEffect =
    "@parameter float a\n"
    "@parameter float4x4 m\n"
    "@parameter float4 v 3\n"
    "@texture t\n"
    "@vertex VS\nvoid main() { gl_Position = m * vec4(a); }\n@end\n"
    "@pixel PS\nvoid main() { fragColor = v(1) + texture(t, vec2(0.0)); }\n@end\n"
    "@technique One\n@pass\n@vs VS\n@ps PS\n@state AlphaBlendEnable 1\n"
    "@technique Two\n@pass\n@vs VS\n@ps PS\n@pass second\n@vs VS\n@ps PS\n";

TEST(EffectParse, LaysParametersOutInRegisters) {
  SEffectDescription effect;
  std::string errors;
  ASSERT_TRUE(parseEffect(kSmallEffect, &effect, &errors)) << errors;
  ASSERT_EQ(effect.parameters.size(), 4u);
  EXPECT_EQ(effect.parameters[1].register_, 1u);
  EXPECT_EQ(effect.parameters[2].register_, 5u);
  EXPECT_EQ(effect.registerCount, 8u);
  EXPECT_EQ(effect.techniques[1].passes.size(), 2u);
  // The last argument picks the stage: false gives names that read the vertex file vc, true the
  // pixel file pc. A float reads the x of its register, and an array becomes a macro with an
  // index, so v(1) is vc[6].
  std::string vertex = effectShaderText(effect, "", false);
  EXPECT_NE(vertex.find("#define a vc[0].x\n"), std::string::npos);
  EXPECT_NE(vertex.find("#define m mat4(vc[1], vc[2], vc[3], vc[4])\n"), std::string::npos);
  EXPECT_NE(vertex.find("#define v(i) vc[5 + (i)]\n"), std::string::npos);
  EXPECT_NE(effectShaderText(effect, "", true).find("#define a pc[0].x\n"), std::string::npos);
}

TEST(EffectParse, RefusesDamagedFiles) {
  // Array sizes 0 and 257 lie just outside the accepted range. Sixty-four matrices fill 64 * 4 =
  // 256 registers, so the float after them has no room. Later entries leave a shader block open,
  // use a directive in the wrong place or name shaders that don't exist.
  const char* const damaged[] = {
      "@parameter float\n",
      "@parameter float2x2 x\n",
      "@parameter float4 x 0\n",
      "@parameter float4 x 257\n",
      "@parameter float4x4 x 64\n@parameter float y\n",
      "@parameter float x\n@parameter float x\n",
      "@vertex VS\nvoid main() {}\n",
      "@pass\n",
      "@technique T\n",
      "@technique T\n@pass\n@vs VS\n@ps PS\n",
      "@bogus\n",
      "@vertex VS\n@technique T\n@end\n",
      "@state ZEnable 1\n",
  };
  for (const char* text : damaged) {
    SEffectDescription effect;
    std::string errors;
    EXPECT_FALSE(parseEffect(text, &effect, &errors)) << text;
    EXPECT_FALSE(errors.empty());
  }
}

class EffectRecordingTest : public ::testing::Test {
 protected:
  // The recorder is installed before createRenderSystem is called, so the device made here logs
  // its calls, and the tests can read them back through g_recordingLog.
  void SetUp() override {
    installRecordingRenderSystem();
    system = createRenderSystem(32);
    SPresentParams params = {};
    params.backBufferWidth = 8;
    params.backBufferHeight = 8;
    params.backBufferFormat = kFmtX8R8G8B8;
    ASSERT_EQ(system->createDevice(0, nullptr, 0, &params, &device), kResultOk);
  }
  // A count of 0 from the device's release shows that the test left no reference to it. The live
  // object check comes after the system is gone as well, so that a leaked object of either shows
  // up.
  void TearDown() override {
    EXPECT_EQ(device->release(), 0u);
    system->release();
    EXPECT_EQ(recordingLiveObjects(), 0);
    uninstallRecordingRenderSystem();
  }
  IRenderSystem* system = nullptr;
  IRenderDevice* device = nullptr;
};

TEST_F(EffectRecordingTest, OneBlockSharedByTechniquesUploadedOnCommitAndPass) {
  CDeviceEffect* effect = nullptr;
  std::string errors;
  ASSERT_EQ(createEffect(device, kSmallEffect, std::strlen(kSmallEffect), nullptr, nullptr,
                         &effect, &errors),
            kResultOk)
      << errors;
  int32_t a = effect->parameterByName("a");
  int32_t v = effect->parameterByName("v");
  const float value = 7.0f;
  // Set before begin, so nothing is checked as sent yet; the value has to arrive with the upload
  // that beginPass makes.
  ASSERT_EQ(effect->setFloats(a, &value, 1), kResultOk);
  ASSERT_EQ(effect->setTechnique(effect->techniqueByName("One")), kResultOk);
  uint32_t passes = 0;
  ASSERT_EQ(effect->begin(&passes, 0), kResultOk);
  EXPECT_EQ(passes, 1u);
  // The log's length serves as a bookmark: since(mark) gives the calls made after this point.
  size_t mark = g_recordingLog.calls.size();
  ASSERT_EQ(effect->beginPass(0), kResultOk);
  auto calls = g_recordingLog.since(mark);
  EXPECT_TRUE(g_recordingLog.contains("setRenderState AlphaBlendEnable 1"));
  // The parameter block goes to both stages, so a, in register 0, must show up in the vertex and
  // the pixel constants alike.
  EXPECT_EQ(recordedVertexConstant(0)[0], 7.0f);
  EXPECT_EQ(recordedPixelConstant(0)[0], 7.0f);
  // No texture was set for t, so the pass binds null to stage 0 instead of leaving an earlier
  // texture there.
  EXPECT_EQ(g_recordingLog.count("setTexture 0 null"), 1);

  // A commit sends only what changed.
  const float vectors[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Fills two of v's three elements, registers 5 and 6. The commit is then two calls, one for each
  // stage, and the w of register 6 is 8, the last number of the second vector.
  ASSERT_EQ(effect->setVectorArray(v, vectors, 2), kResultOk);
  mark = g_recordingLog.calls.size();
  ASSERT_EQ(effect->commitChanges(), kResultOk);
  calls = g_recordingLog.since(mark);
  ASSERT_EQ(calls.size(), 2u);
  // rfind with position 0 tests for a prefix: the vertex upload has to start at register 5, not at
  // the start of the block.
  EXPECT_EQ(calls[0].rfind("setVertexShaderConstantF 5 ", 0), 0u) << calls[0];
  EXPECT_EQ(recordedPixelConstant(6)[3], 8.0f);
  mark = g_recordingLog.calls.size();
  ASSERT_EQ(effect->commitChanges(), kResultOk);
  EXPECT_TRUE(g_recordingLog.since(mark).empty());
  ASSERT_EQ(effect->endPass(), kResultOk);
  ASSERT_EQ(effect->end(), kResultOk);

  // The other technique sees the same values.
  ASSERT_EQ(effect->setTechnique(effect->techniqueByName("Two")), kResultOk);
  ASSERT_EQ(effect->begin(&passes, 0), kResultOk);
  EXPECT_EQ(passes, 2u);
  // Overwrites register 0 behind the effect's back with 5, 6, 7, 8. beginPass must send the block
  // again although no parameter changed, or a would read 5 in place of 7.
  device->setVertexShaderConstantF(0, vectors + 4, 1);
  ASSERT_EQ(effect->beginPass(1), kResultOk);
  EXPECT_EQ(recordedVertexConstant(0)[0], 7.0f);
  EXPECT_EQ(recordedVertexConstant(5)[1], 2.0f);
  // Pass 1 is still open, so another beginPass is refused. After endPass, index 2 is refused
  // because the technique has passes 0 and 1.
  EXPECT_EQ(effect->beginPass(0), kErrInvalidCall);
  ASSERT_EQ(effect->endPass(), kResultOk);
  EXPECT_EQ(effect->beginPass(2), kErrInvalidCall);
  ASSERT_EQ(effect->end(), kResultOk);
  EXPECT_EQ(effect->release(), 0u);
}

TEST_F(EffectRecordingTest, CompiledBufferCreatesTheSameEffect) {
  std::string compiled;
  std::string errors;
  const SEffectMacro macros[] = {{"N", "3"}, {nullptr, nullptr}};
  // N is expanded in the directive, giving "float4 w 3" and so three registers. createEffect below
  // gets no macros, which shows that the compiled text already holds the expanded value.
  const std::string source = "@parameter float4 w N\n" + std::string(kSmallEffect);
  ASSERT_TRUE(compileEffect(source.data(), source.size(), "x.fx", macros, nullptr, &compiled,
                            &errors))
      << errors;
  CDeviceEffect* effect = nullptr;
  ASSERT_EQ(createEffect(device, compiled.data(), compiled.size(), nullptr, nullptr, &effect,
                         &errors),
            kResultOk)
      << errors;
  EXPECT_EQ(effect->description().parameters[0].registers, 3u);
  effect->release();
  // The size is the ten characters of "@technique" plus the newline; a technique without a name is
  // refused, and the message quotes the directive.
  EXPECT_FALSE(compileEffect("@technique\n", 11, "y.fx", nullptr, nullptr, &compiled, &errors));
  EXPECT_NE(errors.find("@technique"), std::string::npos);
}

// On Mesa: a point at world (1, 2, 3) through a matrix set as the engine
// holds it lands in the pixel the projection gives, and the alpha test
// discards what an effect program writes below the reference.
const char* const kPointEffect =
    "@parameter float4x4 g_mWorldViewProj\n"
    "@parameter float4 g_vColour\n"
    "@vertex VS\nin vec3 inPosition;\n"
    "void main() { gl_Position = g_mWorldViewProj * vec4(inPosition, 1.0); gl_PointSize = 1.0; }\n"
    "@end\n"
    "@pixel PS\nvoid main() { fragColor = g_vColour; }\n@end\n"
    "@technique Point\n@pass\n@vs VS\n@ps PS\n";

TEST(EffectGl, CreationLinksEveryPassOrFails) {
  // The last argument, 0, keeps a video driver already chosen in the environment; otherwise SDL
  // runs without a display.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  IRenderSystem* system = createGlRenderSystem(32);
  ASSERT_NE(system, nullptr);
  SPresentParams params = {};
  params.backBufferWidth = 8;
  params.backBufferHeight = 8;
  params.backBufferFormat = kFmtX8R8G8B8;
  params.windowed = 1;
  IRenderDevice* device = nullptr;
  ASSERT_EQ(system->createDevice(0, nullptr, 0, &params, &device), kResultOk);
  const uint64_t before = glProgramLinkCount();
  CDeviceEffect* effect = nullptr;
  std::string errors;
  ASSERT_EQ(createEffect(device, kPointEffect, std::strlen(kPointEffect), nullptr, nullptr, &effect,
                         &errors),
            kResultOk)
      << errors;
  // The effect has a single pass, so creation alone must raise the count by one, before any draw
  // asks for the program.
  EXPECT_EQ(glProgramLinkCount(), before + 1);
  effect->release();
  // The two stages disagree on the type of the value between them.
  const char* const unlinked =
      "@vertex VS\nin vec3 inPosition;\nout vec2 shared_;\n"
      "void main() { gl_Position = vec4(inPosition, 1.0); shared_ = inPosition.xy; }\n@end\n"
      "@pixel PS\nin vec4 shared_;\nvoid main() { fragColor = shared_; }\n@end\n"
      "@technique T\n@pass\n@vs VS\n@ps PS\n";
  // Each stage is valid by itself, and the vec2 against vec4 mismatch appears when they are
  // linked. Creation has to link to notice it; the pointer, which still held the released effect,
  // must come back null.
  EXPECT_EQ(createEffect(device, unlinked, std::strlen(unlinked), nullptr, nullptr, &effect, &errors),
            kErrInvalidCall);
  EXPECT_EQ(effect, nullptr);
  EXPECT_EQ(errors.rfind("technique T pass 0: ", 0), 0u) << errors;
  device->release();
  system->release();
}

TEST(EffectGl, PointLandsWhereTheProjectionSaysAndAlphaTestApplies) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  IRenderSystem* system = createGlRenderSystem(32);
  ASSERT_NE(system, nullptr);
  SPresentParams params = {};
  params.backBufferWidth = 16;
  params.backBufferHeight = 16;
  params.backBufferFormat = kFmtX8R8G8B8;
  params.windowed = 1;
  IRenderDevice* device = nullptr;
  ASSERT_EQ(system->createDevice(0, nullptr, 0, &params, &device), kResultOk);
  IRenderTexture* texture = nullptr;
  ASSERT_EQ(device->createTexture(16, 16, 1, kUsageRenderTarget, kFmtA8R8G8B8, kPoolDefault,
                                  &texture),
            kResultOk);
  IRenderSurface* target = nullptr;
  texture->getSurfaceLevel(0, &target);
  device->setRenderTarget(0, target);
  const SVertexElement elements[] = {{0, 0, kDeclFloat3, 0, kUsagePosition, 0}, kDeclEnd};
  IRenderVertexDeclaration* declaration = nullptr;
  device->createVertexDeclaration(elements, &declaration);
  device->setVertexDeclaration(declaration);
  CDeviceEffect* effect = nullptr;
  std::string errors;
  ASSERT_EQ(createEffect(device, kPointEffect, std::strlen(kPointEffect), nullptr, nullptr, &effect,
                         &errors),
            kResultOk)
      << errors;

  // Row-vector matrix (v' = v M): x' = 0.25 x, y' = 0.25 y, w' = 1 plus a
  // translation of (-0.4375, -0.0625). World (1, 2, 3) gives clip
  // (-0.1875, 0.4375): x = (1 - 0.1875) / 2 * 16 = 6.5, the centre of
  // column 6; from the top, (1 - 0.4375) / 2 * 16 = 4.5, the centre of row 4.
  const float m[16] = {0.25f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0, 0, -0.4375f, -0.0625f, 0.5f, 1};
  effect->setMatrix(effect->parameterByName("g_mWorldViewProj"), m);
  const float colour[4] = {1, 0, 0, 0.5f};
  effect->setFloats(effect->parameterByName("g_vColour"), colour, 4);
  const float point[3] = {1, 2, 3};
  // Clears to zero and draws the one point with the alpha test set to "greater than alphaRef". The
  // depth test is off, so just the projection and the alpha test decide whether the pixel changes.
  auto draw = [&](uint32_t alphaRef) {
    device->clear(0, nullptr, kClearTarget, 0, 1, 0);
    device->setRenderState(kRsAlphaTestEnable, 1);
    device->setRenderState(kRsAlphaFunc, kCmpGreater);
    device->setRenderState(kRsAlphaRef, alphaRef);
    device->setRenderState(kRsZEnable, 0);
    uint32_t passes = 0;
    effect->begin(&passes, 0);
    effect->beginPass(0);
    EXPECT_EQ(device->drawPrimitiveUP(kPrimPointList, 1, point, 12), kResultOk);
    effect->endPass();
    effect->end();
  };
  // Rows are pitch bytes apart, which may exceed 16 * 4, so the address uses the pitch. The copy
  // through memcpy avoids a misaligned read.
  auto pixel = [&](uint32_t x, uint32_t y) {
    SLockedRect locked;
    target->lockRect(&locked, nullptr, kLockReadOnly);
    uint32_t value = 0;
    std::memcpy(&value, static_cast<uint8_t*>(locked.bits) + y * locked.pitch + 4 * x, 4);
    target->unlockRect();
    return value;
  };
  // Alpha 0.5 is stored as 128, which is above 100, so the point is drawn and the pixel at column
  // 6, row 4 is the one that is not zero.
  draw(100);
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      EXPECT_EQ(pixel(x, y) != 0, x == 6 && y == 4) << x << " " << y;
    }
  }
  // The mask drops alpha and leaves the colour: full red sits in bits 16 to 23 of an A8R8G8B8
  // pixel.
  EXPECT_EQ(pixel(6, 4) & 0x00FFFFFF, 0x00FF0000u);
  draw(200);  // alpha 128 is not above 200
  EXPECT_EQ(pixel(6, 4), 0u);
  device->setRenderState(kRsAlphaTestEnable, 0);
  effect->release();
  device->setRenderTarget(0, nullptr);
  declaration->release();
  target->release();
  texture->release();
  device->release();
  system->release();
}

}  // namespace
