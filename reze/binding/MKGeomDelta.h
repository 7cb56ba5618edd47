#pragma once

#include <reze/MFloatPointArray.h>
#include <reze/MObject.h>

#include <vector>

#include "core/morph/KMorphDelta.h"

// The node's sculpt delta with host point access: the delta of one level is
// added to the points of a host mesh (the evaluation's output) or to a point
// array (a target on its way to becoming a host mesh). Every operation works
// in the mesh's object space and answers true when the points changed.
class MKGeomDelta : public DorvantaSDK::KMorphDelta {
public:
    MKGeomDelta(DorvantaSDK::KNode* owner, const DorvantaSDK::KSubdivMesh& source);
    ~MKGeomDelta() override;

    // Adds the delta mesh's level (-1: the finest) to every point of the
    // host mesh. Quietly false for an object that is not a mesh or an empty
    // level; reported: a host mesh without vertices and a vertex count that
    // differs from the level's. The two middle arguments are not read. At the base level a shift
    // per base vertex (KNode::BaseLevelShift), when given, is added too.
    bool ApplyToMesh(MObject& mesh, int unused1, int unused2, int level,
                     const std::vector<DorvantaSDK::KPoint3>* baseShift = nullptr);
    // Adds the level's delta (through the composite in a multi-mesh sculpt)
    // to the first n entries, n being the level's vertex count; the array
    // must hold them (false otherwise).
    bool AddLevelToPoints(MFloatPointArray& points, int level);
    // The delta of the delta mesh's own view, and of a level read through
    // the composite, added to a host mesh.
    bool AddToMesh(MObject& mesh);
    bool AddLevelToMesh(MObject& mesh, int level);

private:
    int ResolveLevel(int level) const;
};
