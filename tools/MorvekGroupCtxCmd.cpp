/*
 * Links the script command to the tool: makeObj creates the context and keeps a pointer to it,
 * through which an edit passes on a group number and a query reads the current one. Until makeObj
 * has run, edits and queries succeed and do nothing.
 */
#include "tools/MorvekGroupCtxCmd.h"

#include "tools/MorvekGroupCtx.h"

MorvekGroupCtxCmd::MorvekGroupCtxCmd() : m_context(nullptr) {}

MorvekGroupCtxCmd::~MorvekGroupCtxCmd() {}

void* MorvekGroupCtxCmd::creator() { return new MorvekGroupCtxCmd; }

MPxContext* MorvekGroupCtxCmd::makeObj() {
    m_context = new MorvekGroupCtx;
    return m_context;
}

MStatus MorvekGroupCtxCmd::appendSyntax() {
    MSyntax& s = syntax();
    s.addFlag("-gb", "-groupblend", MSyntax::kUnsigned);
    s.addFlag("-ga", "-groupanim", MSyntax::kUnsigned);
    s.addFlag("-aa", "-autoaction", MSyntax::kUnsigned);
    // Takes no argument, as it is only read in a query; the three edit flags each carry a group
    // number.
    s.addFlag("-gi", "-groupIdx");
    s.enableQuery();
    return MStatus::kSuccess;
}

// Only the first flag set acts.
MStatus MorvekGroupCtxCmd::doEditFlags() {
    if (!m_context) return MStatus::kSuccess;
    MArgParser& p = parser();
    unsigned int group = 0;
    // With -gb 2 and -ga 3 in one edit, group 2 is chosen for blending and no recorder starts.
    if (p.isFlagSet("-gb")) {
        p.getFlagArgument("-gb", 0, group);
        m_context->setGroupBlend(static_cast<int>(group));
    } else if (p.isFlagSet("-ga")) {
        p.getFlagArgument("-ga", 0, group);
        m_context->setGroupAnim(static_cast<int>(group));
    } else if (p.isFlagSet("-aa")) {
        p.getFlagArgument("-aa", 0, group);
        m_context->setAutoAction(static_cast<int>(group));
    }
    return MStatus::kSuccess;
}

MStatus MorvekGroupCtxCmd::doQueryFlags() {
    if (!m_context) return MStatus::kSuccess;
    if (parser().isFlagSet("-gi")) setResult(m_context->getGroupIndex());
    return MStatus::kSuccess;
}
