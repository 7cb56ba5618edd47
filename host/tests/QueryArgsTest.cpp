// Flags whose query takes arguments: all of them, or with optional arguments as many as given.
#include <gtest/gtest.h>

#include <initializer_list>
#include <reze/MArgDatabase.h>
#include <reze/MArgList.h>
#include <reze/MSyntax.h>

namespace {

MArgList words(std::initializer_list<const char*> w) {
    MArgList a;
    for (const char* s : w) a.addArg(MString(s));
    return a;
}

MSyntax syntax() {
    MSyntax s;
    s.enableQuery();
    s.addFlag("-n", "-name", MSyntax::kUnsigned, MSyntax::kString);
    s.addFlag("-en", "-enable", MSyntax::kLong, MSyntax::kBoolean);
    s.addFlag("-t", "-total");
    s.makeFlagQueryWithFullArgs("-n", true);
    s.makeFlagQueryWithFullArgs("-en", false);
    return s;
}

}  // namespace

TEST(QueryArgs, OptionalArgumentsAreTakenUpToTheNextFlag) {
    MStatus st;
    MArgDatabase one(syntax(), words({"-q", "-n", "40"}), &st);
    ASSERT_TRUE(st);
    unsigned int index = 0;
    EXPECT_TRUE(one.getFlagArgument("-n", 0, index));
    EXPECT_EQ(index, 40u);
    MString name;
    EXPECT_FALSE(one.getFlagArgument("-n", 1, name));

    MArgDatabase none(syntax(), words({"-q", "-n", "-t"}), &st);
    ASSERT_TRUE(st);
    EXPECT_TRUE(none.isFlagSet("-n"));
    EXPECT_TRUE(none.isFlagSet("-t"));

    MArgDatabase both(syntax(), words({"-q", "-n", "2", "x"}), &st);
    ASSERT_TRUE(st);
    EXPECT_TRUE(both.getFlagArgument("-n", 1, name));
    EXPECT_EQ(name, "x");
}

TEST(QueryArgs, FullArgumentsStayRequiredAndCreateModeIsUnchanged) {
    MStatus st;
    MArgDatabase shortOne(syntax(), words({"-q", "-en", "3"}), &st);
    EXPECT_FALSE(st);
    MArgDatabase full(syntax(), words({"-q", "-en", "3", "true"}), &st);
    EXPECT_TRUE(st);
    MArgDatabase create(syntax(), words({"-n", "40"}), &st);
    EXPECT_FALSE(st);
}
