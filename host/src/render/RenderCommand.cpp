// The batch "render" command: the render globals' MEL hooks around a software render of a camera
// written to an image file.
#include <sys/stat.h>
#include <cerrno>
#include <string>
#include <vector>
#include <reze/MImage.h>
#include <reze/MPlug.h>
#include <reze/MRenderUtil.h>
#include <reze/MSceneMessage.h>
#include "core/Host.h"
#include "core/Messages.h"
#include "dg/Graph.h"
#include "mel/Mel.h"
#include "ui/Views.h"

namespace reze {

namespace {

std::string globalsText(Host& h, const char* attr) {
    PlugRef ref;
    if (!h.graph().parsePlug(std::string("defaultRenderGlobals.") + attr, ref)) return std::string();
    return Graph::toPlug(ref).asString().asChar();
}

double globalsNumber(Host& h, const char* node, const char* attr, double fallback) {
    PlugRef ref;
    if (!h.graph().parsePlug(std::string(node) + "." + attr, ref)) return fallback;
    return Graph::toPlug(ref).asDouble();
}

bool makeDirs(const std::string& dir) {
    std::string cur;
    for (size_t i = 0; i <= dir.size(); ++i) {
        if (i == dir.size() || dir[i] == '/') {
            if (!cur.empty() && mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
        if (i < dir.size()) cur += dir[i];
    }
    return true;
}

// Runs one hook of the render globals; an empty hook does nothing.
MStatus runHook(Mel& m, Host& h, const char* attr) {
    std::string text = globalsText(h, attr);
    if (text.empty()) return MStatus::kSuccess;
    MelValue ignored;
    MStatus st = m.execute(text, ignored, false);
    if (!st) h.display(JournalEntry::kError, std::string("render: the ") + attr + " hook failed.");
    return st;
}

bool isFlag(const MelValue& v, std::initializer_list<const char*> names) {
    if (v.type != MelValue::kString) return false;
    for (const char* n : names)
        if (v.s == n) return true;
    return false;
}

}  // namespace

// "render [-x width] [-y height] [-f file] [camera]": the render globals' preMel, then for the
// frame preRenderMel, the picture through the camera (the active view's when none is named)
// written as PNG, postRenderMel, and last postMel. Around it the software-render scene messages
// fire and the render state says the host is rendering. Returns the image file's name.
MStatus renderCommand(Mel& m, const std::vector<MelValue>& a, MelValue& r) {
    Host& h = m.host();
    int w = (int)globalsNumber(h, "defaultResolution", "width", 640);
    int ht = (int)globalsNumber(h, "defaultResolution", "height", 480);
    std::string file, camName;
    for (size_t i = 0; i < a.size(); ++i) {
        auto need = [&](const char* f) -> const MelValue* {
            return i + 1 < a.size() ? &a[++i] : nullptr;
        };
        if (isFlag(a[i], {"-x", "-xresolution"})) {
            const MelValue* v = need("-x");
            if (!v) return m.fail("render: Flag '-x' needs a value.");
            w = (int)v->asInt();
        } else if (isFlag(a[i], {"-y", "-yresolution"})) {
            const MelValue* v = need("-y");
            if (!v) return m.fail("render: Flag '-y' needs a value.");
            ht = (int)v->asInt();
        } else if (isFlag(a[i], {"-f", "-file"})) {
            const MelValue* v = need("-f");
            if (!v) return m.fail("render: Flag '-f' needs a file name.");
            file = v->asString();
        } else if (a[i].type == MelValue::kString && a[i].s.size() > 1 && a[i].s[0] == '-') {
            return m.fail("render: Invalid flag '" + a[i].s + "'");
        } else {
            camName = a[i].asString();
        }
    }
    if (w < 1 || ht < 1 || w > 8192 || ht > 8192) return m.fail("render: The resolution must lie between 1 and 8192.");
    Ui& ui = Ui::get();
    Camera* cam = nullptr;
    if (camName.empty()) {
        if (View* v = ui.activeView()) cam = v->camera;
    } else {
        cam = ui.camera(camName);
    }
    if (!cam) return m.fail("render: Camera '" + camName + "' not found.");
    if (file.empty()) {
        std::string prefix = globalsText(h, "imageFilePrefix");
        if (prefix.empty() || prefix.find('/') != std::string::npos) prefix = cam->name;
        file = h.userDir + "/images/" + prefix + ".png";
        if (!makeDirs(h.userDir + "/images")) return m.fail("render: Can not make the images directory.");
    }

    MRenderUtil::setRenderState(h.interactive ? MRenderUtil::kInteractiveRender : MRenderUtil::kBatchRender);
    h.messages().fireScene(MSceneMessage::kBeforeSoftwareRender);
    MStatus st = runHook(m, h, "preMel");
    if (st) st = runHook(m, h, "preRenderMel");
    std::vector<unsigned char> rgba;
    MImage img;
    if (st) {
        st = ui.renderImage(cam, w, ht, rgba);
        if (!st) h.display(JournalEntry::kError, "render: The camera's picture could not be drawn.");
    }
    if (st) {
        img.create((unsigned int)w, (unsigned int)ht, 4, MImage::kByte);
        img.setPixels(rgba.data(), (unsigned int)w, (unsigned int)ht);
        st = img.writeToFile(MString(file.c_str()), "png");
        if (!st) h.display(JournalEntry::kError, "render: Could not write '" + file + "'.");
    }
    if (st) st = runHook(m, h, "postRenderMel");
    // The closing hook and message come whatever happened, so that listeners leave render mode.
    MStatus post = runHook(m, h, "postMel");
    h.messages().fireScene(MSceneMessage::kAfterSoftwareRender);
    MRenderUtil::setRenderState(MRenderUtil::kNotRendering);
    if (!st || !post) return MStatus::kFailure;
    r = MelValue::ofString(file);
    return MStatus::kSuccess;
}

}  // namespace reze
