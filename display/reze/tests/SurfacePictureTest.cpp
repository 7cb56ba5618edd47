// The surface drawn through the stand-in's view as the host draws it:
// shadows off and on, with occlusion, with a dynamic mask, each compared
// with its reference picture; every draw request leaves the GL state as it
// found it.
#include <gtest/gtest.h>

#include "display/reze/NormalDotMask.h"
#include "display/reze/tests/SurfaceFixture.h"

using namespace morvek_test;

namespace {

class SurfacePicture : public SurfaceTest {
protected:
    // Runs one request pass of the UI with every draw between two snapshots of the GL state.
    void ExpectDrawsKeepTheState()
    {
        std::vector<MDrawRequest> requests;
        Tokens(&requests);
        ASSERT_FALSE(requests.empty());
        for (const MDrawRequest& r : requests) {
            const GLSnapshot before = GLSnapshot::Take();
            ui.draw(r, view);
            EXPECT_EQ(before.Diff(GLSnapshot::Take()), "") << "token " << r.token();
        }
    }
};

TEST_F(SurfacePicture, ShadedWithoutShadows)
{
    Connect();
    ExpectDrawsKeepTheState();
    MImage picture = Picture();
    ExpectLikeReference(picture, "surface_shaded.png");
}

TEST_F(SurfacePicture, ShadedWithShadows)
{
    Connect();
    node->settings.useShadow = true;
    node->settings.shadowFilter = 3;
    ExpectDrawsKeepTheState();
    MImage picture = Picture();
    ExpectLikeReference(picture, "surface_shadow.png");
}

TEST_F(SurfacePicture, ShadedWithOcclusionAndIsoLines)
{
    Connect();
    node->settings.useSSAO = true;
    node->settings.displayMode = 3;
    ExpectDrawsKeepTheState();
    MImage picture = Picture();
    ExpectLikeReference(picture, "surface_ssao.png");
}

TEST_F(SurfacePicture, ShadedWithADynamicMask)
{
    node->GetDynMasks().push_back(new NormalDotMask);
    node->settings.dynMasksOn = true;
    node->settings.dynMaksCeiling = 0.3f;
    node->settings.dynMaskAzm = -85;
    Connect();
    ExpectDrawsKeepTheState();
    MImage picture = Picture();
    ExpectLikeReference(picture, "surface_dynmask.png");
}

}  // namespace
