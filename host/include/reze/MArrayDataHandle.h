/*
 * Pairs a handle to the array value with a position that starts at 0. Copying the object copies
 * the position too, so each copy moves on its own.
 */
#pragma once
// Walks the existing elements of an array value in ascending logical order.
#include <reze/MDataHandle.h>
#include <reze/MArrayDataBuilder.h>

class MArrayDataHandle {
public:
    MArrayDataHandle() = default;
    MArrayDataHandle(const MDataHandle& h, MStatus* st = nullptr);

    MDataHandle inputValue(MStatus* st = nullptr);
    MDataHandle outputValue(MStatus* st = nullptr);
    MArrayDataHandle inputArrayValue(MStatus* st = nullptr);
    MArrayDataHandle outputArrayValue(MStatus* st = nullptr);
    MStatus next();
    unsigned int elementCount(MStatus* st = nullptr) const;
    unsigned int elementIndex(MStatus* st = nullptr) const;
    MStatus jumpToElement(unsigned int logicalIndex);
    // A physical index counts existing elements, a logical one names them: with elements 2 and 5
    // present, physical 1 is logical 5.
    MStatus jumpToArrayElement(unsigned int physicalIndex);
    MStatus setClean();
    MStatus setAllClean();
    MArrayDataBuilder builder(MStatus* st = nullptr);
    MStatus set(const MArrayDataBuilder& b);

private:
    MDataHandle h_;
    unsigned int pos_ = 0;
};
