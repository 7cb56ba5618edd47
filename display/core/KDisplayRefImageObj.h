#pragma once
// The shown reference picture as a frame floating in front of the camera: the host side supplies
// the frame (axis, right, up, centre); the node turns it by its "refimageRot" and sizes it by its
// "refimageSize" in world units. Main thread only.
#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

class KNode;

class KDisplayRefImageObj {
public:
    explicit KDisplayRefImageObj(KNode* node) : node(node) {}
    virtual ~KDisplayRefImageObj() = default;

    virtual KPoint3 GetAxis() = 0;
    virtual KPoint3 GetRight() = 0;
    virtual KPoint3 GetUp() = 0;
    virtual KPoint3 GetCenter() = 0;

    // Corner k (0 to 3: (+, +), (+, -), (-, -), (-, +) along right and up) of the frame; any
    // other index gives the centre. Half-sizes (10, 10) without a node.
    KPoint3 GetCorner(int k);

    KNode* GetNode() const { return node; }
    void SetNode(KNode* n) { node = n; }

protected:
    KNode* node;

private:
    KDisplayRefImageObj(const KDisplayRefImageObj&) = delete;
    KDisplayRefImageObj& operator=(const KDisplayRefImageObj&) = delete;
};

}  // namespace DorvantaSDK
