#pragma once
// Handle to a host object: a node, an attribute, a data value or a component.
#include <memory>
#include <reze/MFn.h>

namespace reze { class ObjectRec; }

class MObject {
public:
    MObject() = default;
    explicit MObject(std::shared_ptr<reze::ObjectRec> rec) : rec_(std::move(rec)) {}

    bool isNull() const;
    MFn::Type apiType() const;
    const char* apiTypeStr() const;
    bool hasFn(MFn::Type t) const;
    bool operator==(const MObject& o) const { return rec_ == o.rec_; }
    bool operator!=(const MObject& o) const { return rec_ != o.rec_; }

    static const MObject kNullObj;

    // Host side only.
    reze::ObjectRec* rec() const { return rec_.get(); }
    const std::shared_ptr<reze::ObjectRec>& shared() const { return rec_; }

private:
    std::shared_ptr<reze::ObjectRec> rec_;
};

// Stable identity of a host object that outlives its handles' copies.
class MObjectHandle {
public:
    MObjectHandle() = default;
    MObjectHandle(const MObject& o) : obj_(o) {}
    MObject object() const { return obj_; }
    const MObject& objectRef() const { return obj_; }
    bool isValid() const;
    bool isAlive() const { return !obj_.isNull(); }
    unsigned int hashCode() const;
    bool operator==(const MObject& o) const { return obj_ == o; }

private:
    MObject obj_;
};
