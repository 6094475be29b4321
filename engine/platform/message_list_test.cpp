/*
 * Exercises the message list and the language choice through their public functions, with real
 * files on disk. For the list tests the fixture supplies a temporary working folder and an empty
 * list; a test composes records as text, load puts a header in front, writes the file and parses
 * it, and getMessage must then answer what went in. The list and the current language are
 * process-wide, so the fixture frees the list around each test, and the language tests that switch
 * language put the old one back. Fatal errors end the process, so they are checked in a child
 * process by exit code 1 and message.
 */
#include "platform/message_list.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/io/file_system.h"
#include "base/core/message_hooks.h"
#include "base/io/temp_folder_test_util.h"

namespace {

const char* kHeader =
    "Message list\r\n"
    "0\r\n"
    "double-byte texts\r\n"
    "0\r\n"
    "font\r\n"
    "\"Arial\"\r\n";

// Each test writes its message file into a fresh temporary working folder.
class MessageListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This style starts the program again for a death test and runs the test from its top, so the
    // child goes through SetUp and writes its own file. GoogleTest restores its flags after each
    // test, hence the setting here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(m_folder.ok());
    freeMessages();
  }
  void TearDown() override { freeMessages(); }

  // Binary mode keeps CR LF and bytes above 127 as given. fopen goes past the file layer, so paths
  // cached there are dropped before loadMessageFile looks for the name.
  void writeFile(const std::string& content, const char* name = "msglist.txt") {
    FILE* file = fopen(name, "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(fwrite(content.data(), 1, content.size(), file), content.size());
    ASSERT_EQ(fclose(file), 0);
    invalidateDiskPathCache();
  }

  // Suits only records that load: a syntax error ends the process instead of returning false, so
  // the death tests call writeFile and loadMessageFile themselves.
  bool load(const std::string& records, const char* header = kHeader) {
    writeFile(header + records);
    return loadMessageFile("msglist.txt");
  }

  CTestWorkingFolder m_folder{"message_list_test"};
};

// Puts key and text in unchanged; the caller must write any escapes, which also lets tests build
// broken records.
std::string record(const std::string& key, const std::string& text) {
  return "\"" + key + "\", \"" + text + "\"\r\n";
}

TEST_F(MessageListTest, MissingKeyComesBackUnchanged) {
  const char* key = "NoSuchKey";
  // Both sides are char pointers, so this compares addresses: the caller's own pointer must come
  // back, not a copy of the text.
  EXPECT_EQ(getMessage(key), key);
  ASSERT_TRUE(load(record("Title", "Bass Fishing") + record("title", "lower case")));
  EXPECT_STREQ(getMessage("Title"), "Bass Fishing");
  EXPECT_STREQ(getMessage("title"), "lower case");
  EXPECT_EQ(getMessage(key), key);
  EXPECT_EQ(getMessage("TITLE"), std::string("TITLE"));
  EXPECT_EQ(getMessageCount(), 2);
  EXPECT_FALSE(isMessageListDoubleByte());
}

TEST_F(MessageListTest, FreedListAnswersKeys) {
  ASSERT_TRUE(load(record("a", "b")));
  freeMessages();
  EXPECT_STREQ(getMessage("a"), "a");
  EXPECT_EQ(getMessageCount(), 0);
}

TEST_F(MessageListTest, MissingOrEmptyFileIsNotLoaded) {
  // The folder is fresh, so the name doesn't exist yet; the second call finds a file of no bytes.
  // Neither may end the process.
  EXPECT_FALSE(loadMessageFile("msglist.txt"));
  writeFile("");
  EXPECT_FALSE(loadMessageFile("msglist.txt"));
}

TEST_F(MessageListTest, HeaderOnlyLoadsAnEmptyList) {
  ASSERT_TRUE(load(""));
  EXPECT_EQ(getMessageCount(), 0);
  EXPECT_STREQ(getMessage("x"), "x");
}

TEST_F(MessageListTest, EscapesAndSpacing) {
  // A doubled backslash here is one in the file: \\t is written as backslash and t and must load
  // as a tab byte. The six records stand on five lines that aren't blank, since white space alone
  // separates them.
  const std::string records =
      "  \"tab\",\"a\\tb\"\n"
      "\"newline\",   \"line 1\\nline 2\"\n"
      "\"quotes\" \"\\\"q\\\" \\'s\\' \\\\\"\n"  // no comma
      "\n\n   \"empty\",\"\"   \"same line\",\"yes\"\n"
      "\"spaces inside\",\"  kept  \"";  // no line end at the end of the file
  ASSERT_TRUE(load(records));
  EXPECT_EQ(getMessageCount(), 6);
  EXPECT_STREQ(getMessage("tab"), "a\tb");
  EXPECT_STREQ(getMessage("newline"), "line 1\nline 2");
  EXPECT_STREQ(getMessage("quotes"), "\"q\" 's' \\");
  EXPECT_STREQ(getMessage("empty"), "");
  EXPECT_STREQ(getMessage("same line"), "yes");
  EXPECT_STREQ(getMessage("spaces inside"), "  kept  ");
}

TEST_F(MessageListTest, EveryKeyIsFoundAfterSorting) {
  std::vector<std::string> keys;
  std::string records;
  // 7919 and 300 share no factor, so the remainders are 300 different numbers: i = 1 gives 119, i
  // = 2 gives 238, i = 3 gives 57 (key "K57").
  for (int32_t i = 0; i < 300; ++i) {
    // Scrambled order, mixed case and bytes above 127, which sort last.
    std::string key = "k" + std::to_string((i * 7919) % 300);
    if (i % 3 == 0) key[0] = 'K';
    // Sorting and searching must agree that this byte is 233 and not negative: "k5\xE9" belongs
    // after "k52", and a search with the other order could miss it.
    if (i % 5 == 0) key += "\xE9";
    keys.push_back(key);
    records += record(key, "text of " + key);
  }
  ASSERT_TRUE(load(records));
  for (const std::string& key : keys) EXPECT_EQ(std::string(getMessage(key.c_str())), "text of " + key);
  // Three misses at awkward places: a prefix of many keys, a key after the last one and a key
  // before the first.
  EXPECT_STREQ(getMessage("k"), "k");
  EXPECT_STREQ(getMessage("\xFF"), "\xFF");
  EXPECT_STREQ(getMessage(""), "");
}

TEST_F(MessageListTest, DuplicateKeyFindsOneOfItsTexts) {
  ASSERT_TRUE(load(record("b", "first") + record("a", "x") + record("b", "second") + record("c", "y")));
  // Which of two equal keys a binary search meets depends on their places in the table, so either
  // text passes; the neighbours must still be found.
  const std::string text = getMessage("b");
  EXPECT_TRUE(text == "first" || text == "second") << text;
  EXPECT_STREQ(getMessage("a"), "x");
  EXPECT_STREQ(getMessage("c"), "y");
}

TEST_F(MessageListTest, BaseLibraryReachesTheListThroughItsHook) {
  ASSERT_TRUE(load(record("File not found", "Datei nicht gefunden")));
  // The test installs no hook itself, so lookupMessage must already lead to this list.
  EXPECT_STREQ(lookupMessage("File not found"), "Datei nicht gefunden");
  EXPECT_STREQ(lookupMessage("other"), "other");
  EXPECT_STREQ(platformCode(kPlatformWin32), "W32");
  EXPECT_STREQ(currentLanguageCode(), getLanguageCode(getCurrentLanguage()));
}

TEST_F(MessageListTest, DoubleByteTrailBytesAreStoredAsTheyAre) {
  // The 1 on the fourth line makes the parser take two-byte characters whole; with kHeader the
  // backslash would begin an escape. 0x81 and 0x83 are lead bytes in both code page 932 and 949,
  // so the current language doesn't matter.
  const char* header = "Message list\r\n0\r\nflag\r\n1\r\nfont\r\n\"MS Gothic\"\r\n";
  // 0x81 0x5C is one character whose second byte is a backslash; 0x83 0x22
  // one whose second byte is a double quote.
  ASSERT_TRUE(load("\"ja\",\"\x81\\\x83\"x\"\r\n", header));
  EXPECT_TRUE(isMessageListDoubleByte());
  EXPECT_STREQ(getMessage("ja"), "\x81\\\x83\"x");
}

TEST_F(MessageListTest, LongestKeyAndTextLoad) {
  // With the closing NUL these fill the buffers of 1024 and 20480 bytes exactly;
  // SyntaxErrorsAreFatalWithTheRecordLine tries one byte more.
  const std::string key(1023, 'k');
  const std::string text(20479, 't');
  ASSERT_TRUE(load(record(key, text)));
  EXPECT_EQ(std::string(getMessage(key.c_str())), text);
}

TEST_F(MessageListTest, ExactlyTheMaximumNumberOfRecordsLoads) {
  std::string records;
  for (int32_t i = 0; i < kMaxMessages; ++i) records += record("key" + std::to_string(i), std::to_string(i));
  ASSERT_TRUE(load(records));
  EXPECT_EQ(getMessageCount(), kMaxMessages);
  EXPECT_STREQ(getMessage("key1023"), "1023");
  EXPECT_STREQ(getMessage("key0"), "0");
}

TEST_F(MessageListTest, SyntaxErrorsAreFatalWithTheRecordLine) {
  // Reported lines count records, not line ends: the third case is a single line of text, yet its
  // broken record has index 2 and is reported as 7 + 2 = 9. The messages are regular expressions,
  // so four backslashes here match one in the output.
  struct {
    std::string records;
    const char* message;
  } cases[] = {
      {record("a", "1") + "\"tab\",\"a\tb\"\n", "Error reading message file on line 8"},
      {record("a", "1") + record("b", "2") + "\"c\",\"x\\q\"\n",
       "Unknown character excape sequence \\\\q in message file on line 9"},
      {"\"a\",\"1\" \"b\",\"2\" \"c\" x", "Error reading message file on line 9"},
      {"key,\"text\"\n", "Error reading message file on line 7"},
      {"\"unterminated\n\",\"x\"", "Error reading message file on line 7"},
      {record("a", "1") + "\"b\",\"end of file", "Error reading message file on line 8"},
      {record(std::string(1024, 'k'), "x"), "Message too long on line 7"},
      {record("a", "1") + record("t", std::string(20480, 't')), "Message too long on line 8"},
  };
  // A child runs this loop too, but GoogleTest skips the death tests before its own, so it
  // rewrites the file until it reaches its case.
  for (const auto& c : cases) {
    writeFile(kHeader + c.records);
    EXPECT_EXIT(loadMessageFile("msglist.txt"), ::testing::ExitedWithCode(1), c.message) << c.message;
  }
}

// A quote left bare inside a text would end the text there, and the rest
// of it be misread as the next record and blamed on that record's line: the
// bare quote itself is the fatal error, naming the file and its own
// record's line; written \" the same quote is part of the text.
TEST_F(MessageListTest, BareQuoteInsideATextIsFatalNamingFileAndLine) {
  // Each capital Q marks the place of a quote, so the escaped and the bare form come from the same
  // sentence.
  const std::string tip = "When a fish strikes, QStrike!Q shows: pull back until QHook is set!Q shows.";
  auto withQuotes = [&](const char* quote) {
    std::string text;
    for (char c : tip) text += c == 'Q' ? std::string(quote) : std::string(1, c);
    return text;
  };
  // The last record has no comma or space between key and text: a quote may directly follow a
  // closing quote.
  ASSERT_TRUE(load(record("a", "1") + record("tip", withQuotes("\\\"")) + "\"c\"\"d\""));
  EXPECT_STREQ(getMessage("tip"), withQuotes("\"").c_str());
  EXPECT_STREQ(getMessage("c"), "d");
  freeMessages();
  // In these cases the first inner quote is followed by a letter (S, h, q), which can't come after
  // a closing quote. The tip has record index 1, so its line is 7 + 1 = 8.
  struct {
    std::string records;
    int32_t line;
  } cases[] = {
      {record("a", "1") + record("tip", withQuotes("\"")) + record("b", "2"), 8},
      {record("a", "1") + record("b", "2") + record("say \"hi\" key", "x"), 9},
      {record("a", "1") + "\"b\",\"ends in \"quotes\"\"", 8},
  };
  for (const auto& c : cases) {
    writeFile(kHeader + c.records);
    const std::string message =
        "Unescaped double quote in message file msglist.txt on line " + std::to_string(c.line);
    EXPECT_EXIT(loadMessageFile("msglist.txt"), ::testing::ExitedWithCode(1), message) << c.records;
  }
}

TEST_F(MessageListTest, TooManyRecordsIsFatal) {
  std::string records;
  // The <= makes 1025 records, one more than the list takes.
  for (int32_t i = 0; i <= kMaxMessages; ++i) records += record("key" + std::to_string(i), "x");
  writeFile(kHeader + records);
  EXPECT_EXIT(loadMessageFile("msglist.txt"), ::testing::ExitedWithCode(1),
              "Too many messages in msglist.txt");
}

TEST_F(MessageListTest, UnknownVersionIsFatal) {
  writeFile("title\n1\n\n0\n\n\"font\"\n");
  EXPECT_EXIT(loadMessageFile("msglist.txt"), ::testing::ExitedWithCode(1), "Unknown message file version");
  // A number reader that answers 0 for text without digits would take this for the valid version;
  // it must be refused.
  writeFile("title\nzero\n\n0\n\n\"font\"\n");
  EXPECT_EXIT(loadMessageFile("msglist.txt"), ::testing::ExitedWithCode(1), "Unknown message file version");
}

TEST(LanguageTest, CodesOfEveryLanguage) {
  const char* codes[] = {"en", "fr", "it", "es", "de", "ja", "pt", "nl", "ko", "cs", "hu", "pl", "ru"};
  for (int32_t id = 1; id <= 13; ++id) EXPECT_STREQ(getLanguageCode(id), codes[id - 1]) << id;
  EXPECT_STREQ(getLanguageCode(0), "??");
  EXPECT_STREQ(getLanguageCode(14), "??");
  EXPECT_STREQ(getLanguageCode(-1), "??");
}

TEST(LanguageTest, PlatformNames) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* names[] = {"W32", "MAC", "PS2", "XBX", "GCB", "XB2", "PSP", "EDT", "PS3", "WII"};
  for (int32_t id = 1; id <= 10; ++id) EXPECT_STREQ(getPlatformName(id), names[id - 1]) << id;
  EXPECT_EXIT(getPlatformName(11), ::testing::ExitedWithCode(1), "Unknown platform");
  EXPECT_EXIT(getPlatformName(0), ::testing::ExitedWithCode(1), "Unknown platform");
}

TEST(LanguageTest, SetLanguageByCodeIgnoresCaseAndUnknownCodes) {
  const int32_t saved = getCurrentLanguage();
  setLanguageByCode("FR");
  EXPECT_EQ(getCurrentLanguage(), kLanguageIdFrench);
  EXPECT_STREQ(currentLanguageCode(), "fr");
  setLanguageByCode("xx");
  EXPECT_EQ(getCurrentLanguage(), kLanguageIdFrench);
  setLanguageByCode("Ru");
  EXPECT_EQ(getCurrentLanguage(), kLanguageIdRussian);
  setLanguageByCode(nullptr);
  EXPECT_EQ(getCurrentLanguage(), kLanguageIdRussian);
  // The language is put back through its code, since there is no setter that takes an id.
  setLanguageByCode(getLanguageCode(saved));
  EXPECT_EQ(getCurrentLanguage(), saved);
}

TEST(LanguageTest, MarkerFileText) {
  EXPECT_EQ(languageFromMarkerText("DE"), kLanguageIdGerman);
  EXPECT_EQ(languageFromMarkerText("de\r\n"), kLanguageIdGerman);
  EXPECT_EQ(languageFromMarkerText("Fr"), kLanguageIdFrench);
  EXPECT_EQ(languageFromMarkerText("es"), kLanguageIdSpanish);
  EXPECT_EQ(languageFromMarkerText("NL"), kLanguageIdDutch);
  EXPECT_EQ(languageFromMarkerText("it"), kLanguageIdItalian);
  EXPECT_EQ(languageFromMarkerText("en"), kLanguageIdEnglish);
  // Languages the marker can't choose fall back to the system's language.
  EXPECT_EQ(languageFromMarkerText("ja"), 0);
  EXPECT_EQ(languageFromMarkerText("d"), 0);
  EXPECT_EQ(languageFromMarkerText(""), 0);
}

TEST(LanguageTest, SystemLocale) {
  EXPECT_EQ(languageFromSystemLocale("de_DE.UTF-8"), kLanguageIdGerman);
  EXPECT_EQ(languageFromSystemLocale("es_MX"), kLanguageIdSpanish);
  EXPECT_EQ(languageFromSystemLocale("fr_CA.UTF-8"), kLanguageIdFrench);
  EXPECT_EQ(languageFromSystemLocale("it_IT"), kLanguageIdItalian);
  EXPECT_EQ(languageFromSystemLocale("nl_BE"), kLanguageIdDutch);
  EXPECT_EQ(languageFromSystemLocale("ja_JP.UTF-8"), kLanguageIdEnglish);
  EXPECT_EQ(languageFromSystemLocale("C"), kLanguageIdEnglish);
  EXPECT_EQ(languageFromSystemLocale(nullptr), kLanguageIdEnglish);
}

// The death test re-runs the program, so its static initialisation chooses
// the language afresh from the environment it inherits.
TEST(LanguageTest, SystemLanguageIsChosenDuringStartUp) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* saved = getenv("LC_ALL");
  // Copied because setenv may invalidate what getenv returned; afterwards the pointer only tells
  // whether the variable was set.
  const std::string savedValue = saved ? saved : "";
  setenv("LC_ALL", "es_ES.UTF-8", 1);
  EXPECT_EXIT(exit(getCurrentLanguage()), ::testing::ExitedWithCode(kLanguageIdSpanish), "");
  // The second child also runs the es_ES line above on its way here, but its language was settled
  // before main from the nl_NL it inherited.
  setenv("LC_ALL", "nl_NL", 1);
  EXPECT_EXIT(exit(getCurrentLanguage()), ::testing::ExitedWithCode(kLanguageIdDutch), "");
  if (saved) {
    setenv("LC_ALL", savedValue.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

TEST(LanguageTest, ChoiceIsRememberedAndAnswered) {
  EXPECT_EQ(chooseLanguage(), chooseLanguage());
  EXPECT_NE(std::string(getLanguageCode(chooseLanguage())), "??");
}

TEST(LanguageTest, LeadBytesOfTheDoubleByteCodePage) {
  const int32_t saved = getCurrentLanguage();
  // Code page 932 has lead bytes 0x81-0x9F and 0xE0-0xFC; the checks sit on the edges of these
  // ranges.
  setLanguageByCode("ja");
  EXPECT_TRUE(isDoubleByteLeadByte(0x81));
  EXPECT_TRUE(isDoubleByteLeadByte(0x9F));
  EXPECT_FALSE(isDoubleByteLeadByte(0xA0));
  EXPECT_TRUE(isDoubleByteLeadByte(0xE0));
  EXPECT_FALSE(isDoubleByteLeadByte(0xFD));
  EXPECT_FALSE(isDoubleByteLeadByte('\\'));
  // Code page 949 runs from 0x81 to 0xFE without the gap, so 0xA0 changes its answer.
  setLanguageByCode("ko");
  EXPECT_TRUE(isDoubleByteLeadByte(0xA0));
  EXPECT_TRUE(isDoubleByteLeadByte(0xFE));
  EXPECT_FALSE(isDoubleByteLeadByte(0x80));
  setLanguageByCode(getLanguageCode(saved));
}

TEST(LanguageTest, ReleaseStamp) { EXPECT_TRUE(isReleaseBuild()); }

}  // namespace
