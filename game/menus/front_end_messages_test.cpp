#include "menus/front_end_messages.h"

#include <gtest/gtest.h>

#include "core/game_test_support.h"

namespace {

class FrontEndMessages : public CGameTest {};

// The prompt at the top left stands over the yard's sky: on its box. The
// other slots keep their words bare.
TEST_F(FrontEndMessages, TheTopLeftSlotsWordsStandOnTheirBox) {
  struct SCase {
    int32_t slot;
    bool boxed;
  };
  for (const SCase& c : {SCase{eFrontEndSlotTopLeft, true}, SCase{eFrontEndSlotCenter, false},
                         SCase{eFrontEndSlotBottomCenter, false}}) {
    SCOPED_TRACE(c.slot);
    showFrontEndMessage("Please enter the name of this character.", -1.0f, c.slot);
    EXPECT_STREQ(cgame->messageSlots[c.slot].text, "Please enter the name of this character.");
    EXPECT_EQ(cgame->messageSlots[c.slot].boxed, c.boxed);
  }
}

}  // namespace
