#pragma once

// The trophy room: a chain of nodes, each showing up to ten mounted catches
// (a close-up camera path and a trophy prop per pair). A bobbing arrow hangs
// over the selected trophy and its catch is shown as a message; left and
// right move between the node's trophies, up flies the close-up path (two
// keys only) and down flies it back, the bumpers (or Page Up / Page Down, or
// a click in the outer fifths) go to the neighbouring nodes and cancel
// returns to the parent menu.
//
// Selection moves over complete pairs only (a path whose prop is missing is
// never selected), and the arrow is moved only while it still exists.
//
// What a trophy shows comes from its prop through a trophy record reader:
// the species index, the weight, the legendary flag and the lake index.
// Names come from the species table and the lake table; an index outside a
// table gives an empty name.
//
// Units: feet, pounds, seconds. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/menu_stations.h"

class CCameraPathActor;
class CIndicatorDownArrow;

/// The fish a trophy prop shows.
struct STrophyFishRecord {
  int32_t species = 0;
  float weight = 0.0f;  ///< pounds
  bool legendary = false;
  int32_t lakeIndex = -1;
  /// False: the pedestal is for fish of this species (legendary or not) and
  /// none has been caught yet; weight and lake say nothing.
  bool mounted = true;
};

/// Reads the fish prop shows, or the fish an empty pedestal waits for;
/// false when the prop stands for no fish.
using TrophyRecordReader = bool (*)(CActorBase* prop, STrophyFishRecord& out);
/// Installs the reader (null: no prop shows a fish).
void setTrophyRecordReader(TrophyRecordReader reader);

/// The caption of a record: "<species> (Legendary) - <weight>lbs@@nl@@Caught
/// in <lake>" (without " (Legendary)" for an ordinary fish), the weight with
/// one decimal. An empty pedestal says that none has been caught yet and
/// how to fill it: "<species> (Legendary) - none caught yet@@nl@@Land a
/// legendary one to mount it here" ("Land one" for an ordinary pedestal).
std::string formatTrophyCaption(const STrophyFishRecord& record);

class CMenuStation_TrophyRoomNode : public CMenuStation {
 public:
  static constexpr int32_t kMaxPairs = 10;
  static constexpr float kIndicatorRaise = 6.0f;  ///< feet above the prop
  /// The message slot and place of the caption.
  static constexpr int32_t kCaptionSlot = 7;
  static constexpr float kCaptionX = -1.0f;
  static constexpr float kCaptionY = 33.0f;

  CMenuStation_TrophyRoomNode();
  ~CMenuStation_TrophyRoomNode() override;

  /// The station's set-up, hidden itself, the pairs resolved, the arrow over
  /// the first trophy (none when a pair lacks its prop).
  bool setup(String& error, CStrList* warnings) override;
  /// Active, the arrow shown, the caption of the selected trophy.
  void activateStation() override;
  /// Inactive, the arrow hidden, the messages cleared.
  void deactivateStation() override;
  void handleInput(SControlMap* controls) override;

  /// Clears the messages and shows the selected trophy's caption.
  void showTrophyInfo();

  CIndicatorDownArrow* getIndicator() const;
  int32_t pairCount() const { return static_cast<int32_t>(pairPaths.size()); }

  float transitionTime = 1.0f;
  int32_t current = 0;
  bool viewing = false;
  /// Every resolved path and prop, in pair order.
  std::vector<CActorBase*> paths;
  std::vector<CActorBase*> props;

 private:
  CActorBase* peer(int32_t handle) const { return getResolved(handle); }
  void travel(int32_t handle);
  void moveIndicator();
  void setIndicatorVisible(bool visible);
  /// The selected pair's path when it has exactly two keys.
  CCameraPathActor* closeUpPath() const;

  /// The complete pairs (path and prop both resolved), aligned.
  std::vector<CActorBase*> pairPaths;
  std::vector<CActorBase*> pairProps;
  SEntityHandle indicator;
};
