// Flags whose query takes arguments: all of them, or with optional arguments as many as given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <reze/MArgDatabase.h>
#include <reze/MArgList.h>
#include <reze/MStringArray.h>
#include <reze/MSyntax.h>

namespace {

// Builds the argument list one word at a time, every word as a string, so turning "40" into a
// number is left to the parser.
MArgList words(std::initializer_list<const char*> w) {
    MArgList a;
    for (const char* s : w) a.addArg(MString(s));
    return a;
}

// The two flags with arguments differ in the last parameter of makeFlagQueryWithFullArgs: true
// lets a query of -n stop short of its two arguments, false makes a query of -en give both.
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
    // Only the first of the two arguments was given, so index 0 can be read and index 1 is refused
    // although the parse succeeded.
    EXPECT_TRUE(one.getFlagArgument("-n", 0, index));
    EXPECT_EQ(index, 40u);
    MString name;
    EXPECT_FALSE(one.getFlagArgument("-n", 1, name));

    // With no argument at all, -t must be seen as the next flag and not be taken as the name or
    // number of -n.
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
    // Without -q the optional form does not apply: -n needs its number and its string, so one
    // argument fails the parse.
    MArgDatabase create(syntax(), words({"-n", "40"}), &st);
    EXPECT_FALSE(st);
}

TEST(QueryArgs, AnOptionalArgumentOfTheWrongKindIsLeftForTheObjects) {
    MSyntax s = syntax();
    // Up to one string object is allowed, which gives a word that -n does not take somewhere to
    // go.
    s.setObjectType(MSyntax::kStringObjects, 0, 1);
    MStatus st;
    // "tool1" is not an unsigned number, so -n ends up with no arguments and the word becomes the
    // object.
    MArgDatabase named(s, words({"-q", "-n", "tool1"}), &st);
    ASSERT_TRUE(st);
    unsigned int index = 7;
    EXPECT_FALSE(named.getFlagArgument("-n", 0, index));
    MStringArray objects;
    named.getObjects(objects);
    ASSERT_EQ(objects.length(), 1u);
    EXPECT_EQ(objects[0], "tool1");

    // Here 3 fits the unsigned argument, and the parse succeeds with "tool1" after it.
    MArgDatabase indexed(s, words({"-q", "-n", "3", "tool1"}), &st);
    ASSERT_TRUE(st);
    EXPECT_TRUE(indexed.getFlagArgument("-n", 0, index));
    EXPECT_EQ(index, 3u);
}

// Integers the parser cannot hand out in 32 bits, and NaN, are refused by the syntax.
TEST(QueryArgs, IntegerArgumentsMustFitThirtyTwoBits) {
    MSyntax s;
    s.addFlag("-u", "-unsigned", MSyntax::kUnsigned);
    s.addFlag("-l", "-long", MSyntax::kLong);
    struct Case {
        const char* flag;
        const char* value;
        bool ok;
    };
    // The limits are 2^32 - 1 for unsigned and -2^31 to 2^31 - 1 for long, tried at the last value
    // that fits and the first that does not. -0.5 is refused too, although cutting off its
    // fraction would give 0.
    for (const Case& c : {Case{"-u", "4294967295", true}, Case{"-u", "4294967296", false}, Case{"-u", "nan", false},
                          Case{"-u", "-0.5", false}, Case{"-l", "-2147483648", true}, Case{"-l", "2147483648", false},
                          Case{"-l", "1e300", false}, Case{"-l", "inf", false}, Case{"-l", "nan", false}}) {
        MStatus st;
        MArgDatabase db(s, words({c.flag, c.value}), &st);
        EXPECT_EQ(bool(st), c.ok) << c.flag << " " << c.value;
    }
}

// Read into an int, an unsigned flag at or above 2^31 is refused rather than wrapped; read into an
// unsigned it is whole.
TEST(QueryArgs, ReadersRefuseNumbersTheirTypeCannotHold) {
    MSyntax s;
    s.addFlag("-u", "-unsigned", MSyntax::kUnsigned);
    for (const char* value : {"2147483647", "2147483648", "4294967295"}) {
        MStatus st;
        MArgDatabase db(s, words({"-u", value}), &st);
        ASSERT_TRUE(st) << value;
        // A double holds every 32-bit integer exactly, so the comparisons with 2^31 and with the
        // value read back involve no rounding.
        const double expected = std::strtod(value, nullptr);
        // A marker that no tested value equals: finding it unchanged shows that a refused read
        // leaves the caller's variable alone.
        int asInt = -7;
        unsigned int asUnsigned = 0;
        EXPECT_EQ(bool(db.getFlagArgument("-u", 0, asInt)), expected < 2147483648.0) << value;
        if (expected >= 2147483648.0) {
            EXPECT_EQ(asInt, -7) << value;
        }
        ASSERT_TRUE(db.getFlagArgument("-u", 0, asUnsigned)) << value;
        EXPECT_EQ((double)asUnsigned, expected);
    }
    // The same limit holds when a list is read directly, with no syntax involved. The good read
    // comes last, so it also shows that the status is set back to success after two failures.
    MArgList big = words({"2147483648", "1e300", "12"});
    MStatus st;
    big.asInt(0, &st);
    EXPECT_FALSE(st);
    big.asInt(1, &st);
    EXPECT_FALSE(st);
    EXPECT_EQ(big.asInt(2, &st), 12);
    EXPECT_TRUE(st);
}
