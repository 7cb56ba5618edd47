/*
 * Resolves a command's target by trying argument 0 as a node name, and asks FindCommandNode only
 * when there is no name or it does not match exactly one item.
 */
#include "commands/NamedSculptNode.h"

#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MSelectionList.h>
#include <reze/MString.h>
#include "commands/NodeProtocol.h"
#include "plugin/NodeFinders.h"

MStatus FindNamedSculptNode(const MArgDatabase& db, const NamedNodeTexts& texts, MObject& node, bool& named) {
    named = false;
    node = MObject();
    MString name;
    MSelectionList list;
    if (db.getCommandArgument(0, name) && list.add(name) && list.length() == 1) {
        MObject item;
        list.getDependNode(0, item);
        if (IsSculptNode(item)) {
            node = item;
            named = true;
            MGlobal::displayInfo(MString(texts.namedInfo) + MFnDependencyNode(item).name());
        }
    } else if (!FindCommandNode(node)) {
        MGlobal::displayWarning(texts.noCurrentNode);
        return MStatus::kFailure;
    }
    // Null here means the name matched one item that is no sculpt node; the current node is not
    // tried then, so the command does not act on a node other than the one named.
    if (node.isNull()) {
        MGlobal::displayWarning(texts.notSculptNode);
        return MStatus::kFailure;
    }
    return MStatus::kSuccess;
}
