#include "frame_loop_fixture.h"

#include <vector>

#include "base/io/pod_test_writer.h"
#include "level_actor_properties.h"
#include "level_writer.h"
#include "music_content.h"
#include "script/script_assembler.h"

namespace frame_loop_fixture {

namespace {

// The yard's ground, and its tall block's face toward the start (z = 44).
constexpr float kGround = -6.0f;
constexpr float kBlockFaceZ = 44.0f;

enum class ELevel { Lit, Unlit, Show };

// One frame of main's loop on the show level: the call when the frame count
// (at data+4) reaches frame.
std::string onFrame(const std::string& data, int32_t frame, const std::string& label, const std::string& calls) {
  return "  JNEI #" + label + ", " + data + "+4, #" + std::to_string(frame) + "\n" + calls + label + ":\n";
}

// setupLevel puts the main view on the camera path; the lit level then
// starts the fish-on music (its name the data's first string).
std::string program(const std::string& level, ELevel kind) {
  const bool lit = kind == ELevel::Lit;
  const std::string data = "@D\"__" + level + "_data\"";
  std::string text = ".data 12\n.string \"" +
                     std::string(kind == ELevel::Show ? kShowMessage : kFishOnMusicName) + "\"\n";
  text += ".export C \"void __" + level + "_init()\" init\n";
  text += ".export C \"void setupLevel()\" setup\n";
  text += ".export C \"void main()\" main\n";
  text += "init:\n  RET\nsetup:\n";
  text +=
      "  MOV [8], @D\"@CGameView gMainView\"\n"
      "  MOV [12], %D\"CCameraPathActor YardCamera\"\n"
      "  MOV [16], z\n"
      "  MOV [20], z\n"
      "  MOV [24], z\n"
      "  CALL %N\"void CGameView::setCameraPathActor{@CGameView}(@CCameraPathActor,float,float,int)\", z, #8\n";
  if (lit) {
    // The answer goes first in the call's frame, the name after it.
    text += "  MOVS [12], " + data + "+0\n";
    text += "  CALL %N\"bool setMusic(string)\", z, #8\n";
  }
  text += "  RET\nmain:\nloop:\n";
  if (kind == ELevel::Unlit) {
    // Frames counted at +4; on the credits frame, the credits and the quit.
    text += "  ADDI " + data + "+4, " + data + "+4, one\n";
    text += "  JNEI #wait, " + data + "+4, #" + std::to_string(kCreditsFrame) + "\n";
    text += "  CALL %N\"void rollCredits()\", z, #-1\n";
    text += "  CALL %N\"void quitLevel()\", z, #-1\n";
    text += "wait:\n";
  } else if (kind == ELevel::Show) {
    // The fade's arguments: opacity, red, green, blue, seconds.
    const auto fade = [](const char* opacity) {
      return std::string("  MOV [8], %") + opacity +
             "\n  MOV [12], z\n  MOV [16], z\n  MOV [20], z\n  MOV [24], z\n"
             "  CALL %N\"void fade(float,float,float,float,float)\", z, #8\n";
    };
    // The message's arguments: text, seconds (0 hides it), slot 0.
    const auto display = [&data](const char* seconds) {
      return "  MOVS [8], " + data + "+0\n  MOV [12], " + seconds +
             "\n  MOV [16], z\n"
             "  CALL %N\"void display(string,float,int)\", z, #8\n";
    };
    text += "  ADDI " + data + "+4, " + data + "+4, one\n";
    text += onFrame(data, 1, "early", display("%60.0"));
    text += onFrame(data, kHideFrame, "hide", display("z"));
    text += onFrame(data, kMessageFrame, "message", display("%60.0"));
    text += onFrame(data, kBlackFrame, "black", fade("1.0"));
    text += onFrame(data, kShowCreditsFrame, "credits", fade("0.0") + "  CALL %N\"void rollCredits()\", z, #-1\n");
    text += onFrame(data, kShowQuitFrame, "quit", "  CALL %N\"void quitLevel()\", z, #-1\n");
  }
  text +=
      "  CALL %N\"void idle()\", z, #-1\n"
      "  JEQI #loop, z, z\n"
      "  RET\n";
  return text;
}

std::string yardLevel(bool lit) {
  SLevelDescription level;
  level.setName = "MAINMENU_OUTDOOR";
  const CVector camera = cameraPosition();
  level.actors = {{"YardCamera", "CCameraPathActor",
                   {{"pos", std::to_string(camera.x) + ", " + std::to_string(camera.y) + ", " +
                                std::to_string(camera.z)}}}};
  if (lit) {
    std::vector<SLevelPair> bulb = level_actor_properties::liteBulb();
    level_actor_properties::set(bulb, "onRGB", std::to_string(kBulbColour));
    level_actor_properties::set(bulb, "onIntensity", "2");
    const CVector at = bulbPosition();
    bulb.insert(bulb.begin(), {"pos", std::to_string(at.x) + ", " + std::to_string(at.y) + ", " + std::to_string(at.z)});
    level.actors.push_back({kBulbName, "CLiteBulb", bulb});
  }
  // A still camera: two keys at the path actor's place, a long way apart in
  // time, looking along +z.
  std::vector<SLevelSplineKey> keys(2);
  keys[0].keyName = "K0";
  keys[0].duration = 600.0f;
  keys[1].keyName = "K1";
  level.splineKeys = {{"YardCamera", keys}};
  level.heroes = {"YardCamera"};
  return levelText(level);
}

}  // namespace

CVector bulbPosition() { return CVector(0.0f, kGround + 5.0f, kBlockFaceZ - 4.0f); }
CVector cameraPosition() { return CVector(0.0f, kGround + 5.0f, kBlockFaceZ - 16.0f); }

bool writeFrameLoopArchive(const std::string& folder, std::string& error) {
  CPodTestWriter test(3);
  test.text1 = "Frame loop fixture";
  test.priority = 10;  // searched before the common archive
  struct SLevel {
    const char* name;
    ELevel kind;
  };
  for (const SLevel& level : {SLevel{"MAINMENU_OUTDOOR", ELevel::Lit}, SLevel{kUnlitLevel, ELevel::Unlit},
                              SLevel{kShowLevel, ELevel::Show}}) {
    std::string code;
    std::string problem;
    if (!CMirtoAssembler::assemble(program(level.name, level.kind).c_str(), code, problem)) {
      error = std::string(level.name) + " program: " + problem;
      return false;
    }
    test.addFile(std::string("world\\") + level.name + ".lvl", yardLevel(level.kind == ELevel::Lit));
    test.addFile(std::string("world\\") + level.name + ".mirto", code);
  }
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  if (!test.writeFile(base + "TEST.POD")) {
    error = "can't write " + base + "TEST.POD";
    return false;
  }
  return true;
}

}  // namespace frame_loop_fixture
