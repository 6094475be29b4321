#include "effect_content.h"

#include "effect_writer/effect_writer.h"
#include "effect_writer/particle_module_fields.h"
#include "effect_writer/sample_effects.h"
#include "render_fixtures/material_writer.h"

std::string dropletEffectText() {
  SFxQuadRenderer look;
  look.useMaterial = true;
  look.materialName = kDropletMaterialName;
  return effectText(sample_effects::splash(look));
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> dropletMaterialFiles() {
  render_fixtures::SMaterialDesc droplet;
  droplet.id = 230;
  droplet.blendMode = 8;  // additive, as the splash's quads blend
  render_fixtures::SMaterialTextureDesc stage;
  stage.file = "white.tga";
  droplet.textures.push_back(stage);
  return {{std::string("materials\\") + kDropletMaterialName + ".mtb", render_fixtures::materialFile(droplet)}};
}
