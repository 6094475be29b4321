/*
 * Turns a navigation description into a binary block and can also generate such a description for
 * a grid of water cells. writeNavBlock puts out the header counts, then vertices, polygons, parts
 * and side records in that fixed order, through helpers that write 32-bit words. generateNavLake
 * first numbers the water cells, then lays out vertices and parts, and only then links polygons,
 * because linking looks up neighbours' numbers and the side records of polygons already done.
 */
#include "nav_writer.h"

#include <cstring>

#include "base/io/memory_stream.h"
#include "base/io/stream.h"

namespace {

void putWord(COutStream& out, uint32_t word) {
  // Shifting the bytes out gives little-endian order on any host.
  const uint8_t bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
  out.write(bytes, 4);
}

void putInt(COutStream& out, int32_t value) { putWord(out, uint32_t(value)); }

void putFloat(COutStream& out, float value) {
  uint32_t word;
  std::memcpy(&word, &value, 4);
  putWord(out, word);
}

int32_t headerCount(const SNavFileDescription& desc, int index, size_t actual) {
  // A negative override means the real count. The 64-bit field leaves room for every 32-bit word:
  // 4294967295 is written as FFFFFFFF, which reads back as -1 when signed.
  return desc.headerOverride[index] >= 0 ? int32_t(uint32_t(desc.headerOverride[index])) : int32_t(actual);
}

// A small generator of its own so fixtures do not move the program's random state.
uint32_t nextRandom(uint32_t& state) {
  // The arithmetic wraps at 32 bits. The low bits of such a generator repeat after short cycles,
  // so the lowest eight are dropped.
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

}  // namespace

int32_t writeNavBlock(COutStream& out, const SNavFileDescription& desc) {
  const int32_t before = out.tell();
  putInt(out, headerCount(desc, 0, desc.vertices.size() / 3));
  putInt(out, headerCount(desc, 1, desc.polys.size()));
  putInt(out, headerCount(desc, 2, size_t(desc.targetCount)));
  putInt(out, headerCount(desc, 3, desc.parts.size()));
  putInt(out, headerCount(desc, 4, desc.sides.size()));
  for (float v : desc.vertices) putFloat(out, v);
  for (const SNavFilePoly& poly : desc.polys) {
    putInt(out, poly.region);
    for (float c : poly.centre) putFloat(out, c);
    putFloat(out, poly.bottomHeight);
    putFloat(out, poly.topHeight);
    for (float c : poly.bottomNormal) putFloat(out, c);
    for (float c : poly.topNormal) putFloat(out, c);
    // This one count serves the three lists that follow; neighbours and sides have no count of
    // their own, so they must be as long as corners for the block to be readable.
    putInt(out, int32_t(poly.corners.size()));
    for (int32_t i : poly.corners) putInt(out, i);
    for (int32_t i : poly.neighbours) putInt(out, i);
    for (int32_t i : poly.sides) putInt(out, i);
    putInt(out, poly.part);
  }
  for (const SNavFilePart& part : desc.parts) {
    putWord(out, part.nameHash);
    putWord(out, part.terrainMask);
    putFloat(out, part.value);
    putInt(out, int32_t(part.links.size()));
    for (const SNavFileLink& link : part.links) {
      putInt(out, link.id);
      for (uint32_t w : link.words) putWord(out, w);
    }
  }
  for (const SNavFileSide& side : desc.sides)
    for (float w : side.widths) putFloat(out, w);
  return out.tell() - before;
}

std::vector<uint8_t> navBlockBytes(const SNavFileDescription& desc) {
  COutStreamMemory out;
  writeNavBlock(out, desc);
  return std::vector<uint8_t>(out.getData(), out.getData() + out.getLength());
}

SNavFileDescription generateNavLake(const SNavLakeSettings& s) {
  SNavFileDescription desc;
  uint32_t state = s.seed * 2654435761u + 12345u;
  const int32_t nx = s.cellsX, nz = s.cellsZ;
  std::vector<int32_t> cellPoly(size_t(nx) * nz, -1);
  for (int32_t z = 0; z < nz; ++z)
    for (int32_t x = 0; x < nx; ++x) {
      const bool edge = x == 0 || z == 0 || x == nx - 1 || z == nz - 1;
      // Drawn islands leave the grid's edge as water, and only inner cells use up a random number.
      // A chance of 0.08 makes an island of the draws 0 to 799 out of 10000. A given cells list
      // needs cellsX * cellsZ entries and may put land at the edge too.
      const bool island = s.cells.empty() ? !edge && float(nextRandom(state) % 10000) < s.islandChance * 10000.0f
                                          : s.cells[size_t(z) * nx + x] == 0;
      if (!island) cellPoly[size_t(z) * nx + x] = int32_t(desc.polys.size()), desc.polys.emplace_back();
    }
  const float height = s.volume ? -10.0f : 0.0f;
  // Every grid point gets a vertex, even one surrounded by islands, so that an index follows
  // directly from x and z: with 10 cells across, point (2, 1) is 1 * 11 + 2 = 13.
  for (int32_t z = 0; z <= nz; ++z)
    for (int32_t x = 0; x <= nx; ++x) {
      desc.vertices.push_back(float(x) * s.cellSize);
      desc.vertices.push_back(height);
      desc.vertices.push_back(float(z) * s.cellSize);
    }
  // Rounds up so that a partial square at the far edge gets a part: 10 cells in parts of 8 give 2
  // per axis, 4 in all, and cell (9, 9) falls in part 3. partCells must be at least 1.
  const int32_t partsX = (nx + s.partCells - 1) / s.partCells;
  const int32_t partsZ = (nz + s.partCells - 1) / s.partCells;
  for (int32_t i = 0; i < partsX * partsZ; ++i) {
    SNavFilePart part;
    part.nameHash = 1000u + uint32_t(i);
    part.terrainMask = s.volume ? s.volumeMask : 1u;
    desc.parts.push_back(part);
  }
  auto cellAt = [&](int32_t x, int32_t z) {
    return (x < 0 || z < 0 || x >= nx || z >= nz) ? -1 : cellPoly[size_t(z) * nx + x];
  };
  auto vertex = [&](int32_t x, int32_t z) { return z * (nx + 1) + x; };
  for (int32_t z = 0; z < nz; ++z)
    for (int32_t x = 0; x < nx; ++x) {
      const int32_t index = cellAt(x, z);
      if (index < 0) continue;
      SNavFilePoly& poly = desc.polys[size_t(index)];
      // Integer division spreads the columns: 10 cells in 3 regions give x 0 to 3, 4 to 6 and 7 to
      // 9.
      poly.region = x * s.regionColumns / nx;
      poly.centre[0] = (float(x) + 0.5f) * s.cellSize;
      poly.centre[1] = height;
      poly.centre[2] = (float(z) + 0.5f) * s.cellSize;
      poly.bottomHeight = height;
      poly.topHeight = s.volume ? 0.0f : height;
      // Corners run so that the inside lies on the non-positive side of each
      // side's x/z cross product: (x,z), (x,z+1), (x+1,z+1), (x+1,z).
      poly.corners = {vertex(x, z), vertex(x, z + 1), vertex(x + 1, z + 1), vertex(x + 1, z)};
      // Entry i lies across the side from corner i to corner i + 1, so this order must change
      // together with the corners.
      const int32_t across[4] = {cellAt(x - 1, z), cellAt(x, z + 1), cellAt(x + 1, z), cellAt(x, z - 1)};
      for (int32_t i = 0; i < 4; ++i) {
        int32_t nb = across[i];
        poly.neighbours.push_back(nb);
        // A shared side has one clearance record, written by the polygon seen first.
        int32_t record = -1;
        // Polygons are linked in rising order, so a lower-numbered neighbour already has its four
        // sides and its record can be reused. Otherwise a new record is made; a boundary side gets
        // its own, with zero widths.
        if (nb >= 0 && nb < index) {
          const SNavFilePoly& other = desc.polys[size_t(nb)];
          for (size_t k = 0; k < other.neighbours.size(); ++k)
            if (other.neighbours[k] == index) record = other.sides[k];
        }
        if (record < 0) {
          SNavFileSide side;
          for (float& w : side.widths) w = nb >= 0 ? s.sideWidth : 0.0f;
          record = int32_t(desc.sides.size());
          desc.sides.push_back(side);
        }
        poly.sides.push_back(record);
      }
      poly.part = (z / s.partCells) * partsX + x / s.partCells;
    }
  // Sides between regions stay joined: the search refuses such pairs by
  // region, not by connection.
  return desc;
}
