// Attribute queries a plug-in uses to check its own attribute set.
#include <gtest/gtest.h>

#include <reze/MFnTypedAttribute.h>
#include "testing/HostSession.h"

// A typed attribute names the plug-in data type it holds; other data answers 0.
TEST(AttributeQuery, TypedAttributesNameTheirPluginDataType) {
    reze::testing::HostSession s;
    MFnTypedAttribute fn;
    fn.create("payload", "pl", MTypeId(0x7f4001));
    EXPECT_EQ(fn.attrType(), MFnData::kPlugin);
    EXPECT_EQ(fn.pluginDataType().id(), 0x7f4001u);
    fn.create("text", "tx", MFnData::kString);
    EXPECT_EQ(fn.pluginDataType().id(), 0u);
    MStatus st;
    EXPECT_EQ(MFnTypedAttribute().pluginDataType(&st).id(), 0u);
    EXPECT_FALSE(st);
}
