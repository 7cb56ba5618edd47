/*
 * Traces selected faces to their ancestors one level at a time, each pass taking the previous
 * pass's parents as its input. A byte per face keeps a parent from being listed twice. The lists
 * are stored from the finer levels to the base, and GetParents turns a level number into that
 * reversed order, which needs a completed Build.
 */
#include "core/subdiv/KSubdivParentFacesLookup.h"

#include <algorithm>

#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

KSubdivParentFacesLookup::KSubdivParentFacesLookup(const KSubdivMesh* mesh_, int level_)
    : level(level_), mesh(mesh_) {
    if (mesh && level > 0) {
        int n = mesh->GetLevelFaceCount(level - 1);
        if (n > 0) marks.assign((size_t)n, 0);
    }
}

KSubdivParentFacesLookup::~KSubdivParentFacesLookup() {}

void KSubdivParentFacesLookup::Reset() { lists.clear(); }

bool KSubdivParentFacesLookup::Build(const std::vector<int>& selection) {
    if (level == 0 || !mesh || marks.empty() || !mesh->GetCollection()) return false;
    Reset();
    const KSubdivCollection* c = mesh->GetCollection();
    for (int L = level; L >= 1; --L) {
        const ISubdivLayer* layer = c->GetLayer(L);
        if (!layer) return false;
        const ISubdivLayer* below = c->GetLayer(L - 1);
        std::fill(marks.begin(), marks.end(), 0);
        const std::vector<int>* input = &selection;
        if (L != level) {
            // Valid only until the push_back at the end of the pass, which may move the lists.
            input = &lists.back();
            if (input->empty()) return false;
        }
        std::vector<int> parents;
        for (int f : *input) {
            int p = layer->GetParentFace(f);
            if (below) p = below->GlobalToLevelFace(p);
            // A face that is not on the level gives no parent.
            if (p < 0 || p >= (int)marks.size() || marks[p]) continue;
            marks[p] = 1;
            parents.push_back(p);
        }
        lists.push_back(std::move(parents));
    }
    return true;
}

int KSubdivParentFacesLookup::GetParents(int id, const int** out) const {
    int n = (int)lists.size();
    // After a Build for level 3, id 2 reads list 0 and id 0 reads list 2.
    int index = n - id - 1;
    if (index < 0 || index >= n || lists[index].empty()) {
        if (out) *out = nullptr;
        return 0;
    }
    if (out) *out = lists[index].data();
    return (int)lists[index].size();
}

}  // namespace DorvantaSDK
