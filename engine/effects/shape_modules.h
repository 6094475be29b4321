#pragma once

// Shape modules (a shape placed in the effect through the module's frame)
// and regions (a module whose shape-module children together form a volume
// that other modules test points against).

#include <cstdint>

#include "effects/module.h"

class CVector;

class CShapeModule : public CPyrolumeModule {
 public:
  /// Makes the owned shape of the module type (26 sphere, 27 box, 28
  /// cylinder, 29 cone).
  explicit CShapeModule(int32_t type);
  ~CShapeModule() override;
  int32_t getType() const override { return m_type; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  /// The base fields, then the shape's keys at the module's own level.
  bool read(CReader& reader, String& error) override;
  bool needsFrame() const override { return true; }
  /// Whether a world point lies in the shape placed by the module's frame
  /// for the instance.
  virtual bool contains(CEffectInstance& instance, const CVector& worldPoint) const;

  CPyrolumeShape* getShape() const { return m_shape; }

 private:
  int32_t m_type;
  CPyrolumeShape* m_shape;
};

class CPyrolumeRegion final : public CPyrolumeModule {
 public:
  int32_t getType() const override { return eModule_Region; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  /// True when any shape-module child contains the point, in child order.
  bool contains(CEffectInstance& instance, const CVector& worldPoint) const;
};
