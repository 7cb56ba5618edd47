/*
 * Collects array elements in a slot held by shared_ptr, so copies of a builder work on the same
 * slot rather than on separate ones. A default-constructed builder has no node, attribute or slot.
 */
#pragma once
// Builds the elements of an array value; MArrayDataHandle::set installs them.
#include <memory>
#include <reze/MDataHandle.h>

class MDataBlock;
class MArrayDataHandle;

class MArrayDataBuilder {
public:
    MArrayDataBuilder() = default;
    MArrayDataBuilder(const MObject& attr, unsigned int initialSize, MStatus* st = nullptr);
    MArrayDataBuilder(MDataBlock* block, const MObject& attr, unsigned int initialSize, MStatus* st = nullptr);

    MDataHandle addElement(unsigned int index, MStatus* st = nullptr);
    MArrayDataHandle addElementArray(unsigned int index, MStatus* st = nullptr);
    MDataHandle addLast(MStatus* st = nullptr);
    MStatus removeElement(unsigned int index);
    unsigned int elementCount(MStatus* st = nullptr) const;
    // Ignores the size and reports success; it creates no elements, so addElement() or addLast()
    // is still needed for each one.
    MStatus growArray(unsigned int) { return MStatus::kSuccess; }

    // Host side only.
    MArrayDataBuilder(reze::NodeRec* node, reze::Attribute* attr, std::shared_ptr<reze::Slot> slot)
        : node_(node), attr_(attr), slot_(std::move(slot)) {}
    // The reference is to the builder's own member; copy the shared_ptr to keep the slot beyond
    // the builder's life.
    const std::shared_ptr<reze::Slot>& slot() const { return slot_; }

private:
    reze::NodeRec* node_ = nullptr;
    reze::Attribute* attr_ = nullptr;
    std::shared_ptr<reze::Slot> slot_;
};
