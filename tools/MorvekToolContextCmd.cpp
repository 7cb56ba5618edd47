#include "tools/MorvekToolContextCmd.h"

#include <reze/MGlobal.h>
#include <reze/MStringArray.h>
#include "tools/MorvekToolContext.h"

namespace {

// One flag of the command: its names, its argument kind, and what its edit and query do on the
// tool (either may be null: the flag then does nothing in that mode).
struct FlagRow {
    const char* shortName;
    const char* longName;
    MSyntax::MArgType arg;
    void (*edit)(MorvekToolContext& tool, MArgParser& parser, const char* flag);
    void (*query)(MorvekToolContext& tool);
};

// The falloff queries bring the UI's curve into the tool: the ramp sync before each stroke runs
// them on its own instance and then reads the curve the tool was handed.
void queryFalloff(MorvekToolContext& tool) {
    MStringArray curve;
    MGlobal::executeCommand("MorvekGetFalloffCurve", curve, false, false);
    tool.setFalloffCurve(curve);
    MPxContextCommand::setResult(curve.length() > 0);
}

void queryFalloff2(MorvekToolContext& tool) {
    MStringArray curve;
    MGlobal::executeCommand("MorvekGetFalloffCurve2", curve, false, false);
    tool.setFalloff2Curve(curve);
    MPxContextCommand::setResult(curve.length() > 0);
}

template <void (MorvekToolContext::*set)(bool)>
void editBool(MorvekToolContext& tool, MArgParser& parser, const char* flag) {
    bool on = false;
    if (parser.getFlagArgument(flag, 0, on)) (tool.*set)(on);
}

void editBrushMode(MorvekToolContext& tool, MArgParser& parser, const char* flag) {
    unsigned int mode = 0;
    if (parser.getFlagArgument(flag, 0, mode)) tool.setSculptMode(int(mode));
}

// The flags the tool's own stroke set-up and the sculpt command's mode switch use.
const FlagRow kFlags[] = {
    {"-bm", "-brushMode", MSyntax::kUnsigned, editBrushMode, nullptr},
    {"-ff", "-falloff", MSyntax::kString, nullptr, queryFalloff},
    {"-ff2", "-falloff2", MSyntax::kString, nullptr, queryFalloff2},
    {"-avg", "-affectgeometry", MSyntax::kBoolean, editBool<&MorvekToolContext::setAffectGeometry>, nullptr},
    {"-avc", "-affectvertcolor", MSyntax::kBoolean, editBool<&MorvekToolContext::setAffectVertColor>, nullptr},
    {"-avs", "-affectstencil", MSyntax::kBoolean, editBool<&MorvekToolContext::setAffectStencil>, nullptr},
    {"-avt", "-affecttexture", MSyntax::kBoolean, editBool<&MorvekToolContext::setAffectTexture>, nullptr},
    {"-ats", "-affecttexsten", MSyntax::kBoolean, editBool<&MorvekToolContext::setAffectTexSten>, nullptr},
};

}  // namespace

void* MorvekToolContextCmd::creator() { return new MorvekToolContextCmd; }

MPxContext* MorvekToolContextCmd::makeObj() {
    m_context = new MorvekToolContext;
    return m_context;
}

MStatus MorvekToolContextCmd::appendSyntax() {
    MSyntax& s = syntax();
    for (const FlagRow& f : kFlags) s.addFlag(f.shortName, f.longName, f.arg);
    return MStatus::kSuccess;
}

MStatus MorvekToolContextCmd::doEditFlags() {
    if (!m_context) return MStatus::kSuccess;
    MArgParser& p = parser();
    for (const FlagRow& f : kFlags)
        if (p.isFlagSet(f.shortName)) {
            if (f.edit) f.edit(*m_context, p, f.shortName);
            return MStatus::kSuccess;
        }
    return MStatus::kSuccess;
}

MStatus MorvekToolContextCmd::doQueryFlags() {
    if (!m_context) return MStatus::kSuccess;
    MArgParser& p = parser();
    for (const FlagRow& f : kFlags)
        if (p.isFlagSet(f.shortName)) {
            if (f.query) f.query(*m_context);
            return MStatus::kSuccess;
        }
    return MStatus::kSuccess;
}
