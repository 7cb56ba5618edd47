#include "ui/MeshLook.h"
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

bool MeshLook::operator==(const MeshLook& o) const {
    return source == o.source && std::memcmp(color, o.color, sizeof color) == 0 && texture == o.texture &&
           modified == o.modified && bytes == o.bytes;
}

unsigned long long MeshLook::key() const {
    unsigned long long h = std::hash<std::string>()(texture);
    auto mix = [&h](unsigned long long v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    auto bits = [](float f) {
        unsigned int u = 0;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    mix(unsigned(source));
    for (float f : color) mix(bits(f));
    mix(static_cast<unsigned long long>(modified));
    mix(static_cast<unsigned long long>(bytes));
    return h;
}

namespace {

MPlug plugOf(const MObject& node, const char* name) { return MFnDependencyNode(node).findPlug(name); }

// The shading group that shades the mesh's first polygon: of the groups the mesh joined (a later
// one's faces win, as the mesh's shaders are listed), the last that holds it.
MObject shadingGroupOf(const MObject& shape) {
    MPlug iog = plugOf(shape, "instObjGroups");
    if (iog.isNull()) return MObject();
    MPlugArray dests;
    iog.elementByLogicalIndex(0).connectedTo(dests, false, true);
    MObject group;
    for (const MPlug& d : dests) {
        if (!d.node().hasFn(MFn::kShadingEngine)) continue;
        MPlug faces = plugOf(d.node(), "memberFaces");
        MObject data = faces.isNull() ? MObject() : faces.elementByLogicalIndex(d.logicalIndex()).asMObject();
        MIntArray list = data.isNull() ? MIntArray() : MFnIntArrayData(data).array();
        bool holds = list.length() == 0;
        for (unsigned i = 0; i < list.length() && !holds; ++i) holds = list[i] == 0;
        if (holds) group = d.node();
    }
    return group;
}

}  // namespace

MeshLook meshLookOf(NodeRec* shape, const MeshGeom& g) {
    MeshLook look;
    const MObject node(shape->shared_from_this());
    MPlug display = plugOf(node, "displayColors");
    if (!display.isNull() && display.asBool() && g.currentColor >= 0 && g.currentColor < int(g.colorSets.size())) {
        const ColorSet& set = g.colorSets[size_t(g.currentColor)];
        if (!set.colors.empty() && set.ids.size() == g.connects.size()) look.source = MeshLook::kColorSet;
    }
    const MObject group = shadingGroupOf(node);
    MPlug shader = group.isNull() ? MPlug() : plugOf(group, "surfaceShader").source();
    if (shader.isNull() || !shader.node().hasFn(MFn::kLambert)) return look;   // the views' grey
    const MObject material = shader.node();
    MPlug color = plugOf(material, "color");
    if (color.isNull() || color.numChildren() < 3) return look;
    for (unsigned k = 0; k < 3; ++k) look.color[k] = float(color.child(k).asDouble());
    MPlug fed = color.source();
    if (look.source == MeshLook::kColorSet || fed.isNull() || !fed.node().hasFn(MFn::kFileTexture)) return look;
    const MObject file = fed.node();
    MPlug name = plugOf(file, "fileTextureName");
    struct stat info;
    if (name.isNull() || g.currentUV < 0 || g.currentUV >= int(g.uvSets.size()) ||
        g.uvSets[size_t(g.currentUV)].ids.size() != g.connects.size())
        return look;
    look.texture = name.asString().asChar();
    if (look.texture.empty() || stat(look.texture.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        look.texture.clear();
        return look;
    }
    look.source = MeshLook::kTexture;
    look.modified = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000ll + info.st_mtim.tv_nsec;
    look.bytes = static_cast<long long>(info.st_size);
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

GLuint texture(const MeshLook& look) {
    if (look.source != MeshLook::kTexture) return 0;
    Texture& t = g_textures[look.texture];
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
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    g.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE, picture.pixels());
    g.BindTexture(GL_TEXTURE_2D, 0);
    return t.name;
}

void releaseAll(bool contextGone) {
    if (!contextGone)
        for (auto& e : g_textures)
            if (e.second.name) gl().DeleteTextures(1, &e.second.name);
    g_textures.clear();
}

}  // namespace meshlook
}  // namespace reze
