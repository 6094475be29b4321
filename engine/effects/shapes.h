#pragma once

// Shapes: small volumes in a module's local space that make random points
// (and surface normals) for emitters and variables and answer whether a
// point lies inside them. All are centred on the local origin; the cylinder
// and the cone stand along z from -height/2 to +height/2 (the cone has
// radius1 at the bottom, radius2 at the top); the disk lies in the xy plane.
// Lengths are in feet.
//
// Draws come from the effects' random stream (effects_heap.h) in the order
// the definitions make them; every loop is bounded (ball 11 tries, cone 100).

#include <cstdint>

#include "base/math/vector.h"

class CReader;
class String;

enum EShapeType : int32_t {
  eShape_InfiniteVolume = 1,
  eShape_Point = 2,
  eShape_Sphere = 3,
  eShape_Box = 4,
  eShape_Cylinder = 5,
  eShape_Disk = 6,
  eShape_Cone = 7,
};

class CPyrolumeShape {
 public:
  virtual ~CPyrolumeShape() = default;
  int32_t getType() const { return type; }
  virtual int32_t getMemorySize() const = 0;
  virtual void randomPoint(CVector& out) const {
    CVector normal;
    randomPointAndNormal(out, normal);
  }
  virtual void randomPointAndNormal(CVector& point, CVector& normal) const = 0;
  virtual bool contains(const CVector& point) const { return false; }
  /// "surfaceOnly", "thickness", then the class's keys.
  virtual bool read(CReader& reader, String& error);

  int32_t type;
  bool surfaceOnly = false;
  float thickness = 0.0f;

 protected:
  explicit CPyrolumeShape(int32_t t) : type(t) {}
};

class CPyrolumeInfiniteVolume final : public CPyrolumeShape {
 public:
  CPyrolumeInfiniteVolume() : CPyrolumeShape(eShape_InfiniteVolume) {}
  int32_t getMemorySize() const override { return sizeof(*this); }
  void randomPoint(CVector& out) const override { out.clear(); }
  void randomPointAndNormal(CVector& point, CVector& normal) const override;
};

class CPyrolumePoint final : public CPyrolumeShape {
 public:
  CPyrolumePoint() : CPyrolumeShape(eShape_Point) {}
  int32_t getMemorySize() const override { return sizeof(*this); }
  void randomPoint(CVector& out) const override { out.clear(); }
  void randomPointAndNormal(CVector& point, CVector& normal) const override;
};

class CPyrolumeSphere final : public CPyrolumeShape {
 public:
  CPyrolumeSphere() : CPyrolumeShape(eShape_Sphere) {}
  int32_t getMemorySize() const override { return sizeof(*this); }
  void randomPoint(CVector& out) const override;
  void randomPointAndNormal(CVector& point, CVector& normal) const override;
  bool contains(const CVector& point) const override;
  bool read(CReader& reader, String& error) override;

  float radius = 1.0f;
  bool hemisphere = false;
};

class CPyrolumeBox final : public CPyrolumeShape {
 public:
  CPyrolumeBox() : CPyrolumeShape(eShape_Box) {}
  int32_t getMemorySize() const override { return sizeof(*this); }
  void randomPoint(CVector& out) const override;
  void randomPointAndNormal(CVector& point, CVector& normal) const override;
  bool contains(const CVector& point) const override;
  bool read(CReader& reader, String& error) override;

  CVector size{1.0f, 1.0f, 1.0f};  ///< full edge lengths
  bool oneDirectionNormals = false;
};

class CPyrolumeCylinder final : public CPyrolumeShape {
 public:
  CPyrolumeCylinder() : CPyrolumeShape(eShape_Cylinder) {}
  int32_t getMemorySize() const override { return sizeof(*this); }
  void randomPointAndNormal(CVector& point, CVector& normal) const override;
  bool contains(const CVector& point) const override;
  bool read(CReader& reader, String& error) override;

  float radius = 1.0f;
  float height = 1.0f;
};

class CPyrolumeDisk final : public CPyrolumeShape {
 public:
  CPyrolumeDisk() : CPyrolumeShape(eShape_Disk) {}
  int32_t getMemorySize() const override { return sizeof(*this); }
  void randomPoint(CVector& out) const override;
  void randomPointAndNormal(CVector& point, CVector& normal) const override;
  bool read(CReader& reader, String& error) override;

  float radius = 1.0f;
  bool twoSided = false;
  bool ringNormals = false;
};

class CPyrolumeCone final : public CPyrolumeShape {
 public:
  CPyrolumeCone() : CPyrolumeShape(eShape_Cone) {}
  int32_t getMemorySize() const override { return sizeof(*this); }
  void randomPointAndNormal(CVector& point, CVector& normal) const override;
  bool contains(const CVector& point) const override;
  bool read(CReader& reader, String& error) override;

  float radius1 = 1.0f;
  float radius2 = 2.0f;
  float height = 1.0f;
};

/// A new shape of type 1 to 7; any other type is the fatal error "Unknown
/// Pyrolume shape type".
CPyrolumeShape* createShape(int32_t type);
