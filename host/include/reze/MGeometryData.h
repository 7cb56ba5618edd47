/*
 * Carries one packed float array together with what it describes and how many floats make up an
 * element.
 */
#pragma once
// One array of a geometry the hardware renderer hands out (positions, normals, ...).
#include <vector>

class MGeometryData {
public:
    enum ElementType { kPosition = 0, kNormal, kTexCoord, kColor, kWeight, kTangent, kBinormal, kUserData };
    enum ElementSize { kOne = 1, kTwo, kThree, kFour };
    enum ElementDataType { kFloat = 0, kDouble, kChar, kUnsignedChar, kInt32, kUnsignedInt32 };

    MGeometryData() = default;
    // Takes the values by value and moves them in, so a caller that passes a temporary avoids
    // copying the buffer.
    MGeometryData(ElementType type, ElementSize size, std::vector<float> values)
        : type_(type), size_(size), values_(std::move(values)) {}

    ElementType elementType() const { return type_; }
    ElementSize elementSize() const { return size_; }
    ElementDataType dataType() const { return kFloat; }
    // 12 floats of size kThree give 4 elements; a remainder is dropped by the integer division.
    // The test keeps a size of 0 from dividing.
    unsigned int elementCount() const { return size_ ? (unsigned int)(values_.size() / size_) : 0u; }
    // The elements, packed: elementSize floats per element.
    void* data() const { return const_cast<float*>(values_.data()); }

private:
    ElementType type_ = kPosition;
    ElementSize size_ = kThree;
    std::vector<float> values_;
};
