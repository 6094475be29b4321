#pragma once

// The sample customised angler body: the sample character's skeleton
// ("hero.skb") dressed with parts and materials named by body location, the
// way the front end's body models are: parts "eyes_*", "hair_*", "head_*",
// "torso_*", "pants_*", "shoes*"; materials whose file names begin with
// "skin", "haircap", "haircards", "hand", "eyes", "torso", "pants", "shoes"
// and a "watch" that no location takes. Each part has one packet showing it;
// the hands and the watch show with either torso, the hair cards with the
// hair. Tests, the content builder and the front end's models share it.

#include <cstdint>
#include <string>
#include <vector>

#include "bfm_writer/bfm_writer.h"
#include "bfm_writer/sample_character.h"

namespace bfm_writer {

/// Part indices of the sample angler body.
enum ESampleAnglerPart : int32_t {
  kAnglerEyesMale = 0,   ///< "eyes_m_cau_mid"
  kAnglerEyesFemale,     ///< "eyes_f_cau_mid"
  kAnglerHair,           ///< "hair_short"
  kAnglerHeadYoung,      ///< "head_m_cau_yng"
  kAnglerHeadOld,        ///< "head_m_cau_old"
  kAnglerTorsoHoodie,    ///< "torso_m_hoodie"
  kAnglerTorsoTee,       ///< "torso_m_tee"
  kAnglerPants,          ///< "pants_m"
  kAnglerShoes,          ///< "shoes"
  kSampleAnglerPartCount
};

/// Material indices of the body's own materials.
enum ESampleAnglerMaterial : int32_t {
  kAnglerSkinMaterial = 0,  ///< "chars\skin\skin_m_cau"
  kAnglerHairCapMaterial,   ///< "chars\hair\haircap_brown"
  kAnglerHairCardMaterial,  ///< "chars\hair\haircards_brown"
  kAnglerHandsMaterial,     ///< "chars\skin\hands_m_cau"
  kAnglerEyesMaterial,      ///< "chars\eyes\eyes_brown"
  kAnglerTorsoMaterial,     ///< "chars\shirt\torso_m_tee_white"
  kAnglerPantsMaterial,     ///< "chars\pants\pants_blue"
  kAnglerShoesMaterial,     ///< "chars\shoes\shoes_white"
  kAnglerWatchMaterial,     ///< "chars\misc\watch_steel"
  kSampleAnglerMaterialCount
};

extern const char* const kSampleAnglerPartNames[kSampleAnglerPartCount];
extern const char* const kSampleAnglerMaterialNames[kSampleAnglerMaterialCount];

/// The body's packets in file order: the part each shows (the hands, watch
/// and hair-card packets come last).
constexpr int32_t kSampleAnglerPacketCount = kSampleAnglerPartCount + 3;

SBfmFile sampleAnglerModel();
/// Every material the sample body and the profile's appearances use, with
/// backslashes: the body's own, the eight location defaults and those of the
/// default appearance, plus a few choices per location.
std::vector<std::string> sampleAnglerMaterialFiles();
/// "skeletal/<name>.bfm" of the body for every name given (without
/// extension), and "materials/<path>.mtb" for every material (forward
/// slashes). The skeleton and its animations are the sample character's.
std::vector<SSampleFile> sampleAnglerFiles(const std::vector<std::string>& modelNames);

}  // namespace bfm_writer
