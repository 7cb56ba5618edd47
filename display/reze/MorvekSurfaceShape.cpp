// The surface shape: its attribute, its box and the copy of the node's surface value it draws.
#include "display/reze/MorvekSurfaceShape.h"

#include <reze/MFnDependencyNode.h>
#include <reze/MFnPluginData.h>
#include <reze/MFnTypedAttribute.h>
#include <reze/MGlobal.h>
#include <reze/MPxData.h>
#include <reze/MPxGeometryIterator.h>

#include "display/reze/MKDisplayCache.h"
#include "display/reze/MorvekSurfaceCallback.h"
#include "reze/util/MorvekTypeIds.h"

// Answers the host's questions about the shape's size and points from the display cache named by
// the value on "displayCbk". getDisplayCallback is the common way in: it checks the plug's data
// step by step and returns a heap copy, which boundingBox and geometryIteratorSetup delete once
// they have used it or taken the cache pointer out. Deleting the copy leaves the cache alone,
// because the value only borrows it. compute and setDependentsDirty do no work, so the value is
// read afresh on each request.
const MTypeId MorvekSurfaceShape::id(MorvekTypeIds::kSurfaceShape);
const MString MorvekSurfaceShape::typeName("MorvekSurface");
MObject MorvekSurfaceShape::displayCbk;

void* MorvekSurfaceShape::creator() { return new MorvekSurfaceShape; }

MStatus MorvekSurfaceShape::initialize()
{
    MFnTypedAttribute typed;
    MStatus status;
    displayCbk = typed.create("displayCbk", "dcb", MorvekSurfaceCallback::id, MObject::kNullObj, &status);
    if (status) {
        typed.setHidden(true);
        // The value holds raw pointers, which mean nothing in another session, so the attribute is
        // kept out of saved scenes.
        typed.setStorable(false);
        status = addAttribute(displayCbk);
    }
    if (!status) MGlobal::displayError("MorvekSurfaceShape: can not add displayCbk attribute\n");
    return status;
}

void MorvekSurfaceShape::postConstructor() { setRenderable(false); }

MStatus MorvekSurfaceShape::compute(const MPlug&, MDataBlock&) { return MStatus::kSuccess; }

MStatus MorvekSurfaceShape::setDependentsDirty(const MPlug&, MPlugArray&) { return MStatus::kSuccess; }

MBoundingBox MorvekSurfaceShape::boundingBox() const
{
    MorvekSurfaceCallback* value = getDisplayCallback();
    if (!value) return MBoundingBox();
    MBoundingBox box(MPoint(-100.0, -100.0, -100.0), MPoint(100.0, 100.0, 100.0));
    if (value->m_displayCache) box = value->m_displayCache->GetBoundingBox();
    delete value;
    return box;
}

namespace {

// The display cache's vertices, one point each.
class SurfacePoints : public MPxGeometryIterator {
public:
    SurfacePoints(MKDisplayCache* cache, MObjectArray& components) : MPxGeometryIterator(cache, components), m_cache(cache)
    {
        // The host's index then runs from 0 to GetVertCount() - 1, the range point() looks up in
        // the cache.
        setMaxPoints(cache->GetVertCount());
    }
    MPoint point() const override
    {
        const DorvantaSDK::KPoint3* p = m_cache->GetPosition(index());
        // A vertex without a position is reported at the origin.
        return p ? MPoint(p->x, p->y, p->z) : MPoint();
    }

private:
    MKDisplayCache* m_cache;
};

} // namespace

MPxGeometryIterator* MorvekSurfaceShape::geometryIteratorSetup(MObjectArray& componentList, MObject&, bool)
{
    MorvekSurfaceCallback* value = getDisplayCallback();
    if (!value) return nullptr;
    MKDisplayCache* cache = value->m_displayCache;
    // Frees the copy only. The iterator made below keeps the bare cache pointer without owning it,
    // so it must not be used after the cache is gone.
    delete value;
    return cache ? new SurfacePoints(cache, componentList) : nullptr;
}

MStatus MorvekSurfaceShape::legalConnection(const MPlug& plug, const MPlug& otherPlug, bool asSrc, bool& isLegal) const
{
    if (plug != displayCbk) return MPxSurfaceShape::legalConnection(plug, otherPlug, asSrc, isLegal);
    if (asSrc) return MStatus::kUnknownParameter;
    if (MFnDependencyNode(otherPlug.node()).typeId() == MTypeId(MorvekTypeIds::kSculptNode)) return MStatus::kSuccess;
    return MStatus::kUnknownParameter;
}

MorvekSurfaceCallback* MorvekSurfaceShape::getDisplayCallback() const
{
    MPlug plug(thisMObject(), displayCbk);
    if (plug.isNull()) {
        MGlobal::displayError("MorvekSurfaceShape: NULL dispCbk plug");
        return nullptr;
    }
    MObject data;
    if (!plug.getValue(data)) {
        MGlobal::displayError("MorvekSurfaceShape: Can not retrieve object");
        return nullptr;
    }
    MStatus status;
    MFnPluginData fn(data, &status);
    // constData overwrites status, so the one test below covers both a failed attach and a failed
    // read.
    const MPxData* value = status ? fn.constData(&status) : nullptr;
    if (!status || !value) {
        MGlobal::displayError("MorvekSurfaceShape: can not grab callback data");
        return nullptr;
    }
    // Guards the cast below: data of another type would be read with the wrong layout.
    if (value->typeId() != MorvekSurfaceCallback::id) {
        MGlobal::displayError("MorvekSurfaceShape: data typeIds do not match");
        return nullptr;
    }
    // A copy is returned because the host's value is reached through the local data handle, which
    // ends with this function.
    return new MorvekSurfaceCallback(*static_cast<const MorvekSurfaceCallback*>(value));
}
