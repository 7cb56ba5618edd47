#pragma once
// The aim constraint node type: enough for a joint's rotation to be driven by a constraint. Its
// output rotation ("constraintRotate", children X, Y and Z, radians) is its "offset" input; the
// aiming itself is not modelled.
#include <reze/MPxNode.h>

namespace reze {
class Graph;

class AimConstraintNode : public MPxNode {
public:
    static void* creator() { return new AimConstraintNode; }
    static MStatus initialize();
    MStatus compute(const MPlug& plug, MDataBlock& data) override;
    static MObject offset, offsetX, offsetY, offsetZ;
    static MObject constraintRotate, constraintRotateX, constraintRotateY, constraintRotateZ;
};

void registerConstraints(Graph& g);
}  // namespace reze
