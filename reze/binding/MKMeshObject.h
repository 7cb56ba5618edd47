#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <reze/MIntArray.h>
#include <reze/MObject.h>

#include "core/engine/KMeshObject.h"
#include "reze/binding/MKSubdivMesh.h"

class MDataHandle;

// The sculpt object read from a host mesh. Beyond the core object it keeps
// the map from host polygons to core triangles, and it is where the host
// facts the core cannot see enter the object: the UV sets (as
// MUVSubdivChannel objects), the shading group of every triangle and the
// object groups of the output mesh (MKMeshObjectMaterials.cpp).
//
// The UV channel list is the core's; each channel keeps its host set index
// as its id, so a set that gave no channel leaves no gap in the list.
class MKMeshObject : public DorvantaSDK::KMeshObject {
public:
    enum : uint16_t {
        kTagObject = 1574,
        kTagCore = 1575,
        kTagUVChannel = 1576,
    };

    // An empty object (owning a new empty mesh), to be read from saved state.
    explicit MKMeshObject(DorvantaSDK::KNode* owner);
    // Reads the host mesh, its UV sets, and builds the bases over the UV
    // channel the owner names. An object that is not a mesh leaves the
    // object without a mesh.
    MKMeshObject(DorvantaSDK::KNode* owner, const MObject& hostMesh);
    ~MKMeshObject() override;

    // ------------------------------------------------------- host operations
    int UVChannelCount() override;
    DorvantaSDK::KUVSubdivChannel* UVChannelAt(int i) override;
    void ClearUVChannels() override;
    void AddUVChannel(DorvantaSDK::KUVSubdivChannel* channel) override;
    // Rebuilds the bases over the channel the owner names, when both exist.
    void UpdateBases() override;
    DorvantaSDK::KProgressCallback* CreateProgressCallback() override;

    // --------------------------------------------------------------- refresh
    // Refreshes the object from the host mesh at a level (-1: the finest of
    // the node's sculpt delta; clamped to it): new positions, levels again,
    // new UV sets, bases, neutral data. Bit 0 of changed is set when a host
    // position differs from the stored rest position. False, changing
    // nothing, without a mesh, for an object that is not a mesh or for
    // another vertex count.
    bool Update(uint8_t& changed, const MObject& hostMesh, int level, DorvantaSDK::KNode* node);
    // Whether the rest positions are the points the host mesh holds now: false where the mesh has
    // moved on since the object was set up (the scene's time changed, and a skin with it). True
    // without rest positions or for a mesh that is none or of another vertex count, which an
    // update would not take either.
    bool HoldsPointsOf(const MObject& hostMesh) const;
    // Fills the polygon map from the host mesh when it is empty; its size.
    int StorePoly2Faces(const MObject& hostMesh);
    const MKPoly2Faces& GetPoly2Faces() const { return poly2Faces; }
    // The clamped level of the last update; -1 before the first.
    int GetUpdatedLevel() const { return currentLevel; }
    MKSubdivMesh* GetHostMesh() const { return static_cast<MKSubdivMesh*>(mesh); }

    // ---------------------------------- materials and object groups
    void ResetMtlIds();
    // The material ids from the shading groups of the mesh the node feeds;
    // true when they are valid afterwards.
    bool UpdateMtlIds(const MObject& nodeObject);
    // The same from one shading-group index per host polygon (-1: none).
    bool UpdateMtlIdsFrom(const MIntArray& perPolygon);
    // Creates the output mesh of a level (-1: the finest) with the input's
    // object groups carried over to the output polygons that descend from
    // their polygons. False when no mesh was given or nothing was created.
    bool AddObjectGroups(const MObject& input, MDataHandle& output, int level, bool quads);
    bool AddObjectGroups(MKSubdivMesh* source, const MObject& input, MDataHandle& output, int level, bool quads);
    // The same, answering the new mesh data (null when none was made).
    MObject AddObjectGroupsObject(MKSubdivMesh* source, const MObject& input, int level, bool quads,
                                  bool* created = nullptr);

    // ------------------------------------------------------------ persistence
    int WriteTo(DorvantaSDK::KChunkStream& stream) const;
    int ReadFrom(DorvantaSDK::KChunkStream& stream);

private:
    // Appends a channel per host UV set from the list's size on, each with
    // levels-1 quad UV levels, keeping those with triangles and UVs.
    void AddHostUVSets(const MObject& hostMesh, int levels);
    // New bases over the channel the owner names (none without channels).
    void BuildBases();
    int OwnerUVChannel() const;
    // UpdateMtlIds with the per-polygon indices from query.
    bool UpdateMtlIdsWith(const std::function<bool(MIntArray&)>& query);

    MKPoly2Faces poly2Faces;
    int currentLevel;
};
