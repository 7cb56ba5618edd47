#pragma once

// A sculpt node stand-in bound to a 2 x 2 host grid with UVs and a sculpt
// delta, the user's icon directory, and readers of the icon files, for the
// tests of the host target classes.

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <dirent.h>
#include <set>
#include <string>
#include <vector>

#include <reze/MFnMesh.h>
#include <reze/MImage.h>
#include <reze/MPointArray.h>
#include <reze/MSelectionList.h>

#include "core/engine/tests/TestNode.h"
#include "core/foundation/KChunkStream.h"
#include "reze/binding/MKGeomDelta.h"
#include "reze/binding/MKMeshObject.h"
#include "reze/binding/tests/BindingFixtures.h"

namespace binding_test {

class TargetTest : public HostTest {
protected:
    void TearDown() override
    {
        delete node.GetMorphDelta();
        *node.MorphDeltaRef() = nullptr;
        if (node.GetMeshObject()) node.ReleaseMeshObject();
    }

    // Binds a sculpt object read from a 2 x 2 grid (UVs = positions / 2) and
    // gives the node a sculpt delta with `levels` levels.
    void BindGrid(int levels = 1)
    {
        input = MakeMesh(Grid(2));
        AddVertexUVs(input, "map1", 0.5f);
        MKMeshObject* object = new MKMeshObject(&node, input);
        ASSERT_EQ(0, node.SetMeshObject(object));
        MKSubdivMesh source(*object->GetHostMesh());
        while (source.GetLevelCount() < levels)
            if (!source.Subdivide(false, false)) break;
        *node.MorphDeltaRef() = new MKGeomDelta(&node, source);
    }

    std::string IconDir()
    {
        std::string dir;
        session.mel("internalVar -userBitmapsDir", &dir);
        return dir;
    }

    static std::set<std::string> FilesIn(const std::string& dir)
    {
        std::set<std::string> names;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) names.insert(e->d_name);
            closedir(d);
        }
        return names;
    }

    static bool Exists(const std::string& path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }

    // The icon file's pixels (RGBA, row 0 at the bottom); empty when unreadable.
    std::vector<uint8_t> ReadIcon(const std::string& name)
    {
        MImage image;
        if (!image.readFromFile((IconDir() + name + ".png").c_str())) return {};
        unsigned w = 0, h = 0;
        image.getSize(w, h);
        const uint8_t* p = image.pixels();
        return std::vector<uint8_t>(p, p + size_t(w) * h * 4);
    }

    // A 64 x 64 picture whose pixel k has red k % 256, green 7, blue 9 and
    // alpha 200.
    static std::vector<uint8_t> Pattern()
    {
        std::vector<uint8_t> p(64 * 64 * 4);
        for (size_t k = 0; k < 64 * 64; ++k) {
            p[4 * k] = uint8_t(k % 256);
            p[4 * k + 1] = 7;
            p[4 * k + 2] = 9;
            p[4 * k + 3] = 200;
        }
        return p;
    }

    std::vector<std::string> Listed(const std::string& type)
    {
        std::vector<std::string> names;
        session.melArray("ls -type " + type, names);
        return names;
    }

    // The points of the one mesh that is not in before (empty when there is
    // not exactly one new mesh).
    MPointArray NewMeshPoints(const std::vector<std::string>& before)
    {
        std::vector<std::string> fresh;
        for (const std::string& m : Listed("mesh"))
            if (std::find(before.begin(), before.end(), m) == before.end()) fresh.push_back(m);
        MPointArray points;
        MSelectionList list;
        MObject shape;
        if (fresh.size() == 1 && list.add(fresh[0].c_str()) && list.getDependNode(0, shape))
            MFnMesh(shape).getPoints(points);
        return points;
    }

    static std::vector<uint8_t> Bytes(const DorvantaSDK::KChunkStream& s)
    {
        const uint8_t* d = static_cast<const uint8_t*>(s.GetData());
        return std::vector<uint8_t>(d, d + s.GetSize());
    }

    DorvantaSDK::testing::TestNode node;
    MObject input;
};

}  // namespace binding_test
