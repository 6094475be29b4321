#include "hud/menu_manager.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/save_container.h"

// Nothing in this binary reads the profile, so the device is still the
// "not chosen" mark the manager's construction wrote.
TEST(MenuManager, DeviceNotChosenUntilTheProfileIsRead) { EXPECT_EQ(gSaveDevice, -1); }

TEST(MenuManager, NeverOpenAndCloseChangesNothing) {
  EXPECT_FALSE(gMenuManager->isActive());
  gMenuManager->close();
  EXPECT_FALSE(gMenuManager->isActive());
  EXPECT_EQ(gMenuManager->getBusyMessage(), nullptr);
  gMenuManager->setBusyMessage("Saving");
  gMenuManager->close();
  EXPECT_STREQ(gMenuManager->getBusyMessage(), "Saving");
  gMenuManager->setBusyMessage(nullptr);
}

// The save thread posts its text around a storage operation while the main
// thread asks whether a menu is open; after the operation the text is null.
TEST(MenuManager, BusyTextFromTheSaveThread) {
  static const char* const kSaving = "Saving";
  std::thread saver([] {
    for (int i = 0; i < 1000; ++i) {
      postMenuBusyText(kSaving);
      postMenuBusyText("");
    }
  });
  for (int i = 0; i < 1000; ++i) {
    EXPECT_FALSE(gMenuManager->isActive());
    const char* text = gMenuManager->getBusyMessage();
    EXPECT_TRUE(text == nullptr || text == kSaving);
  }
  saver.join();
  EXPECT_EQ(gMenuManager->getBusyMessage(), nullptr);
  postMenuBusyText("Loading");
  EXPECT_STREQ(gMenuManager->getBusyMessage(), "Loading");
  postMenuBusyText(nullptr);
  EXPECT_EQ(gMenuManager->getBusyMessage(), nullptr);
}
