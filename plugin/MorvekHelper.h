#pragma once
// "MorvekHelper": a deformer with no attributes and no state of its own. The node-creation
// command puts one into a mesh's history so that the host builds the deformer chain around it.
#include <reze/MPxDeformerNode.h>

class MorvekHelper : public MPxDeformerNode {
public:
    MorvekHelper() = default;
    ~MorvekHelper() override;

    // Leaves the points as the host base moves them.
    MStatus deform(MDataBlock& block, MItGeometry& iter, const MMatrix& mat, unsigned int multiIndex) override;

    static void* creator();
    static MStatus initialize();
};
