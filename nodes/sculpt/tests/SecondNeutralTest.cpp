// The second neutral (taken at the tool's start from the pre-deformation input) is made from the
// sculpt delta plus the difference between the base positions and the pre-deformation ones, and
// the delta's own values are put back afterwards. On a plane large enough for that work to be
// split over the workers, the second neutral's store is the one the work on one thread made (its
// fingerprint taken before the split) and the delta is put back exactly.
#include <cstdint>
#include "core/engine/KNode.h"
#include "core/morph/KMorphTarget.h"
#include "nodes/sculpt/tests/SavedStateFixture.h"

using namespace sculpttest;

namespace {

struct SecondNeutral : ContentNodes {
    void SetUp() override {
        ContentNodes::SetUp();
        for (const char* proc : {"MorvekUpdateNeutral", "MorvekUpdateGrpSwatches", "MorvekUpdatePoseSwatches"})
            run(std::string("global proc ") + proc + "() {}");
    }
};

uint64_t Fingerprint(uint64_t hash, const void* data, size_t bytes) {
    const unsigned char* b = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i) hash = (hash ^ b[i]) * 1099511628211ull;
    return hash;
}

}  // namespace

TEST_F(SecondNeutral, StoreOfALargePlaneKeepsItsBytes) {
    using DorvantaSDK::KPoint3;
    run("file -f -new");
    // 22,801 vertices; the pre-deformation input is wider, so every base position moves.
    run("polyPlane -w 2 -h 2 -sx 150 -sy 150 -n plane");
    run("polyPlane -w 2.5 -h 2 -sx 150 -sy 150 -n wide");
    MorvekNode2& n = bound("n");
    run("connectAttr planeShape.outMesh n.inputGeom; connectAttr wideShape.outMesh n.inputGeomPreDef");
    DorvantaSDK::KSubdivMesh* d = n.GetDeltaMesh();
    ASSERT_NE(d, nullptr);
    const int all = d->GetVertCount();
    ASSERT_EQ(all, 151 * 151);
    auto sculpted = [](int i) { return KPoint3(0.001f * float(i % 97), -0.002f * float(i % 13), 0.0005f * float(i % 7)); };
    for (int i = 0; i < all; ++i) d->SetGlobalVert(i, sculpted(i));

    code("n", 183);
    code("n", 185);

    // The delta is as it was sculpted.
    int moved = 0;
    for (int i = 0; i < all; ++i) moved += !(d->GetGlobalVert(i) == sculpted(i));
    EXPECT_EQ(moved, 0);

    const DorvantaSDK::KMorphTarget* t = n.GetNeutralCTarget();
    ASSERT_NE(t, nullptr);
    ASSERT_FALSE(t->GetDeltas().empty());
    uint64_t hash = 1469598103934665603ull;
    hash = Fingerprint(hash, t->GetDeltaMap().data(), t->GetDeltaMap().size() * sizeof(int));
    hash = Fingerprint(hash, t->GetDeltas().data(), t->GetDeltas().size() * sizeof(KPoint3));
    hash = Fingerprint(hash, t->GetProxyMap().data(), t->GetProxyMap().size() * sizeof(int));
    hash = Fingerprint(hash, t->GetProxyDeltas().data(), t->GetProxyDeltas().size() * sizeof(KPoint3));
    if (t->GetBaseVerts()) hash = Fingerprint(hash, t->GetBaseVerts(), size_t(t->GetBaseVertCount()) * sizeof(KPoint3));
    EXPECT_EQ(hash, 0x6589bc60f0000081ull) << std::hex << hash;
}
