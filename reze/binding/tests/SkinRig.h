#pragma once
// A small skinned scene for the joint tests: a strip mesh along x, a chain of
// joints connected to a skin cluster's influence matrices with their bind
// matrices, weights set per vertex, and a core engine node over the same
// vertices, so that the per-vertex maps line up with the node's base mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <reze/MDagPath.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMatrixData.h>
#include <reze/MFnMesh.h>
#include <reze/MIntArray.h>
#include <reze/MPlug.h>
#include <reze/MPointArray.h>
#include <reze/MSelectionList.h>

#include "core/engine/tests/EngineFixtures.h"
#include "core/morph/tests/PoseDoubles.h"
#include "testing/HostSession.h"

namespace skinrig {

using reze::testing::HostSession;
using reze::testing::Line;

inline MObject Node(const std::string& name)
{
    MSelectionList l;
    l.add(name.c_str());
    MObject o;
    l.getDependNode(0, o);
    return o;
}
inline MPlug Plug(const std::string& node, const char* attr) { return MFnDependencyNode(Node(node)).findPlug(attr); }

// The strip "arm": sx x sy quads over x in [-w/2, w/2]; skin cluster
// "skinCluster1" with the given joints (a chain along x, each placed at the
// given x) connected to matrix[0..n-1].
struct SkinRig {
    HostSession s;
    std::vector<std::string> joints;
    int vertCount = 0;

    void MakeStrip(int sx, int sy = 1, double width = 4.0)
    {
        ASSERT_TRUE(s.mel("polyPlane -n arm -w " + std::to_string(width) + " -h 1 -sx " + std::to_string(sx) +
                          " -sy " + std::to_string(sy)));
        vertCount = MFnMesh(Node("armShape")).numVertices();
        std::vector<std::string> out;
        ASSERT_TRUE(s.melArray("deformer -type skinCluster arm", out));
        ASSERT_EQ(out.at(0), "skinCluster1");
    }

    // A chain of joints, each the child of the one before, at the given world x.
    void MakeChain(const std::vector<std::string>& names, const std::vector<double>& xs)
    {
        std::string parent;
        double px = 0.0;
        for (size_t i = 0; i < names.size(); ++i) {
            std::string cmd = "createNode joint -n " + names[i];
            if (!parent.empty()) cmd += " -p " + parent;
            ASSERT_TRUE(s.mel(cmd));
            ASSERT_TRUE(s.mel("setAttr " + names[i] + ".translateX " + std::to_string(xs[i] - px)));
            parent = names[i];
            px = xs[i];
        }
    }

    // Connects the joint's world matrix to matrix[index] with its bind matrix.
    void Bind(const std::string& joint, int index)
    {
        ASSERT_TRUE(s.mel("connectAttr " + joint + ".worldMatrix[0] skinCluster1.matrix[" + std::to_string(index) +
                          "]"));
        MDagPath path;
        MDagPath::getAPathTo(Node(joint), path);
        MFnMatrixData d;
        ASSERT_TRUE(Plug("skinCluster1", "bindPreMatrix")
                        .elementByLogicalIndex(index)
                        .setValue(d.create(path.inclusiveMatrixInverse())));
        joints.push_back(joint);
    }

    // Shoulder, elbow and wrist at x = -2, 0 and 2, bound to matrix[0..2].
    void BindArm()
    {
        MakeChain({"shoulder", "elbow", "wrist"}, {-2.0, 0.0, 2.0});
        Bind("shoulder", 0);
        Bind("elbow", 1);
        Bind("wrist", 2);
    }

    void SetWeight(int vertex, int influence, double w)
    {
        ASSERT_TRUE(Plug("skinCluster1", "weightList")
                        .elementByLogicalIndex(vertex)
                        .child(0)
                        .elementByLogicalIndex(influence)
                        .setValue(w));
    }

    MObject Skin() const { return Node("skinCluster1"); }

    // The strip's vertex positions in the host's vertex order.
    std::vector<DorvantaSDK::KPoint3> Points() const
    {
        MPointArray p;
        MFnMesh(Node("armShape")).getPoints(p);
        std::vector<DorvantaSDK::KPoint3> out;
        for (unsigned int i = 0; i < p.length(); ++i) out.emplace_back((float)p[i].x, (float)p[i].y, (float)p[i].z);
        return out;
    }

    bool SawError(const std::string& text) const { return s.saw(Line::kError, text); }
    int Count(Line::Kind kind, const std::string& text) const
    {
        int n = 0;
        for (const std::string& l : s.lines(kind))
            if (l.find(text) != std::string::npos) ++n;
        return n;
    }
};

// A core engine whose base mesh is the host strip (same vertex order, each
// quad as two triangles) with a sculpt delta, ready for pose targets.
inline void BindNode(DorvantaSDK::testing::PoseNode& node, const MObject& shape)
{
    using namespace DorvantaSDK;
    MFnMesh fn(shape);
    MPointArray p;
    fn.getPoints(p);
    std::vector<KMeshFace> faces;
    for (int f = 0; f < fn.numPolygons(); ++f) {
        MIntArray loop;
        fn.getPolygonVertices(f, loop);
        for (unsigned int k = 1; k + 1 < loop.length(); ++k) {
            KMeshFace t = {};
            t.v[0] = loop[0], t.v[1] = loop[k], t.v[2] = loop[k + 1];
            t.id = (int)faces.size();
            faces.push_back(t);
        }
    }
    KMesh mesh((int)p.length(), (int)faces.size());
    for (unsigned int v = 0; v < p.length(); ++v) mesh.SetVert(v, KPoint3((float)p[v].x, (float)p[v].y, (float)p[v].z));
    for (size_t f = 0; f < faces.size(); ++f) mesh.SetFace((int)f, faces[f]);
    std::unique_ptr<DorvantaSDK::testing::TestMeshObject> object(new DorvantaSDK::testing::TestMeshObject(&node));
    object->SetMesh(new KSubdivMesh(mesh));
    object->StoreRestVerts();
    ASSERT_EQ(node.SetMeshObject(object.release()), 0);
    ASSERT_TRUE(node.CreateMorphDelta());
}

// A pose whose joints carry the given z rotations (by name) and whose offsets
// are the given per-vertex vectors.
inline DorvantaSDK::testing::TestPose* AddPose(DorvantaSDK::testing::PoseNode& node,
                                               const std::vector<std::pair<std::string, float>>& rotZ,
                                               const std::vector<DorvantaSDK::KPoint3>& offsets)
{
    using namespace DorvantaSDK;
    const int n = node.GetDeltaMesh()->GetLevelVertCount(0);
    KSubdivMesh work(*node.GetDeltaMesh());
    work.ZeroAllLevels();
    for (int v = 0; v < n && v < (int)offsets.size(); ++v) work.SetGlobalVert(v, offsets[v]);
    DorvantaSDK::testing::TestPose* pose = new DorvantaSDK::testing::TestPose(&node, n);
    EXPECT_TRUE(pose->SetFromSubdivMesh(&work));
    for (const auto& r : rotZ) DorvantaSDK::testing::AddJoint(*pose, r.first.c_str(), KPoint3(0.0f, 0.0f, r.second));
    node.GetPoses().push_back(pose);
    node.GetPosesC().push_back(pose);
    return pose;
}

} // namespace skinrig
