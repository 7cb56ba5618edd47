#pragma once
// "MorvekSurfaceCallback": what the sculpt node hands from its "displayCbk" output to the surface
// shape that draws it: the node's engine, its current host display cache and an optional proxy
// display mesh drawn instead of the surface. Every pointer may be null and none is owned.
#include <reze/MString.h>
#include <reze/MTypeId.h>
#include "display/reze/MorvekTransientData.h"

class M3dView;
class MDrawRequest;
class MKDisplayCache;
class MKDisplayMesh;
namespace DorvantaSDK { class KNode; }

class MorvekSurfaceCallback : public MorvekTransientData {
public:
    // Empty: what the host's data creator makes.
    MorvekSurfaceCallback() = default;
    // The node's engine and display cache; no proxy mesh.
    MorvekSurfaceCallback(DorvantaSDK::KNode* node, MKDisplayCache* displayCache);
    // The same three pointers as `other` (the surface shape's private copy of its plug value).
    MorvekSurfaceCallback(const MorvekSurfaceCallback& other) = default;

    // Takes the pointers of a value of this type; a value of another type changes nothing.
    void copy(const MPxData& other) override;
    MTypeId typeId() const override;
    MString name() const override;

    // The draw dispatch: the proxy mesh when there is one, else the display cache's entry for
    // the request's token (the base level's cache while the time slider is scrubbed). Nothing
    // before the GL entry points are loaded.
    void Draw(const MDrawRequest& request, M3dView& view);

    static void* creator();
    static const MTypeId id;
    static const MString typeName;

    MKDisplayCache* m_displayCache = nullptr;
    MKDisplayMesh* m_proxyMesh = nullptr;
    DorvantaSDK::KNode* m_node = nullptr;
};
