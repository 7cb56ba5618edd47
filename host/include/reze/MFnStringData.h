/*
 * Wraps one string as a data object, filled by create or set and read back with string.
 */
#pragma once
#include <reze/MFnData.h>

class MFnStringData : public MFnData {
public:
    MFnStringData() = default;
    MFnStringData(const MObject& o, MStatus* st = nullptr) : MFnData(o, st) {}
    MFn::Type type() const override { return MFn::kStringData; }
    MObject create(const MString& s, MStatus* st = nullptr);
    /* Forwards a default-constructed string to the overload above. */
    MObject create(MStatus* st = nullptr) { return create(MString(), st); }
    MString string(MStatus* st = nullptr) const;
    MStatus set(const MString& s);
};
