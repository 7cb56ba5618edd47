// Files that are not what an operation reads, named through MEL as a user names them: a pipe, a
// device, a folder, a missing or empty file, a file of another mesh and vertices that are not
// finite points. Each is refused at once in words naming the file; a command that sends the read
// fails, and what the file would have set is left as it was.
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "commands/tests/CommandFixture.h"

namespace {

using namespace commandtest;

// The cube's eight corners as OBJ vertex lines, the third line replaced by `third` when given.
std::string cubeObj(const std::string& third = "") {
    std::string text;
    for (int v = 0; v < 8; ++v) {
        const std::string line = "v " + std::to_string(v & 1 ? 0.5 : -0.5) + " " + std::to_string(v & 2 ? 0.5 : -0.5) +
                                 " " + std::to_string(v & 4 ? 0.5 : -0.5) + "\n";
        text += v == 2 && !third.empty() ? third + "\n" : line;
    }
    return text;
}

struct BadInputFiles : Commands {
    void SetUp() override {
        Commands::SetUp();
        dir = shelltest::tempDir() + "/badInputFiles" + std::to_string(getpid());
        ::mkdir(dir.c_str(), 0700);
        fifo = dir + "/pipe.obj";
        folder = dir + "/folder.obj";
        std::remove(fifo.c_str());
        ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
        ::mkdir(folder.c_str(), 0700);
    }
    void TearDown() override {
        for (const std::string& f : made) std::remove(f.c_str());
        std::remove(fifo.c_str());
        ::rmdir(folder.c_str());
        ::rmdir(dir.c_str());
        Commands::TearDown();
    }
    std::string file(const std::string& name, const std::string& text) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        made.push_back(path);
        return path;
    }
    // What is not a regular file, as every reader meets it.
    std::vector<std::string> special() const { return {fifo, "/dev/zero", "/dev/urandom", folder}; }
    std::string dir, fifo, folder;
    std::vector<std::string> made;
};

// Morvek -importObj with each file the node refuses: the node names the file and why, and the
// command fails (catch answers 1). A file of the cube's eight finite vertices is taken.
TEST_F(BadInputFiles, ImportObjFailsOnEachFileTheNodeRefuses) {
    struct Row {
        std::string path, why;
    };
    std::vector<Row> rows;
    for (const std::string& path : special()) rows.push_back({path, "it is not a regular file."});
    std::string big;
    for (int v = 0; v < 2000000; ++v) big += "v 0 0 0\n";
    rows.push_back({dir + "/none.obj", "it can not be opened."});
    rows.push_back({file("short.obj", cubeObj().substr(0, cubeObj().rfind("v "))), "it holds 7 vertices, the mesh 8."});
    rows.push_back({file("empty.obj", ""), "it holds 0 vertices, the mesh 8."});
    rows.push_back({file("big.obj", big), "it holds 2000000 vertices, the mesh 8."});
    for (const char* value : {"nan", "inf", "-inf", "1e39", "1e400", "0x1p200"})
        rows.push_back({file(std::string("bad_") + value + ".obj", cubeObj(std::string("v 0.5 ") + value + " -0.5")),
                        "the vertex on line 3 is not a finite point."});
    for (const Row& row : rows) {
        s.clearJournal();
        EXPECT_EQ("1", run("catch(`Morvek -importObj 0 \"" + row.path + "\"`)")) << row.path;
        EXPECT_TRUE(s.saw(Line::kError, "MorvekNode2: can not import the OBJ file " + row.path + ": " + row.why))
            << s.lastError();
    }
    s.clearJournal();
    EXPECT_TRUE(s.mel("Morvek -importObj 0 \"" + file("cube.obj", cubeObj()) + "\"")) << s.lastError();
}

// The NEUTRAL read from an OBJ file (the operation the editor sends): a pipe, a device, a folder
// and a vertex that is not a finite point are refused in words and fail the write that sent it.
TEST_F(BadInputFiles, NeutralFromAnObjRefusesWhatIsNoFileOfFinitePoints) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const std::string& path : special()) rows.push_back({path, "it is not a regular file."});
    rows.push_back({file("neutral_inf.obj", cubeObj("v inf 0 0")), "the vertex on line 3 is not a finite point."});
    for (const auto& [path, why] : rows) {
        run("setAttr n.param2 -type \"string\" \"" + path + "\"; setAttr n.commnad 194");
        s.clearJournal();
        EXPECT_FALSE(s.mel("setAttr n.execute 1")) << path;
        EXPECT_TRUE(s.saw(Line::kError, "MorvekNode2: can not import the OBJ file " + path + ": " + why))
            << s.lastError();
    }
}

// A displacement picture that is a pipe, a device or a folder: the import says it can not open it,
// at once, and the command fails.
TEST_F(BadInputFiles, DisplacementImportRefusesWhatIsNoPicture) {
    for (const std::string& path : special()) {
        run("Morvek -importddfile \"" + path + "\"");
        s.clearJournal();
        EXPECT_EQ("1", run("catch(`Morvek -importdisp`)")) << path;
        EXPECT_TRUE(s.saw(Line::kWarning, "Morvek: can not open displacement file '" + path + "'.")) << path;
    }
}

}  // namespace
