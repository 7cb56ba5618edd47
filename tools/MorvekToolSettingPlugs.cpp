/*
 * Talks to the tool's node through its plugs: exchange() sets operands, a command code and a
 * trigger, and answerInt() or answerString() then read a result back from param0 or param2. Plugs
 * are looked up by name through the tool, with a message passed along for a missing one. The
 * remaining helpers refresh the views and the brush display.
 */
#include "nodes/common/MorvekCodeUndo.h"
#include "tools/MorvekToolSettingPlugs.h"

#include <vector>
#include <reze/M3dView.h>
#include <reze/MFnDependencyNode.h>

namespace MorvekToolSettings {

const char* const kNoCommand = "MorvekToolContext: can not find command plug\n";
const char* const kNoExe = "MorvekToolContext: can not find exe plug\n";
const char* const kNoExe0 = "MorvekToolContext: can not find exe0 plug\n";
const char* const kNoExe0b = "MorvekToolContext: can not find0 exe plug\n";

namespace {
const char* const kNoParam0 = "MorvekToolContext: can not find param0 plug\n";
const char* const kNoParam2 = "MorvekToolContext: can not find param2 plug\n";

// Goes through std::string because == on two char pointers would compare addresses, not text.
const char* operandMessage(const char* plug) { return std::string(plug) == "param2" ? kNoParam2 : kNoParam0; }
}  // namespace

std::string missingMessage(const char* name) {
    return std::string("MorvekToolContext: can not find the ") + name + " plug\n";
}

MPlug find(const MorvekToolContext& tool, const char* name, const char* missing) {
    return tool.nodePlug(name, missing);
}

void refreshViews() { M3dView::active3dView().refresh(true, false); }

void runMel(const char* mel) { MGlobal::executeCommand(mel, false, false); }

void refreshBrush(MorvekToolContext& tool, bool maps) {
    tool.updateBrushImage();
    if (maps) tool.updateDisplayMaps();
    runMel("MorvekUpdateBrushPreview");
}

// Finds every plug before writing any, so with kStop a missing one returns false and leaves the
// node untouched. In the other mode the plugs that were found are still written, and false reports
// that some were missing.
bool exchange(const MorvekToolContext& tool, std::initializer_list<Operand> operands, int code, const char* trigger,
              int value, const char* noCommand, const char* noTrigger, Missing missing) {
    if (tool.node.isNull()) return false;
    const bool stop = missing == Missing::kStop;
    bool complete = true;
    std::vector<MPlug> plugs;
    for (const Operand& o : operands) {
        plugs.push_back(find(tool, o.plug, operandMessage(o.plug)));
        complete = complete && !plugs.back().isNull();
        if (stop && !complete) return false;
    }
    MPlug commnad = find(tool, "commnad", noCommand);
    complete = complete && !commnad.isNull();
    if (stop && !complete) return false;
    MPlug exe = find(tool, trigger, noTrigger);
    complete = complete && !exe.isNull();
    if (stop && !complete) return false;

    size_t k = 0;
    for (const Operand& o : operands) {
        // Null plugs were stored too, so k stays in step with the operands.
        MPlug& p = plugs[k++];
        if (p.isNull()) continue;
        if (o.text) p.setValue(MString(o.text));
        else p.setValue(o.number);
    }
    // Has to be a named object: it lives until the return and so spans the code and trigger
    // writes, but not the operand writes above.
    const MorvekCodeUndo::OwnSend own;
    if (!commnad.isNull()) commnad.setValue(code);
    // Written last, so operands and code are in place when the trigger changes.
    if (!exe.isNull()) exe.setValue(value);
    return complete;
}

int answerInt(const MorvekToolContext& tool, int fallback) {
    MPlug p = find(tool, "param0", kNoParam0);
    // The fallback covers only a plug that is not found; after a failed exchange() this still
    // returns whatever param0 holds.
    return p.isNull() ? fallback : p.asInt();
}

MString answerString(const MorvekToolContext& tool, const MString& fallback) {
    MPlug p = find(tool, "param2", kNoParam2);
    return p.isNull() ? fallback : p.asString();
}

}  // namespace MorvekToolSettings
