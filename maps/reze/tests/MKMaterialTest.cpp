// Paint materials on a host mesh: which texture each shading group gets for
// a channel, the warnings about pictures that cannot be painted (once per
// file), and the shading-network queries behind them.
#include <reze/MSelectionList.h>

#include "core/engine/tests/TestNode.h"
#include "maps/reze/MKMaterial.h"
#include "maps/reze/MKMaterialSet.h"
#include "maps/reze/MKTexture.h"
#include "reze/binding/MKMeshObject.h"
#include "reze/binding/MKNode.h"
#include "reze/binding/MKPreferences.h"
#include "reze/binding/tests/PreferenceProcs.h"
#include "reze/binding/MUVSubdivChannel.h"
#include "reze/util/ShadingTextures.h"
#include "maps/reze/tests/HostFixture.h"

using DorvantaSDK::testing::TestNode;
using reze::testing::Line;
using namespace morvek_test;

namespace {

// Gives back a default MObject when no node has that name, because the add then fails and
// getDependNode is skipped.
MObject Node(const std::string& name)
{
    MSelectionList l;
    MObject o;
    if (l.add(name.c_str())) l.getDependNode(0, o);
    return o;
}

// A plane with a lambert of its own; the defaults of the process-wide
// settings are restored after each test.
class MaterialTest : public HostTest {
protected:
    // HostTest's constructor has already opened the session, so MEL can run in this body. A
    // constructor cannot use gtest's ASSERT macros, hence the EXPECT. The 4 x 2 default size is
    // not square and is smaller than the 8 x 4 picture used below, so a swapped or wrongly chosen
    // size shows up. Emptying loadFailures and readOnly makes the warnings that come once per file
    // due again in each test.
    MaterialTest() : HostTest("material")
    {
        EXPECT_TRUE(session->mel("polyPlane -n pl -sx 1 -sy 1; createAndAssignShader lambert pl;"));
        settings.defaultTextureWidth = 4;
        settings.defaultTextureHeight = 2;
        MKPrefs::sampleTextures = 1;
        settings.loadFailures.clear();
        settings.readOnly.clear();
    }
    // Runs before HostTest's destructor. The settings and MKPrefs::sampleTextures outlive the
    // fixture, so a test that turns sampling off would otherwise change the tests after it.
    ~MaterialTest() override
    {
        settings = MKPaintTextureSettings();
        MKPrefs::sampleTextures = 1;
    }
    // A file texture on the lambert's colour, reading path.
    void FileOnColour(const std::string& path)
    {
        // The path goes into a quoted MEL string without escaping, so it must hold no quote or
        // backslash. The node name tex matters too, since the expected warnings quote it. A failed
        // ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(session->mel("createNode file -n tex; setAttr -type \"string\" tex.fileTextureName \"" + path +
                                 "\"; connectAttr tex.outColor lambert1.color;"));
    }
    std::vector<std::string> Warnings() const { return session->lines(Line::kWarning); }
    // Null means either that the group has no material or that the material has no texture in slot
    // 0; tests that must tell these apart also check GetMaterialCount.
    MKTexture* TextureOf(MKMaterialSet& set, int group)
    {
        auto* m = set.GetMaterialForGroup(group);
        return m ? static_cast<MKTexture*>(m->GetTexture(0)) : nullptr;
    }

    // A reference to the process-wide object, not a copy: what a test sets here is what the
    // material code reads.
    MKPaintTextureSettings& settings = PaintTextureSettings();
    TestNode node;
};

// The blank takes its size from the settings and its first byte from the channel: 185 for diffuse,
// 0 for transparency and ambient. Its fourth byte is 0 and its file name is empty, and having no
// texture is not counted as a load failure.
TEST_F(MaterialTest, AChannelWithoutATextureGetsABlankOfTheDefaultSize)
{
    struct Row {
        int channel;
        bool textured;
        unsigned char value;
    } rows[] = {{kChannelDiffuse, true, 185}, {kChannelTransparency, true, 0}, {kChannelAmbient, true, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.channel);
        MKMaterialSet set(kLoadPainted, row.channel, &node, Node("plShape"));
        ASSERT_EQ(set.GetMaterialCount(), 1);
        MKTexture* t = TextureOf(set, 0);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetWidth(), 4);
        EXPECT_EQ(t->GetHeight(), 2);
        EXPECT_EQ(t->GetPixels()[0], row.value);
        EXPECT_EQ(t->GetPixels()[3], 0);
        EXPECT_STREQ(t->GetFileName(), "");
        EXPECT_FALSE(settings.textureLoadFailed);
    }
    // A lambert has no specular colour: no material, the group is listed.
    MKMaterialSet specular(kLoadPainted, kChannelSpecular, &node, Node("plShape"));
    EXPECT_EQ(specular.GetMaterialCount(), 0);
    EXPECT_EQ(specular.GetUntexturedGroups(), std::vector<int>{0});
    EXPECT_EQ(specular.GetMaterialForGroup(0), nullptr);

    // Nothing downstream that is a mesh: an empty set.
    ASSERT_TRUE(session->mel("createNode transform -n lone;"));
    MKMaterialSet none(kLoadPainted, kChannelDiffuse, &node, Node("lone"));
    EXPECT_EQ(none.GetMaterialCount(), 0);
    // With no shading group there is none that lacks a texture, so the answer is true. The plane
    // has one group without a file texture, which makes it false.
    EXPECT_TRUE(HasChannelTextures(Node("lone"), kChannelDiffuse));
    EXPECT_FALSE(HasChannelTextures(Node("plShape"), kChannelDiffuse));
}

TEST_F(MaterialTest, APaintableFileIsLoadedWithItsNameAndUVSet)
{
    // The picture is 8 x 4 while the defaults are 4 x 2, so a width of 8 below proves that the
    // file was loaded rather than replaced by a blank.
    const std::string path = dirs.dir + "skin.png";
    WriteSolidPng(path, 8, 4, 10, 20, 30, 255);
    FileOnColour(path);
    // The chooser takes the set name from a string connection. A second file node serves merely as
    // the source of the string "paint", so only tex feeds the lambert's colour.
    ASSERT_TRUE(session->mel("createNode uvChooser -n ch; createNode file -n setName;"
                             "setAttr -type \"string\" setName.fileTextureName \"paint\";"
                             "connectAttr setName.fileTextureName ch.uvSets[0]; connectAttr ch.outUv tex.uvCoord;"));
    MString file, uvSet;
    // The query starts from the shading group, lambert1SG, not from the shape or the lambert. The
    // UV set comes from the chooser upstream of tex.
    ASSERT_TRUE(GetDiffuseTextureFile(Node("lambert1SG"), file, uvSet));
    EXPECT_EQ(file, path.c_str());
    EXPECT_EQ(uvSet, "paint");
    EXPECT_TRUE(HasChannelTextures(Node("plShape"), kChannelDiffuse));

    // A named set is found among the mesh object's UV channels by name;
    // without the name there, or without a mesh object, it is set 0.
    for (bool withObject : {false, true}) {
        // The pass without a mesh object must come first, because the object bound in the second
        // pass stays on the node until it is released after the loop.
        SCOPED_TRACE(withObject);
        if (withObject) {
            auto* object = new MKMeshObject(&node, Node("plShape"));
            // Both channels are renamed copies of channel 0 and are appended in this order, so
            // "second" becomes 1 and "paint" becomes 2. The extra channel in between shows that
            // the lookup goes by name and does not just take the first added one.
            for (const char* name : {"second", "paint"}) {
                auto* channel = new MUVSubdivChannel(*object->UVChannelAt(0));
                channel->SetName(name);
                object->AddUVChannel(channel);
            }
            ASSERT_EQ(node.SetMeshObject(object), DorvantaSDK::KNode::eBound);
            EXPECT_EQ(UVSetIndexOf(&node, "paint"), 2);
            EXPECT_EQ(UVSetIndexOf(&node, "missing"), 0);
        }
        MKMaterialSet set(kLoadPainted, kChannelDiffuse, &node, Node("plShape"));
        MKTexture* t = TextureOf(set, 0);
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t->GetFileName(), path.c_str());
        EXPECT_EQ(t->GetWidth(), 8);
        EXPECT_EQ(t->GetUVChannel(), withObject ? 2 : 0);
    }
    // Each material set went out of scope at the end of its pass, so none still exists when the
    // mesh object goes.
    node.ReleaseMeshObject();
    EXPECT_TRUE(Warnings().empty());
}

// The picture is never written to disk. With sampling off there is no fallback, so the group gets
// no material at all, not even the blank that an unconnected channel gets. Only the journal is
// cleared between the builds, and the second must still give both warnings, first for the path and
// then for the node.
TEST_F(MaterialTest, AMissingPictureWarnsEveryTimeWhenNothingIsSampled)
{
    const std::string path = dirs.dir + "gone.png";
    FileOnColour(path);
    MKPrefs::sampleTextures = 0;
    for (int build = 0; build < 2; ++build) {
        SCOPED_TRACE(build);
        session->clearJournal();
        MKMaterialSet set(kLoadPainted, kChannelDiffuse, &node, Node("plShape"));
        EXPECT_EQ(set.GetMaterialCount(), 0);
        EXPECT_TRUE(settings.textureLoadFailed);
        EXPECT_EQ(Warnings(), (std::vector<std::string>{"MKMaterial: can not load texture " + path,
                                                        "MKMaterial: can not load texture from node tex"}));
    }
}

// Whether a picture that cannot be read is sampled is the user's sample-textures preference, as
// the node's preference read stores it ("MorvekGetDoSampPref", any non-zero answer).
TEST_F(MaterialTest, TheSampleTexturesPreferenceDecidesWhetherAnUnreadablePictureIsSampled)
{
    const std::string path = dirs.dir + "gone.png";
    FileOnColour(path);
    // Going back to 0 after 1 shows that the preference is read afresh each time and that an
    // earlier 1 does not stick.
    for (int preference : {0, 1, 0}) {
        SCOPED_TRACE(preference);
        ASSERT_TRUE(session->mel(binding_test::PreferenceProcsMel({{"MorvekGetDoSampPref", preference}})));
        ASSERT_TRUE(MKNode::ReadPrefs());
        // Without clearing these two lists, a file already warned about in an earlier pass could
        // stay silent, and the check on warnings would then say nothing about the preference.
        settings.loadFailures.clear();
        settings.readOnly.clear();
        session->clearJournal();
        MKMaterialSet set(kLoadPainted, kChannelDiffuse, &node, Node("plShape"));
        // Either message proves that sampling was attempted. The test does not depend on whether
        // the host manages to sample a node whose picture is missing.
        const bool sampledOrTried =
            session->saw(Line::kWarning, "MKMaterial: texture was created by sampling the node tex") ||
            session->saw(Line::kWarning, "MKMaterial: can not sample texture tex");
        EXPECT_EQ(sampledOrTried, preference != 0);
        if (!preference) {
            EXPECT_EQ(set.GetMaterialCount(), 0);
        }
    }
}

TEST_F(MaterialTest, ATransformedPlacementIsSampledReadOnlyAndWarnedOnce)
{
    const std::string path = dirs.dir + "tiles.png";
    WriteSolidPng(path, 4, 4, 200, 100, 50, 255);
    FileOnColour(path);
    ASSERT_TRUE(session->mel("setAttr tex.repeatUV 2 2;"));
    // Sampling because of a placement does not depend on this preference: it is off here, yet the
    // texture is still sampled.
    MKPrefs::sampleTextures = 0;
    const std::vector<std::string> first = {
        "Dorvanta: Some transformation is applied to file texture tex, probably by place2dTexture node.",
        "Can't paint it correctly. Read only sampled texture will be created.",
        "If you want to paint this texture clear these transformation and try again.",
        "MKMaterial: texture was created by sampling the node tex. You will not be able to save it."};
    // The second build gets the same sampled texture but must add no warning. The picture is 4 x
    // 4, so the height of 2 shows that the sample takes the default size, and the empty file name
    // keeps it from being tied to tiles.png.
    for (int build = 0; build < 2; ++build) {
        SCOPED_TRACE(build);
        session->clearJournal();
        MKMaterialSet set(kLoadPainted, kChannelDiffuse, &node, Node("plShape"));
        MKTexture* t = TextureOf(set, 0);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetWidth(), 4);
        EXPECT_EQ(t->GetHeight(), 2);
        EXPECT_STREQ(t->GetFileName(), "");
        EXPECT_EQ(t->GetPixels()[0], 200);
        EXPECT_EQ(Warnings(), build == 0 ? first : std::vector<std::string>{});
    }
    EXPECT_TRUE(GetPlace2dTextureParams(Node("tex")));
    ASSERT_TRUE(session->mel("setAttr tex.repeatUV 1 1;"));
    EXPECT_FALSE(GetPlace2dTextureParams(Node("tex")));
}

// The file could be loaded directly, but kLoadShown samples it all the same: the file name is
// empty, and the width of 640 comes from neither the 4 x 4 picture nor the 4 x 2 defaults.
TEST_F(MaterialTest, ShownTexturesAreSampledQuietly)
{
    const std::string path = dirs.dir + "shown.png";
    WriteSolidPng(path, 4, 4, 0, 255, 0, 255);
    FileOnColour(path);
    MKMaterialSet set(kLoadShown, kChannelDiffuse, &node, Node("plShape"));
    MKTexture* t = TextureOf(set, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetWidth(), 640);
    EXPECT_EQ(t->GetPixels()[1], 255);
    EXPECT_STREQ(t->GetFileName(), "");
    EXPECT_TRUE(Warnings().empty());
}

// Having a channel and having a file texture on it are separate answers: the lambert still has its
// colour, but the node feeding it is no file texture. Channel 5 lies outside 1 to 4 and so answers
// false.
TEST_F(MaterialTest, AColourFedByAnotherNodeGetsABlankTexture)
{
    ASSERT_TRUE(session->mel("createNode lambert -n other; connectAttr other.outColor lambert1.color;"));
    MObject texture;
    EXPECT_TRUE(HasChannel(kChannelDiffuse, Node("lambert1SG")));
    EXPECT_FALSE(GetChannelTexture(kChannelDiffuse, Node("lambert1SG"), texture));
    EXPECT_FALSE(HasChannelTextures(Node("plShape"), kChannelDiffuse));
    EXPECT_FALSE(HasChannel(5, Node("lambert1SG")));
    // Without a file texture on the channel the material paints a blank.
    MKMaterialSet set(kLoadPainted, kChannelDiffuse, &node, Node("plShape"));
    ASSERT_NE(TextureOf(set, 0), nullptr);
    EXPECT_EQ(TextureOf(set, 0)->GetPixels()[0], 185);
}

}  // namespace
