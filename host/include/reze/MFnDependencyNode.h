#pragma once
// Function set of any node: name, type, attributes and plugs.
#include <reze/MFnBase.h>
#include <reze/MPlug.h>
#include <reze/MTypeId.h>
#include <reze/MString.h>

class MPxNode;
class MPlugArray;
class MObjectArray;

class MFnDependencyNode : public MFnBase {
public:
    MFnDependencyNode() = default;
    MFnDependencyNode(const MObject& o, MStatus* st = nullptr);
    MFn::Type type() const override { return MFn::kDependencyNode; }
    MStatus setObject(const MObject& o) override;

    MObject create(const MTypeId& id, MStatus* st = nullptr);
    MObject create(const MTypeId& id, const MString& name, MStatus* st = nullptr);
    MObject create(const MString& typeName, MStatus* st = nullptr);
    MObject create(const MString& typeName, const MString& name, MStatus* st = nullptr);

    MString name(MStatus* st = nullptr) const;
    MString absoluteName(MStatus* st = nullptr) const { return name(st); }
    // Renames the node; a taken name gets a number appended. Returns the name given.
    MString setName(const MString& name, bool createNamespace = false, MStatus* st = nullptr);
    MTypeId typeId(MStatus* st = nullptr) const;
    MString typeName(MStatus* st = nullptr) const;
    MPxNode* userNode(MStatus* st = nullptr) const;
    bool isFromReferencedFile(MStatus* st = nullptr) const { return false; }
    bool isLocked(MStatus* st = nullptr) const { return false; }
    bool isShared(MStatus* st = nullptr) const { return false; }
    bool isDefaultNode(MStatus* st = nullptr) const;
    // A node that is not written (a tool's own helper) is left out of every scene file saved or
    // exported, with the nodes under it and its connections; it stays in the session.
    MStatus setDoNotWrite(bool flag);
    bool canBeWritten(MStatus* st = nullptr) const;
    MString pluginName(MStatus* st = nullptr) const;

    // Plug lookup by long or short name: "attr", "attr[2]", "parent[0].child".
    MPlug findPlug(const MString& name, bool wantNetworkedPlug, MStatus* st = nullptr) const;
    MPlug findPlug(const MString& name, MStatus* st = nullptr) const { return findPlug(name, true, st); }
    MPlug findPlug(const char* name, MStatus* st = nullptr) const { return findPlug(MString(name), true, st); }
    MPlug findPlug(const MObject& attr, bool wantNetworkedPlug, MStatus* st = nullptr) const;
    MPlug findPlug(const MObject& attr, MStatus* st = nullptr) const { return findPlug(attr, true, st); }

    unsigned int attributeCount(MStatus* st = nullptr) const;
    MObject attribute(unsigned int index, MStatus* st = nullptr) const;
    MObject attribute(const MString& name, MStatus* st = nullptr) const;
    bool hasAttribute(const MString& name, MStatus* st = nullptr) const;
    MStatus addAttribute(const MObject& attr);
    MStatus removeAttribute(const MObject& attr);
    MStatus getConnections(MPlugArray& out) const;
    MStatus getAffectedAttributes(const MObject& attr, MObjectArray& out) const;
    MStatus getAffectingAttributes(const MObject& attr, MObjectArray& out) const;

    static MString classification(const MString& typeName);
};
