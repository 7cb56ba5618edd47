// Key copy between animation curves and world matrices from gathered local matrices.
#include "reze/util/KeysAndMatrices.h"

#include <reze/MFnAnimCurve.h>
#include <reze/MFnDagNode.h>
#include <reze/MFnTransform.h>
#include <reze/MGlobal.h>
#include <reze/MTransformationMatrix.h>

// Copies animation keys between curves and builds world matrices from local ones. CopyKeys
// attaches to both curves before it adds anything, then counts the keys the destination accepts.
// GetAllWordTMs climbs the parents and gathers local matrices, nearest first, and GetWorldTM
// multiplies that list into one matrix, so it depends on that order.
int CopyKeys(const MObject& source, const MObject& destination, const char* addFailure) {
    MStatus st;
    MFnAnimCurve src(source, &st);
    if (!st) {
        MGlobal::displayError("Morvek: CopyKeys, can not attach FnAnimCurve funtion set to src node.");
        return 0;
    }
    MFnAnimCurve dst(destination, &st);
    if (!st) {
        MGlobal::displayError("Morvek: CopyKeys, can not attach FnAnimCurve funtion set to dest node.");
        return 0;
    }
    int copied = 0;
    unsigned int count = src.numKeys();
    for (unsigned int i = 0; i < count; ++i) {
        dst.addKey(src.time(i), src.value(i), src.inTangentType(i), src.outTangentType(i), nullptr, &st);
        if (st) ++copied;
        else MGlobal::displayError(addFailure);
    }
    return copied;
}

void GetAllWordTMs(const MObject& start, std::vector<MMatrix>& matrices) {
    MObject node = start;
    // Iterative: each round handles one node and moves to its only parent.
    for (;;) {
        MStatus st;
        if (node.hasFn(MFn::kTransform)) {
            MFnTransform xf(node, &st);
            if (!st) {
                MGlobal::displayError("GetAllWordTMs: can't attach MFnTransform to " + MFnDependencyNode(node).name());
                return;
            }
            MTransformationMatrix local = xf.transformation(&st);
            if (!st) {
                MGlobal::displayError("GetAllWordTMs: can't get transformationMatrix.");
                return;
            }
            matrices.push_back(local.asMatrix());
        }
        // A DAG node that is no transform, such as a shape, adds no matrix but the climb goes on
        // to its parent. A node outside the DAG ends it without an error line.
        if (!node.hasFn(MFn::kDagNode)) return;
        MFnDagNode dag(node, &st);
        if (!st) return;
        unsigned int parents = dag.parentCount();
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
        node = parent;
    }
}

MMatrix GetWorldTM(const MObject& node) {
    std::vector<MMatrix> list;
    GetAllWordTMs(node, list);
    // back() needs at least one element, so an empty list is answered here.
    if (list.empty()) return MMatrix();
    MMatrix product = list.back();
    // For a list A, B, C the product starts as C, becomes B * C, then A * (B * C). The test reads
    // i before lowering it, so index 0 is included and a single matrix skips the loop.
    for (size_t i = list.size() - 1; i-- > 0;) product = list[i] * product;
    return product;
}
