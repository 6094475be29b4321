// The drawing layer's part of a cut-scene video: the black frames that hand
// the player a blank screen in both buffers, and the renderer's default
// state put back once the player, which may change it, has returned.

#include "services/engine_services.h"

#include "gamebase/video_playback.h"
#include "render/mini3d.h"

namespace {

class CRendererVideoDisplay final : public IVideoDisplay {
 public:
  void drawBlackFrame() override {
    CMini3D::beginScene();
    CMini3D::clearWithColour(1, 0xff000000u);
    CMini3D::endScene();
    CMini3D::flip();
  }
  void restoreRenderDefaults() override { CMini3D::initRenderStates(); }
};

}  // namespace

void installVideoDisplay() {
  static CRendererVideoDisplay s_display;
  setVideoDisplay(&s_display);
}
