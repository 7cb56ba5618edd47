/*
 * Samples the colour and transparency of a shading plug at given texture coordinates, and keeps
 * the host's render state. A plug name is resolved to a plug, samplerFor() follows its connections
 * until it reaches a file texture or a plain value, and the resulting Sampler answers every
 * coordinate pair. Texture files are therefore read once per call, not once per sample.
 */
#include <reze/MRenderUtil.h>
#include <cmath>
#include <memory>
#include <string>
#include <reze/MFnDependencyNode.h>
#include <reze/MImage.h>
#include <reze/MPlug.h>
#include <reze/MPlugArray.h>
#include "core/Host.h"
#include "dg/Graph.h"
#include "nodes/ShadingNodes.h"

namespace {

// One value for the whole process, changed only through setRenderState(); renderCommand() sets it
// before its hooks run and puts it back at the end.
MRenderUtil::MRenderState g_state = MRenderUtil::kNotRendering;

// The plug named "node.attribute", or a null plug.
MPlug plugNamed(const std::string& name) {
    reze::Host* h = reze::Host::current();
    reze::PlugRef ref;
    if (!h || !h->graph().parsePlug(name, ref)) return MPlug();
    return reze::Graph::toPlug(ref);
}

struct Sampler {
    virtual ~Sampler() = default;
    virtual void sample(float u, float v, MFloatVector& color, MFloatVector& transparency) const = 0;
};

// Ignores the coordinates, so every sample gets the same pair of values.
struct Constant : Sampler {
    MFloatVector c, t;
    void sample(float, float, MFloatVector& color, MFloatVector& tr) const override {
        color = c;
        tr = t;
    }
};

// A file texture: the picture under its placement; off a tile that does not wrap, the placement's
// outside colour.
struct FileTexture : Sampler {
    MImage img;
    // samplerFor() fills these in and refuses zero, because sample() computes w - 1 and h - 1
    // unsigned.
    unsigned int w = 0, h = 0;
    reze::TexturePlacement placement;
    void sample(float u0, float v0, MFloatVector& color, MFloatVector& tr) const override {
        // Set before the placement test, so the outside colour comes out opaque.
        tr = MFloatVector(0, 0, 0);
        double u = u0, v = v0;
        if (!placement.place(u, v)) {
            color = MFloatVector(placement.outside[0], placement.outside[1], placement.outside[2]);
            return;
        }
        // A coordinate of exactly 1 would land one past the end: with w = 4, 0.5 gives column 2,
        // while 1.0 gives 4 and is held at 3.
        unsigned int x = std::min(w - 1, (unsigned int)(u * w));
        unsigned int y = std::min(h - 1, (unsigned int)(v * h));   // row 0 is the bottom row, v = 0
        // The stride of 4 relies on readFromFile() delivering RGBA bytes.
        const unsigned char* p = img.pixels() + ((size_t)y * w + x) * 4;
        color = MFloatVector(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f);
        // Transparency is the inverse of alpha: 255 gives 0 and 0 gives 1, the same in all three
        // components.
        tr = MFloatVector(1.0f - p[3] / 255.0f, 1.0f - p[3] / 255.0f, 1.0f - p[3] / 255.0f);
    }
};

MFloatVector triple(const MPlug& p) {
    if (p.isNull()) return MFloatVector(0, 0, 0);
    if (p.numChildren() >= 3)
        return MFloatVector((float)p.child(0).asDouble(), (float)p.child(1).asDouble(), (float)p.child(2).asDouble());
    // A single number is spread over all three components, so 0.5 becomes a mid grey.
    float s = (float)p.asDouble();
    return MFloatVector(s, s, s);
}

std::unique_ptr<Sampler> samplerFor(MPlug p, int depth, std::string& err) {
    if (p.isNull()) {
        err = "no such plug";
        return nullptr;
    }
    // Connections that lead back to themselves end here with an error instead of recursing without
    // end.
    if (depth > 32) {
        err = "the shading network is too deep";
        return nullptr;
    }
    // A connected input samples what feeds it.
    MPlug src = p.source();
    if (!src.isNull() && !(src == p)) return samplerFor(src, depth + 1, err);
    MObject node = p.node();
    MFnDependencyNode fn(node);
    std::string attr = p.partialName(false, false, false, false, false, true).asChar();
    MPlug fileName = fn.findPlug("fileTextureName");
    // Only the colour output is treated as a picture; other plugs of a texture node fall through
    // to a constant.
    if (!fileName.isNull() && (attr == "outColor" || attr == "oc")) {
        auto t = std::make_unique<FileTexture>();
        MString path = fileName.asString();
        if (!t->img.readFromFile(path, MImage::kByte)) {
            err = std::string("can not read texture '") + path.asChar() + "'";
            return nullptr;
        }
        t->img.getSize(t->w, t->h);
        if (t->w == 0 || t->h == 0) {
            err = "empty texture";
            return nullptr;
        }
        t->placement = reze::TexturePlacement::of(node);
        return t;
    }
    // A material's out colour is its colour input.
    if (attr == "outColor" || attr == "oc") {
        MPlug color = fn.findPlug("color");
        // Recursing on the colour input lets a texture connected there be found. If nothing is
        // connected, the call comes back to this same node with the colour plug and ends in the
        // constant below.
        if (!color.isNull()) return samplerFor(color, depth + 1, err);
    }
    auto c = std::make_unique<Constant>();
    c->c = triple(p);
    // Read from the node where the walk ended, which need not be the one the caller named.
    MPlug tr = fn.findPlug("transparency");
    if (!tr.isNull()) c->t = triple(tr);
    return c;
}

}  // namespace

MRenderUtil::MRenderState MRenderUtil::rezeRenderState() { return g_state; }

void MRenderUtil::setRenderState(MRenderState s) { g_state = s; }

MStatus MRenderUtil::sampleShadingNetwork(const MString& attrName, int numSamples, bool, bool, MFloatMatrix&,
                                          MFloatPointArray*, MFloatArray* uCoords, MFloatArray* vCoords,
                                          MFloatVectorArray*, MFloatPointArray*, MFloatVectorArray*,
                                          MFloatVectorArray*, MFloatArray*, MFloatVectorArray& resultColors,
                                          MFloatVectorArray& resultTransparencies) {
    // Of the inputs, only the name, the count and the two coordinate arrays are used.
    if (numSamples < 0) return MStatus::kInvalidParameter;
    // Every sample needs its coordinates.
    if (numSamples > 0 && (!uCoords || !vCoords || uCoords->length() < (unsigned int)numSamples ||
                           vCoords->length() < (unsigned int)numSamples))
        return MStatus::kInvalidParameter;
    std::string err;
    std::unique_ptr<Sampler> s = samplerFor(plugNamed(attrName.asChar()), 0, err);
    if (!s) return MStatus(MStatus::kFailure, MString(("sampleShadingNetwork: " + err).c_str()));
    // The results are sized only once a sampler exists, so a failed call leaves the caller's
    // arrays as they were. With zero samples the network is still resolved and both arrays end up
    // empty.
    resultColors.setLength((unsigned int)numSamples);
    resultTransparencies.setLength((unsigned int)numSamples);
    for (int i = 0; i < numSamples; ++i) s->sample((*uCoords)[i], (*vCoords)[i], resultColors[i], resultTransparencies[i]);
    return MStatus::kSuccess;
}
