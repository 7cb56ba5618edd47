// The helper deformer: everything is the host base's.
#include "plugin/MorvekHelper.h"

MorvekHelper::~MorvekHelper() = default;

MStatus MorvekHelper::deform(MDataBlock& block, MItGeometry& iter, const MMatrix& mat, unsigned int multiIndex) {
    return MPxDeformerNode::deform(block, iter, mat, multiIndex);
}

void* MorvekHelper::creator() { return new MorvekHelper; }

MStatus MorvekHelper::initialize() { return MStatus::kSuccess; }
