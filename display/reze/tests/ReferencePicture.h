#pragma once

// Comparison of a picture with its reference in the source tree (by default
// display/reze/tests/reference/). This run's picture is kept in the test's
// own directory; with DORVANTA_UPDATE_REFERENCES=1 it becomes the reference
// and the test is skipped.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <reze/MImage.h>

namespace morvek_test {

// Per channel at most `levels` apart, and at most `fraction` of the pixels
// beyond that (rasteriser rounding at silhouettes and shadow edges).
// The reference is `referenceDir` + `name` (a folder of the source tree, ending in "/").
inline void ExpectLikeReferenceIn(const std::string& referenceDir, MImage& picture, const std::string& name,
                                  const std::string& dir, int levels, double fraction)
{
    const std::string reference = std::string(MORVEK_SOURCE_DIR) + "/" + referenceDir + name;
    const std::string written = dir + name;
    ASSERT_TRUE(static_cast<bool>(picture.writeToFile(written.c_str(), "png")));
    const char* update = std::getenv("DORVANTA_UPDATE_REFERENCES");
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(static_cast<bool>(picture.writeToFile(reference.c_str(), "png")));
        GTEST_SKIP() << "reference picture written: " << reference;
    }
    MImage expected;
    ASSERT_TRUE(static_cast<bool>(expected.readFromFile(reference.c_str())))
        << "no reference picture; run with DORVANTA_UPDATE_REFERENCES=1 to make " << reference;
    unsigned ew = 0, eh = 0, pw = 0, ph = 0;
    expected.getSize(ew, eh);
    picture.getSize(pw, ph);
    ASSERT_EQ(ew, pw);
    ASSERT_EQ(eh, ph);
    const unsigned char* a = expected.pixels();
    const unsigned char* b = picture.pixels();
    size_t off = 0;
    for (size_t p = 0; p < size_t(pw) * ph; ++p) {
        bool bad = false;
        for (int k = 0; k < 3; ++k) bad |= std::abs(int(a[4 * p + k]) - int(b[4 * p + k])) > levels;
        off += bad;
    }
    EXPECT_LE(off, size_t(double(pw) * ph * fraction)) << "differs from " << reference << "; this run's picture: "
                                                        << written;
}

inline void ExpectLikeReference(MImage& picture, const std::string& name, const std::string& dir, int levels,
                                double fraction)
{
    ExpectLikeReferenceIn("display/reze/tests/reference/", picture, name, dir, levels, fraction);
}

}  // namespace morvek_test
