/*
 * Checks how patterns are selected, sampled, stored and reloaded, using test subclasses that need
 * no image files. TestPattern fills its blocks with numbers derived from the index, TestCollection
 * creates such patterns, and CountingListener remembers the pattern it was last told about. The
 * sampling tests compare returned values with indices worked out by hand. The persistence tests
 * write a collection or a hand-made chunk to a KChunkStream, switch the stream from writing to
 * reading, and inspect what comes back. A collection refuses to select a pattern that was not
 * built, so the selection tests build first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/engine/tests/TestNode.h"
#include "core/foundation/KChunkStream.h"
#include "maps/core/KPattern.h"
#include "maps/core/KPatternCollection.h"

using namespace DorvantaSDK;

namespace {

// A pattern whose "image" is built in memory: every block holds its own
// index, so a sampler's answer tells which element it read.
class TestPattern : public KPattern {
public:
    // Gives up before filling anything if allocation fails. The float blocks can hold the index
    // itself because the indices checked here, up to 2188920, stay below 2^24, where a float still
    // holds whole numbers exactly.
    bool Build()
    {
        if (!AllocateBlocks()) return false;
        for (int i = 0; i < kSwatchTexels; ++i) {
            swatch[i] = static_cast<float>(i);
            colorSwatch[i] = KPoint4(static_cast<float>(i), 0, 0, 1);
        }
        // A byte cannot hold the index, so it wraps at 251. That is prime, so the values do not
        // repeat in step with the 180-byte rows: byte 186 holds 186 and byte 10799 holds 6.
        for (unsigned i = 0; i < kPreviewBytes; ++i) previewSwatch[i] = static_cast<unsigned char>(i % 251);
        for (int i = 0; i < kMapTexels; ++i) {
            map[i] = static_cast<float>(i);
            colorMap[i] = KPoint4(static_cast<float>(i), 0, 0, 1);
        }
        return true;
    }
    void UploadTexture(float, const KPoint3*, KFalloffCache*) override {}
    // Any non-null "image" builds the indexed blocks.
    void BuildMaps(void* image) override
    {
        if (!image)
            Clear();
        else
            Build();
    }
    bool LoadFromFile() override
    {
        // Counted before the checks, so loads also rises for attempts that fail. A null file, or
        // the "none" that SetFile stores for an empty path, never reaches Build.
        ++loads;
        return file && std::strcmp(file, "none") != 0 && Build();
    }
    bool RebuildFromImage() override { return false; }
    int loads = 0;
};

// Every pattern it creates is a TestPattern, and the static_casts in Add and in the round-trip
// test depend on that. Null entries have to be put in through AddNull.
class TestCollection : public KPatternCollection {
public:
    TestCollection() : KPatternCollection(nullptr) {}
    KPattern* AddPattern() override
    {
        KPattern* p = CreatePattern();
        Append(p);
        return p;
    }
    bool RemovePattern(int i) override { return EraseAt(i); }
    KPattern* CreatePattern() override { return new TestPattern(); }
    TestPattern* Add(bool built)
    {
        TestPattern* p = static_cast<TestPattern*>(AddPattern());
        if (built) p->Build();
        return p;
    }
    // Leaves a hole in the list, to check that selecting, storing, reloading and removing cope
    // with an entry that has no pattern.
    void AddNull() { Append(nullptr); }
};

// Keeps no count, only the last pattern passed to PatternSelected. ListenerA and ListenerB answer
// differently, so a test can see that the collection hands back the listener's own result.
class CountingListener : public KPatternCollection::Listener {
public:
    bool PatternSelected(KPattern* p) override
    {
        last = p;
        return true;
    }
    bool ListenerA() override { return true; }
    bool ListenerB() override { return false; }
    KPattern* last = nullptr;
};

}  // namespace

// The entries are 0 built, 1 unbuilt, 2 built, 3 null. Index -1 means no selection and succeeds
// even on an empty collection; the other refused indices leave the current selection alone.
TEST(PatternSelection, CollectionKeepsAtMostOneSelected)
{
    TestCollection empty;
    EXPECT_TRUE(empty.Select(-1));

    TestCollection c;
    TestPattern* a = c.Add(true);
    TestPattern* unbuilt = c.Add(false);
    TestPattern* b = c.Add(true);
    c.AddNull();

    // Several selected at once (set directly): selecting one clears the rest.
    ASSERT_TRUE(a->Select(true));
    ASSERT_TRUE(b->Select(true));
    ASSERT_TRUE(c.Select(2));
    EXPECT_FALSE(a->IsSelected());
    EXPECT_EQ(c.GetSelected(), b);
    EXPECT_EQ(c.GetSelectedIndex(), 2);

    // A pattern that was never built cannot be selected; the old one stays.
    EXPECT_FALSE(c.Select(1));
    EXPECT_FALSE(unbuilt->IsSelected());
    EXPECT_EQ(c.GetSelected(), b);

    EXPECT_FALSE(c.Select(3));   // null entry
    EXPECT_FALSE(c.Select(4));   // past the end
    EXPECT_FALSE(c.Select(-2));  // other negative indices select nothing
    EXPECT_EQ(c.GetSelected(), b);

    EXPECT_TRUE(c.Select(-1));
    EXPECT_EQ(c.GetSelected(), nullptr);
    EXPECT_EQ(c.GetSelectedIndex(), -1);
    EXPECT_EQ(c.GetPattern(4), nullptr);
    EXPECT_EQ(c.GetPattern(0), a);
}

// NotifySelected needs both a listener and a selected pattern, and reports false if either is
// missing. NotifyListenerA needs only the listener.
TEST(PatternSelection, NotificationsWithAndWithoutListener)
{
    TestCollection c;
    TestPattern* a = c.Add(true);
    EXPECT_FALSE(c.NotifySelected());
    EXPECT_FALSE(c.NotifyListenerA());
    CountingListener l;
    c.SetListener(&l);
    EXPECT_FALSE(c.NotifySelected());  // nothing selected
    c.Select(0);
    EXPECT_TRUE(c.NotifySelected());
    EXPECT_EQ(l.last, a);
    EXPECT_TRUE(c.NotifyListenerA());
    EXPECT_FALSE(c.NotifyListenerB());
}

// u and v from -1 to 1 are scaled to 0..59, cut to whole numbers and combined as column + 59 *
// row. At u = v = 0 both are 29.5 cut to 29, so the index is 29 + 59 * 29 = 1740. Columns run to
// 59 while the stride is also 59, hence the shared row ends.
TEST(PatternSampling, SwatchAddressingSharesRowEnds)
{
    TestPattern p;
    ASSERT_TRUE(p.Build());
    struct Case {
        float u, v, index;
    } cases[] = {
        {-1.0f, -1.0f, 0.0f},
        {1.0f, -1.0f, 59.0f},              // column 59 of row 0 = column 0 of row 1
        {1.0f, 1.0f, 59.0f + 59 * 59},     // row 59 keeps its own column 59
        {0.0f, 0.0f, 29.0f + 59 * 29},
        {-1.0f, 1.0f, 59.0f * 59},
    };
    for (const Case& k : cases) EXPECT_EQ(p.SampleSwatch(k.u, k.v), k.index) << k.u << "," << k.v;
    // Coordinates just outside the range, or not a number, give 0 instead of being clamped to the
    // edge.
    EXPECT_EQ(p.SampleSwatch(1.0001f, 0.0f), 0.0f);
    EXPECT_EQ(p.SampleSwatch(0.0f, -1.0001f), 0.0f);
    EXPECT_EQ(p.SampleSwatch(std::nanf(""), 0.0f), 0.0f);

    // The colour sampler answers white, not 0, outside the range.
    EXPECT_EQ(p.GetSwatchPixel(2.0f, 0.0f), KPoint4(1, 1, 1, 1));
    EXPECT_EQ(p.GetSwatchPixel(1.0f, -1.0f).x, 59.0f);
    unsigned char r, g, b;
    // The preview has a stride of 60, unlike the swatch samplers: column 2 of row 1 is pixel 62,
    // whose three bytes start at 186.
    p.GetPreviewRGB(2, 1, r, g, b);
    EXPECT_EQ(r, (3 * 62) % 251);
    EXPECT_EQ(b, (3 * 62 + 2) % 251);
}

// The column is (1 - u) * 1479 cut to a whole number, and the index is column + 1479 * row. At
// (0.5, 0.5) both are 739, which gives 1093720.
TEST(PatternSampling, MapIsReadMirroredInU)
{
    TestPattern p;
    ASSERT_TRUE(p.Build());
    EXPECT_EQ(p.SampleMap(0.5f, 0.5f), 739.0f + 1479 * 739);
    EXPECT_EQ(p.SampleMap(0.0f, 0.0f), 1479.0f);  // u = 0 is column 1479
    EXPECT_EQ(p.SampleMap(1.0f, 0.0f), 0.0f);
    // v below 0 wraps: -0.25 reads the row of 0.75.
    EXPECT_EQ(p.SampleMap(0.5f, -0.25f), p.SampleMap(0.5f, 0.75f));
    EXPECT_EQ(p.GetMapTexel(0.5f, 0.5f).x, 739.0f + 1479 * 739);
    // Coordinates no caller passes stay inside the block.
    EXPECT_EQ(p.SampleMap(-3.0f, 7.0f), 1479.0f + 1479.0f * 1479);
    EXPECT_EQ(p.SampleMap(std::nanf(""), std::nanf("")), 0.0f);

    float* alt = static_cast<float*>(std::calloc(KPattern::kMapTexels, sizeof(float)));
    // calloc zeroes the rest, so -5 can come only from this texel, the one (0.5, 0.5) addresses.
    alt[739 + 1479 * 739] = -5.0f;
    p.SetAltMap(alt);
    EXPECT_EQ(p.SampleMap(0.5f, 0.5f), -5.0f);
    EXPECT_EQ(p.GetMapTexel(0.5f, 0.5f).x, 739.0f + 1479 * 739);  // colour map has no replacement
    p.Clear();
    EXPECT_EQ(p.GetAltMap(), nullptr);
    EXPECT_EQ(p.SampleMap(0.5f, 0.5f), 0.0f);  // no map after Clear
    EXPECT_NE(p.GetSwatch(), nullptr);         // swatches stay for the next build
}

// The name is null until it is set; after that an empty name or path reads back as "none", the
// word LoadFromFile treats as no file.
TEST(PatternPersistence, NamesAndFiles)
{
    TestPattern p;
    EXPECT_EQ(p.GetName(), nullptr);
    p.SetName("");
    EXPECT_STREQ(p.GetName(), "none");
    p.SetFile("");
    EXPECT_STREQ(p.GetFile(), "none");
    p.SetName("dots");
    EXPECT_STREQ(p.GetName(), "dots");
}

// One pattern has no file, so its blocks must travel in the stream; the other is rebuilt from its
// path. The null entry does not come back, so three entries become two.
TEST(PatternPersistence, CollectionRoundTrip)
{
    TestCollection c;
    TestPattern* inMemory = c.Add(true);
    inMemory->SetName("");
    TestPattern* fromFile = c.Add(false);
    fromFile->SetName("dots");
    fromFile->SetFile("/lib/pat/dots.png");
    // Needed so that Select(1) below is accepted.
    fromFile->Build();
    c.AddNull();
    ASSERT_TRUE(c.Select(1));

    KChunkStream s;
    s.BeginWrite();
    ASSERT_EQ(c.Write(s), 0);
    ASSERT_EQ(s.EndWrite(), 0);

    // The pattern with a file is stored by its path alone.
    const unsigned char* d = s.GetData();
    int previewTags = 0;
    // Looks for the bytes '!', 2, 5, since 1282 is 0x0502 with the low byte first. Preview data
    // cannot imitate the tag, because its 33 is followed by 34. Adding 2 to i avoids an unsigned
    // subtraction that would wrap on a very short stream.
    for (uint32_t i = 0; i + 2 < s.GetSize(); ++i)
        if (d[i] == '!' && d[i + 1] == (1282 & 0xff) && d[i + 2] == (1282 >> 8)) ++previewTags;
    EXPECT_EQ(previewTags, 1);

    ASSERT_EQ(s.BeginRead(), 0);
    TestCollection back;
    ASSERT_EQ(back.Read(s), 0);
    EXPECT_EQ(s.EndRead(), 0);
    ASSERT_EQ(back.GetCount(), 2);
    TestPattern* p0 = static_cast<TestPattern*>(back.GetItem(0));
    TestPattern* p1 = static_cast<TestPattern*>(back.GetItem(1));
    EXPECT_STREQ(p0->GetName(), "none");
    EXPECT_EQ(p0->GetFile(), nullptr);
    EXPECT_EQ(p0->loads, 0);
    ASSERT_NE(p0->GetSwatch(), nullptr);
    // 3540 is the last index the swatch sampler reaches and 10799 the last preview byte, so a
    // block cut short would show here.
    EXPECT_EQ(p0->GetSwatch()[3540], 3540.0f);
    EXPECT_EQ(p0->GetPreviewSwatch()[10799], 10799 % 251);
    EXPECT_FALSE(p0->IsSelected());
    EXPECT_STREQ(p1->GetFile(), "/lib/pat/dots.png");
    EXPECT_EQ(p1->loads, 1);  // reloaded its image once the chunk closed
    EXPECT_TRUE(p1->IsSelected());
    EXPECT_EQ(back.GetSelected(), p1);
}

namespace {

// A pattern chunk written by hand, with a preview block of the given size.
void WritePatternWithPreview(KChunkStream& s, uint32_t previewBytes, bool selected)
{
    std::vector<unsigned char> preview(previewBytes, 1);
    std::vector<float> swatch(3600, 0.5f);
    s.BeginChunk(1280);
    s.WriteMemberData(1282, preview.data(), previewBytes);
    // 3600 floats of 4 bytes make 14400, the right size, so only the preview can be at fault.
    s.WriteMemberData(1283, swatch.data(), 14400, 4);
    // Stored after the blocks, so a reader going in order has already met the preview when it
    // reaches the flag.
    s.WriteMemberInt(1284, selected ? 1 : 0);
    s.EndChunk();
}

}  // namespace

// The right size is 60 * 60 * 3 = 10800 bytes. One byte short, one too many and none at all each
// lose just that block: Read still returns 0 and the swatch is kept.
TEST(PatternPersistence, BlocksOfTheWrongSizeAreDropped)
{
    for (uint32_t size : {10799u, 10801u, 0u}) {
        KChunkStream s;
        s.BeginWrite();
        WritePatternWithPreview(s, size, true);
        s.EndWrite();
        ASSERT_EQ(s.BeginRead(), 0);
        TestPattern p;
        ASSERT_EQ(p.Read(s), 0);
        EXPECT_EQ(p.GetPreviewSwatch(), nullptr) << size;
        EXPECT_NE(p.GetSwatch(), nullptr);
        EXPECT_FALSE(p.IsSelected());  // the stored flag cannot stand without the preview
        EXPECT_FALSE(p.Select(true));
        // Starting at 9 makes the 0 below prove that GetPreviewRGB writes its output even without
        // a preview.
        unsigned char r = 9, g = 9, b = 9;
        p.GetPreviewRGB(0, 0, r, g, b);
        EXPECT_EQ(r, 0);
    }
    KChunkStream s;
    s.BeginWrite();
    WritePatternWithPreview(s, 10800, true);
    s.EndWrite();
    ASSERT_EQ(s.BeginRead(), 0);
    TestPattern p;
    ASSERT_EQ(p.Read(s), 0);
    EXPECT_TRUE(p.IsSelected());
    // Read without the large blocks: samplers answer without reading them.
    EXPECT_EQ(p.SampleMap(0.5f, 0.5f), 0.0f);
    EXPECT_EQ(p.GetSwatchPixel(0.0f, 0.0f), KPoint4(1, 1, 1, 1));
    EXPECT_EQ(p.SampleSwatch(0.0f, 0.0f), 0.5f);
}

// Patterns finished before the error stay and the one being read is removed, so a failed read
// still leaves only whole patterns in the collection.
TEST(PatternPersistence, ReaderErrorsDropTheHalfReadPattern)
{
    TestCollection c;
    c.Add(true)->SetName("a");
    c.Add(true)->SetName("b");
    KChunkStream s;
    s.BeginWrite();
    ASSERT_EQ(c.Write(s), 0);
    s.EndWrite();
    const uint32_t full = s.GetSize();
    // Cut the stream inside the second pattern's swatch block.
    ASSERT_EQ(s.Resize(full - 5000), 0);
    ASSERT_EQ(s.BeginRead(), 0);
    TestCollection back;
    EXPECT_EQ(back.Read(s), KChunkStream::kErrValue);
    ASSERT_EQ(back.GetCount(), 1);
    EXPECT_STREQ(back.GetItem(0)->GetName(), "a");

    // An unknown member holding a value ends the read with the marker code.
    KChunkStream u;
    u.BeginWrite();
    u.BeginChunk(1280);
    u.WriteMemberInt(1299, 5);
    u.EndChunk();
    u.EndWrite();
    ASSERT_EQ(u.BeginRead(), 0);
    TestPattern p;
    EXPECT_EQ(p.Read(u), KChunkStream::kErrMarker);
}

// ReloadAll succeeds when there is nothing to reload and passes over null entries, but one failed
// load makes the whole result false. RemovePattern refuses the null entry and an index past the
// end; removing entry 0 leaves the null and the pattern without a file.
TEST(PatternPersistence, RemoveAndReload)
{
    TestCollection c;
    EXPECT_TRUE(c.ReloadAll());
    TestPattern* a = c.Add(false);
    a->SetFile("x.png");
    c.AddNull();
    EXPECT_TRUE(c.ReloadAll());
    EXPECT_EQ(a->loads, 1);
    c.Add(false);  // no file: its reload fails
    EXPECT_FALSE(c.ReloadAll());
    EXPECT_FALSE(c.RemovePattern(1));
    EXPECT_FALSE(c.RemovePattern(7));
    EXPECT_TRUE(c.RemovePattern(0));
    EXPECT_EQ(c.GetCount(), 2);
}


// Select itself tells the listener, here only once the owner's settings have showProjBackground
// on. The second Select(0) picks the pattern that is already selected and still notifies.
TEST(PatternSelection, OwnerShowingTheBackgroundIsToldOfTheSelection)
{
    class OwnedCollection : public TestCollection {
    public:
        explicit OwnedCollection(KNode* n) { owner = n; }
    };
    // Declared before the collection so that it outlives the owner pointer held there.
    DorvantaSDK::testing::TestNode node;
    OwnedCollection c(&node);
    TestPattern* a = c.Add(true);
    CountingListener l;
    c.SetListener(&l);
    ASSERT_TRUE(c.Select(0));
    EXPECT_EQ(l.last, nullptr);  // the node does not show the background
    node.settings.showProjBackground = true;
    ASSERT_TRUE(c.Select(0));
    EXPECT_EQ(l.last, a);
}
