/*
 * Connects the MEL command to the tool it makes: makeObj keeps a pointer to the new context, and
 * edits and queries are forwarded through that pointer. Until makeObj has run, both succeed
 * without doing anything. The flags they look up are the ones appendSyntax declares.
 */
#include "tools/MorvekPickContextCmd.h"

#include "tools/MorvekPickContext.h"
#include "tools/MorvekPickSteps.h"

MorvekPickContextCmd::MorvekPickContextCmd() : m_context(nullptr) {}

MorvekPickContextCmd::~MorvekPickContextCmd() {}

void* MorvekPickContextCmd::creator() { return new MorvekPickContextCmd; }

MPxContext* MorvekPickContextCmd::makeObj() {
    m_context = new MorvekPickContext;
    return m_context;
}

MStatus MorvekPickContextCmd::appendSyntax() {
    MSyntax& s = syntax();
    s.addFlag("-to", "-importTo", MSyntax::kLong);
    s.addFlag("-id", "-importDest", MSyntax::kUnsigned);
    s.addFlag("-np", "-namePick", MSyntax::kString);
    return MStatus::kSuccess;
}

// The first flag set acts; an edit without flags chooses the neutral.
MStatus MorvekPickContextCmd::doEditFlags() {
    if (!m_context) return MStatus::kSuccess;
    MArgParser& p = parser();
    if (p.isFlagSet("-to")) {
        int index = 0;
        p.getFlagArgument("-to", 0, index);
        // The scripts' 1000 becomes -1, while any other number passes unchanged, so 3 stays 3.
        m_context->setImportIndex(index == kImportNeutralArgument ? kImportNeutral : index);
    } else if (p.isFlagSet("-id")) {
        unsigned int dest = 0;
        p.getFlagArgument("-id", 0, dest);
        m_context->setImportDest(dest);
    } else if (p.isFlagSet("-np")) {
        MString name;
        p.getFlagArgument("-np", 0, name);
        m_context->pickByName(name);
    } else {
        m_context->setImportIndex(kImportNeutral);
    }
    return MStatus::kSuccess;
}

MStatus MorvekPickContextCmd::doQueryFlags() {
    // The answer is the stored form of the index: -1 for the neutral, not 1000, and -2 while
    // nothing is chosen.
    if (m_context && parser().isFlagSet("-to")) setResult(m_context->getImportIndex());
    return MStatus::kSuccess;
}
