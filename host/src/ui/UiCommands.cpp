// MEL commands of the views and tools.
#include <vector>
#include <reze/M3dView.h>
#include <reze/MImage.h>
#include <reze/MPxContext.h>
#include "core/Host.h"
#include "mel/Mel.h"
#include <reze/MGlobal.h>
#include <reze/MSelectionList.h>
#include "ui/ScreenSelect.h"
#include "ui/Tools.h"
#include "ui/Views.h"

namespace reze {

namespace {

// A number is not a flag here even when negative, because non-string values are turned away first.
// The match is exact, so callers pass both the short and the long spelling.
bool isFlag(const MelValue& v, std::initializer_list<const char*> names) {
    if (v.type != MelValue::kString) return false;
    for (const char* n : names)
        if (v.s == n) return true;
    return false;
}

// Flags and the name may come in any order, since everything is gathered before anything is
// answered; when several bare words are given, the last one is the name.
MStatus contextInfo(Mel& m, const std::vector<MelValue>& a, MelValue& r) {
    bool query = false, exists = false, cls = false, title = false, image = false;
    std::string name;
    for (const MelValue& v : a) {
        if (isFlag(v, {"-q", "-query"})) query = true;
        else if (isFlag(v, {"-ex", "-exists"})) exists = true;
        else if (isFlag(v, {"-c", "-class"})) cls = true;
        else if (isFlag(v, {"-t", "-title"})) title = true;
        else if (isFlag(v, {"-i1", "-image1"})) image = true;
        else if (v.type == MelValue::kString && v.s.size() > 1 && v.s[0] == '-')
            return m.fail("contextInfo: Invalid flag '" + v.s + "'");
        else name = v.asString();
    }
    Tools& tools = Tools::get();
    MPxContext* ctx = name.empty() ? nullptr : tools.find(name);
    // Existence is answered before the query checks, so an unknown or omitted name gives 0 instead
    // of an error.
    if (exists) {
        r = MelValue::ofInt(ctx != nullptr);
        return MStatus::kSuccess;
    }
    if (!query || !(cls || title || image)) return m.fail("contextInfo: A query flag is expected.");
    if (!ctx) return m.fail("contextInfo: Object '" + name + "' not found.");
    MString s;
    // With several query flags the class wins over the title, and the title over the image.
    if (cls) ctx->getClassName(s);
    else if (title) s = ctx->titleString();
    else s = ctx->image(MPxContext::kImage1);
    r = MelValue::ofString(s.asChar());
    return MStatus::kSuccess;
}

// "writeViewImage [-view n] file": redraws a view (the active one by default) and writes what it
// shows to a PNG file.
MStatus writeViewImage(Mel& m, const std::vector<MelValue>& a, MelValue& r) {
    // -1 stands for the active view; a negative number given with -view ends up there too.
    int index = -1;
    std::string file;
    for (size_t i = 0; i < a.size(); ++i) {
        if (isFlag(a[i], {"-v", "-view"})) {
            if (i + 1 >= a.size()) return m.fail("writeViewImage: Flag '-view' needs a view number.");
            // Stepping i consumes the number, which would otherwise be taken for the file name: in
            // "-view 1 out.png" the loop goes on at "out.png".
            index = (int)a[++i].asInt();
        } else if (a[i].type == MelValue::kString && a[i].s.size() > 1 && a[i].s[0] == '-') {
            return m.fail("writeViewImage: Invalid flag '" + a[i].s + "'");
        } else {
            file = a[i].asString();
        }
    }
    if (file.empty()) return m.fail("writeViewImage: A file name is expected.");
    M3dView view = index < 0 ? M3dView::active3dView() : M3dView();
    if (index >= 0 && !M3dView::get3dView((unsigned int)index, view))
        return m.fail("writeViewImage: There is no view " + std::to_string(index) + ".");
    MImage img;
    MStatus st = readView(view, img);
    if (!st) return m.fail("writeViewImage: The view could not be drawn.");
    st = img.writeToFile(MString(file.c_str()), "png");
    if (!st) return m.fail("writeViewImage: Could not write '" + file + "'.");
    r = MelValue::ofString(file);
    return MStatus::kSuccess;
}

// "selectMode -object | -component", "selectMode -q -object | -component": whether selection
// from the screen takes objects or components; entering component mode hilites the selected
// objects, whose components are then picked.
MStatus selectMode(Mel& m, const std::vector<MelValue>& a, MelValue& r) {
    bool query = false, object = false, component = false;
    for (const MelValue& v : a) {
        if (isFlag(v, {"-q", "-query"})) query = true;
        else if (isFlag(v, {"-o", "-object"})) object = true;
        else if (isFlag(v, {"-co", "-component"})) component = true;
        else return m.fail("selectMode: Invalid argument '" + v.asString() + "'");
    }
    SelectState& s = selectState();
    if (query) {
        // Object mode is not stored; it is the opposite of component mode. With both flags the
        // component answer wins, and with neither the result is 0.
        r = MelValue::ofInt(component ? s.componentMode : object ? !s.componentMode : 0);
        return MStatus::kSuccess;
    }
    // Equal values mean that both flags or neither were given, and both cases are refused.
    if (object == component) return m.fail("selectMode: One of -object and -component is expected.");
    MSelectionList& hilite = Host::get().hilite;
    // The hilite list is rebuilt on the change from object to component mode, so a repeated
    // "-component" keeps the objects already hilited.
    if (component && !s.componentMode) {
        hilite.clear();
        MSelectionList active;
        MGlobal::getActiveSelectionList(active);
        // Whole objects alone are copied: an entry with a component, or without a node, is passed
        // over.
        for (auto& it : active.items())
            if (it.component.isNull() && !it.node.isNull()) hilite.items().push_back(it);
    }
    if (object) hilite.clear();
    s.componentMode = component;
    return MStatus::kSuccess;
}

// "selectType -facet b", "selectType -q -facet": whether component selection takes faces. The
// other component kinds are accepted and not picked.
MStatus selectType(Mel& m, const std::vector<MelValue>& a, MelValue& r) {
    bool query = false;
    SelectState& s = selectState();
    for (size_t i = 0; i < a.size(); ++i) {
        // -query has to come before the kind it asks about, because the loop acts on each kind as
        // it meets it; "-facet -q" would take "-q" as the value of -facet.
        if (isFlag(a[i], {"-q", "-query"})) {
            query = true;
            continue;
        }
        if (a[i].type != MelValue::kString || a[i].s.size() < 2 || a[i].s[0] != '-')
            return m.fail("selectType: Invalid argument '" + a[i].asString() + "'");
        bool facet = isFlag(a[i], {"-fc", "-facet"});
        if (query) {
            // A query ends at the first kind after -query, and kinds other than facets answer 0.
            r = MelValue::ofInt(facet ? s.facets : 0);
            return MStatus::kSuccess;
        }
        if (i + 1 >= a.size()) return m.fail("selectType: Flag '" + a[i].s + "' needs a value.");
        // The value is consumed for every kind, so that the value of an ignored flag is not read
        // as the next argument. A string other than the four listed words turns the kind off.
        const MelValue& v = a[++i];
        bool on = v.type == MelValue::kString ? (v.s == "true" || v.s == "on" || v.s == "yes" || v.s == "1")
                                              : v.truth();
        if (facet) s.facets = on;
    }
    return MStatus::kSuccess;
}

}  // namespace

// The redraw comes first so that the buffer holds the present scene; if it fails, nothing is read
// and img is left as it was.
MStatus readView(M3dView& view, MImage& img) {
    if (!view.refresh(false, true)) return MStatus::kFailure;
    return view.readColorBuffer(img);
}

MStatus renderCommand(Mel& m, const std::vector<MelValue>& a, MelValue& r);

void registerUiCommands(Host& host) {
    Mel& mel = host.mel();
    mel.addBuiltin("setToolTo", [](Mel& m, const std::vector<MelValue>& a, MelValue&) {
        if (a.size() != 1) return m.fail("setToolTo: One context is expected.");
        std::string err;
        // A switch asked for while another is running is queued by Tools and reports success as
        // well, so a failure here means that the name was not found.
        MStatus st = Tools::get().setToolTo(a[0].asString(), &err);
        if (!st) return m.fail(err);
        return st;
    });
    mel.addBuiltin("currentCtx", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        if (!a.empty()) return m.fail("currentCtx: No arguments are expected.");
        r = MelValue::ofString(Tools::get().currentName());
        return MStatus(MStatus::kSuccess);
    });
    mel.addBuiltin("contextInfo", contextInfo);
    mel.addBuiltin("writeViewImage", writeViewImage);
    mel.addBuiltin("render", renderCommand);
    mel.addBuiltin("selectMode", selectMode);
    mel.addBuiltin("selectType", selectType);
    // Registration resets the selection mode, so component mode or a facet setting made before it
    // does not carry over.
    selectState() = SelectState();
}

}  // namespace reze
