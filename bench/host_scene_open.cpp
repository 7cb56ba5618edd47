// Opening a saved scene in its text form beside the same scene in its binary form, in one run:
// the bunny (bunny_uv.obj from the shared meshes) under a sculpt node with two subdivision
// levels, and the same with one stored target. Each row is one `file -f -open` of the scene saved
// once at the start, in a session with the module loaded, as a user opens it. The closing lines
// print each scene's file sizes and the text open's time as a multiple of the binary one's.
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
#include <fstream>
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
        // The target: the same mesh a little larger, from an OBJ file. A target is imported at the
        // base level (the file holds the base mesh's vertices), so the second scene takes it before
        // its levels are added.
        const std::string shaped = folder + "/shaped.obj";
        if (!ScaledObj(g_mesh, shaped, 1.02)) return;
        const bool made = Build(nullptr) && Save("levels") && Mel("file -f -new") && Build(shaped.c_str()) &&
                          Save("target");
        std::remove(shaped.c_str());
        if (!made) return;
    }
    // Imports the mesh, puts a sculpt node on it (with target 1 imported from `target` if given)
    // and adds two levels.
    bool Build(const char* target) {
        std::string made;
        if (!Mel("file -import \"" + g_mesh + "\"") || !session->mel("ls -type mesh", &made)) return false;
        const std::string mesh = made.substr(0, made.find(' '));
        return Mel("string $n = `Morvek -create -node " + mesh + "`; select -r $n;") &&
               (!target || Mel(std::string("Morvek -importObj 1 \"") + target + "\"")) &&
               Mel("MorvekSubdivs -newsubdiv; MorvekSubdivs -newsubdiv;");
    }
    ~Scenes() {
        for (auto& f : files) {
            std::remove(f.second.first.c_str());
            std::remove(f.second.second.c_str());
        }
        if (!folder.empty()) rmdir(folder.c_str());
    }

    // The OBJ file `from` with its vertices scaled about the origin.
    bool ScaledObj(const std::string& from, const std::string& to, double scale) {
        std::ifstream in(from);
        std::ofstream out(to);
        std::string line;
        while (std::getline(in, line)) {
            double x, y, z;
            if (line.compare(0, 2, "v ") == 0 && std::sscanf(line.c_str() + 2, "%lf %lf %lf", &x, &y, &z) == 3) {
                char b[96];
                std::snprintf(b, sizeof b, "v %.9g %.9g %.9g", x * scale, y * scale, z * scale);
                line = b;
            }
            out << line << '\n';
        }
        if (!in.eof() || !out) error = "cannot write " + to;
        return error.empty();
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

std::map<std::string, double> g_seconds;   // "<scene>/<form>": the fastest open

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
    state.counters["MB"] = double(fileSize(path)) / 1e6;
    double& kept = g_seconds[std::string(scene) + (text ? "/text" : "/binary")];
    kept = kept > 0 ? std::min(kept, best) : best;
}

void Register() {
    for (const char* scene : {"levels", "target"})
        for (bool text : {false, true})
            benchmark::RegisterBenchmark(
                (std::string("BM_OpenScene/") + scene + (text ? "/text" : "/binary")).c_str(),
                [scene, text](benchmark::State& st) { BM_OpenScene(st, scene, text); })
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
    for (const char* scene : {"levels", "target"}) {
        const auto text = g_seconds.find(std::string(scene) + "/text");
        const auto binary = g_seconds.find(std::string(scene) + "/binary");
        if (text == g_seconds.end() || binary == g_seconds.end()) continue;
        const auto& f = scenes().files.at(scene);
        std::printf("%s: text %.1f MB in %.3f s, binary %.1f MB in %.3f s (fastest of the runs): text / binary %.2f\n",
                    scene, double(fileSize(f.first)) / 1e6, text->second, double(fileSize(f.second)) / 1e6,
                    binary->second, text->second / binary->second);
    }
    benchmark::Shutdown();
    return 0;
}
