// The display hand-off values: they copy only values of their own type, have no saved form, and
// never own what they point to.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <reze/MArgList.h>
#include "display/reze/MorvekRefImageCallback.h"
#include "display/reze/MorvekStencilCallback.h"
#include "display/reze/MorvekSurfaceCallback.h"

namespace {
// Stand-ins for the objects the values point to: only their addresses are used.
int engineA, engineB, cacheA, meshA;
// The result is an int's address under another type, so it may be compared but never dereferenced
// or deleted; a value that freed its pointer on destruction would break these tests.
DorvantaSDK::KNode* engine(int& x) { return reinterpret_cast<DorvantaSDK::KNode*>(&x); }
}  // namespace

TEST(HandOffTypes, CopyTakesOnlyValuesOfItsOwnType) {
    // The constructor takes the node and the cache only; the proxy mesh starts null and is set by
    // hand, so that all three pointers are non-null before the copies below.
    MorvekSurfaceCallback surface(engine(engineA), reinterpret_cast<MKDisplayCache*>(&cacheA));
    EXPECT_EQ(surface.m_proxyMesh, nullptr);
    surface.m_proxyMesh = reinterpret_cast<MKDisplayMesh*>(&meshA);

    // Uses engineB, not engineA, so that a wrongly accepted copy would show up in surface.m_node.
    MorvekStencilCallback stencil(engine(engineB));
    surface.copy(stencil);   // another type: nothing changes
    EXPECT_EQ(surface.m_node, engine(engineA));
    EXPECT_EQ(surface.m_displayCache, reinterpret_cast<MKDisplayCache*>(&cacheA));
    EXPECT_EQ(surface.m_proxyMesh, reinterpret_cast<MKDisplayMesh*>(&meshA));

    // The copy method and the copy constructor are separate paths, and both must carry all three
    // pointers.
    MorvekSurfaceCallback empty;
    empty.copy(surface);
    MorvekSurfaceCallback constructed(surface);
    for (const MorvekSurfaceCallback* c : {&empty, &constructed}) {
        EXPECT_EQ(c->m_node, surface.m_node);
        EXPECT_EQ(c->m_displayCache, surface.m_displayCache);
        EXPECT_EQ(c->m_proxyMesh, surface.m_proxyMesh);
    }

    // The destination starts with a null node, so a null afterwards shows that the stencil's
    // engineB was turned away; the same source is then accepted by a value of its own type.
    MorvekRefImageCallback refImage;
    refImage.copy(stencil);
    EXPECT_EQ(refImage.m_node, nullptr);
    MorvekStencilCallback other;
    other.copy(stencil);
    EXPECT_EQ(other.m_node, engine(engineB));
}

TEST(HandOffTypes, IdentitiesAndNoSavedForm) {
    MorvekSurfaceCallback surface(engine(engineA), nullptr);
    MorvekStencilCallback stencil(engine(engineA));
    MorvekRefImageCallback refImage(engine(engineA));
    struct Case {
        MPxData* value;
        unsigned int id;
        const char* name;
    } cases[] = {{&surface, 0x1029C2, "MorvekSurfaceCallback"},
                 {&stencil, 0x1029C3, "MorvekStencilCallback"},
                 {&refImage, 0x1029C4, "MorvekRefImageCallback"}};
    // Each call goes through the MPxData base, so it is the types' overrides that are checked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value->typeId().id(), c.id);
        EXPECT_EQ(c.value->name(), c.name);
        std::ostringstream out;
        // Writing must report success while leaving the stream empty.
        EXPECT_TRUE(c.value->writeASCII(out));
        EXPECT_TRUE(c.value->writeBinary(out));
        EXPECT_TRUE(out.str().empty());
        // Five characters, matching the length given to readBinary; both readers must report
        // success too.
        std::istringstream in("12 34");
        unsigned int last = 0;
        EXPECT_TRUE(c.value->readBinary(in, 5));
        EXPECT_TRUE(c.value->readASCII(MArgList(), last));
    }
    // Reading changed nothing; a value made by the host's creator points nowhere.
    EXPECT_EQ(stencil.m_node, engine(engineA));
    // The unique_ptr takes ownership of the created value, so it is freed even when an expectation
    // fails.
    std::unique_ptr<MorvekSurfaceCallback> created(
        static_cast<MorvekSurfaceCallback*>(MorvekSurfaceCallback::creator()));
    EXPECT_EQ(created->m_node, nullptr);
    EXPECT_EQ(created->m_displayCache, nullptr);
    EXPECT_EQ(created->m_proxyMesh, nullptr);
}
