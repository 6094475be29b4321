#pragma once

// CHair: an attachment model that shows the spiky young hair model. It only
// names its model; set-up, processing and drawing are CAttachmentModel's.
// Main thread only.

#include "fishing/world_actors.h"

class CHair : public CAttachmentModel {
 public:
  static constexpr const char* kModelName = "HAIRS\\HAIR_MALE_SPIKY_CAUCASIAN_YOUNG.smf";

  CHair();
  ~CHair() override;

  CEntityClassType* getClassType() const override;
  static CEntityClassType& s_classType;
  /// Enters the class with its factory and object size; no properties.
  static void installClass();
};
