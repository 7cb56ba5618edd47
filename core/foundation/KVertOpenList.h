#pragma once

namespace DorvantaSDK {

class KMesh;
class KEdgeOpenList;

// One byte per vertex: 1 for a vertex at an end of an open (border) edge.
// Smoothing holds such vertices in place.
class KVertOpenList {
public:
    KVertOpenList(const KMesh* mesh, const KEdgeOpenList* edges);
    KVertOpenList(int vertCount, const KEdgeOpenList* edges);
    virtual ~KVertOpenList();

    // False for a vertex out of range or a list without bytes.
    bool IsOpen(int v) const { return open && v >= 0 && v < vertCount && open[v] == 1; }
    const unsigned char* GetFlags() const { return open; }

private:
    KVertOpenList(const KVertOpenList&) = delete;
    KVertOpenList& operator=(const KVertOpenList&) = delete;
    void Build(int vertCount, const KEdgeOpenList* edges);

    unsigned char* open;
    int vertCount;
};

}  // namespace DorvantaSDK
