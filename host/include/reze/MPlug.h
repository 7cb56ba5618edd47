/*
 * Identifies a value in the dependency graph by node, attribute and array indices, and gives
 * access to it. Navigation calls such as child, parent and elementByLogicalIndex are const and
 * return another plug, so they can be chained without changing the one they start from. Values are
 * written through the setValue overloads, to which the typed setters such as setInt and setString
 * forward. Connections are followed with source, destinations and connectedTo.
 */
#pragma once
// A plug: one attribute of one node, with the logical indices of its array levels.
#include <vector>
#include <reze/MObject.h>
#include <reze/MString.h>
#include <reze/MStatus.h>
#include <reze/MTime.h>
#include <reze/MDGContext.h>
#include <reze/PlugIndices.h>

class MPlugArray;
class MIntArray;

class MPlug {
public:
    // A default plug has a null node, a null attribute and no indices, so it names nothing until
    // it is assigned.
    MPlug() = default;
    MPlug(const MObject& node, const MObject& attribute);

    bool isNull(MStatus* st = nullptr) const;
    MObject node(MStatus* st = nullptr) const;
    MObject attribute(MStatus* st = nullptr) const;
    // Lets a plug be passed where an attribute handle is expected; the node and the indices are
    // dropped, so two elements of one array convert to the same object.
    operator MObject() const { return attr_; }

    // "node.attr[2].child" with long names.
    MString name(MStatus* st = nullptr) const;
    MString partialName(bool includeNodeName = false, bool includeNonMandatoryIndices = false,
                        bool includeInstancedIndices = false, bool useAlias = false,
                        bool useFullAttributePath = false, bool useLongNames = false,
                        MStatus* st = nullptr) const;
    MString info(MStatus* st = nullptr) const { return name(st); }

    bool isArray(MStatus* st = nullptr) const;
    bool isElement(MStatus* st = nullptr) const;
    bool isCompound(MStatus* st = nullptr) const;
    bool isChild(MStatus* st = nullptr) const;
    bool isNetworked(MStatus* st = nullptr) const;
    bool isConnected(MStatus* st = nullptr) const;
    bool isSource(MStatus* st = nullptr) const;
    bool isDestination(MStatus* st = nullptr) const;
    bool isKeyable(MStatus* st = nullptr) const;
    // Constant answer: no plug reports itself as locked, so code that tests this takes its
    // unlocked branch.
    bool isLocked(MStatus* st = nullptr) const { return false; }
    bool isDynamic(MStatus* st = nullptr) const;
    bool isFromReferencedFile(MStatus* st = nullptr) const { return false; }

    // Array access: element indices are sparse logical indices kept in ascending order.
    unsigned int numElements(MStatus* st = nullptr) const;
    // Same count as numElements; asking through this name triggers no extra evaluation of its own.
    unsigned int evaluateNumElements(MStatus* st = nullptr) const { return numElements(st); }
    unsigned int numConnectedElements(MStatus* st = nullptr) const;
    unsigned int numChildren(MStatus* st = nullptr) const;
    unsigned int numConnectedChildren(MStatus* st = nullptr) const;
    unsigned int logicalIndex(MStatus* st = nullptr) const;
    // Takes the sparse index that appears in the plug's name, whereas elementByPhysicalIndex takes
    // a position among the existing elements. With elements 2 and 7 present, logical index 7 and
    // physical index 1 name the same element.
    MPlug elementByLogicalIndex(unsigned int index, MStatus* st = nullptr) const;
    MPlug elementByPhysicalIndex(unsigned int index, MStatus* st = nullptr) const;
    // The subscript is a physical position, not the number shown in brackets in a plug name; use
    // elementByLogicalIndex for that one.
    MPlug operator[](unsigned int physicalIndex) const { return elementByPhysicalIndex(physicalIndex); }
    MPlug connectionByPhysicalIndex(unsigned int index, MStatus* st = nullptr) const;
    int getExistingArrayAttributeIndices(MIntArray& indices, MStatus* st = nullptr) const;
    MStatus setNumElements(unsigned int n);
    // Not const, unlike the navigation calls: it works on this plug itself and returns a status
    // instead of another plug.
    MStatus selectAncestorLogicalIndex(unsigned int index, const MObject& attribute = MObject::kNullObj);
    MPlug child(unsigned int index, MStatus* st = nullptr) const;
    MPlug child(const MObject& attribute, MStatus* st = nullptr) const;
    MPlug parent(MStatus* st = nullptr) const;
    MPlug array(MStatus* st = nullptr) const;

    // Plugs at the other end of this plug's connections.
    bool connectedTo(MPlugArray& out, bool asDst, bool asSrc, MStatus* st = nullptr) const;
    MPlug source(MStatus* st = nullptr) const;
    bool destinations(MPlugArray& out, MStatus* st = nullptr) const;

    // Reading pulls the value (evaluating dirty outputs); writing stores, reacts and propagates.
    MStatus getValue(bool& v, MDGContext& c = MDGContext::fsNormal) const;
    MStatus getValue(char& v, MDGContext& c = MDGContext::fsNormal) const;
    MStatus getValue(short& v, MDGContext& c = MDGContext::fsNormal) const;
    MStatus getValue(int& v, MDGContext& c = MDGContext::fsNormal) const;
    MStatus getValue(float& v, MDGContext& c = MDGContext::fsNormal) const;
    MStatus getValue(double& v, MDGContext& c = MDGContext::fsNormal) const;
    MStatus getValue(MString& v, MDGContext& c = MDGContext::fsNormal) const;
    MStatus getValue(MObject& v, MDGContext& c = MDGContext::fsNormal) const;
    MStatus getValue(MTime& v, MDGContext& c = MDGContext::fsNormal) const;
    MStatus setValue(bool v);
    MStatus setValue(char v);
    MStatus setValue(short v);
    MStatus setValue(int v);
    // The wider and unsigned overloads avoid ambiguous calls and go through int, so larger values
    // do not survive: with a 32-bit int, 3000000000 normally arrives as -1294967296.
    MStatus setValue(unsigned int v) { return setValue((int)v); }
    MStatus setValue(long v) { return setValue((int)v); }
    MStatus setValue(unsigned long v) { return setValue((int)v); }
    MStatus setValue(float v);
    MStatus setValue(double v);
    MStatus setValue(const MString& v);
    // Needed because a string literal would otherwise pick setValue(bool): the built-in
    // pointer-to-bool conversion ranks above the user-defined one to MString.
    MStatus setValue(const char* v) { return setValue(MString(v)); }
    MStatus setValue(const MObject& v);
    MStatus setValue(const MTime& v);

    bool asBool(const MDGContext& c = MDGContext::fsNormal, MStatus* st = nullptr) const;
    char asChar(const MDGContext& c = MDGContext::fsNormal, MStatus* st = nullptr) const;
    short asShort(const MDGContext& c = MDGContext::fsNormal, MStatus* st = nullptr) const;
    int asInt(const MDGContext& c = MDGContext::fsNormal, MStatus* st = nullptr) const;
    float asFloat(const MDGContext& c = MDGContext::fsNormal, MStatus* st = nullptr) const;
    double asDouble(const MDGContext& c = MDGContext::fsNormal, MStatus* st = nullptr) const;
    MString asString(const MDGContext& c = MDGContext::fsNormal, MStatus* st = nullptr) const;
    MObject asMObject(const MDGContext& c = MDGContext::fsNormal, MStatus* st = nullptr) const;
    MTime asMTime(const MDGContext& c = MDGContext::fsNormal, MStatus* st = nullptr) const;
    MStatus setBool(bool v) { return setValue(v); }
    MStatus setChar(char v) { return setValue(v); }
    MStatus setShort(short v) { return setValue(v); }
    MStatus setInt(int v) { return setValue(v); }
    MStatus setFloat(float v) { return setValue(v); }
    MStatus setDouble(double v) { return setValue(v); }
    MStatus setString(const MString& v) { return setValue(v); }
    MStatus setMObject(const MObject& v) { return setValue(v); }
    MStatus setMTime(const MTime& v) { return setValue(v); }

    // Equal plugs name the same node, attribute and indices; against an attribute, the attribute alone.
    bool operator==(const MPlug& o) const;
    bool operator!=(const MPlug& o) const { return !(*this == o); }
    // Compares the attribute only, so the test holds for that attribute on whichever node and at
    // whichever element the plug sits. Code that needs one exact plug must compare with another
    // MPlug.
    bool operator==(const MObject& attr) const { return attr_ == attr; }
    bool operator!=(const MObject& attr) const { return attr_ != attr; }

    // Host side only: one logical index per array level from the top attribute down (-1 unset).
    const reze::PlugIndices& indices() const { return idx_; }
    // Stores the three parts as given, without checking that the indices fit the attribute; the
    // caller must supply one entry for each array level. The list is taken by value and moved into
    // place to save a copy.
    MPlug(const MObject& node, const MObject& attribute, reze::PlugIndices indices)
        : node_(node), attr_(attribute), idx_(std::move(indices)) {}

private:
    MObject node_;
    MObject attr_;
    // Ordered from the outermost array inwards: for a[2].b[5].c it holds 2 and then 5.
    reze::PlugIndices idx_;
};
