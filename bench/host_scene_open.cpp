// Opening and saving a scene in its text form beside the same scene in its binary form, in one
// run: the bunny (bunny_uv.obj from the shared meshes) under a sculpt node with two subdivision
// levels, and the same with one stored target. Each open row is one `file -f -open` of the scene
// saved once at the start, in a session with the module loaded, as a user opens it; each save row
// one `file -save` of the opened scene. The closing lines print each scene's file sizes and the
// text open's and save's times as multiples of the binary ones.
//
//     bench_host_scene_open [--mesh=PATH]   (default: ../shared/meshes/bunny_uv.obj beside the sources)

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/HostSession.h"

namespace {

// The shared meshes lie beside the project's folder (a work tree's folder is one further down).
std::string defaultMesh() {
    for (const char* up : {"/..", "/../.."}) {
        const std::string path = std::string(DORVANTA_SOURCE_DIR) + up + "/shared/meshes/bunny_uv.obj";
        if (access(path.c_str(), R_OK) == 0) return path;
    }
    return DORVANTA_SOURCE_DIR "/../shared/meshes/bunny_uv.obj";
}
std::string g_mesh = defaultMesh();

struct Scenes {
    std::unique_ptr<reze::testing::HostSession> session;
    std::string folder;
    std::string error;
    // Per scene ("levels", "target"): the text and binary files.
    std::map<std::string, std::pair<std::string, std::string>> files;

    bool Mel(const std::string& mel) {
        if (session->mel(mel)) return true;
        error = mel.substr(0, 200) + ": " + session->lastError();
        return false;
    }

    Scenes() {
        setenv("REZE_SCRIPT_PATH", DORVANTA_SOURCE_DIR "/mel", 0);
        session.reset(new reze::testing::HostSession);
        if (!session->loadPlugin(MORVEK_MODULE)) {
            error = "the module does not load: " + session->lastError();
            return;
        }
        char dir[] = "/tmp/bench_scene_open_XXXXXX";
        if (!mkdtemp(dir)) {
            error = "no temporary folder";
            return;
        }
        folder = dir;
        // The target: the sculpt at the finest level stored as target 0 over the NEUTRAL made
        // from the mesh as it stands (a stored target holds a whole level's offsets).
        if (!Build() || !Save("levels") || !Mel("MorvekNeutral -load 0; MorvekTarget -load 0") || !Save("target"))
            return;
    }
    // Imports the mesh, puts a sculpt node on it and adds two levels.
    bool Build() {
        std::string made;
        if (!Mel("file -import \"" + g_mesh + "\"") || !session->mel("ls -type mesh", &made)) return false;
        const std::string mesh = made.substr(0, made.find(' '));
        return Mel("string $n = `Morvek -create -node " + mesh + "`; select -r $n;") &&
               Mel("MorvekSubdivs -newsubdiv; MorvekSubdivs -newsubdiv;");
    }
    ~Scenes() {
        for (auto& f : files) {
            std::remove(f.second.first.c_str());
            std::remove(f.second.second.c_str());
        }
        if (!folder.empty()) rmdir(folder.c_str());
    }

    bool Save(const std::string& name) {
        const std::string text = folder + "/" + name + ".rza", binary = folder + "/" + name + ".rzb";
        if (!Mel("file -rename \"" + text + "\"; file -save -type \"rezeAscii\"") ||
            !Mel("file -rename \"" + binary + "\"; file -save -type \"rezeBinary\""))
            return false;
        files[name] = {text, binary};
        return true;
    }
};

Scenes& scenes() {
    static Scenes s;
    return s;
}

long long fileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

std::map<std::string, double> g_seconds;   // "<open|save>/<scene>/<form>": the fastest run
std::map<std::string, double> g_megabytes;   // the same keys: the file's size

void keepFastest(const std::string& key, double best) {
    double& kept = g_seconds[key];
    kept = kept > 0 ? std::min(kept, best) : best;
}

void BM_OpenScene(benchmark::State& state, const char* scene, bool text) {
    Scenes& s = scenes();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    const auto& f = s.files.at(scene);
    const std::string& path = text ? f.first : f.second;
    double best = 1e300;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!s.Mel("file -f -open \"" + path + "\"")) {
            state.SkipWithError(s.error.c_str());
            return;
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["MB"] = g_megabytes[std::string("open/") + scene + (text ? "/text" : "/binary")] =
        double(fileSize(path)) / 1e6;
    keepFastest(std::string("open/") + scene + (text ? "/text" : "/binary"), best);
}

// Saves the scene opened from its binary file, in one form, to a file of its own (the node writes
// its state anew: the file is smaller than the one the scene was opened from).
void BM_SaveScene(benchmark::State& state, const char* scene, bool text) {
    Scenes& s = scenes();
    if (!s.error.empty() || !s.Mel("file -f -open \"" + s.files.at(scene).second + "\"")) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    const std::string path = s.folder + "/saved" + (text ? ".rza" : ".rzb");
    double best = 1e300;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!s.Mel("file -rename \"" + path + "\"; file -save -type \"" + (text ? "rezeAscii" : "rezeBinary") + "\"")) {
            state.SkipWithError(s.error.c_str());
            return;
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["MB"] = g_megabytes[std::string("save/") + scene + (text ? "/text" : "/binary")] =
        double(fileSize(path)) / 1e6;
    std::remove(path.c_str());
    keepFastest(std::string("save/") + scene + (text ? "/text" : "/binary"), best);
}

void Register() {
    for (const char* scene : {"levels", "target"})
        for (bool save : {false, true})
            for (bool text : {false, true})
                benchmark::RegisterBenchmark(
                    (std::string(save ? "BM_SaveScene/" : "BM_OpenScene/") + scene + (text ? "/text" : "/binary")).c_str(),
                    [scene, text, save](benchmark::State& st) {
                        save ? BM_SaveScene(st, scene, text) : BM_OpenScene(st, scene, text);
                    })
                    ->Unit(benchmark::kSecond)
                    ->UseRealTime()
                    ->Iterations(3);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--mesh=", 7) == 0) g_mesh = argv[i] + 7;
    benchmark::Initialize(&argc, argv);
    Register();
    benchmark::RunSpecifiedBenchmarks();
    for (const char* scene : {"levels", "target"})
        for (const char* what : {"open", "save"}) {
            const std::string key = std::string(what) + "/" + scene;
            const auto text = g_seconds.find(key + "/text");
            const auto binary = g_seconds.find(key + "/binary");
            if (text == g_seconds.end() || binary == g_seconds.end()) continue;
            std::printf("%s %s: text %.1f MB in %.3f s, binary %.1f MB in %.3f s (fastest of the runs): text / binary %.2f\n",
                        what, scene, g_megabytes[key + "/text"], text->second, g_megabytes[key + "/binary"],
                        binary->second, text->second / binary->second);
        }
    benchmark::Shutdown();
    return 0;
}
