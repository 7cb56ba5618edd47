/*
 * Lets a callback read what a key edit did. The base set names the curve and the key, and the
 * derived sets add the details of a move, a scale, a breakdown change, or the adding and removing
 * of one key or a block of keys. The derived classes share the base setObject and differ in type()
 * and their queries, which are all const.
 */
#pragma once
// Descriptions of key edits handed to key-edit callbacks.
#include <reze/MFnBase.h>
#include <reze/MTime.h>

class MFnKeyframeDelta : public MFnBase {
public:
    MFnKeyframeDelta() = default;
    MFnKeyframeDelta(const MObject& o, MStatus* st = nullptr);
    MFn::Type type() const override { return MFn::kKeyframeDelta; }
    // None of the five derived classes overrides this, so the virtual type() is what tells it
    // which of them is attaching.
    MStatus setObject(const MObject& o) override;
    // The curve whose key changed and the key's index.
    MObject paramCurve(MStatus* st = nullptr) const;
    unsigned int keyIndex(MStatus* st = nullptr) const;
};

class MFnKeyframeDeltaMove : public MFnKeyframeDelta {
public:
    MFnKeyframeDeltaMove() = default;
    // Builds the base empty and attaches in the body, not in the base constructor. By then the
    // object counts as an MFnKeyframeDeltaMove, so a type() call made during setObject yields
    // kKeyframeDeltaMove and not the base kind. The status is written when st is given. The other
    // derived sets below follow the same pattern.
    MFnKeyframeDeltaMove(const MObject& o, MStatus* st = nullptr) : MFnKeyframeDelta() { MStatus s = setObject(o); if (st) *st = s; }
    MFn::Type type() const override { return MFn::kKeyframeDeltaMove; }
    unsigned int previousIndex(MStatus* st = nullptr) const;
    double previousValue(MStatus* st = nullptr) const;
    double currentValue(MStatus* st = nullptr) const;
    MTime previousTime(MStatus* st = nullptr) const;
    MTime currentTime(MStatus* st = nullptr) const;
};

class MFnKeyframeDeltaScale : public MFnKeyframeDelta {
public:
    MFnKeyframeDeltaScale() = default;
    MFnKeyframeDeltaScale(const MObject& o, MStatus* st = nullptr) : MFnKeyframeDelta() { MStatus s = setObject(o); if (st) *st = s; }
    MFn::Type type() const override { return MFn::kKeyframeDeltaScale; }
    MTime startTime(MStatus* st = nullptr) const;
    MTime endTime(MStatus* st = nullptr) const;
    MTime currentStartTime(MStatus* st = nullptr) const;
    MTime currentEndTime(MStatus* st = nullptr) const;
};

class MFnKeyframeDeltaBreakdown : public MFnKeyframeDelta {
public:
    MFnKeyframeDeltaBreakdown() = default;
    MFnKeyframeDeltaBreakdown(const MObject& o, MStatus* st = nullptr) : MFnKeyframeDelta() { MStatus s = setObject(o); if (st) *st = s; }
    MFn::Type type() const override { return MFn::kKeyframeDeltaBreakdown; }
    bool wasBreakdown(MStatus* st = nullptr) const;
    bool isBreakdown(MStatus* st = nullptr) const;
};

class MFnKeyframeDeltaAddRemove : public MFnKeyframeDelta {
public:
    // Numbered from 0, so kAdded is 0, kRemoved is 1 and kReplaced is 2; the block set below uses
    // the same enum.
    enum DeltaType { kAdded = 0, kRemoved, kReplaced };
    MFnKeyframeDeltaAddRemove() = default;
    MFnKeyframeDeltaAddRemove(const MObject& o, MStatus* st = nullptr) : MFnKeyframeDelta() { MStatus s = setObject(o); if (st) *st = s; }
    MFn::Type type() const override { return MFn::kKeyframeDeltaAddRemove; }
    DeltaType deltaType(MStatus* st = nullptr) const;
    double value(MStatus* st = nullptr) const;
    MTime time(MStatus* st = nullptr) const;
    double replacedValue(MStatus* st = nullptr) const;
};

class MFnKeyframeDeltaBlockAddRemove : public MFnKeyframeDelta {
public:
    MFnKeyframeDeltaBlockAddRemove() = default;
    MFnKeyframeDeltaBlockAddRemove(const MObject& o, MStatus* st = nullptr) : MFnKeyframeDelta() { MStatus s = setObject(o); if (st) *st = s; }
    MFn::Type type() const override { return MFn::kKeyframeDeltaBlockAddRemove; }
    // Borrows the single-key enum, so MFnKeyframeDeltaAddRemove has to stay declared above this
    // class.
    MFnKeyframeDeltaAddRemove::DeltaType deltaType(MStatus* st = nullptr) const;
    unsigned int numKeys(MStatus* st = nullptr) const;
    // The inline "class" declares MTimeArray without its header; callers must include that header
    // themselves to make an array to pass in.
    MStatus getTimes(class MTimeArray& times) const;
    MStatus getValues(class MDoubleArray& values) const;
    MTime startTime(MStatus* st = nullptr) const;
    MTime endTime(MStatus* st = nullptr) const;
};
