// The portal set's scene collection and set drawing. Until its topic lands
// the set adds nothing to the display list.

#include "view/base_view.h"

#include "scene/display_list.h"

void collectPortalSetScene(CDisplayList& list) {}
