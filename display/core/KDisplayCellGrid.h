#pragma once

// The display cells' contents as plain arrays: the faces of every level
// binned into a fixed 20 x 20 x 20 grid over the positions' box, and each
// vertex's list of the cells its faces sit in. The host display cache makes
// its cells from them at a whole draw's start; a stroke's changed vertex
// marks the cells of its list.

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/foundation/KPoint3.h"
#include "core/foundation/KUnsetAllocator.h"

namespace DorvantaSDK {

class KSubdivMeshI;

class KDisplayCellGrid {
public:
    static const int kGrid = 20;
    static const int kCellCount = kGrid * kGrid * kGrid;

    // A cell as a vertex's list holds it.
    struct Key {
        uint8_t x, y, z, pad;
        int32_t index;  // x * 400 + y * 20 + z
    };
    static_assert(sizeof(Key) == 8, "a cell key is 8 bytes");
    // Keys made without a value: the build writes every one, on the workers (each page first
    // touched by the thread that fills it).
    using KeyArray = std::vector<Key, KUnsetAllocator<Key>>;

    // Bins faces [0, count) of levels 0 .. top of the source, their corners
    // read as positions[vertex] (a corner beyond vertexCount is in no cell).
    // The grid spans the positions' box grown on every side by 6 % of its
    // diagonal. A cell of a level lists the faces with a corner in its closed
    // box (a corner on a boundary is in the cells on both sides), in face
    // order. A vertex lists, level by level and cell by cell, each cell once
    // for every face there that has it as a corner. With onWorkers the faces
    // and vertices are split over the worker pool; the arrays are the same
    // either way. False (and nothing built) without a source, positions or
    // vertices. With keysLater the vertices' lists are made by BuildKeys,
    // which may run on another thread once Build has returned (the cells'
    // lists are read meanwhile, the grid otherwise left alone).
    bool Build(const KSubdivMeshI* source, int top, const KPoint3* positions, int vertexCount,
               bool onWorkers = true, bool keysLater = false);
    // Makes the vertices' lists of a build that left them for later (nothing otherwise).
    void BuildKeys();
    void Clear();

    int GetLevelCount() const { return static_cast<int>(m_levels.size()); }
    // The closed box of cell (x, y, z); it ends where the next cell begins.
    KPoint3 CellMin(int x, int y, int z) const
    {
        return KPoint3(m_lo.x + x * m_step.x, m_lo.y + y * m_step.y, m_lo.z + z * m_step.z);
    }
    KPoint3 CellMax(int x, int y, int z) const { return CellMin(x + 1, y + 1, z + 1); }
    // The faces of level L in cell c: a run of count face indices.
    const int* CellFaces(int level, int cell, int& count) const;
    // The box of count (> 0) positions' finite coordinates, axis by axis (0 on an axis with
    // none): a coordinate that is not a number or infinite lies in no cell. The display cache's
    // box and the grid's are the same box.
    static void PositionsBox(const KPoint3* positions, int count, KPoint3& lo, KPoint3& hi);

    // Each vertex's run of keys: vertex v's are [first[v], first[v + 1]).
    KeyArray& Keys() { return m_keys; }
    std::vector<int>& KeyFirst() { return m_keyFirst; }

private:
    // A range of one level's faces and what the build records of them: per face with a cell,
    // [face, corner 0, 1, 2, cell count, cells in index order].
    struct Range {
        int level, begin, end;
        std::vector<int> runs;
        std::vector<int> place;  // per cell: the count, then the range's next place in the level's list
    };
    struct Level {
        std::vector<int> faces;  // grouped by cell, in face order within a cell
        std::vector<int> first;  // kCellCount + 1 places into faces
    };
    KPoint3 m_lo, m_step;
    std::vector<Level> m_levels;
    KeyArray m_keys;
    std::vector<int> m_keyFirst;
    // Kept from Build for BuildKeys: the ranges' runs and each vertex's key count.
    std::vector<Range> m_ranges;
    std::unique_ptr<std::atomic<int>[]> m_perVertex;
    int m_vertexCount = 0;
    bool m_onWorkers = true;
};

}  // namespace DorvantaSDK
