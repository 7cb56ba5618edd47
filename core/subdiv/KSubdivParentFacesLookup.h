#pragma once

#include <vector>

namespace DorvantaSDK {

class KSubdivMesh;

// Walks a face selection of one level down to every coarser level: for each
// level below, the distinct parent faces (level-local) in the order met.
class KSubdivParentFacesLookup {
public:
    KSubdivParentFacesLookup(const KSubdivMesh* mesh, int level);
    virtual ~KSubdivParentFacesLookup();

    // selection: level-local faces of the lookup's level. False when the
    // lookup has no mesh, levels or marks, or a step finds nothing.
    bool Build(const std::vector<int>& selection);
    // The parents on level id (0 .. level - 1); null and 0 when none.
    int GetParents(int id, const int** out) const;
    void Reset();

private:
    KSubdivParentFacesLookup(const KSubdivParentFacesLookup&) = delete;
    KSubdivParentFacesLookup& operator=(const KSubdivParentFacesLookup&) = delete;

    int level;
    std::vector<unsigned char> marks;
    const KSubdivMesh* mesh;
    // Parents on level - 1 first, the base last.
    std::vector<std::vector<int> > lists;
};

}  // namespace DorvantaSDK
