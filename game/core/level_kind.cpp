/*
 * Sorts levels into kinds by looking for keywords in their file names, with the career kind as the
 * fallback for a null or unmatched name.
 */
#include "core/level_kind.h"

#include "base/core/string_utils.h"

namespace {

struct SLevelKeyword {
  const char* keyword;
  ELevelKind kind;
};

// Entry 0 (the empty keyword) is never searched; it keeps the table's indices
// equal to the kinds.
const SLevelKeyword kLevelKeywords[kLevelKindKeywordCount] = {
    {"", eLevelKind_Career},
    {"QUICK", eLevelKind_Quick},
    {"TOURNAMENT", eLevelKind_Tournament},
    {"INVITATIONAL", eLevelKind_Invitational},
    {"RACE", eLevelKind_Race},
    {"HAULIN", eLevelKind_HaulIn},
    {"AQUARIUM", eLevelKind_Aquarium},
    {"OUTDOOR", eLevelKind_Outdoor},
    {"KWD", eLevelKind_Kwd},
    {"MAINMENU", eLevelKind_MainMenu},
    {"CASTING", eLevelKind_Casting},
};

}  // namespace

ELevelKind levelKindFromName(const char* name) {
  if (name == nullptr) return eLevelKind_Career;
  // Table order decides between several matches: "MAINMENU_OUTDOOR.lvl" holds both words, but
  // OUTDOOR is entry 7 and MAINMENU entry 9, so the result is eLevelKind_Outdoor.
  for (int32_t i = 1; i < kLevelKindKeywordCount; ++i) {
    if (strstrNoCase(name, kLevelKeywords[i].keyword) != nullptr) return kLevelKeywords[i].kind;
  }
  return eLevelKind_Career;
}
