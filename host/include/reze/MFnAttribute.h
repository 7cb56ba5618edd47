/*
 * Gives access to an attribute's names, flags and disconnect behaviour, and serves as the base of
 * the typed attribute function sets. It adds no data of its own: the attached object is the one
 * held by MFnBase, and the protected attr() hands derived classes the record behind it. Derived
 * sets add their own create calls, with make() available to them for building and attaching a new
 * record.
 */
#pragma once
// Common flags and names of an attribute.
#include <reze/MFnBase.h>
#include <reze/MString.h>
#include <reze/MFnData.h>

namespace reze { struct Attribute; }

class MFnAttribute : public MFnBase {
public:
    enum DisconnectBehavior { kDelete = 0, kReset, kNothing };

    MFnAttribute() = default;
    // Attaching is left to MFnBase's constructor. While that runs, virtual calls reach MFnBase's
    // own versions, so the type() override of this class or of a derived one is not yet in effect.
    MFnAttribute(const MObject& o, MStatus* st = nullptr) : MFnBase(o, st) {}
    MFn::Type type() const override { return MFn::kAttribute; }

    MString name(MStatus* st = nullptr) const;
    MString shortName(MStatus* st = nullptr) const;
    MObject parent(MStatus* st = nullptr) const;

    bool isReadable(MStatus* st = nullptr) const;
    bool isWritable(MStatus* st = nullptr) const;
    bool isConnectable(MStatus* st = nullptr) const;
    bool isStorable(MStatus* st = nullptr) const;
    bool isCached(MStatus* st = nullptr) const;
    bool isArray(MStatus* st = nullptr) const;
    bool isKeyable(MStatus* st = nullptr) const;
    bool isHidden(MStatus* st = nullptr) const;
    bool isDynamic(MStatus* st = nullptr) const;
    bool indexMatters(MStatus* st = nullptr) const;
    bool usesArrayDataBuilder(MStatus* st = nullptr) const;
    DisconnectBehavior disconnectBehavior(MStatus* st = nullptr) const;
    // Asks by data kind alone; the numeric types and type ids that MFnGenericAttribute can add
    // have no matching query here.
    bool accepts(MFnData::Type t, MStatus* st = nullptr) const;

    MStatus setReadable(bool on);
    MStatus setWritable(bool on);
    MStatus setConnectable(bool on);
    MStatus setStorable(bool on);
    MStatus setCached(bool on);
    MStatus setArray(bool on);
    MStatus setKeyable(bool on);
    MStatus setHidden(bool on);
    MStatus setIndexMatters(bool on);
    MStatus setUsesArrayDataBuilder(bool on);
    MStatus setDisconnectBehavior(DisconnectBehavior b);
    // This setter and the five below ignore their argument and report success, so the flag is not
    // kept and a kSuccess from them does not mean the attribute changed.
    MStatus setChannelBox(bool) { return MStatus::kSuccess; }
    MStatus setAffectsAppearance(bool) { return MStatus::kSuccess; }
    MStatus setAffectsWorldSpace(bool) { return MStatus::kSuccess; }
    MStatus setRenderSource(bool) { return MStatus::kSuccess; }
    MStatus setInternal(bool) { return MStatus::kSuccess; }
    MStatus setNiceNameOverride(const MString&) { return MStatus::kSuccess; }

protected:
    reze::Attribute* attr() const;
    // Makes a new attribute record and attaches this function set to it.
    MObject make(int kind, const MString& longName, const MString& shortName, MStatus* st);
};
