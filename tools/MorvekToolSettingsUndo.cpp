#include "tools/MorvekToolSettingsUndo.h"

#include <cstring>
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <reze/M3dView.h>
#include <reze/MFnAttribute.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnNumericAttribute.h>
#include <reze/MGlobal.h>
#include "commands/NodeState.h"
#include "nodes/common/MorvekCodeUndo.h"
#include "nodes/common/MorvekEngineHooks.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "tools/MorvekToolContext.h"

namespace {

// The edit the next entry runs, and whether an entry runs one now.
const std::function<void()>* g_inHand = nullptr;
bool g_open = false;

// The plugs through which the tool talks to the node: what they hold is the last exchange's, and
// writing a trigger back would run its code again.
bool isProtocol(const char* name) {
    for (const char* p : {"commnad", "execute", "execute0", "param0", "param1", "param2"})
        if (std::strcmp(name, p) == 0) return true;
    return false;
}

MorvekToolSettingsUndo::Value valueOf(const MPlug& plug, bool isText) {
    MorvekToolSettingsUndo::Value v;
    v.isText = isText;
    if (isText)
        v.text = plug.asString().asChar();
    else
        v.number = plug.asDouble();
    return v;
}

using Held = MorvekToolSettingsUndo::Held;
using Snapshot = MorvekToolSettingsUndo::Snapshot;

// Every value of the node a setting holds, stored or not, and the colour display of the meshes
// downstream.
Snapshot settingsOf(const MObject& node) {
    Snapshot out;
    out.reserve(512);
    // What a connection drives is not the tool's to set; meshes, matrices and the plug-in's data are
    // no settings.
    const std::vector<NodeState::Setting> settings = NodeState::settingsWhere(
        node, [](const MObject& attribute) { return !isProtocol(MFnAttribute(attribute).name().asChar()); });
    for (const NodeState::Setting& s : settings) {
        MorvekToolSettingsUndo::Value v;
        v.isText = s.isText;
        v.number = s.number;
        v.text = s.text;
        out.push_back({s.plug, std::move(v)});
    }
    // The meshes the node's output reaches show their own colours or not as its vertex-colour
    // switch says when it is written: put back, the switch would set them as it says, not as they
    // were.
    for (const MPlug& p : MorvekDownstreamDisplayColors(node)) out.push_back({p, valueOf(p, false)});
    return out;
}

void write(MPlug plug, const MorvekToolSettingsUndo::Value& v) {
    if (v.isText)
        plug.setValue(MString(v.text.c_str()));
    else
        plug.setValue(v.number);
}

// What an array element holds before it is written: its attribute's default.
MorvekToolSettingsUndo::Value defaultOf(const MPlug& plug, bool isText) {
    MorvekToolSettingsUndo::Value v;
    v.isText = isText;
    const MObject attribute = plug.attribute();
    if (!isText && attribute.hasFn(MFn::kNumericAttribute)) MFnNumericAttribute(attribute).getDefault(v.number);
    return v;
}


}  // namespace

namespace {
// Whether a change of `node`'s settings gets an entry of its own: not for a node that is no sculpt
// node (one that only answers the tool's protocol), nor inside an entry being made, undone or redone.
bool takesEntry(const MObject& node) {
    return NodeState::engineOf(node) && !g_open && !MGlobal::isUndoing() && !MGlobal::isRedoing();
}
}  // namespace

// The steps of a change over several events, and what they changed so far.
MorvekToolSettingsUndo* MorvekToolSettingsUndo::s_steps = nullptr;

namespace {
// Those steps, handed to the entry that End makes.
MorvekToolSettingsUndo* g_made = nullptr;
}  // namespace

void MorvekToolSettingsUndo::Step(const MObject& node, const std::function<void()>& edit) {
    if (!takesEntry(node)) {
        edit();
        return;
    }
    if (s_steps && !(s_steps->m_node == node)) End();
    if (!s_steps) {
        s_steps = new MorvekToolSettingsUndo;
        s_steps->m_node = node;
    }
    // Only what the step itself sets: the pointer's own traffic with the node between the steps
    // (its ray and hits) is no part of the change.
    const Snapshot before = settingsOf(node);
    edit();
    s_steps->add(before, settingsOf(node));
}

void MorvekToolSettingsUndo::End() {
    if (!s_steps) return;
    const std::unique_ptr<MorvekToolSettingsUndo> steps(s_steps);
    s_steps = nullptr;
    // A setting a later step brought back to where it was is no change.
    auto& changes = steps->m_changes;
    changes.erase(std::remove_if(changes.begin(), changes.end(), [](const Change& c) { return c.before == c.after; }),
                  changes.end());
    if (changes.empty() || !takesEntry(steps->m_node))
        return;
    g_made = steps.get();
    MGlobal::executeCommand("MorvekStroke -settings " + MFnDependencyNode(steps->m_node).name(), false, true);
    g_made = nullptr;
}

void MorvekToolSettingsUndo::Run(const MObject& node, const std::function<void()>& edit) {
    if (!takesEntry(node)) {
        edit();
        return;
    }
    g_inHand = &edit;
    MGlobal::executeCommand("MorvekStroke -settings " + MFnDependencyNode(node).name(), false, true);
    // No entry took it (the command refused the node): it runs all the same.
    if (g_inHand) {
        g_inHand = nullptr;
        edit();
    }
}

bool MorvekToolSettingsUndo::keep(const MObject& node) {
    if (g_made && g_made->m_node == node) {
        m_node = node;
        m_changes = std::move(g_made->m_changes);
        g_made = nullptr;
        return true;
    }
    if (!g_inHand) return false;
    const std::function<void()>& edit = *g_inHand;
    g_inHand = nullptr;
    m_node = node;
    const Snapshot before = settingsOf(node);
    g_open = true;
    edit();
    g_open = false;
    add(before, settingsOf(node));
    return true;
}

void MorvekToolSettingsUndo::add(const Snapshot& before, const Snapshot& after) {
    // The same plugs in the same order but where the edit added array elements: then by name.
    std::map<std::string, const Held*> byName;
    if (after.size() != before.size())
        for (const Held& h : before) byName.emplace(h.plug.name().asChar(), &h);
    for (size_t i = 0; i < after.size(); ++i) {
        const Held& now = after[i];
        const Held* was = nullptr;
        if (byName.empty()) {
            was = &before[i];
        } else if (const auto found = byName.find(now.plug.name().asChar()); found != byName.end()) {
            was = found->second;
        }
        // An element the edit added was at its attribute's default.
        const Value old = was ? was->value : defaultOf(now.plug, now.value.isText);
        if (old == now.value) continue;
        // A setting an earlier step changed keeps its value from before the first.
        const auto earlier = std::find_if(m_changes.begin(), m_changes.end(),
                                          [&](const Change& c) { return c.plug.name() == now.plug.name(); });
        if (earlier != m_changes.end())
            earlier->after = now.value;
        else
            m_changes.push_back({now.plug, old, now.value});
    }
}

void MorvekToolSettingsUndo::put(bool before) const {
    auto target = [before](const Change& c) -> const Value& { return before ? c.before : c.after; };
    bool patternMode = false, patternMaps = false;
    {
        // The node's answer to projection editing switched is to set the tool's brush, which is
        // among what is put back here.
        MorvekNode2::s_restoreBrushMode = false;
        const Snapshot was = settingsOf(m_node);
        std::set<std::string> changed;
        for (const Change& c : m_changes) {
            write(c.plug, target(c));
            changed.insert(c.plug.name().asChar());
            const MString name = MFnAttribute(c.plug.attribute()).name();
            patternMode = patternMode || name == "patternMode";
            patternMaps = patternMaps || name == "colorAsAlpha";
        }
        // A setting the node's reaction to another one wrote over is written once more, and one
        // the step did not change is left as it was.
        for (const Change& c : m_changes)
            if (valueOf(c.plug, c.before.isText) != target(c)) write(c.plug, target(c));
        const Snapshot now = settingsOf(m_node);
        for (size_t i = 0; i < now.size() && now.size() == was.size(); ++i)
            if (now[i].value != was[i].value && !changed.count(now[i].plug.name().asChar()))
                write(now[i].plug, was[i].value);
        MorvekNode2::s_restoreBrushMode = true;
    }
    auto* tool = dynamic_cast<MorvekToolContext*>(GetCurrentToolContext());
    if (tool && tool->node == m_node) {
        // What the tool draws and the node shows from the settings is made again from them.
        const MorvekCodeUndo::ReplaySend upkeep;
        tool->followSettings(patternMode, patternMaps);
    } else {
        M3dView::active3dView().refresh(true, false);
    }
}
