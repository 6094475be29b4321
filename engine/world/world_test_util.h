#pragma once

// Test support for the world area: the polyhedron invariant checker, brute
// force geometry to compare against, and random shapes.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "base/math/bounding_box.h"
#include "base/math/vector.h"
#include "world/convex_polyhedron.h"

/// Every half-edge has a twin that starts where it ends and points back;
/// loops are consistent; every listed vertex starts a half-edge and every
/// half-edge starts at a listed vertex; V - E + F = 2; every face's stored
/// plane is its Newell plane, of unit length, with every vertex on its inner
/// side within tolerance + 0.002 |d| (clips keep vertices up to their band,
/// 0.001 |d| + 0.01, beyond a cut). An empty solid passes.
::testing::AssertionResult polyhedronValid(const CConvexPolyhedron& poly, float tolerance = 0.012f);

/// Positions of the solid's vertices.
std::vector<CVector> polyVertices(const CConvexPolyhedron& poly);

/// True when the two point sets are the same within tolerance (each point of
/// one has a partner in the other).
::testing::AssertionResult samePointSets(const std::vector<CVector>& a,
                                         const std::vector<CVector>& b, float tolerance);

struct STestPlane {
  CVector normal;
  float d;
};

/// The vertices of the intersection of half-spaces n . p <= d, by solving
/// every triple of planes and keeping the solutions inside all of them.
std::vector<CVector> bruteForceVertices(const std::vector<STestPlane>& planes, float tolerance);

/// The facet planes of the convex hull of points, by testing every triple
/// (outward normals; points on the inner side).
std::vector<STestPlane> bruteForceHullPlanes(const std::vector<CVector>& points, float tolerance);

float randomFloat(std::mt19937& rng, float lo, float hi);
CVector randomUnitVector(std::mt19937& rng);
CBoundingBox randomBox(std::mt19937& rng);
