#include "core/save_requests.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/core/string_utils.h"
#include "core/career.h"
#include "core/game.h"
#include "core/game_seams.h"
#include "core/profile.h"
#include "core/tournament_manager.h"
#include "platform/markup_text.h"

namespace {

// Low at the left, below the front end's windows, clear of the buttons at
// the foot of the screen and of the key hints at its right, in a slot of
// its own that no other message moves: the centre slot, at 265 of 480,
// lies on the main menu's sixth row, "Boat Garage", and low in the middle
// on the level select's "Career Mode".
constexpr float kStatusX = 0.0f;
constexpr float kStatusY = 440.0f;
constexpr int32_t kStatusSlot = eMessageSlotCustom3;
constexpr float kStatusSize = 0.5f;
constexpr uint32_t kStatusColor = 0xFFFFFFFFu;
/// "Saving" lasts until it is replaced.
constexpr float kSavingShownSeconds = 3600.0f;
constexpr float kLoadingShownSeconds = 2.0f;
constexpr float kSavedShownSeconds = 2.0f;
/// The tournament's end prompts pause the game and must be answered Yes or
/// No: cancelling would read as Yes to their callbacks.
constexpr SDialogFlags kTournamentPromptFlags{1, 0, 0};

SMessageSlot* showStatus(CGame& game, const char* text, float seconds) {
  return game.display(text, seconds, kStatusSlot, kStatusX, kStatusY, eTextAlignX_Left, true,
                      kStatusColor, gMessageFont, kStatusSize);
}

const char* resultText(const PlayerProfile& profile) {
  return profile.job.resultText != nullptr ? profile.job.resultText : "";
}

void reportFinishedJob(CGame& game, PlayerProfile& profile) {
  const bool success = profile.job.success != 0;
  const SGameSeams& seams = gameSeams();
  if (profile.jobIsSave.load() != 0) {
    if (success) {
      showStatus(game, "Game Saved", kSavedShownSeconds);
      if (profile.newProfile != 0) profile.active = 1;
    } else {
      char text[512];
      snprintf(text, sizeof text, "%s\nCould not save. Do you wish to continue without saving?",
               resultText(profile));
      seams.dialog->show(4, onSaveFailedAnswer, "Save Failed", text, SDialogFlags{});
    }
    return;
  }
  IMenuCharacterSeam* character = seams.menuCharacter;
  if (success) {
    if (!character->exists()) return;
    if (strcmpNoCase(character->characterInfoName(), profile.appearance.characterInfo) != 0) {
      // The new character's files are read at once, not queued behind the frame.
      const bool asyncReads = gAsyncFileReads;
      gAsyncFileReads = false;
      character->setUp(profile.appearance.characterInfo);
      gAsyncFileReads = asyncReads;
    }
    character->applyAppearance(profile.appearance);
    character->show();
  } else {
    if (character->exists()) character->hide();
    seams.dialog->show(3, nullptr, "Save Failed", resultText(profile), SDialogFlags{});
  }
}

// A finished progress save is looked at once: a failure is told as the
// menus' failed save is, the first time after a save that succeeded.
void reportProgressJob(PlayerProfile& profile) {
  profile.progressJob = 0;
  if (profile.job.success != 0) {
    profile.progressFailureTold = 0;
    return;
  }
  fprintf(stderr, "The game could not be saved: %s\n", resultText(profile));
  if (profile.progressFailureTold != 0) return;
  profile.progressFailureTold = 1;
  char text[512];
  snprintf(text, sizeof text, "%s\nCould not save. Do you wish to continue without saving?", resultText(profile));
  gameSeams().dialog->show(4, onSaveFailedAnswer, "Save Failed", text, SDialogFlags{});
}

// Counts a prompt timer down by the game step, not below 0.
float countDown(float seconds) { return std::max(0.0f, seconds - g_frameStep); }

}  // namespace

void onSaveFailedAnswer(int32_t yes) {
  if (yes != 0 || gPlayerProfile == nullptr) return;
  PlayerProfile::requestSave(gPlayerProfile->newProfile);
}

void CGame::processSaveRequest(bool* notPaused) {
  PlayerProfile* profile = gPlayerProfile;
  if (profile == nullptr) return;
  // A job runs at a time: a request made meanwhile starts once it has ended.
  bool idle = !profile->jobRunning();
  if (idle && profile->progressJob != 0) reportProgressJob(*profile);
  if (idle && screenFade.finished && profile->saveNeeded != 0) {
    profile->saveNeeded = 0;
    profile->okToSave = 0;
    profile->messageTime = kSaveStatusSeconds;
    // The menus' save writes the progress too.
    profile->progressSaveNeeded = 0;
    if (profile->newProfile == 0) {
      profile->save();
    } else {
      profile->startNew();
    }
  } else if (idle && profile->progressSaveNeeded != 0 && profile->saveNeeded == 0 &&
             profile->messageWindow == nullptr) {
    // Not while the menus' save is announced: its report reads the job's
    // result, which this job would replace.
    profile->progressSaveNeeded = 0;
    if (profile->mayWriteProgress()) {
      profile->progressJob = 1;
      profile->save();
      return;
    }
  }
  if (profile->jobRunning()) {
    // A progress save is written while the game goes on, unannounced.
    if (profile->progressJob != 0) return;
    *notPaused = false;
    if (profile->messageWindow == nullptr) {
      if (profile->saving.load() != 0) {
        profile->messageWindow = showStatus(*this, "Saving", kSavingShownSeconds);
        profile->messageTime = kSaveStatusSeconds;
      } else {
        profile->messageWindow = showStatus(*this, "Loading", kLoadingShownSeconds);
      }
    }
    return;
  }
  if (profile->messageWindow == nullptr) return;
  if (profile->messageTime > 0.0f) {
    profile->messageTime -= g_frameStep;
    *notPaused = true;
    return;
  }
  static_cast<SMessageSlot*>(profile->messageWindow)->remaining = 0.0f;
  profile->messageWindow = nullptr;
  reportFinishedJob(*this, *profile);
  *notPaused = true;
}

void CGame::finishSaves() {
  PlayerProfile* profile = gPlayerProfile;
  if (profile == nullptr) return;
  profile->waitForJob();
  if (profile->saveNeeded != 0 && profile->newProfile != 0) {
    profile->startNew();
  } else if ((profile->saveNeeded != 0 || profile->progressSaveNeeded != 0) && profile->mayWriteProgress()) {
    profile->progressJob = 1;
    profile->save();
  }
  profile->waitForJob();
  profile->saveNeeded = 0;
  profile->progressSaveNeeded = 0;
  profile->progressJob = 0;
}

bool CGame::promptKeepFishing() {
  const SGameSeams& seams = gameSeams();
  if (keepFishingDelay > 0.0f && keepFishingDelay <= kKeepFishingMaxDelay) {
    keepFishingDelay = countDown(keepFishingDelay);
    setInputDisabled(true);
    if (keepFishingDelay < 1.0f) {
      seams.dialog->show(4, onKeepFishingAnswer, "Keep fishing?",
                         "\"Yes\" to continue fishing\n\n\"No\" to proceed to the tournament",
                         kTournamentPromptFlags);
      keepFishingDelay = 0.0f;
      inputHoldDelay = kKeepFishingInputHold;
    }
  }
  if (inputHoldDelay > 0.0f && inputHoldDelay <= kKeepFishingInputHold) {
    inputHoldDelay = countDown(inputHoldDelay);
    if (inputHoldDelay < 1.0f) {
      setInputDisabled(false);
      inputHoldDelay = 0.0f;
    }
  }
  if (tournamentOver && levelKind == eLevelKind_Tournament && tournamentLost != 0) {
    if (retryPromptShown == 0) {
      retryDelay = kRetryDelay;
      retryPromptShown = 1;
    }
    if (retryDelay > 0.0f && retryDelay <= kRetryDelay) {
      retryDelay = countDown(retryDelay);
      if (retryDelay < 1.0f && seams.dialog->isOpen()) {
        // The standings are up: the question waits until the player has
        // closed them, rather than take their place unseen.
        retryDelay = kRetryAfterDialog;
      } else if (retryDelay < 1.0f) {
        if (CTournamentManager::instance().getPlayerPlace() != 1) {
          seams.dialog->show(1, onRetryAnswer, "    Retry?", "", kTournamentPromptFlags);
        }
        retryDelay = 0.0f;
      }
    }
  }
  // The menu and the dialog run on the real frame time: the fishing
  // camera's time divisor slows the game, not them.
  seams.inGameMenu->checkReelCompatibility(clampedStep);
  if (!idleFlag()) seams.inGameMenu->input(getPlayerControls());
  seams.dialog->update(clampedStep);
  if (!idleFlag()) seams.dialog->input(getPlayerControls());
  return true;
}

void installCareerHooks() {
  SCareerHooks hooks = getCareerHooks();
  hooks.showDialog = [](int32_t kind, const char* title, const char* text, void (*answer)(int32_t),
                        const SDialogFlags& flags) {
    gameSeams().dialog->show(kind, answer, title, text, flags);
  };
  hooks.setDialogTextScale = [](float scale) { gameSeams().dialog->setTextScale(scale); };
  hooks.setAllowedFishClasses = [](const char* const* names, int32_t count) {
    gameSeams().liveWell->setAllowedFishClasses(names, count);
  };
  hooks.isFishClassAllowed = [](const char* name) { return gameSeams().liveWell->isFishClassAllowed(name); };
  hooks.showRaceMiniMap = [](float seconds) { gameSeams().raceMiniMap->show(seconds); };
  hooks.markRaceGate = [](CActorBase* buoyA, CActorBase* buoyB) { gameSeams().raceMiniMap->markGate(buoyA, buoyB); };
  hooks.ignorePlayerInput = [](bool ignore) {
    if (CGame* game = getGame()) game->setInputDisabled(ignore);
  };
  hooks.startKeepFishingCountdown = [](float seconds) {
    if (CGame* game = getGame()) game->keepFishingDelay = seconds;
  };
  hooks.setTournamentLost = [](bool lost) {
    if (CGame* game = getGame()) game->tournamentLost = lost ? 1 : 0;
  };
  hooks.clearRetryState = [] {
    if (CGame* game = getGame()) {
      game->retryPromptShown = 0;
      game->setTournamentOver(false);
      game->tournamentLost = 0;
    }
  };
  hooks.heroIsAngler = [] { return gameSeams().heroAngler->present(); };
  hooks.stopHeroBoat = [] {
    IHeroAnglerSeam* angler = gameSeams().heroAngler;
    if (angler->present() && angler->hasBoat()) angler->stopBoat();
  };
  setCareerHooks(hooks);
}
