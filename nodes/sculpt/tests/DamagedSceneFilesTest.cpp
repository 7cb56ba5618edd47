// Scene files damaged as a disk, a tool or a hand leaves them, made from one saved scene with a
// sculpt node (a plane, the node's full content, its output mesh, a file texture, a boolean): each
// is refused in words that name the file and the cause, the scene open before left as it was, or
// opens whole. None opens changed without a word.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>
#include "nodes/sculpt/tests/SavedStateFixture.h"
#include "plugin/tests/SceneStateWords.h"
#include "scene/SceneDoc.h"

using namespace sculpttest;
using reze::testing::Line;
using shelltest::readText;
using shelltest::sawWith;

namespace {

struct DamagedFiles : ContentNodes {
    std::string dir = shelltest::tempDir();
    std::vector<std::string> made;

    void TearDown() override {
        for (const std::string& p : made) std::remove(p.c_str());
        ContentNodes::TearDown();
    }
    std::string pathOf(const std::string& name) {
        made.push_back(dir + "/" + name);
        return made.back();
    }
    void write(const std::string& path, const std::string& bytes) {
        writeFile(path, Bytes(bytes.begin(), bytes.end()));
    }
    void save(const std::string& path) {
        code("n", 28);
        run("file -rename \"" + path + "\"");
        run("file -save");
        code("n", 30);
    }
};

// `text` with its first `from` replaced by `to` (the test stops when there is none).
std::string replaced(const std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at == std::string::npos) return text;
    std::string t = text;
    t.replace(at, from.size(), to);
    return t;
}

// The line of `text` that holds `part`, with its line end.
std::string lineWith(const std::string& text, const std::string& part) {
    const size_t at = text.find(part);
    EXPECT_NE(at, std::string::npos) << part;
    if (at == std::string::npos) return "";
    const size_t b = text.rfind('\n', at) + 1, e = text.find('\n', at);
    return text.substr(b, e - b + 1);
}

// `text` with the line that holds `part` written twice.
std::string repeated(const std::string& text, const std::string& part) {
    const std::string line = lineWith(text, part);
    return replaced(text, line, line + line);
}

std::string le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = char((v >> (8 * i)) & 0xFF);
    return s;
}

// A binary scene whose bytes were changed by a writer (not a disk): its checksum made again.
std::string resealed(std::string b) {
    const uint32_t sum = reze::binarySceneChecksum(b.data(), b.size() - 4);
    b.replace(b.size() - 4, 4, le32(sum));
    return b;
}

TEST_F(DamagedFiles, EachDamageIsRefusedNamingItsCauseOrOpensWhole) {
    // The file texture comes first, so that a file cut after it loses the sculpt node.
    run("createNode file -n notes");
    run("setAttr -type \"string\" notes.fileTextureName \"notes.txt // End of scene\"");
    full("n");
    run("connectAttr planeShape.outMesh n.inputGeom; createNode mesh -n outShape;"
        "connectAttr n.outputGeom outShape.inMesh; setAttr outShape.displayColors 1");
    const std::string goodText = pathOf("damaged_good.rza"), goodBinary = pathOf("damaged_good.rzb");
    save(goodText);
    save(goodBinary);
    const std::string ascii = readText(goodText), binary = readText(goodBinary);
    const shelltest::StateWords state = shelltest::stateWords(ascii);
    ASSERT_GT(state.words.size(), 300u);
    // The text of the scene as it opens and is saved again.
    run("file -f -new");
    run("file -f -open \"" + goodText + "\"");
    const std::string again = pathOf("damaged_again.rza");
    save(again);
    const std::string whole = readText(again);
    ASSERT_GT(shelltest::stateWords(whole).words.size(), 300u);

    const std::string count = state.words[0];
    const std::string valueAt = "\"n.blindData\" " + count + " ";
    const std::string number = "\"n.versionInt\" 6527.0;";
    const std::string points = "-points 9 ";
    const std::string notesLine = lineWith(ascii, "notes.fileTextureName");
    const std::string stateLine = lineWith(ascii, "\"n.blindData\"");
    const std::string megabytes(size_t(4) << 20, '7');
    // The polygon sizes of the plane's four quads and the first of their corners.
    const std::string sizes = le32(4) + le32(4) + le32(4) + le32(4) + le32(4) + le32(16);
    const size_t sizesAt = binary.find(sizes);
    ASSERT_NE(sizesAt, std::string::npos);
    auto binaryWith = [&](size_t at, const std::string& bytes) {
        std::string b = binary;
        b.replace(at, bytes.size(), bytes);
        return resealed(b);
    };
    const size_t valueBytesAt = binary.find(le32(uint32_t(std::stoul(count))) + "007<");
    ASSERT_NE(valueBytesAt, std::string::npos);
    // The saved state with its bytes of 128 and more written signed, as older scenes wrote them.
    shelltest::StateWords signedState = state;
    int signedBytes = 0;
    for (size_t i = 1; i < signedState.words.size(); ++i)
        if (const int v = std::stoi(signedState.words[i]); v >= 128) {
            signedState.words[i] = std::to_string(v - 256);
            ++signedBytes;
        }
    ASSERT_GT(signedBytes, 0);

    struct Case {
        const char* what;
        const char* ext;
        std::string bytes;
        std::string cause;    // in the file's error; empty: the file opens whole
        std::string detail;   // another error line that must be there, when given
    };
    const std::string kNumber = "(setAttr): a number is expected";
    const std::string kState = "n.blindData: the MorvekBlindData data could not be read";
    const std::string kCut = "the file ends before the end of the scene";
    const std::string kSum = "the file is damaged (its checksum does not match)";
    std::string flipped = binary;
    flipped[flipped.size() / 2] ^= 0x10;
    const Case cases[] = {
        // A NUL inside a number, or in place of one, is no end of it.
        {"a NUL inside a number", ".rza", replaced(ascii, number, "\"n.versionInt\" " + std::string("7\0" "123;", 6)), kNumber, ""},
        {"four NULs for a number", ".rza", replaced(ascii, number, "\"n.versionInt\" " + std::string(4, '\0') + ";"), kNumber, ""},
        {"a NUL inside a point", ".rza", replaced(ascii, points + "-1.0", points + std::string("0.25\0xyz", 8)),
         "(meshGeometry): a number is expected", ""},
        // Words past the saved state's count.
        {"the saved state's ';' lost", ".rza", replaced(ascii, stateLine, stateLine.substr(0, stateLine.size() - 2) + "\n"),
         "the MorvekBlindData data is followed by", ""},
        {"the saved state's count made 0", ".rza", replaced(ascii, valueAt, "\"n.blindData\" 0 "),
         "the MorvekBlindData data is followed by", ""},
        {"the saved state's count made smaller", ".rza", replaced(ascii, valueAt, "\"n.blindData\" 12 "),
         "the MorvekBlindData data is followed by", ""},
        // Counts and bytes of ten digits or more, and numbers that are no whole ones.
        {"a count past an int", ".rza", replaced(ascii, valueAt, "\"n.blindData\" 2147483648 "), kState,
         "MorvekBlindData: the byte count is not a whole number."},
        {"a byte of eleven digits", ".rza", replaced(ascii, valueAt + "48 ", valueAt + "12345678901 "), kState,
         "MorvekBlindData: byte 0 is not a whole number."},
        {"a byte with a point", ".rza", replaced(ascii, valueAt + "48 ", valueAt + "20. "), kState,
         "MorvekBlindData: byte 0 is not a whole number."},
        {"bytes written signed", ".rza", shelltest::joined(signedState), "", ""},
        // A number that is no byte, written signed or not, is refused at its place.
        {"a byte of 256", ".rza", replaced(ascii, valueAt + "48 ", valueAt + "256 "), kState,
         "MorvekBlindData: byte 0 is not a byte (-128 to 255)."},
        {"a byte of 1234567890", ".rza", replaced(ascii, valueAt + "48 ", valueAt + "1234567890 "), kState,
         "MorvekBlindData: byte 0 is not a byte (-128 to 255)."},
        {"a byte of -129", ".rza", replaced(ascii, valueAt + "48 ", valueAt + "-129 "), kState,
         "MorvekBlindData: byte 0 is not a byte (-128 to 255)."},
        {"a byte below the smallest double", ".rza", replaced(ascii, valueAt + "48 ", valueAt + "1e-400 "), kState,
         "MorvekBlindData: byte 0 is not a whole number."},
        // The end-of-scene line counts only as the file's last.
        {"cut after a string that holds the end-of-scene text", ".rza", ascii.substr(0, ascii.find(notesLine) + notesLine.size()),
         kCut, ""},
        {"end-of-scene text after a statement on its line", ".rza",
         ascii.substr(0, ascii.find(notesLine) + notesLine.size() - 1) + " // End of scene\n", kCut, ""},
        {"cut at a third", ".rza", ascii.substr(0, ascii.size() / 3), kCut, ""},
        {"cut just before the end line", ".rza", ascii.substr(0, ascii.rfind("// End")), kCut, ""},
        // A flipped byte in a number, in a point and in the saved state.
        {"a flipped byte in a point", ".rza", replaced(ascii, points + "-1.0", points + "-q.0"),
         "(meshGeometry): a number is expected", ""},
        {"a flipped byte in the saved state", ".rza", replaced(ascii, valueAt + "48 ", valueAt + "t8 "), kState,
         "MorvekBlindData: byte 0 is not a whole number."},
        // Statements written twice.
        {"a value set twice", ".rza", repeated(ascii, "notes.fileTextureName"), "", ""},
        {"the saved state set twice", ".rza", repeated(ascii, "\"n.blindData\""), "", ""},
        {"a node created twice", ".rza", repeated(ascii, "createNode MorvekND -n \"n\""), "(createNode): the name n is used twice",
         ""},
        {"a connection made twice", ".rza", repeated(ascii, "connectAttr \"n.outputGeom\""), "is connected twice", ""},
        // A boolean takes 0 or 1 from a file.
        {"a boolean of minus infinity", ".rza", replaced(ascii, "\"outShape.displayColors\" 1.0", "\"outShape.displayColors\" -inf"),
         "the value -inf of outShape.displayColors does not fit its attribute (a boolean takes 0 or 1)", ""},
        {"a boolean past an int", ".rza",
         replaced(ascii, "\"outShape.displayColors\" 1.0", "\"outShape.displayColors\" 2147483648"),
         "of outShape.displayColors does not fit its attribute (a boolean takes 0 or 1)", ""},
        // Words of megabytes are refused and shown cut.
        {"a statement of one word of megabytes", ".rza", replaced(ascii, notesLine, megabytes + ";\n" + notesLine),
         "(\"7777", ""},
        {"a number of megabytes", ".rza", replaced(ascii, number, "\"n.versionInt\" " + megabytes + ";"), kNumber, ""},
        // The binary form: cut, a flipped byte, and damage its checksum was made again for.
        {"binary cut short", ".rzb", binary.substr(0, binary.size() * 2 / 3), kSum, ""},
        {"binary byte flipped", ".rzb", flipped, kSum, ""},
        {"binary polygon size out of range", ".rzb", binaryWith(sizesAt + 8, le32(2)), "the geometry of planeShape is damaged", ""},
        {"binary corner out of range", ".rzb", binaryWith(sizesAt + sizes.size(), le32(99)), "the geometry of planeShape is damaged", ""},
        {"binary saved state's count made smaller", ".rzb", binaryWith(valueBytesAt, le32(uint32_t(std::stoul(count)) - 1)), kState,
         "MorvekBlindData: unexpected data size"},
    };
    const std::string path = pathOf("damaged_case.rza"), pathBinary = pathOf("damaged_case.rzb");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string& p = std::string(c.ext) == ".rza" ? path : pathBinary;
        write(p, c.bytes);
        run("file -f -new");
        run("createNode transform -n survivor");
        s.clearJournal();
        const bool opened = (bool)s.mel("file -o \"" + p + "\"");
        EXPECT_EQ(opened, c.cause.empty()) << s.lastError().substr(0, 400);
        if (opened) {
            // Whole: no error, and saved again the scene writes what the good file saved again
            // writes; the node's state as long, give or take the few digits of a name each
            // session makes for it.
            EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
            save(again);
            const shelltest::StateWords got = shelltest::stateWords(readText(again)), want = shelltest::stateWords(whole);
            EXPECT_TRUE(got.before == want.before && got.after == want.after);
            EXPECT_NEAR(double(got.words.size()), double(want.words.size()), 4.0);
            continue;
        }
        // Refused: the cause named, in a line of a readable length; the scene as it was.
        EXPECT_TRUE(sawWith(s, Line::kError, p + " cannot be opened: ", c.cause)) << s.lastError().substr(0, 400);
        if (!c.detail.empty()) EXPECT_TRUE(s.saw(Line::kError, c.detail)) << s.lastError().substr(0, 400);
        for (const std::string& l : s.lines(Line::kError)) EXPECT_LT(l.size(), 400u) << l.substr(0, 400);
        EXPECT_EQ(run("objExists survivor"), "1");
        EXPECT_EQ(run("objExists n"), "0");
    }
}

}  // namespace
