#pragma once

// What the level actors ask of characters. Characters live above the
// engine (the game's character module), so the module installs the answers
// here once its class exists; until then no actor has a soft body or a view
// of its own. Tests install stand-ins. Main thread only.

#include <cstdint>

class CActorBase;
class CBaseView;

/// A character's soft body is absent.
constexpr int32_t kNoSoftBody = -1;

struct SCharacterQueries {
  /// The state of the character's soft body, kNoSoftBody without one.
  int32_t (*softBodyState)(CActorBase* character) = nullptr;
  /// The view the character owns (a hero's camera), or null.
  CBaseView* (*ownView)(CActorBase* character) = nullptr;
};

/// Installs the answers (a default record removes them).
void setCharacterQueries(const SCharacterQueries& queries);
/// kNoSoftBody when nothing is installed.
int32_t characterSoftBodyState(CActorBase* character);
/// Null when nothing is installed.
CBaseView* characterOwnView(CActorBase* character);
