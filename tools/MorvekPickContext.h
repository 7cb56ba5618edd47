#pragma once
// The pick tool of target import: the destination slot is chosen first (MorvekPickContext
// -edit), then a click in a 3D view picks the source mesh, which must have as many vertices as
// the node's base level, and the node imports it into a target, a pose or the neutral. Every
// viewport pick leaves the tool. Main thread only.
#include <reze/MEvent.h>
#include <reze/MObject.h>
#include <reze/MPxContext.h>
#include <reze/MSelectionList.h>

class MorvekPickContext : public MPxContext {
public:
    MorvekPickContext();
    ~MorvekPickContext() override;

    void toolOnSetup(MEvent& event) override;
    void toolOffCleanup() override;
    MStatus doPress(MEvent& event) override;
    MStatus doDrag(MEvent& event) override;
    MStatus doRelease(MEvent& event) override;
    MStatus doEnterRegion(MEvent& event) override;
    void getClassName(MString& name) const override;
    MString stringClassName() const override { return "MorvekPickContext"; }

    // Stores the destination; for a target (0 and more) the node writes its swatch.
    void setImportIndex(int index);
    int getImportIndex() const { return m_importIndex; }
    // 0 imports into a target, anything else into a pose.
    void setImportDest(unsigned int dest) { m_importDest = dest; }
    // The pick of the named object, without a mouse event; the import index stays.
    void pickByName(const MString& name);

private:
    // The first mesh of the pick list with the base level's vertex count, reporting the others.
    bool findSource(bool byName, MObject& source) const;
    // The import index, the code and the swatch trigger, each plug looked up first.
    void sendIndexRequest(int code);
    // Sends the source's mesh data and the import code.
    void sendImport(const MObject& source, bool byName);

    MObject m_node;
    MSelectionList m_pickList;
    int m_levelZeroVerts;
    int m_importIndex;
    unsigned int m_importDest;
};
