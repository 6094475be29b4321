// Profile creation and the angler's look, driven by keys and typed text:
// the appearance tables, name entry and its refusals, the mode press and
// the saved file, the selection buttons' steps and ranges, and when the
// angler is set up again rather than dressed in place.

#include "menus/profile_creation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "angler/customized_model.h"
#include "core/profile.h"
#include "core/save_container.h"
#include "menus/front_end_messages.h"
#include "menus/front_end_test_support.h"
#include "skinned/deformable_model_instance.h"
#include "base/io/file_system.h"
#include "sys/win32/saved_games_folder.h"
#include "sys/win32/window_events.h"

namespace {

// An angler whose body is a customised model instance named after the
// profile's character info by every set-up, as the game's angler rebuilds
// itself from the profile.
class CTestAngler : public CTestProp {
 public:
  // The model view is built over the instance, so `instance` has to stay declared ahead of `view`:
  // members are constructed in declaration order, whatever this list says.
  CTestAngler() : view(instance) {}
  bool setup(String&, CStrList*) override {
    ++setups;
    // The body takes its name from the appearance that customizeAngler has just written. After a
    // rebuild the name comparison there finds a match, so later changes that keep the same
    // character info are dressed in place.
    if (gPlayerProfile != nullptr) instance.loadModel(gPlayerProfile->appearance.characterInfo);
    return true;
  }
  // With withModel off the station gets a null model, its dynamic_cast yields null, and
  // customizeAngler takes its assertion path.
  IActorModel* getDeformableModelInstance() override { return withModel ? &view : nullptr; }
  CustomizedDeformableModelInstance instance;
  CDeformableActorModel view;
  int32_t setups = 0;
  bool withModel = true;
};

// Messages are kept as "slot:text", for example "1:Please enter the name of this character." for
// the top-left slot and "0:PLAYER_" for the centre. The hook is a free function without access to
// the fixture, so the list lives at file level and SetUp empties it.
std::vector<std::string> gShown;
// The display time is dropped, so a message that clears a slot is recognised by its empty text, as
// "1:" or "0:".
void recordMessage(const char* text, float seconds, int32_t slot) {
  gShown.push_back(std::to_string(slot) + ":" + text);
}

// A small front end around one creation station: an angler to dress, a main menu and a profiles
// station to fly to, and a path to each. The tests press keys and push text, then look at the
// station, the profile, the recorded messages, the modal dialog and the hero's flights.
class ProfileCreationTest : public CFrontEndTest {
 protected:
  void SetUp() override {
    CFrontEndTest::SetUp();
    setAnglerModelLevelKind(0);
    // The earlier value is remembered so that TearDown can put it back; meanwhile the variable
    // points at the test's own directory.
    if (const char* old = getenv("XDG_DATA_HOME")) oldHome = old;
    setenv("XDG_DATA_HOME", m_dir.c_str(), 1);
    // Any non-zero device makes the OK press read the save file and count free slots before typing
    // starts. With 0 the station would go straight to the name, and the damage and full-slot tests
    // would see no dialog.
    gSaveDevice = 1;
    profile = std::make_unique<PlayerProfile>();
    // The station looks the profile up through this global and falls back to the static profile
    // when it is null, so it is set before any station is set up or activated.
    gPlayerProfile = profile.get();
    gShown.clear();
    setFrontEndMessageHook(recordMessage);
    String error;
    CStrList warnings;
    ASSERT_TRUE(g_modalDialog.setup(error, warnings)) << error.c_str();

    mainMenu = plainStation("CMenuStation_MainMenu", "MenuStation_MainMenu0");
    profiles = plainStation("CMenuStation_Profiles", "profiles");
    setUp(mainMenu);
    setUp(profiles);
    angler = place(new CTestAngler(), "Angler");
    create = station(new CMenuStation_CreateProfile(), "create");
    toMainMenu = path("toMainMenu", mainMenu, 1.0f);
    toCancel = path("toCancel", profiles, 1.0f);
    // The indexes are the ones the station reads: 0 the angler, 1 the path after a finished
    // profile, 2 the path on cancel. They are filled before setUp(create) because setup reads the
    // angler's place through handle 0.
    create->handles[0] = SEntityHandle(angler);
    create->handles[1] = SEntityHandle(toMainMenu);
    create->handles[2] = SEntityHandle(toCancel);
    setUp(create);
    startAt(create);
    pumpFor(0.5f);  // the window fades in
  }
  void TearDown() override {
    g_modalDialog.release();
    setFrontEndMessageHook(nullptr);
    // The global is cleared before the profile it points to is freed, so nothing can reach the
    // freed object through it.
    gPlayerProfile = nullptr;
    profile.reset();
    setAnglerModelLevelKind(-1);
    // An empty string stands for "was not set", so a variable that was set but empty comes back
    // unset.
    if (oldHome.empty()) {
      unsetenv("XDG_DATA_HOME");
    } else {
      setenv("XDG_DATA_HOME", oldHome.c_str(), 1);
    }
    CFrontEndTest::TearDown();
  }

  /// A profile of that name saved into the file (the current one is kept).
  void saveSlot(const char* name) {
    PlayerProfile other;
    other.name = name;
    // A fatal assertion in a helper returns from the helper alone. The test body goes on, and the
    // lines below, including the one restoring the global, are skipped.
    ASSERT_TRUE(other.save());
    // The write runs as a job, and its success flag is read after the job has been waited for.
    other.waitForJob();
    ASSERT_EQ(other.job.success, 1) << name;
    gPlayerProfile = profile.get();
  }
  void type(const char* text) {
    // The whole text is queued at once and typeName drains the queue in one frame, so the pumps
    // after the first are just further frames. An empty text pumps no frame.
    pushSyntheticText(g_mainWindowHandle, text);
    for (const char* c = text; *c != 0; ++c) pump();
  }
  void backspaces(int32_t n) {
    for (int32_t i = 0; i < n; ++i) tap(kScancodeBackspace);
  }
  // The whole entry has to match, slot prefix and trailing cursor underscore included.
  bool saw(const std::string& text) const {
    for (const std::string& s : gShown) {
      if (s == text) return true;
    }
    return false;
  }
  // An empty result means that no message dialog is open, so a comparison with the expected text
  // also checks that the dialog is up.
  std::string dialogText() const {
    return g_modalDialog.open != 0 && g_modalDialog.messageDialog != nullptr ? g_modalDialog.messageDialog->text
                                                                              : "";
  }

  std::string oldHome;
  std::unique_ptr<PlayerProfile> profile;
  CMenuStation* mainMenu = nullptr;
  CMenuStation* profiles = nullptr;
  CTestAngler* angler = nullptr;
  CMenuStation_CreateProfile* create = nullptr;
  CMenuCameraPath* toMainMenu = nullptr;
  CMenuCameraPath* toCancel = nullptr;
};

// Each case is a full choice with the eight parts it must give, in slot order: eyes, hair, head,
// torso, pants, shoes, hands and hair cards. The last two carry a texture but no model name. Part
// and texture names abbreviate differently ("blk" against "bla", "asn" against "as"), so one
// cannot be derived from the other. The double underscore in "hair_m__asn_yng" comes from hair
// style 0, whose style word is empty.
TEST(AppearanceTablesTest, EachChoiceNamesItsPartsAndTextures) {
  struct Case {
    SAppearanceChoice choice;
    const char* names[8][2];  // part, texture ("" part: not written)
    const char* characterInfo;
  };
  const Case cases[] = {
      {kDefaultAppearanceChoice,
       {{"eyes_m_cau_teen", "chars\\eyes\\eyes_blue"},
        {"hair_m_short_cau_teen", "chars\\hair\\haircap_m_reg_brown"},
        {"head_m_cau_teen", "chars\\skin\\skin_m_cau_t_shaved_brown"},
        {"torso_m_hoodie", "chars\\shirt\\torso_m_hoodie_green"},
        {"pants_m", "chars\\pants\\pants_brown"},
        {"shoes", "chars\\shoes\\shoes_brown"},
        {"", "chars\\skin\\hands_m_cau"},
        {"", "chars\\hair\\haircards_m_reg_brown"}},
       "angler_cau_m.cit"},
      {{1, 1, 2, 3, 4, 6, 3, 2, 2, 7},
       {{"eyes_f_blk_mid", "chars\\eyes\\eyes_hazel"},
        {"hair_f_pt_blk_mid", "chars\\hair\\haircap_f_pt_white"},
        {"head_f_blk_mid", "chars\\skin\\skin_f_bla_mid_white"},
        {"torso_f_ss", "chars\\shirt\\torso_ss_orange"},
        {"pants_f", "chars\\pants\\pants_brown"},
        {"shoes", "chars\\shoes\\shoes_brown"},
        {"", "chars\\skin\\hands_f_bla"},
        {"", "chars\\hair\\haircards_f_pt_white"}},
       "angler_blk_f.cit"},
      {{0, 0, 1, 4, 3, 0, 1, 3, 6, 11},
       {{"eyes_m_asn_yng", "chars\\eyes\\eyes_brown"},
        {"hair_m__asn_yng", "chars\\hair\\haircap_m__red"},
        {"head_m_asn_yng", "chars\\skin\\skin_m_as_y_mus_red"},
        {"torso_m_ts", "chars\\shirt\\torso_m_ts_x"},
        {"pants_m", "chars\\pants\\pants_brown"},
        {"shoes", "chars\\shoes\\shoes_brown"},
        {"", "chars\\skin\\hands_m_as"},
        {"", "chars\\hair\\haircards_m__red"}},
       "angler_asn_m.cit"},
      {{1, 3, 0, 0, 1, 7, 2, 4, 7, 13},
       {{"eyes_f_lat_teen", "chars\\eyes\\eyes_green"},
        {"hair_f_bob_lat_teen", "chars\\hair\\haircap_f_reg_blonde"},
        {"head_f_lat_teen", "chars\\skin\\skin_f_lat_t_blonde"},
        {"torso_f_hoodie2", "chars\\shirt\\torso_f_hoodie2_pink"},
        {"pants_f", "chars\\pants\\pants_brown"},
        {"shoes", "chars\\shoes\\shoes_brown"},
        {"", "chars\\skin\\hands_f_lat"},
        {"", "chars\\hair\\haircards_f_reg_blonde"}},
       "angler_lat_f.cit"},
  };
  for (const Case& c : cases) {
    SAnglerAppearance appearance = {};
    appearance.clear();
    writeAppearanceFromChoice(c.choice, appearance);
    SCOPED_TRACE(c.characterInfo);
    EXPECT_STREQ(appearance.characterInfo, c.characterInfo);
    EXPECT_EQ(appearance.partCount, 8);
    for (int32_t e = 0; e < 8; ++e) {
      EXPECT_STREQ(appearance.parts[e].modelName, c.names[e][0]) << e;
      EXPECT_STREQ(appearance.parts[e].textureName, c.names[e][1]) << e;
      // A part's slot number equals its index, so the order of the array is part of what is
      // checked.
      EXPECT_EQ(appearance.parts[e].slot, e);
    }
  }
}

// Hair indexes 0 to 3 are the male styles and 4 to 7 the female ones. Index 6, for instance, must
// give the part "hair_f_pt_cau_teen" and the cap "haircap_f_pt_brown".
TEST(AppearanceTablesTest, EveryHairStyleAndOutfitForBothGenders) {
  // hair index -> style word, cap word.
  const char* const styles[8][2] = {{"", ""},        {"short", "reg"}, {"spik", "reg"}, {"lng", "reg"},
                                    {"short", "reg"}, {"med", "reg"},   {"pt", "pt"},    {"bob", "reg"}};
  for (int32_t hair = 0; hair < 8; ++hair) {
    SAppearanceChoice c = kDefaultAppearanceChoice;
    c.gender = hair < 4 ? 0 : 1;
    c.hair = hair;
    SAnglerAppearance a = {};
    a.clear();
    writeAppearanceFromChoice(c, a);
    const std::string g = hair < 4 ? "m" : "f";
    EXPECT_EQ(std::string(a.parts[1].modelName), "hair_" + g + "_" + styles[hair][0] + "_cau_teen") << hair;
    EXPECT_EQ(std::string(a.parts[1].textureName), "chars\\hair\\haircap_" + g + "_" + styles[hair][1] + "_brown")
        << hair;
    // The hair cards in slot 7 use the same cap word as the cap in slot 1, so the two textures
    // change together.
    EXPECT_EQ(std::string(a.parts[7].textureName),
              "chars\\hair\\haircards_" + g + "_" + styles[hair][1] + "_brown")
        << hair;
  }
  // outfit -> style, colour words.
  const char* const outfits[14][2] = {{"hoodie", "green"}, {"ls", "mist"},  {"ls", "orange"},  {"ls", "sage"},
                                      {"ls", "tan"},       {"ls", "white"}, {"ss", "mist"},    {"ss", "orange"},
                                      {"ss", "sage"},      {"ss", "tan"},   {"ss", "white"},   {"ts", "x"},
                                      {"hoodie2", "x"},    {"hoodie2", "pink"}};
  for (int32_t gender = 0; gender < 2; ++gender) {
    const std::string g = gender == 0 ? "m" : "f";
    for (int32_t outfit = 0; outfit < 14; ++outfit) {
      SAppearanceChoice c = kDefaultAppearanceChoice;
      c.gender = gender;
      // The hair index is moved into the gender's own range, 1 for men and 5 for women, so that
      // the choice stays consistent while the outfit varies.
      c.hair = gender == 0 ? 1 : 5;
      outfitRow(outfit, &c.torsoStyle, &c.torsoColor);
      // outfitRow and findOutfit must be inverses: the style and colour of a row lead back to that
      // row's index.
      EXPECT_EQ(findOutfit(c.torsoStyle, c.torsoColor), outfit);
      SAnglerAppearance a = {};
      a.clear();
      writeAppearanceFromChoice(c, a);
      const std::string style = outfits[outfit][0];
      const std::string colour = outfits[outfit][1];
      EXPECT_EQ(std::string(a.parts[3].modelName), "torso_" + g + "_" + style) << outfit;
      // The "ls" and "ss" shirts share one texture between the genders, so their names have no
      // gender letter. Outfit 2 gives "torso_ls_orange" for both, while outfit 13 for a woman
      // gives "torso_f_hoodie2_pink".
      const std::string texture = style == "ls" || style == "ss"
                                      ? "chars\\shirt\\torso_" + style + "_" + colour
                                      : "chars\\shirt\\torso_" + g + "_" + style + "_" + colour;
      EXPECT_EQ(std::string(a.parts[3].textureName), texture) << outfit;
      EXPECT_EQ(std::string(a.parts[4].modelName), "pants_" + g);
      EXPECT_STREQ(a.characterInfo, gender == 0 ? "angler_cau_m.cit" : "angler_cau_f.cit");
    }
  }
}

TEST(AppearanceTablesTest, OutfitsAndTheRepeatRule) {
  EXPECT_EQ(findOutfit(0, 0), 0);
  EXPECT_EQ(findOutfit(2, 5), 10);
  EXPECT_EQ(findOutfit(4, 7), 13);
  // Style 0 and colour 7 each occur in the table, but not together in one row, which is reported
  // as -1.
  EXPECT_EQ(findOutfit(0, 7), -1);
  // A held direction: the counter grows from 9 by one per frame.
  std::vector<int32_t> fired;
  int32_t counter = ProfileSelectionButton::kRepeatRest;
  for (int32_t frame = 1; frame <= 60; ++frame) {
    ++counter;
    if (ProfileSelectionButton::repeatFires(counter)) fired.push_back(frame);
  }
  // The counter is the frame number plus 9. It fires on 10, 20, 30 and 40 (frames 1, 11, 21, 31),
  // skips 50, and then fires on every third count from 51 (frame 42), 54 (frame 45) and so on up
  // to 69 (frame 60).
  const std::vector<int32_t> expected = {1, 11, 21, 31, 42, 45, 48, 51, 54, 57, 60};
  EXPECT_EQ(fired, expected);
  counter = 500;
  EXPECT_FALSE(ProfileSelectionButton::repeatFires(counter));
  // The counter is taken by reference and a large value is brought back to 50, which keeps it from
  // growing without end. The next count, 51, is a firing one, so the fast repeat carries on.
  EXPECT_EQ(counter, 50);
}

TEST_F(ProfileCreationTest, ATypedNameIsUpperCasedAndCutAtTwelve) {
  tap(kScancodeReturn);
  ASSERT_TRUE(create->isTypingName());
  // A null list is allowed here because the station returns before it touches the list while a
  // name is typed.
  EXPECT_EQ(create->addToDisplayList(nullptr), 0);  // only the two texts show
  type("ab c9!");
  // Typing adds to the preset "Player", whose lower case stays because only typed characters are
  // raised. The "!" is not an allowed character and is dropped, which leaves 11 characters.
  EXPECT_STREQ(create->getTypedName(), "PlayerAB C9");
  type("xyz");
  // One place is left of the twelve, so X is taken and Y and Z are ignored.
  EXPECT_STREQ(create->getTypedName(), "PlayerAB C9X");
  EXPECT_TRUE(saw("1:Please enter the name of this character."));
  EXPECT_TRUE(saw("0:PlayerAB C9X_"));
  backspaces(13);  // one more than there are characters
  EXPECT_STREQ(create->getTypedName(), "");
  type("q");
  EXPECT_STREQ(create->getTypedName(), "Q");
}

TEST_F(ProfileCreationTest, BlanksOnlyAskForAName) {
  tap(kScancodeReturn);
  backspaces(6);
  // Spaces are allowed while typing, but acceptName trims them from both ends, so a name of blanks
  // has length 0 when it is checked.
  type("   ");
  tap(kScancodeReturn);
  EXPECT_EQ(dialogText(), "Please input name.");
  EXPECT_EQ(g_modalDialog.kind, CModalDialog::eMessage);
  // The empty-name refusal returns without ending name entry, unlike the refusals for a taken name
  // or full slots.
  EXPECT_TRUE(create->isTypingName());
  EXPECT_EQ(create->getCurrentWindow(), create->characterWindow);
  // While the dialog is up the station hears nothing; its answer empties
  // the typed characters and keys, and typing goes on.
  pushSyntheticText(g_mainWindowHandle, "z");
  pump();
  EXPECT_STREQ(create->getTypedName(), "");
  g_modalDialog.close(-1);
  pump();
  EXPECT_TRUE(create->isTypingName());
  EXPECT_STREQ(create->getTypedName(), "");
  type("k");
  EXPECT_STREQ(create->getTypedName(), "K");
}

TEST_F(ProfileCreationTest, TakenNamesAreRefusedWithoutRegardToCase) {
  saveSlot("PLAYER");
  // The empty entry keeps the preset "Player", which clashes with the saved "PLAYER" apart from
  // case. "VACANT" is refused although no slot was saved under that name.
  for (const char* typed : {"", "VACANT"}) {
    SCOPED_TRACE(typed);
    // Without this the second round would find the first round's refusal in the list and pass on
    // it.
    gShown.clear();
    tap(kScancodeReturn);
    ASSERT_TRUE(create->isTypingName());
    if (typed[0] != 0) {
      // Six is the length of "Player": a refused name stays in the buffer, so the second round
      // starts with it still there.
      backspaces(6);
      type(typed);
    }
    tap(kScancodeReturn);
    EXPECT_TRUE(saw("1:This name already exists. Please enter another."));
    EXPECT_FALSE(create->isTypingName());
    EXPECT_EQ(create->getCurrentWindow(), create->characterWindow);
  }
}

TEST_F(ProfileCreationTest, SixFullSlotsRefuseANewProfile) {
  for (const char* n : {"A", "B", "C", "D", "E", "F"}) saveSlot(n);
  tap(kScancodeReturn);
  // The full-slot check comes on the press that would start typing, so the player is refused
  // before entering a name.
  EXPECT_FALSE(create->isTypingName());
  EXPECT_EQ(dialogText(), "The maximum number of save\nslots has been reached.You \ncannot save any more files");
}

// Before a new game is saved over a damaged file the player is told once,
// with where its copy was kept; the next press goes on to the name.
TEST_F(ProfileCreationTest, ADamagedFileIsToldOnceBeforeTheName) {
  char folder[1024];
  ASSERT_TRUE(getSavedGamesFolder(folder, sizeof folder));
  std::filesystem::create_directories(folder);
  {
    // The inner scope closes the stream, so the text is on disk before the station reads the file.
    std::ofstream out(std::string(folder) + "/Vellicor.sav", std::ios::binary);
    out << "cut short";
  }
  // The file was written through the standard library rather than the game's file layer, so cached
  // path results are dropped before it is looked up.
  invalidateDiskPathCache();
  tap(kScancodeReturn);
  EXPECT_FALSE(create->isTypingName());
  EXPECT_EQ(dialogText(),
            "The saved game is damaged and could not be read. A copy of it was kept as Vellicor.sav.damaged. "
            "Click to continue.");
  EXPECT_TRUE(std::filesystem::exists(std::string(folder) + "/Vellicor.sav.damaged"));
  g_modalDialog.close(-1);
  pump();
  // saveDamageTold is now 1, so the same press passes over the warning and starts the name.
  tap(kScancodeReturn);
  EXPECT_TRUE(create->isTypingName());
}

TEST_F(ProfileCreationTest, EscapeWhileTypingOnlyStopsTyping) {
  tap(kScancodeReturn);
  ASSERT_TRUE(create->isTypingName());
  tap(kScancodeEscape);
  EXPECT_FALSE(create->isTypingName());
  // On a cancel while typing, handleInput returns before the base class sees the input, so one
  // Escape cannot also close the window and send the hero off.
  EXPECT_TRUE(heroHooks.flights.empty());
  EXPECT_EQ(hero->getCurrentStation(), create);
  tap(kScancodeEscape);  // now the character window's cancel
  ASSERT_EQ(heroHooks.flights.size(), 1u);
  EXPECT_EQ(heroHooks.flights[0], toCancel);
}

TEST_F(ProfileCreationTest, AModePressSavesNameDifficultyAndLook) {
  tap(kScancodeDown);
  tap(kScancodeDown);
  tap(kScancodeRight);  // face 2 -> 3
  tap(kScancodeReturn);
  backspaces(6);
  type("reel");
  tap(kScancodeReturn);
  ASSERT_EQ(create->getCurrentWindow(), create->gameModeWindow);
  // Focus follows the profile's difficulty: the second button for 1, the arcade button otherwise.
  EXPECT_EQ(create->getRoot()->focused, create->arcadeButton);
  // The prompt and the typed name are taken off as the game mode shows.
  ASSERT_GE(gShown.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(gShown.end() - 2, gShown.end()), (std::vector<std::string>{"1:", "0:"}));
  pumpFor(0.5f);
  // Down moves to the second mode button, whose press calls finishProfile with 1.
  tap(kScancodeDown);
  tap(kScancodeReturn);
  EXPECT_EQ(profile->difficulty, 1);
  // finishProfile does not write the file itself. It leaves a request on the profile, seen here as
  // the two flags, and sends the hero along handle 1.
  EXPECT_EQ(profile->saveNeeded, 1);
  EXPECT_EQ(profile->newProfile, 1);
  ASSERT_EQ(heroHooks.flights.size(), 1u);
  EXPECT_EQ(heroHooks.flights[0], toMainMenu);

  // What the game core's save step runs three seconds later.
  ASSERT_TRUE(profile->startNew());
  profile->waitForJob();
  // A second profile does the reading, so the values checked below come from the file and not from
  // the memory of the one that was saved.
  PlayerProfile reader;
  ASSERT_TRUE(reader.load("REEL", 1));
  EXPECT_EQ(reader.difficulty, 1);
  EXPECT_STREQ(reader.appearance.characterInfo, "angler_lat_m.cit");
  EXPECT_STREQ(reader.appearance.parts[2].modelName, "head_m_lat_teen");
  gPlayerProfile = profile.get();
}

// Changing gender moves the hair by four places and back, so 2 becomes 6 and then 2 again. The
// outfit wraps from 0 to 13 on a left press, and since a man's last outfit is 12, the return to
// gender 0 lowers 13 to 12.
TEST_F(ProfileCreationTest, GenderCarriesHairStyleAndClampsTheOutfit) {
  struct Step {
    int32_t moveTo;  // button index
    int32_t key;
    int32_t gender, hair, outfit;
  };
  const Step steps[] = {
      {eAppearanceHair, kScancodeRight, 0, 2, 0},
      {eAppearanceGender, kScancodeRight, 1, 6, 0},
      {eAppearanceClothing, kScancodeLeft, 1, 6, 13},
      {eAppearanceGender, kScancodeLeft, 0, 2, 12},
  };
  int32_t at = 0;
  for (const Step& s : steps) {
    // Focus is walked one button at a time, and `at` mirrors the focused index; it starts at 0
    // because activation focuses the gender button.
    while (at < s.moveTo) {
      tap(kScancodeDown);
      ++at;
    }
    while (at > s.moveTo) {
      tap(kScancodeUp);
      --at;
    }
    tap(s.key);
    EXPECT_EQ(gAppearanceChoice.gender, s.gender) << s.moveTo;
    EXPECT_EQ(gAppearanceChoice.hair, s.hair) << s.moveTo;
    EXPECT_EQ(gAppearanceChoice.outfit, s.outfit) << s.moveTo;
  }
  EXPECT_EQ(gAppearanceChoice.torsoStyle, 4);
  // Style 4 with colour 6 is row 12. The pair has to follow the clamped index, since the texture
  // name is made from the pair.
  EXPECT_EQ(gAppearanceChoice.torsoColor, 6);
  EXPECT_STREQ(profile->appearance.parts[3].textureName, "chars\\shirt\\torso_m_hoodie2_x");
}

TEST_F(ProfileCreationTest, FacialHairIsDisabledForWomenAndItsArrowsDim) {
  ProfileSelectionButton* facialHair = create->selectionButtons[eAppearanceFacialHair];
  tap(kScancodeRight);  // gender 1
  EXPECT_FALSE(facialHair->isEnabled());
  for (int32_t i = 0; i < 4; ++i) tap(kScancodeDown);
  // The disabled button can still be reached with the keys; what it refuses is the step to either
  // side.
  ASSERT_EQ(create->getRoot()->focused, facialHair);
  tap(kScancodeRight);
  EXPECT_EQ(gAppearanceChoice.facialHair, 0);
  quads.clear();
  facialHair->draw(0.0f, 0.0f, 0.0f, 1.0f);
  ASSERT_GE(quads.size(), 2u);
  // The two arrows are the last quads the button draws, left before right, so they are counted
  // from the end.
  const SMenuQuad& right = quads[quads.size() - 1];
  const SMenuQuad& left = quads[quads.size() - 2];
  // The top byte of the colour is its alpha, and 0x88 is the dimmed value expected for a disabled
  // button.
  EXPECT_EQ(left.c0 >> 24, 0x88u);
  EXPECT_EQ(right.c0 >> 24, 0x88u);
  EXPECT_FLOAT_EQ(left.x, -0.4f * facialHair->width);
  EXPECT_FLOAT_EQ(right.x + right.w, 0.4f * facialHair->width);
  EXPECT_FLOAT_EQ(left.w, 0.6f * facialHair->height);
  EXPECT_FLOAT_EQ(left.tu1, 0.5f);
  EXPECT_FLOAT_EQ(right.tu1, 0.984375f);
  // A woman's skin texture has no facial-hair word, whereas the default man's has "shaved" in that
  // place.
  EXPECT_STREQ(profile->appearance.parts[2].textureName, "chars\\skin\\skin_f_cau_t_brown");
}

TEST_F(ProfileCreationTest, AHeldRightStepsOnItsRepeatFrames) {
  for (int32_t i = 0; i < 5; ++i) tap(kScancodeDown);  // hair colour
  std::vector<int32_t> stepped;
  int32_t last = gAppearanceChoice.hairColor;
  // The key is pressed without a release, so every pump below is one more frame of the same hold.
  key(kScancodeRight, true);
  for (int32_t frame = 1; frame <= 46; ++frame) {
    pump();
    if (gAppearanceChoice.hairColor != last) stepped.push_back(frame);
    last = gAppearanceChoice.hairColor;
  }
  key(kScancodeRight, false);
  // These are the frames of the repeat rule up to 46, so the button must advance its counter once
  // per frame and start it from the rest value.
  const std::vector<int32_t> expected = {1, 11, 21, 31, 42, 45};
  EXPECT_EQ(stepped, expected);
}

// A rebuild is due when the character-info file name changes. That name holds the face and the
// gender, as in "angler_cau_m.cit", so the other buttons dress the angler in place.
TEST_F(ProfileCreationTest, FaceOrGenderChangesSetTheAnglerUpAgain) {
  // Setting up and activating the station may already have run the angler's setup, so the count is
  // taken relative to this point.
  const int32_t atStart = angler->setups;
  struct Step {
    int32_t button;
    bool again;
  };
  const Step steps[] = {
      {eAppearanceHairColor, false}, {eAppearanceAge, false}, {eAppearanceFace, true},
      {eAppearanceClothing, false},  {eAppearanceGender, true}, {eAppearanceHair, false},
  };
  int32_t at = 0;
  int32_t expected = atStart;
  for (const Step& s : steps) {
    while (at < s.button) {
      tap(kScancodeDown);
      ++at;
    }
    while (at > s.button) {
      tap(kScancodeUp);
      --at;
    }
    tap(kScancodeRight);
    if (s.again) ++expected;
    EXPECT_EQ(angler->setups, expected) << s.button;
    // This holds after both kinds of step: a rebuild loads the new name, and dressing in place
    // happens when the name already matches.
    EXPECT_EQ(std::string(angler->instance.getModelName()), profile->appearance.characterInfo);
  }
}

TEST_F(ProfileCreationTest, WithoutAnAnglerTheChoiceIsStillWritten) {
  // The station goes through its entity handle each time, so a destroyed angler reads as none.
  // customizeAngler then writes the appearance and returns before any dressing.
  angler->destroy();
  tap(kScancodeRight);
  EXPECT_STREQ(profile->appearance.characterInfo, "angler_cau_f.cit");
  EXPECT_EQ(CMS_BCreateProfile::currentAngler(), nullptr);
}

using ProfileCreationDeathTest = ProfileCreationTest;

// The alias gives the suite a name ending in "DeathTest", which googletest runs ahead of the other
// suites.
TEST_F(ProfileCreationDeathTest, AnAnglerWithoutAModelIsAnAssertion) {
  angler->withModel = false;
  // The statement runs in a child process, so the assertion ends that process and not the test
  // run. The expected text is a regular expression, which is why its question mark is escaped.
  EXPECT_DEATH(create->customizeAngler(gAppearanceChoice),
               "Tried to customize a main character that is missing a model!  Did it fail to load\\?");
}

}  // namespace
