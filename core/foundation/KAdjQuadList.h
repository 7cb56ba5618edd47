#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

class KChunkStream;

// Which quads use each vertex, each quad once per vertex. Quads are read from
// any array of records whose first four ints are the corners (the quad
// mesh's records), given by the address of quad 0's first corner and the
// record size in bytes.
class KAdjQuadList {
public:
    typedef std::vector<int> QuadVector;

    // Empty list, to be filled by Read.
    KAdjQuadList();
    KAdjQuadList(int vertCount, int quadCount, const int* firstCorner, size_t recordBytes);
    // With mergeDuplicates a quad is also left out of a vertex's list when the
    // list already holds one with the same four corners in any order, or with
    // corners at exactly the same positions.
    KAdjQuadList(int vertCount, int quadCount, const int* firstCorner, size_t recordBytes,
                 const KPoint3* positions, bool mergeDuplicates);
    // A quad mesh (vertCount, quadCount, quads with corner[4], positions).
    template <class QuadMesh, class = decltype(std::declval<const QuadMesh&>().quads[0].corner[0])>
    explicit KAdjQuadList(const QuadMesh* qm)
        : KAdjQuadList(qm ? qm->vertCount : 0, qm ? qm->quadCount : 0,
                       qm && qm->quads ? &qm->quads[0].corner[0] : nullptr,
                       qm ? sizeof(qm->quads[0]) : 0) {}
    template <class QuadMesh, class = decltype(std::declval<const QuadMesh&>().quads[0].corner[0])>
    KAdjQuadList(const QuadMesh* qm, bool mergeDuplicates)
        : KAdjQuadList(qm ? qm->vertCount : 0, qm ? qm->quadCount : 0,
                       qm && qm->quads ? &qm->quads[0].corner[0] : nullptr,
                       qm ? sizeof(qm->quads[0]) : 0, qm ? qm->positions : nullptr,
                       mergeDuplicates) {}
    virtual ~KAdjQuadList();

    int GetVertCount() const { return vertCount; }
    int GetQuadCount() const { return quadCount; }
    // The quads of vertex i; null out of range, without a table, or for a
    // vertex that a read left without quads.
    QuadVector* GetItem(int i) const;

    virtual int Write(KChunkStream& stream) const;
    virtual int Read(KChunkStream& stream);

private:
    KAdjQuadList(const KAdjQuadList&) = delete;
    KAdjQuadList& operator=(const KAdjQuadList&) = delete;

    void Build(const int* firstCorner, size_t recordBytes, const KPoint3* positions, bool merge);
    void BuildOnWorkers(const int* firstCorner, size_t recordBytes);

    int vertCount;
    int quadCount;
    std::vector<std::unique_ptr<QuadVector> > table;
};

}  // namespace DorvantaSDK
