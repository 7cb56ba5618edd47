// Values and element indices a plug cannot keep: refused where they are given (setAttr, a scene
// file) with an error, never stored, wrapped or saved into a scene that cannot be opened again; and
// hooks added while the session ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>
#include "core/Host.h"
#include "testing/HostSession.h"

namespace {

using reze::testing::HostSession;

class BadValuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = ::testing::TempDir();
        ASSERT_TRUE(s.mel("polyPlane -n base; deformer -type blendShape base")) << s.lastError();
    }
    std::string get(const std::string& plug) {
        std::string out;
        EXPECT_TRUE(s.mel("getAttr " + plug, &out)) << s.lastError();
        return out;
    }
    HostSession s;
    std::string dir;
};

// A float attribute, alone or an array element, takes no infinity, no NaN and no double past the
// float range: setAttr fails naming the value and the attribute keeps its value. The largest float
// is taken.
TEST_F(BadValuesTest, SetAttrRefusesWhatAFloatCannotHold) {
    ASSERT_TRUE(s.mel("setAttr blendShape1.envelope 0.5; setAttr blendShape1.weight[2] 0.25"));
    for (const char* plug : {"blendShape1.envelope", "blendShape1.weight[2]", "blendShape1.weight[7]"})
        for (const char* value : {"nan", "inf", "1e39", "-1e39", "3.5e38"}) {
            s.clearJournal();
            EXPECT_FALSE(s.mel(std::string("setAttr ") + plug + " " + value)) << plug << " " << value;
            EXPECT_EQ(0u, s.lastError().find("setAttr: Error reading data element number 1: ")) << s.lastError();
        }
    EXPECT_EQ("0.5", get("blendShape1.envelope"));
    EXPECT_EQ("0.25", get("blendShape1.weight[2]"));
    EXPECT_EQ("1", get("-size blendShape1.weight"));
    ASSERT_TRUE(s.mel("setAttr blendShape1.weight[2] -3.4e38")) << s.lastError();
    EXPECT_EQ(-3.4e38f, std::stof(get("blendShape1.weight[2]")));
}

// A scene file whose float value a float cannot hold is refused, naming the file and the value,
// and the open scene stays.
TEST_F(BadValuesTest, SceneWithAValueAFloatCannotHoldIsRefused) {
    const std::string path = dir + "badfloat.rza";
    ASSERT_TRUE(s.mel("setAttr blendShape1.weight[0] 0.125; file -rename \"" + path + "\"; file -save")) << s.lastError();
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const size_t at = text.find("0.125");
    ASSERT_NE(std::string::npos, at);
    int n = 0;
    const std::pair<std::string, std::string> cases[] = {{"inf", "inf"}, {"-inf", "-inf"}, {"nan(0x8000000000000)", "nan"}, {"1e39", "1e+39"}, {"-1e39", "-1e+39"}};
    for (const auto& [value, shown] : cases) {
        std::string bad = text;
        bad.replace(at, 5, value);
        const std::string badPath = dir + "badfloat_" + std::to_string(n++) + ".rza";
        std::ofstream(badPath, std::ios::binary) << bad;
        s.clearJournal();
        EXPECT_FALSE(s.mel("file -f -open \"" + badPath + "\"")) << value;
        const std::string err = s.lastError();
        EXPECT_NE(std::string::npos, err.find(badPath)) << err;
        EXPECT_NE(std::string::npos, err.find("the value " + shown + " of blendShape1.weight[0] does not fit")) << err;
        EXPECT_EQ("0.125", get("blendShape1.weight[0]"));
        std::remove(badPath.c_str());
    }
    std::remove(path.c_str());
}

// Element indices are whole numbers up to the largest int. One past it (or one that wraps to 0 in
// 32 bits) is refused with an error naming the index, and no element is made or changed; the
// largest index is taken, saved and opened again from both kinds of scene file.
TEST_F(BadValuesTest, ElementIndicesBeyondTheLargestIntAreRefusedAndTheRestSurviveASave) {
    ASSERT_TRUE(s.mel("setAttr blendShape1.weight[0] 0.25"));
    for (const char* index : {"4294967296", "4294967295", "2147483648", "99999999999999999999"}) {
        const std::string plug = std::string("blendShape1.weight[") + index + "]";
        s.clearJournal();
        EXPECT_FALSE(s.mel("setAttr " + plug + " 0.77")) << index;
        EXPECT_EQ("setAttr: The index " + std::string(index) + " in " + plug + " is out of range (0 to 2147483647).",
                  s.lastError());
        EXPECT_FALSE(s.mel("getAttr " + plug)) << index;
    }
    EXPECT_EQ("0.25", get("blendShape1.weight[0]"));
    EXPECT_EQ("1", get("-size blendShape1.weight"));

    ASSERT_TRUE(s.mel("setAttr blendShape1.weight[1000000000] 0.5; setAttr blendShape1.weight[2147483647] 0.75"))
        << s.lastError();
    for (const char* ext : {".rza", ".rzb"}) {
        const std::string path = dir + "indices" + ext;
        ASSERT_TRUE(s.mel("file -rename \"" + path + "\"; file -save")) << s.lastError();
        ASSERT_TRUE(s.mel("file -f -new; file -f -open \"" + path + "\"")) << ext << ": " << s.lastError();
        EXPECT_EQ("0.25", get("blendShape1.weight[0]")) << ext;
        EXPECT_EQ("0.5", get("blendShape1.weight[1000000000]")) << ext;
        EXPECT_EQ("0.75", get("blendShape1.weight[2147483647]")) << ext;
        std::remove(path.c_str());
    }
}

// A hook that adds hooks while the session ends (a tool switched off at the end registers its
// clean-up) does not run from freed storage; the hooks it adds run too.
TEST(SessionEnd, HooksAddedWhileTheSessionEndsRun) {
    int ran = 0;
    {
        HostSession s;
        reze::Host* h = &s.host();
        h->shutdownHooks.push_back([h, &ran] {
            for (int i = 0; i < 40; ++i) h->shutdownHooks.push_back([&ran] { ++ran; });
            ++ran;
        });
        h->shutdownHooks.push_back([&ran] { ++ran; });
    }
    EXPECT_EQ(42, ran);
}

}  // namespace

namespace {

// A mesh point, UV or vertex a float cannot hold as a finite number, from each file the host reads
// meshes from: an OBJ import names the file, the line and the value; a scene names the file, the
// shape and the point. The file is refused and the scene stays as it was.
TEST_F(BadValuesTest, MeshValuesAFloatCannotHoldAreRefused) {
    // A scene whose cube's first point is replaced by the row's words.
    const std::string saved = dir + "cube_points.rza";
    ASSERT_TRUE(s.mel("polyCube -n box; file -rename \"" + saved + "\"; file -save")) << s.lastError();
    std::string text;
    {
        std::ifstream in(saved, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const size_t points = text.find("-points 8 ");
    ASSERT_NE(std::string::npos, points);
    const size_t first = points + 10, end = text.find(' ', first);
    const std::string x = text.substr(first, end - first);
    std::string before;
    ASSERT_TRUE(s.mel("size(`ls -type mesh`)", &before));

    struct Row {
        std::string name, contents, how, words;
    };
    const std::string quad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
    const std::vector<Row> rows = {
        {"big.obj", "v 0 0 0\nv 1e39 0 0\nv 1 1 0\nf 1 2 3\n", "-import", ":2: the value 1e+39 does not fit a float"},
        {"low.obj", quad + "v 0 -1e300 0\nf 1 2 3\n", "-import", ":5: the value -1e+300 does not fit a float"},
        {"uv.obj", quad + "vt 0 0\nvt 1e39 0\nvt 1 1\nf 1/1 2/2 3/3\n", "-import",
         ":6: the value 1e+39 does not fit a float"},
        {"inf.rza", "inf", "-f -open", "the point 0 (inf, "},
        {"big.rza", "1e39", "-f -open", "the point 0 (1e+39, "},
        {"huge.rza", "-1e300", "-import", "the point 0 (-1e+300, "},
    };
    for (const Row& row : rows) {
        const std::string path = dir + "unfit_" + row.name;
        std::string contents = row.contents;
        if (path.compare(path.size() - 4, 4, ".rza") == 0) contents = std::string(text).replace(first, x.size(), row.contents);
        std::ofstream(path, std::ios::binary) << contents;
        s.clearJournal();
        EXPECT_FALSE(s.mel("file " + row.how + " \"" + path + "\"")) << row.name;
        const std::string err = s.lastError();
        EXPECT_NE(std::string::npos, err.find(path)) << err;
        if (row.how == "-import" && row.name.find(".obj") != std::string::npos) {
            EXPECT_EQ("file: " + path + row.words, err);
        } else {
            EXPECT_NE(std::string::npos, err.find(row.words + "-0.5, 0.5) of boxShape does not fit a float")) << err;
        }
        std::remove(path.c_str());
    }
    std::string meshes;
    EXPECT_TRUE(s.mel("size(`ls -type mesh`)", &meshes));
    EXPECT_EQ(before, meshes);
    std::remove(saved.c_str());
}

}  // namespace
