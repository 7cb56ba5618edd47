#pragma once
// Base of every function set: holds the object it works on.
#include <reze/MObject.h>
#include <reze/MStatus.h>

class MFnBase {
public:
    MFnBase() = default;
    MFnBase(const MObject& o, MStatus* st = nullptr);
    virtual ~MFnBase() = default;

    virtual MFn::Type type() const { return MFn::kBase; }
    bool hasObj(MFn::Type t) const;
    bool hasObj(const MObject& o) const;
    MObject object(MStatus* st = nullptr) const;
    virtual MStatus setObject(const MObject& o);

protected:
    MObject obj_;
};
