#pragma once

// Test support for the views: the drawing layer on the recording device,
// the display list emptied, the portal set unloaded again after each test,
// and entries written straight into the list.

#include <gtest/gtest.h>

#include "render/mini3d_test_util.h"
#include "scene/display_list.h"
#include "view/base_view.h"

class CViewTest : public CMini3DTest {
 protected:
  void SetUp() override;
  void TearDown() override;

 public:
  /// An entry around centre (an axis-aligned box of the given half size).
  static SDisplayListEntry& addEntry(CDisplayList& list, const CVector& centre, uint32_t flags,
                                     float halfSize = 0.0f);
  /// Loads the two-room test set ("hall" indoor 0..10, "yard" outdoor 10..20
  /// along x, a doorway between them) into the one portal set.
  static void loadTwoRoomSet();
  /// The two-room set with its lamp made a spot over the hall that looks
  /// down towards the yard and shadows the set. Like the written sets'
  /// lights it has its sixth switch on: it shadows only in frames whose eye
  /// stands in an outdoor room.
  static void loadTwoRoomSetWithShadowSpot();
  /// Writes the stock textures into the working folder and caches them (the
  /// lit scene binds the white texture).
  static void cacheStockTextures();
};
