// World matrices gathered from the local matrices of a node and its ancestors.
#include "plugin/WorldMatrices.h"

#include <reze/MFnDagNode.h>
#include <reze/MFnTransform.h>
#include <reze/MGlobal.h>

// Climbs from a node through its single parents, appending the local matrix of each transform it
// meets, and GetWorldTM multiplies that list into one matrix. A node that is not a transform adds
// nothing but is still climbed through, so starting at a shape gives its parent's matrix first.
// The list is not cleared beforehand, and matrices gathered before a problem stay in it.
void GetAllWordTMs(const MObject& node, std::vector<MMatrix>& matrices)
{
    MObject current = node;
    // A DAG has no cycles, but a bound keeps a damaged graph from looping.
    for (int guard = 0; guard < 100000; ++guard) {
        MStatus st;
        if (current.hasFn(MFn::kTransform)) {
            MFnTransform fn(current, &st);
            if (!st) {
                MGlobal::displayError(MString("GetAllWordTMs: can't attach MFnTransform to ") +
                                      MFnDependencyNode(current).name());
                return;
            }
            MTransformationMatrix local = fn.transformation(&st);
            if (!st) {
                MGlobal::displayError("GetAllWordTMs: can't get transformationMatrix.");
                return;
            }
            matrices.push_back(local.asMatrix());
        }
        if (!current.hasFn(MFn::kDagNode)) return;
        MFnDagNode dag(current, &st);
        if (!st) return;
        const unsigned int parents = dag.parentCount();
        if (parents == 0) return;
        if (parents > 1) {
            MGlobal::displayError("GetAllWordTMs: joint has multiple parents.");
            return;
        }
        MObject parent = dag.parent(0, &st);
        if (!st || parent.isNull()) {
            MGlobal::displayError("GetAllWordTMs: can't get parent 0.");
            return;
        }
        current = parent;
    }
}

MMatrix GetWorldTM(const MObject& node)
{
    std::vector<MMatrix> matrices;
    GetAllWordTMs(node, matrices);
    MMatrix product;
    // Must come before the loop, where size() - 1 would wrap around on an empty list.
    if (matrices.empty()) return product;
    product = matrices.back();
    // Each nearer matrix is multiplied on the left. For three matrices the product starts as m2,
    // then becomes m1 * m2, then m0 * m1 * m2.
    for (size_t i = matrices.size() - 1; i-- > 0;) product = matrices[i] * product;
    return product;
}
