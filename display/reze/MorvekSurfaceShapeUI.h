#pragma once
// The UI of "MorvekSurface": turns the sculpt node's display settings into draw requests, each
// tagged with a token that names one draw entry of the node's display cache, and decides per
// pass whether the cache may redraw only the changed region (a fast pass) or must redraw all.
#include <reze/MMatrix.h>
#include <reze/MPxSurfaceShapeUI.h>

class MorvekSurfaceShapeUI : public MPxSurfaceShapeUI {
public:
    MorvekSurfaceShapeUI() = default;
    ~MorvekSurfaceShapeUI() override = default;

    void getDrawRequests(const MDrawInfo& info, bool objectAndActiveOnly, MDrawRequestQueue& queue) override;
    void draw(const MDrawRequest& request, M3dView& view) const override;
    // Selects nothing and says it handled the selection.
    bool select(MSelectInfo& selectInfo, MSelectionList& selectionList,
                MPointArray& worldSpaceSelectPts) const override;

    static void* creator();

private:
    // What the last pass saw; a difference forces one full pass.
    int m_displayMode = -1;
    int m_level = -1;
    int m_affectMode = -1;
    bool m_useSpecular = true;
    bool m_useDiffuse = true;
    bool m_useShadow = false;
    bool m_useSSAO = false;
    int m_shadowFilter = 0;
    int m_shadowAzm = 0;
    int m_shadowAlt = 0;
    float m_objectOpacity = 1.0f;
    bool m_useStencil = false;
    bool m_altHeld = false;
    bool m_stroking = false;
    MMatrix m_projection;
};
