// Every MEL procedure of the UI scripts that the module runs by name exists in mel/ once the module
// is loaded. The names are collected from the module's own sources: the statements of MEL text in
// their string literals.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "plugin/MorvekRegistration.h"
#include "plugin/tests/ShellFixture.h"

namespace {

// The module's source folders (everything that goes into the module).
const char* const kModuleFolders[] = {"plugin", "commands", "tools", "nodes", "display/reze", "maps/reze", "reze"};

void collectSources(const std::string& dir, std::vector<std::string>& out) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || name == "tests" || name == "bench" || name == "fuzz") continue;
        const std::string path = dir + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            collectSources(path, out);
        } else {
            const size_t dot = name.rfind('.');
            const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
            if (ext == ".cpp" || ext == ".h" || ext == ".inc") out.push_back(path);
        }
    }
    closedir(d);
}

// A source split into its string literals and the code around them (comments dropped).
struct Source {
    std::vector<std::string> literals;
    std::string code;
};

Source split(const std::string& text) {
    Source s;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "//") == 0) {
            i = text.find('\n', i);
            if (i == std::string::npos) break;
        } else if (text.compare(i, 2, "/*") == 0) {
            i = text.find("*/", i + 2);
            if (i == std::string::npos) break;
            i += 2;
        } else if (text[i] == '\'') {
            // a character literal, '"' among them
            size_t j = i + 1;
            while (j < text.size() && text[j] != '\'') j += text[j] == '\\' ? 2 : 1;
            i = j + 1;
        } else if (text[i] == '"') {
            std::string lit;
            size_t j = i + 1;
            while (j < text.size() && text[j] != '"') {
                if (text[j] == '\\' && j + 1 < text.size()) {
                    const char e = text[j + 1];
                    lit += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                    j += 2;
                } else {
                    lit += text[j++];
                }
            }
            s.literals.push_back(lit);
            s.code += ' ';
            i = j + 1;
        } else {
            s.code += text[i++];
        }
    }
    return s;
}

// The names a MEL text runs in the UI scripts' naming (Morvek..., morvek..., MV..., and the
// panel's release_, push_, onrelease_, rebuild... and Update... procedures): the first word of
// every statement, also after an if's condition and inside back quotes, when a call can follow
// it there.
std::set<std::string> statementHeads(const std::string& mel) {
    static const std::regex head(R"((?:^|[;`{)])\s*([A-Za-z_]\w*)(?=$|[\s(;`]))");
    static const std::regex ui("^(Morvek|morvek|MV|release_|push_|onrelease_|rebuild|Update)\\w*$");
    std::set<std::string> out;
    for (std::sregex_iterator it(mel.begin(), mel.end(), head), end; it != end; ++it) {
        const std::string name = (*it)[1];
        if (std::regex_match(name, ui)) out.insert(name);
    }
    return out;
}

// Every name the module's sources run as a UI-script procedure, with a file that runs it. Words
// that look alike but are no procedures are left out: names the code itself uses (classes,
// methods), the types and commands the module registers and their tool instances ("...Context1"),
// and file stems (no lower-case letter, or a trailing '_').
std::map<std::string, std::string> proceduresTheModuleRuns(const std::string& root) {
    std::vector<std::string> files;
    for (const char* folder : kModuleFolders) collectSources(root + "/" + folder, files);
    std::set<std::string> codeWords;
    std::map<std::string, std::string> named;
    static const std::regex word("[A-Za-z_]\\w*");
    for (const std::string& f : files) {
        std::ifstream in(f);
        std::stringstream text;
        text << in.rdbuf();
        const Source s = split(text.str());
        for (std::sregex_iterator it(s.code.begin(), s.code.end(), word), end; it != end; ++it) codeWords.insert(it->str());
        for (const std::string& lit : s.literals)
            for (const std::string& name : statementHeads(lit)) named.emplace(name, f.substr(root.size() + 1));
    }
    std::set<std::string> registered;
    size_t rows = 0;
    const MorvekRegistrationRow* table = MorvekRegistrationTable(rows);
    for (size_t i = 0; i < rows; ++i) registered.insert(table[i].name);
    static const std::regex instance("(.*[^0-9])[0-9]+");
    std::map<std::string, std::string> out;
    for (const auto& n : named) {
        const std::string& name = n.first;
        std::smatch m;
        if (codeWords.count(name) || registered.count(name)) continue;
        if (std::regex_match(name, m, instance) && registered.count(m[1])) continue;
        if (name.back() == '_' || !std::regex_search(name, std::regex("[a-z]"))) continue;
        out.insert(n);
    }
    return out;
}

TEST(UiScriptProcedures, EveryProcedureTheModuleRunsIsDefined) {
    const std::map<std::string, std::string> procedures = proceduresTheModuleRuns(MORVEK_SOURCE_DIR);
    // The scan finds what the module is known to run, in every kind of caller.
    for (const char* known : {"MorvekUpdateSwatches", "MorvekGetFalloffCurve", "MorvekIsSoundLoaded",
                              "MorvekDiagnostic", "release_morvekDeletePoseBox", "MorvekGetNumSmoothIterationsPref",
                              "morvekSetUpGeomMoveUI", "MorvekUpdateOutputLevelsDropDown", "UpdateCurrentAE"})
        EXPECT_EQ(procedures.count(known), 1u) << known;

    shelltest::Environment env;
    reze::testing::HostSession s;
    ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
    for (const auto& p : procedures) {
        const std::string& name = p.first;
        std::string what;
        ASSERT_TRUE(s.mel("whatIs " + name, &what)) << name;
        // A script on the script path must define the procedure it is named after.
        const std::string script = "Script found in: ";
        if (what.compare(0, script.size(), script) == 0) {
            ASSERT_TRUE(s.mel("source \"" + what.substr(script.size()) + "\"")) << name << ": " << s.lastError();
            ASSERT_TRUE(s.mel("whatIs " + name, &what)) << name;
        }
        EXPECT_TRUE(what.compare(0, 14, "Mel procedure ") == 0 || what == "Command")
            << name << " (run in " << p.second << "): " << what;
    }
}

// The procedures answer what their callers read: no sound is loaded in a batch session (the
// forward scrub then only steps the time), and the panel procedures that the commands run after
// their work do nothing while the panel is closed.
TEST(UiScriptProcedures, AnswersTheCallersRead) {
    shelltest::Environment env;
    reze::testing::HostSession s;
    ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
    std::string sound;
    ASSERT_TRUE(s.mel("MorvekIsSoundLoaded", &sound)) << s.lastError();
    EXPECT_LT(sound.size(), 2u);
    for (const char* proc : {"release_morvekDeletePoseBox", "release_morvekExportPoseBox",
                             "release_morvekExportTargetBox", "MorvekUpdateOutputLevelsDropDown"})
        EXPECT_TRUE(s.mel(proc)) << proc << ": " << s.lastError();
}

}  // namespace
