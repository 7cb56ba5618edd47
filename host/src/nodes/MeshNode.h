#pragma once
// The built-in mesh shape. Without a connection into inMesh the node holds its own geometry;
// outMesh and worldMesh[] hand a copy of the current geometry downstream.
#include <memory>
#include <reze/MPxNode.h>
#include "geometry/MeshGeom.h"

namespace reze {

class MeshNode : public MPxNode {
public:
    MeshNode() : own(std::make_shared<MeshDataRec>()) {}
    static void* creator() { return new MeshNode; }
    static MStatus initialize();
    MStatus compute(const MPlug& plug, MDataBlock& data) override;

    // Installs the geometry resolver that lets MFnMesh work on mesh nodes.
    static void installResolver();
    bool hasHistory() const;

    std::shared_ptr<MeshDataRec> own;

    static MObject inMesh, outMesh, worldMesh, cachedInMesh, displayColors, displayColorChannel, uvSet, uvSetName;
};

}  // namespace reze
