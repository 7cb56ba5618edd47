// The diagnostics command, driven by MEL with the module loaded: the OpenGL report without a
// current context and in the stand-in's offscreen context, the pattern-file report over list files
// of the test's own, and the hand-over to the UI scripts' procedure.
#include <GL/gl.h>
#include <sys/stat.h>
#include <fstream>
#include <memory>
#include <reze/M3dView.h>
#include <reze/MImage.h>
#include "commands/tests/MorvekCmdFixture.h"
#include "ui/GLContext.h"

namespace {

using namespace morvekcmdtest;

struct MorvekDiag : shelltest::Loaded {
    std::vector<std::string> report(const std::string& mel) {
        std::vector<std::string> r;
        EXPECT_TRUE(s.melArray(mel, r)) << mel << "\n" << s.lastError();
        return r;
    }
};

TEST_F(MorvekDiag, OpenGLReportWithoutAndWithAContext) {
    // No context current, as in a batch session that has drawn nothing.
    reze::GLContext::releaseAll();
    ASSERT_EQ(nullptr, glGetString(GL_VERSION));
    EXPECT_EQ(std::vector<std::string>{"\nOpenGL is not supported.\n"}, report("MorvekDiag -gl"));

    M3dView view = M3dView::active3dView();
    ASSERT_TRUE(view.beginGL());
    std::vector<std::string> lines = report("MorvekDiag -gl -pa");   // -gl wins
    GLint textureSize = 0, attribs = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSize);
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attribs);
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    view.endGL();

    // The offscreen context has every extension tested and takes a 6000 x 6000 texture.
    ASSERT_EQ(12u, lines.size());
    EXPECT_EQ("\nOpenGL metrics:\n", lines[0]);
    EXPECT_EQ("GL_VERSION   " + version, lines[1]);
    EXPECT_EQ(0u, lines[2].find("GL_RENDERER  "));
    EXPECT_EQ("GL_MAX_TEXTURE_SIZE\t\t\t" + std::to_string(textureSize), lines[5]);
    EXPECT_EQ("GL_MAX_VERTEX_ATTRIBS\t\t\t" + std::to_string(attribs), lines[8]);
    EXPECT_EQ(0u, lines[10].find("GL_MAX_FRAGMENT_UNIFORM_COMPONENTS "));
    EXPECT_EQ("\nLarge textures (of size like 6000x6000) are supported.\n", lines[11]);
}

// List files in a folder of the test's own, found through the icon path.
struct Patterns : MorvekDiag {
    std::string dir = shelltest::tempDir() + "/morvekdiag_patterns";
    std::unique_ptr<shelltest::ScopedEnv> icons;
    void SetUp() override {
        MorvekDiag::SetUp();
        mkdir(dir.c_str(), 0755);
        std::remove((dir + "/userpatterns.cfg").c_str());
        icons = std::make_unique<shelltest::ScopedEnv>("XBMLANGPATH", dir);
        MImage image;
        image.create(4, 2);
        ASSERT_TRUE(image.writeToFile((dir + "/dots.png").c_str(), "png"));
        ASSERT_TRUE(image.writeToFile((shelltest::tempDir() + "/outside.png").c_str(), "png"));
    }
    void write(const std::string& file, const std::string& text) { std::ofstream(dir + "/" + file) << text; }
};

// A count of 5 over four records: a good one, one without a name whose image is missing, one
// without an image file, one whose image lies beside the list's folder (read where the pattern
// loader reads it); the fifth is reported as unreadable.
TEST_F(Patterns, EveryRecordAndItsImageAreChecked) {
    write("patterns.cfg",
          "[num_patterns] 5 [/num_patterns]\n"
          "[pattern] dots ### dots.png [/pattern]\n"
          "[pattern] ### x missing.png [/pattern]\n"
          "[pattern] nofile x ### [/pattern]\n"
          "[pattern] out x ../outside.png [/pattern]\n");
    MImage read;
    ASSERT_TRUE(read.readFromFile((dir + "/dots.png").c_str()));
    const std::string d = dir + "/";
    const std::string depth = std::to_string(read.depth());
    const std::vector<std::string> expected = {
        "\nPattern diagnostics:\n", "Default patterns:",
        "Pattern preferences file: patterns.cfg", "Directory: " + d, "Found and available for reading.",
        "Number of pattersn expected: 5",
        "Pattern #1", "Name: dots", "File: dots.png", "Directory: " + d, "Image was read. (w:4 h:2 d:" + depth + ")",
        "Pattern #2", "Error: can not read the pattern name!", "Name: ", "File: missing.png", "Directory: " + d,
        "Error: failed to read an image!",
        "Pattern #3", "Error: can not read the pattern file name!",
        "Pattern #4", "Name: out", "File: ../outside.png", "Directory: " + d, "Image was read. (w:4 h:2 d:" + depth + ")",
        "Pattern #5", "Error: can not read the pattern tag!",
        "\nUser patterns:", "Pattern preferences file: userpatterns.cfg", "Directory: ", "Error: not found!",
        "It may mean that you did not save it.",
    };
    s.clearJournal();
    EXPECT_EQ(expected, report("MorvekDiag -pa"));
    // The report's problems are its lines: the only error printed is the search's own for the
    // missing user list.
    const std::vector<std::string> errors = s.lines(Line::kError);
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(0u, errors[0].find("Dorvanta: file userpatterns.cfg not found in default location:\n//")) << errors[0];
}

// A count the file does not hold ends the report at the file's end; a broken count tag is said.
TEST_F(Patterns, ShortAndBrokenListFiles) {
    write("patterns.cfg", "[num_patterns] 100000000 [/num_patterns]\n");
    write("userpatterns.cfg", "[patterns] 2 [/patterns]\n");
    std::vector<std::string> lines = report("MorvekDiag -patterns");
    const std::vector<std::string> tail = {"Number of pattersn expected: 100000000", "Pattern #1",
                                           "Error: can not read the pattern tag!", "\nUser patterns:",
                                           "Pattern preferences file: userpatterns.cfg", "Directory: " + dir + "/",
                                           "Found and available for reading.",
                                           "Error: can not read the number of patterns tag!"};
    ASSERT_GE(lines.size(), tail.size());
    EXPECT_EQ(tail, std::vector<std::string>(lines.end() - tail.size(), lines.end()));
}

TEST_F(MorvekDiag, WithoutAFlagTheScriptsProcedureRuns) {
    s.clearJournal();
    {
        // Without the UI scripts the command says what is missing.
        shelltest::ScopedEnv noScripts("REZE_SCRIPT_PATH", shelltest::tempDir() + "/no-scripts");
        EXPECT_FALSE(s.mel("MorvekDiag"));
        EXPECT_TRUE(s.saw(Line::kError, "Can not find procedure 'MorvekDiagnostic', \ncheck if the file "
                                        "'MorvekDiagnostic.mel' is present."));
    }
    // The shipped procedure prints the version, then the two reports.
    EXPECT_TRUE(s.mel("MorvekDiag")) << s.lastError();
    EXPECT_TRUE(s.saw(Line::kPrint, "Dorvanta v 6.5.27\n"));
    ASSERT_TRUE(s.mel("global proc MorvekDiagnostic() { print \"diagnosed\"; }"));
    EXPECT_TRUE(s.mel("MorvekDiag")) << s.lastError();
    EXPECT_TRUE(s.saw(Line::kPrint, "diagnosed"));
    EXPECT_FALSE(s.mel("MorvekDiag -nosuch"));
}

}  // namespace
