#pragma once

// A host node that makes what the node classes make (group controls, the
// colour delta) bound to a 2 x 2 host grid with UVs, for the tests of the
// node's content, pose skin and saved state.

#include <memory>
#include <string>
#include <vector>

#include "core/foundation/KChunkStream.h"
#include "core/morph/KGroupControl.h"
#include "core/morph/KMusterMorphControl.h"
#include "reze/binding/MKColorDelta.h"
#include "reze/binding/tests/BindingFixtures.h"
#include "reze/binding/tests/HostNode.h"

namespace binding_test {

class ContentNode : public HostNode {
public:
    bool CreateColorDelta(MObject& hostMesh, int) override
    {
        *ColorDeltaRef() = new MKColorDelta(this, hostMesh);
        return true;
    }
    DorvantaSDK::KGroupControl* createGroupControl() override { return new DorvantaSDK::KGroupControl(this); }
    // The two master tracks older data carried.
    void GiveLegacyTracks()
    {
        legacyTrackControl1 = new DorvantaSDK::KMusterMorphControl(this);
        legacyTrackControl2 = new DorvantaSDK::KMusterMorphControl(this);
    }
};

class ContentTest : public HostTest {
protected:
    void SetUp() override
    {
        input = MakeMesh(Grid(2));
        AddVertexUVs(input, "map1", 0.5f);
    }
    // A node bound to the grid, with the default content when asked.
    std::unique_ptr<ContentNode> MakeNode(bool defaults = true)
    {
        std::unique_ptr<ContentNode> node(new ContentNode);
        node->InitFromMesh(input, defaults);
        return node;
    }
    // The node's saved state as bytes (empty when the write failed).
    static std::vector<unsigned char> Save(MKNode& node)
    {
        DorvantaSDK::KChunkStream s;
        s.BeginWrite();
        if (node.WriteTo(s) != 0) return {};
        s.EndWrite();
        return std::vector<unsigned char>(s.GetData(), s.GetData() + s.GetSize());
    }
    // Reads saved bytes into the node; the reader's code.
    static int Load(MKNode& node, const std::vector<unsigned char>& bytes)
    {
        DorvantaSDK::KChunkStream s;
        if (s.Resize(static_cast<uint32_t>(bytes.size())) != 0) return -1;
        std::copy(bytes.begin(), bytes.end(), s.GetData());
        const int rc = s.BeginRead();
        if (rc) return rc;
        return node.ReadFrom(s);
    }

    MObject input;
};

}  // namespace binding_test
