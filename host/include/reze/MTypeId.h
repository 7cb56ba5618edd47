/*
 * Wraps one unsigned value. The two-part constructor keeps the low 8 bits of id: (0x12, 0x345)
 * gives 0x1245.
 */
#pragma once
// 32-bit identifier of a node or data type.

class MTypeId {
public:
    MTypeId() = default;
    MTypeId(unsigned int id) : id_(id) {}
    MTypeId(unsigned int prefix, unsigned int id) : id_((prefix << 8) | (id & 0xff)) {}
    unsigned int id() const { return id_; }
    bool operator==(const MTypeId& o) const { return id_ == o.id_; }
    bool operator!=(const MTypeId& o) const { return id_ != o.id_; }

private:
    unsigned int id_ = 0;
};
