/*
 * Treats a component object as a set of elements that can be counted, compared with another
 * component or marked complete. It attaches through its own setObject.
 */
#pragma once
// Base of the component function sets.
#include <reze/MFnBase.h>

class MFnComponent : public MFnBase {
public:
    MFnComponent() = default;
    MFnComponent(const MObject& o, MStatus* st = nullptr);
    MFn::Type type() const override { return MFn::kComponent; }
    MStatus setObject(const MObject& o) override;

    int elementCount(MStatus* st = nullptr) const;
    MFn::Type componentType(MStatus* st = nullptr) const;
    // Hands st on to elementCount, so the status is that of the count; check it before relying on
    // the answer.
    bool isEmpty(MStatus* st = nullptr) const { return elementCount(st) == 0; }
    bool isComplete(MStatus* st = nullptr) const;
    MStatus setComplete(bool complete);
    bool isEqual(const MObject& other, MStatus* st = nullptr) const;
};
