/*
 * Works out, from a mesh shape's plugs and connections, what a shaded draw colours it with, and
 * keeps the GL textures this needs. meshLookOf reads the shading groups into a MeshLook, a plain
 * value that holds file paths and stamps but no GL state, so it can be compared or hashed without
 * a context. The meshlook functions turn a material's path into a texture name through one map
 * shared by all callers, and they need the views' context current whenever they create or delete
 * textures.
 */
#include "ui/MeshLook.h"
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnIntArrayData.h>
#include <reze/MImage.h>
#include <reze/MPlug.h>
#include <reze/MPlugArray.h>
#include "dg/Records.h"
#include "geometry/MeshGeom.h"
#include "ui/GLApi.h"

namespace reze {

// Colours compare bit by bit. The file's stamp and size take part, so a rewritten file makes the
// look unequal even though its path is the same.
bool MeshLook::Material::operator==(const Material& o) const {
    return std::memcmp(color, o.color, sizeof color) == 0 && texture == o.texture && modified == o.modified &&
           bytes == o.bytes && placement == o.placement;
}

bool MeshLook::textured() const {
    for (const Material& m : materials)
        if (!m.texture.empty()) return true;
    return false;
}

bool MeshLook::operator==(const MeshLook& o) const {
    if (colorSet != o.colorSet || materials != o.materials || bool(faceMaterial) != bool(o.faceMaterial)) return false;
    // The line above has made sure that both lists are present or both null, so one test covers
    // the two before they are dereferenced. The pointer comparison spares walking the faces when
    // the list is shared.
    return !faceMaterial || faceMaterial == o.faceMaterial || *faceMaterial == *o.faceMaterial;
}

// Each step folds the running value back in, so the order of materials and faces counts. std::hash
// promises equal results only within one run, so the key must not be stored for a later one.
unsigned long long MeshLook::key() const {
    unsigned long long h = 0x84222325cbf29ce4ull;
    auto mix = [&h](unsigned long long v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    // Takes the number's bits instead of converting it, since 0.25 and 0.75 would both become 0 as
    // integers.
    auto bits = [](double d) {
        unsigned long long u = 0;
        std::memcpy(&u, &d, sizeof u);
        return u;
    };
    mix(colorSet);
    for (const Material& m : materials) {
        mix(std::hash<std::string>()(m.texture));
        for (float f : m.color) mix(bits(f));
        mix(static_cast<unsigned long long>(m.modified));
        mix(static_cast<unsigned long long>(m.bytes));
        const TexturePlacement& t = m.placement;
        for (double d : {t.repeat[0], t.repeat[1], t.offset[0], t.offset[1], t.rotate}) mix(bits(d));
        mix(t.wrap[0] + 2u * t.wrap[1]);
        for (float f : t.outside) mix(bits(f));
    }
    if (faceMaterial) {
        mix(faceMaterial->size());
        for (int m : *faceMaterial) mix(unsigned(m));
    }
    return h;
}

namespace {

MPlug plugOf(const MObject& node, const char* name) { return MFnDependencyNode(node).findPlug(name); }

// The material of a shading group as the views draw it.
MeshLook::Material materialOf(const MObject& group, const MeshGeom& g, bool withTexture) {
    MeshLook::Material m;
    MPlug shader = group.isNull() ? MPlug() : plugOf(group, "surfaceShader").source();
    if (shader.isNull() || !shader.node().hasFn(MFn::kLambert)) return m;   // the views' grey
    const MObject material = shader.node();
    MPlug color = plugOf(material, "color");
    if (color.isNull() || color.numChildren() < 3) return m;
    // Read before the texture is looked for, so each early return below still leaves the material
    // its plain colour.
    for (unsigned k = 0; k < 3; ++k) m.color[k] = float(color.child(k).asDouble());
    MPlug fed = color.source();
    if (!withTexture || fed.isNull() || !fed.node().hasFn(MFn::kFileTexture)) return m;
    const MObject file = fed.node();
    MPlug name = plugOf(file, "fileTextureName");
    struct stat info;
    // A texture needs a current UV set with one id per face-vertex; with any other count the
    // material keeps its colour alone.
    if (name.isNull() || g.currentUV < 0 || g.currentUV >= int(g.uvSets.size()) ||
        g.uvSets[size_t(g.currentUV)].ids.size() != g.connects.size())
        return m;
    m.texture = name.asString().asChar();
    if (m.texture.empty() || stat(m.texture.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        // An empty path is what marks a material as untextured, for textured() and for
        // meshlook::texture, so a missing or non-regular file must not leave its name here.
        m.texture.clear();
        return m;
    }
    // Whole nanoseconds, so that two writes within one second can differ: 5 s and 20 ns give
    // 5000000020.
    m.modified = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000ll + info.st_mtim.tv_nsec;
    m.bytes = static_cast<long long>(info.st_size);
    m.placement = TexturePlacement::of(file);
    return m;
}

}  // namespace

MeshLook meshLookOf(NodeRec* shape, const MeshGeom& g) {
    MeshLook look;
    // shared_from_this requires that a shared_ptr already owns the shape.
    const MObject node(shape->shared_from_this());
    MPlug display = plugOf(node, "displayColors");
    if (!display.isNull() && display.asBool() && g.currentColor >= 0 && g.currentColor < int(g.colorSets.size())) {
        const ColorSet& set = g.colorSets[size_t(g.currentColor)];
        look.colorSet = !set.colors.empty() && set.ids.size() == g.connects.size();
    }
    // The shading groups the mesh joined, in the order it joined them: a later one's faces win,
    // as the mesh lists its shaders.
    MPlug iog = plugOf(node, "instObjGroups");
    MPlugArray dests;
    if (!iog.isNull()) iog.elementByLogicalIndex(0).connectedTo(dests, false, true);
    std::vector<MObject> groups;
    std::vector<int> faces;   // per polygon, its group (-1: none); sized once a group lists faces
    const size_t np = size_t(g.numPolygons());
    int whole = -1;           // the group holding every polygon so far, while no face list came
    for (const MPlug& d : dests) {
        if (!d.node().hasFn(MFn::kShadingEngine)) continue;
        // A group connected more than once keeps its first index, so it gets one material, while
        // its later connection still overrides faces.
        int at = int(std::find(groups.begin(), groups.end(), d.node()) - groups.begin());
        if (at == int(groups.size())) groups.push_back(d.node());
        MPlug listed = plugOf(d.node(), "memberFaces");
        // The index of the group's plug that the mesh feeds also picks the element of memberFaces
        // holding this mesh's faces.
        MObject data = listed.isNull() ? MObject() : listed.elementByLogicalIndex(d.logicalIndex()).asMObject();
        MIntArray list = data.isNull() ? MIntArray() : MFnIntArrayData(data).array();
        // No list means the group takes the whole mesh, which discards the face assignments
        // gathered so far.
        if (list.length() == 0) {
            whole = at;
            faces.clear();
            continue;
        }
        // The first list starts from the group that held everything: with group 0 whole and group
        // 1 listing face 2 of four, faces becomes 0, 0, 1, 0.
        if (faces.empty()) faces.assign(np, whole);
        for (int f : list)
            if (f >= 0 && size_t(f) < np) faces[size_t(f)] = at;
    }
    // Materials follow the order of groups, so the indices in faces fit them. Textures are looked
    // up only when no colour set is shown, as the colour set takes precedence.
    for (const MObject& group : groups) look.materials.push_back(materialOf(group, g, !look.colorSet));
    if (faces.empty()) {
        // Without a face list every polygon takes the first material, so the winning group's
        // material has to move to the front before the rest are dropped.
        if (whole < 0) look.materials.assign(1, MeshLook::Material());
        else if (whole > 0) std::swap(look.materials[0], look.materials[size_t(whole)]), look.materials.resize(1);
        else look.materials.resize(1);
        return look;
    }
    // Faces of no group: the views' grey, last.
    if (std::find(faces.begin(), faces.end(), -1) != faces.end()) {
        // The new index is the size before the grey is appended, so the push must come after the
        // loop: with two materials, faces 0, -1, 1 become 0, 2, 1.
        for (int& f : faces)
            if (f < 0) f = int(look.materials.size());
        look.materials.push_back(MeshLook::Material());
    }
    look.faceMaterial = std::make_shared<const std::vector<int>>(std::move(faces));
    return look;
}

namespace meshlook {

namespace {

struct Texture {
    GLuint name = 0;
    long long modified = 0, bytes = 0;
    bool readable = false;
};
std::map<std::string, Texture> g_textures;

}  // namespace

GLuint texture(const MeshLook::Material& look) {
    if (look.texture.empty()) return 0;
    Texture& t = g_textures[look.texture];
    // A file that could not be read is remembered too, with name 0, so it is not tried again at
    // each draw until its stamp or size changes.
    if (t.modified == look.modified && t.bytes == look.bytes && (t.name || !t.readable)) return t.name;
    GLApi& g = gl();
    if (t.name) g.DeleteTextures(1, &t.name), t.name = 0;
    t.modified = look.modified, t.bytes = look.bytes;
    MImage picture;
    unsigned w = 0, h = 0;
    t.readable = picture.readFromFile(look.texture.c_str(), MImage::kByte) && picture.getSize(w, h) && w && h;
    if (!t.readable) return 0;
    // Row 0 of the picture is its bottom row, v = 0: as GL takes a texture.
    g.GenTextures(1, &t.name);
    g.BindTexture(GL_TEXTURE_2D, t.name);
    // Only level 0 is uploaded, and GL's default minifying filter expects mipmaps; without this
    // setting the texture would be incomplete.
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The material's placement is not applied here, because materials with different placements
    // can share the one texture kept for a path.
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    g.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE, picture.pixels());
    // Leaves no 2D texture bound, so the caller has to bind the returned name itself.
    g.BindTexture(GL_TEXTURE_2D, 0);
    return t.name;
}

void releaseAll(bool contextGone) {
    if (!contextGone)
        for (auto& e : g_textures)
            if (e.second.name) gl().DeleteTextures(1, &e.second.name);
    // Cleared in both cases, since names from a lost context mean nothing in the next one; the
    // next texture() call reads the file again.
    g_textures.clear();
}

}  // namespace meshlook
}  // namespace reze
