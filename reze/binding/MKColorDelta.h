#pragma once

#include <reze/MIntArray.h>
#include <reze/MObject.h>

#include "core/subdiv/KColorDelta.h"

namespace DorvantaSDK {
class KMesh;
}

// The node's vertex-colour store on the host side. It is built from a host
// polygon mesh (its vertex colours in the set "Morvek" become the base
// colours, its triangles the store's faces, numbered like every other reader
// of the mesh) and writes the blended colours of a level back into an output
// mesh, into the colour set "Morvek". Main thread only.
class MKColorDelta : public DorvantaSDK::KColorDelta {
public:
    // The colour set read from and written to.
    static const char* const kColorSetName;
    // The base colour of every vertex of a mesh that carries no colour.
    static const DorvantaSDK::KPoint3 kDefaultBaseColor;

    // Empty: the node reader fills it from saved data.
    explicit MKColorDelta(DorvantaSDK::KNode* owner);
    // Reads the mesh (nothing when it is not one).
    MKColorDelta(DorvantaSDK::KNode* owner, const MObject& hostMesh);
    // The same, but a vertex without a colour takes the given colour.
    MKColorDelta(DorvantaSDK::KNode* owner, const MObject& hostMesh, const DorvantaSDK::KPoint3& defaultColor);
    // Every base colour the given one, the mesh's face records copied.
    MKColorDelta(DorvantaSDK::KNode* owner, const DorvantaSDK::KMesh& mesh, const DorvantaSDK::KPoint3& defaultColor);
    ~MKColorDelta() override;

    // Rebuilds the whole store from the mesh; false when it is not a mesh.
    bool ReadFromMesh(const MObject& hostMesh);
    // Base colours from the mesh's current colour set (a store without base
    // colours is read whole instead); false when the object is not a mesh or
    // its vertex count is not the store's.
    bool UpdateBaseColors(const MObject& hostMesh);

    // Blended colours of the current level, of a level, or of a level as
    // per-corner colours of the output polygons (counts and vertex lists).
    // False, with an error shown, when the object is not a mesh, its vertex
    // count is not the level's or the colour set cannot be had; failures of
    // the per-vertex host calls are shown and do not change the answer.
    bool WriteCurrentLevel(MObject& hostMesh);
    bool WriteLevel(MObject& hostMesh, int level);
    bool WriteLevelPerFace(MObject& hostMesh, int level, const MIntArray& polygonCounts,
                           const MIntArray& polygonVerts);

    // The entry points: nothing is written (false) while no colour was ever
    // painted unless force is set. Level -1 is the finest level.
    bool WriteToMesh(MObject& mesh, bool force);
    bool WriteToMesh(const MObject& source, MObject& target, bool force);
    bool WriteToMesh(const MObject& source, MObject& target, int level, bool force);
    bool WriteToMesh(const MObject& source, MObject& target, int level, const MIntArray& polygonCounts,
                     const MIntArray& polygonVerts, bool force);

    // A byte switch of the host store; the parts highlight clears it when it has painted.
    void SetSwitch(unsigned char value) { m_switch = value; }
    unsigned char GetSwitch() const { return m_switch; }

private:
    bool Read(const MObject& hostMesh, const DorvantaSDK::KPoint3* defaultColor);
    // False when nothing may be written.
    bool MayWrite(bool force) const { return force || !IsColorsEmpty(); }
    int FinestLevel() const;
    // The mesh and vertex-count checks shared by the writers; shows the error.
    bool CheckTarget(const MObject& hostMesh, int vertexCount) const;

    unsigned char m_switch = 0;
};
