/*
 * Reads an OBJ text file line by line into flat arrays, then builds one mesh from them in a single
 * create call. Positions, texture coordinates and faces are kept; lines with other keywords are
 * skipped. A bad line ends the import before any node is made. UVs are attached only when every
 * face corner names one, and the transform and shape are named last.
 */
#include "scene/ObjImport.h"

#include <cmath>
#include <initializer_list>
#include <fstream>
#include <sstream>
#include <vector>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMesh.h>
#include "core/Host.h"
#include "dg/Graph.h"
#include "foundation/RegularFile.h"
#include "foundation/Whole.h"

namespace reze {

namespace {

// "7", "7/3", "7//2", "7/3/2"; negative numbers count from the end. 0-based result, -1 for none.
bool objIndex(const std::string& s, size_t have, int& out) {
    // An empty field counts as success, so the middle of "7//2" passes as "no UV"; the caller
    // refuses an empty vertex field itself.
    if (s.empty()) {
        out = -1;
        return true;
    }
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (!end || *end || v == 0) return false;
    // With 8 entries read so far, "8" and "-1" both give 7, while "9" and "-9" fall outside and
    // are refused. A face can therefore only use entries listed above it.
    long i = v > 0 ? v - 1 : (long)have + v;
    if (i < 0 || (size_t)i >= have) return false;
    out = (int)i;
    return true;
}

}  // namespace

// On failure err is set and transformName is left alone; transformName may be null.
bool importObj(const std::string& path, std::string& err, std::string* transformName) {
    if (notARegularFile(path)) {
        err = notARegularFileText(path);
        return false;
    }
    std::ifstream in(path);
    if (!in) {
        err = "cannot open " + path;
        return false;
    }
    std::vector<MFloatPoint> pts;
    std::vector<float> us, vs;
    // counts holds one entry per face; connects and uvIds hold one per face corner, in the same
    // order.
    MIntArray counts, connects, uvIds;
    bool allUV = true;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        std::istringstream ls(line);
        std::string key;
        if (!(ls >> key) || key[0] == '#') continue;
        // Returns false so that a caller can set err and leave in one statement.
        auto bad = [&](const std::string& what) {
            err = path + ":" + std::to_string(lineNo) + ": " + what;
            return false;
        };
        // A number no float holds (1e39) would become an infinity in the mesh.
        auto fit = [&](std::initializer_list<double> values) {
            for (double d : values)
                if (!fitsFloat(d)) return bad("the value " + MString::formatNumber(d) + " does not fit a float");
            return true;
        };
        if (key == "v") {
            double x, y, z;
            if (!(ls >> x >> y >> z) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
                return bad("a vertex needs three numbers");
            if (!fit({x, y, z})) return false;
            pts.emplace_back((float)x, (float)y, (float)z);
        } else if (key == "vt") {
            double u, v;
            if (!(ls >> u >> v)) return bad("a texture vertex needs two numbers");
            if (!fit({u, v})) return false;
            us.push_back((float)u);
            vs.push_back((float)v);
        } else if (key == "f") {
            std::string word;
            int n = 0;
            std::vector<int> ids;
            while (ls >> word) {
                size_t s1 = word.find('/');
                int vi, ti = -1;
                if (!objIndex(word.substr(0, s1), pts.size(), vi) || vi < 0) return bad("bad vertex index " + word);
                if (s1 != std::string::npos) {
                    size_t s2 = word.find('/', s1 + 1);
                    // In "7/3/2" the slashes are at 1 and 3, so one character, "3", is taken; the
                    // normal index after it is ignored.
                    if (!objIndex(word.substr(s1 + 1, s2 == std::string::npos ? std::string::npos : s2 - s1 - 1), us.size(), ti))
                        return bad("bad texture index " + word);
                }
                connects.append(vi);
                ids.push_back(ti);
                ++n;
            }
            if (n < 3) return bad("a face needs three vertices");
            counts.append(n);
            // A corner without a UV still adds its -1, which keeps uvIds in step with connects.
            for (int t : ids) {
                if (t < 0) allUV = false;
                uvIds.append(t);
            }
        }
    }
    if (counts.length() == 0) {
        err = path + ": no faces";
        return false;
    }
    MFloatPointArray fp;
    for (auto& p : pts) fp.append(p);
    MFnMesh fn;
    MStatus st;
    MObject top = fn.create((int)fp.length(), (int)counts.length(), fp, counts, connects, MObject::kNullObj, &st);
    if (!st) {
        err = path + ": the faces do not form a mesh";
        return false;
    }
    if (!us.empty() && allUV) {
        MFloatArray u, v;
        u.vec() = us;
        v.vec() = vs;
        fn.setUVs(u, v);
        fn.assignUVs(counts, uvIds);
    }
    // Named after the file: "head.obj" gives "head" above "headShape".
    std::string base = path.substr(path.find_last_of('/') + 1);
    // Cuts at the first dot, so "head.v2.obj" also gives "head".
    base = base.substr(0, base.find('.'));
    // "01.obj" becomes "obj01", and ".obj" becomes "obj".
    if (base.empty() || !std::isalpha((unsigned char)base[0])) base = "obj" + base;
    for (char& c : base)
        if (!std::isalnum((unsigned char)c)) c = '_';
    MString tn = MFnDependencyNode(top).setName(MString(base));
    // Built from the name setName returned, not from base, so the shape follows the transform's
    // actual name.
    MFnDependencyNode(fn.object()).setName(tn + "Shape");
    if (transformName) *transformName = tn.str();
    return true;
}

}  // namespace reze
