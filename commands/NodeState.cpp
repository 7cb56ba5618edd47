#include "commands/NodeState.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include <reze/MAnimControl.h>
#include <reze/MFnAnimCurve.h>
#include <reze/MSelectionList.h>
#include <reze/MDGModifier.h>
#include <reze/MFnAttribute.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnNumericAttribute.h>
#include <reze/MFnTypedAttribute.h>
#include <reze/MPlugArray.h>
#include <reze/MPxNode.h>
#include "core/foundation/KChunkStream.h"
#include "core/morph/KPosePartsCollection.h"
#include "nodes/common/MorvekEntryReferrers.h"
#include "nodes/common/MorvekNodeServices.h"
#include "nodes/common/MorvekPoseSteps.h"

using DorvantaSDK::KChunkStream;

MKNode* NodeState::engineOf(const MObject& node) {
    if (node.isNull()) return nullptr;
    MStatus st;
    MFnDependencyNode fn(node, &st);
    return st ? dynamic_cast<MKNode*>(fn.userNode()) : nullptr;
}

namespace {

// The size of the content the last capture of each node wrote. A stream grows in steps and, once
// large, is moved into a range that can hold the largest stream: a large content written from the
// start would have its first tens of megabytes written, faulted in and copied twice. Room made
// for the size of the node's last content at once has it written straight where it stays (only
// address room is taken: a smaller content touches no more pages than it writes).
class ContentSizes {
public:
    uint32_t last(const MKNode& n) {
        std::lock_guard<std::mutex> hold(m_lock);
        auto found = m_sizes.find(&n);
        return found == m_sizes.end() ? 0 : found->second;
    }
    void note(const MKNode& n, uint32_t size) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_sizes[&n] = size;
    }

private:
    std::mutex m_lock;
    std::unordered_map<const MKNode*, uint32_t> m_sizes;
};

// A static of its own, freed with the module's other statics: reached only through a pointer
// kept in the module, it was left unreachable once the module went. Nodes and their captures are
// gone by then.
ContentSizes& contentSizes() {
    static ContentSizes sizes;
    return sizes;
}

std::unique_ptr<KChunkStream> contentOf(MKNode& n) {
    auto s = std::make_unique<KChunkStream>();
    // Kept in memory: no pattern list file beside it, no progress of a save.
    if (s->BeginWrite() != 0) return nullptr;
    // Room only: where it can not be had, the stream grows as it is written.
    s->Reserve(contentSizes().last(n));
    if (n.WriteTo(*s, false) != 0 || s->EndWrite() != 0) return nullptr;
    contentSizes().note(n, s->GetSize());
    return s;
}

// A plug's name without its node's.
std::string plugName(const MPlug& plug) {
    const std::string full = plug.name().asChar();
    const size_t dot = full.find('.');
    return dot == std::string::npos ? full : full.substr(dot + 1);
}

// -------------------------------------------------------------------------------------- settings

// Walks a plug down to its values: the elements of an array, the children of a compound. What a
// connection drives is the curve's (or the other node's), not a setting.
void settingsUnder(const MPlug& plug, std::vector<NodeState::Setting>& out) {
    if (plug.isDestination()) return;
    if (plug.isArray()) {
        for (unsigned int i = 0; i < plug.numElements(); ++i) settingsUnder(plug.elementByPhysicalIndex(i), out);
        return;
    }
    if (plug.numChildren() > 0) {
        for (unsigned int i = 0; i < plug.numChildren(); ++i) settingsUnder(plug.child(i), out);
        return;
    }
    const MObject attribute = plug.attribute();
    NodeState::Setting s;
    s.plug = plug;
    s.name = plugName(plug);
    if (attribute.hasFn(MFn::kNumericAttribute) || attribute.hasFn(MFn::kUnitAttribute) ||
        attribute.hasFn(MFn::kEnumAttribute)) {
        s.number = plug.asDouble();
        double deflt = 0.0;
        s.elementAtDefault = s.name.find('[') != std::string::npos && attribute.hasFn(MFn::kNumericAttribute) &&
                             MFnNumericAttribute(attribute).getDefault(deflt) &&
                             static_cast<float>(deflt) == static_cast<float>(s.number);
    } else if (attribute.hasFn(MFn::kTypedAttribute) &&
               MFnTypedAttribute(attribute).attrType() == MFnData::kString) {
        s.isText = true;
        s.text = plug.asString().asChar();
    } else {
        // Meshes, matrices and data of the plug-in: the content and the graph hold them.
        return;
    }
    out.push_back(std::move(s));
}

std::vector<NodeState::Setting> settingsOf(const MObject& node) {
    return NodeState::settingsWhere(node, [](const MObject& attribute) { return MFnAttribute(attribute).isStorable(); });
}

bool sameSetting(const NodeState::Setting& a, const NodeState::Setting& b) {
    return a.isText == b.isText && (a.isText ? a.text == b.text : a.number == b.number);
}

void putSettingsBack(const std::vector<NodeState::Setting>& settings) {
    for (const NodeState::Setting& s : settings) {
        MPlug plug = s.plug;
        if (plug.isNull() || plug.isDestination()) continue;
        if (s.isText) {
            if (plug.asString().asChar() != s.text) plug.setValue(MString(s.text.c_str()));
        } else if (plug.asDouble() != s.number) {
            plug.setValue(s.number);
        }
    }
}

// ---------------------------------------------------------------------------------------- curves

using Key = NodeState::Key;
using Curve = NodeState::Curve;

}  // namespace

std::vector<NodeState::Setting> NodeState::settingsWhere(const MObject& node,
                                                         const std::function<bool(const MObject&)>& take) {
    // Room for as many as the last walk found: a node's settings run to hundreds, and each one
    // moved as the vector grows copies its plug.
    static thread_local size_t lastCount = 0;
    std::vector<Setting> out;
    out.reserve(lastCount);
    MFnDependencyNode fn(node);
    const unsigned int count = fn.attributeCount();
    for (unsigned int i = 0; i < count; ++i) {
        const MObject attribute = fn.attribute(i);
        MFnAttribute a(attribute);
        if (!a.parent().isNull() || !a.isWritable()) continue;
        if (attribute.hasFn(MFn::kMessageAttribute) || attribute.hasFn(MFn::kGenericAttribute)) continue;
        if (!take(attribute)) continue;
        settingsUnder(MPlug(node, attribute), out);
    }
    lastCount = out.size();
    return out;
}

std::vector<NodeState::Key> NodeState::keysOf(const MObject& curve) {
    MFnAnimCurve fn(curve);
    std::vector<Key> keys(fn.numKeys());
    for (unsigned int i = 0; i < keys.size(); ++i) {
        Key& k = keys[i];
        k.time = fn.time(i);
        k.value = fn.value(i);
        k.inType = fn.inTangentType(i);
        k.outType = fn.outTangentType(i);
        fn.getTangent(i, k.inX, k.inY, true);
        fn.getTangent(i, k.outX, k.outY, false);
        k.breakdown = fn.isBreakdown(i);
    }
    return keys;
}

void NodeState::putKeys(const MObject& curve, const std::vector<Key>& keys) {
    MFnAnimCurve fn;
    if (!fn.setObject(curve) || keysOf(curve) == keys) return;
    for (unsigned int i = fn.numKeys(); i > 0; --i) fn.remove(i - 1);
    for (const Key& k : keys) {
        const unsigned int i =
            fn.addKey(k.time, k.value, MFnAnimCurve::TangentType(k.inType), MFnAnimCurve::TangentType(k.outType));
        if (k.inType == MFnAnimCurve::kTangentFixed) fn.setTangent(i, k.inX, k.inY, true);
        if (k.outType == MFnAnimCurve::kTangentFixed) fn.setTangent(i, k.outX, k.outY, false);
        if (k.breakdown) fn.setIsBreakdown(i, true);
    }
}

namespace {

// The animation curves that drive the node, by the plug each drives.
std::vector<Curve> curvesOf(const MObject& node) {
    std::vector<Curve> curves;
    MPlugArray plugs;
    MFnDependencyNode(node).getConnections(plugs);
    for (unsigned int i = 0; i < plugs.length(); ++i) {
        MPlugArray from;
        plugs[i].connectedTo(from, true, false);
        for (unsigned int k = 0; k < from.length(); ++k)
            if (from[k].node().hasFn(MFn::kAnimCurve))
                curves.push_back({from[k].node(), plugName(plugs[i]), NodeState::keysOf(from[k].node()),
                                  MFnDependencyNode(from[k].node()).name().asChar()});
    }
    std::stable_sort(curves.begin(), curves.end(), [](const Curve& a, const Curve& b) { return a.plug < b.plug; });
    return curves;
}

// Puts each curve that is still there back to its name (a renamed track renames its curve) and its
// keys. The node's content is put back whole right after, so the track lists are left alone (as
// the node's own writes into its curves are).
void putKeysBack(const MObject& node, const std::vector<Curve>& curves) {
    MorvekNodeOperation writing(node);
    for (const Curve& c : curves) {
        if (!MFnAnimCurve().setObject(c.curve)) continue;
        MFnDependencyNode named(c.curve);
        if (!c.name.empty() && named.name().asChar() != c.name) named.setName(c.name.c_str());
        NodeState::putKeys(c.curve, c.keys);
    }
}

// The plug of the node a curve drove, by its name without the node; null when there is none.
MPlug nodePlug(const MObject& node, const std::string& name) {
    MSelectionList list;
    MPlug plug;
    if (!list.add((MFnDependencyNode(node).name() + "." + name.c_str()).asChar()) || !list.getPlug(0, plug))
        return MPlug();
    return plug;
}

// Connects the curves kept to the plugs they drove, each curve taken off a plug it did not drive
// first: an operation that moved curves between elements (a track deleted moves the later tracks'
// curves down one) has them back where they were. Curves no longer there are left out.
void rewire(const MObject& node, const std::vector<Curve>& curves) {
    auto kept = [&curves](const MObject& curve, const std::string& plug) {
        return std::any_of(curves.begin(), curves.end(),
                           [&](const Curve& c) { return c.curve == curve && c.plug == plug; });
    };
    const std::vector<Curve> now = curvesOf(node);
    auto there = [&now](const Curve& c) {
        return std::any_of(now.begin(), now.end(), [&](const Curve& o) { return o.curve == c.curve && o.plug == c.plug; });
    };
    MDGModifier modifier;
    bool change = false;
    for (const Curve& c : now)
        if (!kept(c.curve, c.plug)) {
            const MPlug to = nodePlug(node, c.plug);
            change = (!to.isNull() && modifier.disconnect(MFnDependencyNode(c.curve).findPlug("output"), to)) || change;
        }
    for (const Curve& c : curves) {
        if (there(c) || c.curve.isNull() || !MFnAnimCurve().setObject(c.curve)) continue;
        const MPlug to = nodePlug(node, c.plug);
        change = (!to.isNull() && modifier.connect(MFnDependencyNode(c.curve).findPlug("output"), to)) || change;
    }
    if (!change) return;
    MorvekNodeOperation writing(node);
    modifier.doIt();
}

// ---------------------------------------------------------------------------------------- words

std::string number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

std::string membersDifference(const MKNode::Members& a, const MKNode::Members& b) {
    const struct {
        const char* name;
        bool MKNode::Members::*member;
    } kMembers[] = {{"object", &MKNode::Members::object},       {"neutral", &MKNode::Members::neutral},
                    {"neutralC", &MKNode::Members::neutralC},   {"bases", &MKNode::Members::bases},
                    {"bases0", &MKNode::Members::bases0},       {"parts", &MKNode::Members::parts},
                    {"mix", &MKNode::Members::mix},             {"rbf", &MKNode::Members::rbf},
                    {"backup", &MKNode::Members::backup},       {"colors", &MKNode::Members::colors},
                    {"tracks", &MKNode::Members::tracks},       {"delta", &MKNode::Members::delta},
                    {"refImages", &MKNode::Members::refImages}};
    for (const auto& m : kMembers)
        if (a.*m.member != b.*m.member)
            return std::string("member ") + m.name + ": " + (a.*m.member ? "held" : "not held") + " against " +
                   (b.*m.member ? "held" : "not held");
    return "";
}

// The setting of `list` named `name`, or null. Two captures of one node list their settings in the
// same order, apart from elements made or taken away since: the one at `at` is tried first, so that
// comparing two states takes time in step with their settings, not with its square.
const NodeState::Setting* settingNamed(const std::vector<NodeState::Setting>& list, size_t at,
                                       const std::string& name) {
    if (at < list.size() && list[at].name == name) return &list[at];
    auto found = std::find_if(list.begin(), list.end(), [&](const NodeState::Setting& t) { return t.name == name; });
    return found == list.end() ? nullptr : &*found;
}

std::string settingsDifference(const std::vector<NodeState::Setting>& a, const std::vector<NodeState::Setting>& b) {
    auto words = [](const NodeState::Setting& s) { return s.isText ? "\"" + s.text + "\"" : number(s.number); };
    // An array element at its default is no setting of its own: reading a plug may make one.
    for (size_t i = 0; i < a.size(); ++i) {
        const NodeState::Setting& s = a[i];
        const NodeState::Setting* other = settingNamed(b, i, s.name);
        if (!other && s.elementAtDefault) continue;
        if (!other) return "setting " + s.name + ": " + words(s) + " against none";
        if (!sameSetting(s, *other)) return "setting " + s.name + ": " + words(s) + " against " + words(*other);
    }
    for (size_t i = 0; i < b.size(); ++i)
        if (!b[i].elementAtDefault && !settingNamed(a, i, b[i].name))
            return "setting " + b[i].name + ": none against " + words(b[i]);
    return "";
}

std::string keyWords(const Key& k) {
    return "frame " + number(k.time.as(MTime::uiUnit())) + " value " + number(k.value) + " tangents " +
           std::to_string(k.inType) + "/" + std::to_string(k.outType) + (k.breakdown ? " breakdown" : "");
}

std::string curvesDifference(const std::vector<Curve>& a, const std::vector<Curve>& b) {
    for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
        if (i >= a.size()) return "curve on " + b[i].plug + ": none against one";
        if (i >= b.size()) return "curve on " + a[i].plug + ": one against none";
        if (a[i].plug != b[i].plug) return "curve on " + a[i].plug + " against one on " + b[i].plug;
        if (a[i].name != b[i].name) return "curve on " + a[i].plug + ": named " + a[i].name + " against " + b[i].name;
        const std::vector<Key>&p = a[i].keys, &q = b[i].keys;
        for (size_t k = 0; k < p.size() || k < q.size(); ++k) {
            const std::string where = "curve on " + a[i].plug + ", key " + std::to_string(k) + ": ";
            if (k >= p.size()) return where + "none against " + keyWords(q[k]);
            if (k >= q.size()) return where + keyWords(p[k]) + " against none";
            if (!(p[k] == q[k])) return where + keyWords(p[k]) + " against " + keyWords(q[k]);
        }
    }
    return "";
}

std::string streamDifference(const char* what, const KChunkStream& a, const KChunkStream& b) {
    const uint32_t n = std::min(a.GetSize(), b.GetSize());
    const unsigned char *p = a.GetData(), *q = b.GetData();
    // Equal streams, the common case, are told in one pass of the library's comparison.
    if (a.GetSize() == b.GetSize() && (n == 0 || std::memcmp(p, q, n) == 0)) return "";
    uint32_t at = 0;
    while (at < n && p[at] == q[at]) ++at;
    if (at == n && a.GetSize() == b.GetSize()) return "";
    return std::string(what) + ": first differs at byte " + std::to_string(at) + " (" + std::to_string(a.GetSize()) +
           " bytes against " + std::to_string(b.GetSize()) + ")";
}

std::string highlightDifference(const KChunkStream* a, const KChunkStream* b) {
    if (!a || !b) return a == b ? "" : a ? "a highlight shown against none" : "no highlight shown against one";
    return streamDifference("the highlight shown", *a, *b);
}

}  // namespace

bool NodeState::Key::operator==(const Key& o) const {
    return time == o.time && value == o.value && inType == o.inType && outType == o.outType && inX == o.inX &&
           inY == o.inY && outX == o.outX && outY == o.outY && breakdown == o.breakdown;
}

NodeState::NodeState() = default;
NodeState::~NodeState() = default;
NodeState::NodeState(NodeState&&) noexcept = default;
NodeState& NodeState::operator=(NodeState&&) noexcept = default;

NodeState NodeState::capture(const MObject& node) {
    NodeState state;
    MKNode* n = engineOf(node);
    if (!n) return state;
    state.m_node = node;
    // In a lead's multi-mesh session the brush works on the lead's composites: the node's own
    // delta is the one last handed back until its share is handed back again.
    n->HandBackOwnShare();
    state.m_content = contentOf(*n);
    state.m_highlight = n->ShownHighlight();
    state.m_members = n->HeldMembers();
    // Empty pose parts are not written: read back, the node holds none.
    if (state.m_members.parts && n->GetPoseParts() && n->GetPoseParts()->GetCount() == 0) state.m_members.parts = false;
    state.m_settings = settingsOf(node);
    state.m_curves = curvesOf(node);
    // Content read back and not yet taken up shows at the time it was kept with.
    state.m_evaluatedAt = n->readBackAtTime ? n->readBackAt : n->LastSculptTimeRef();
    state.m_shownAt = n->readBackAtTime ? n->readBackShownAt : MAnimControl::currentTime();
    state.m_setUpFrom = n->readBackInput.isNull() ? n->InputSetUpFrom() : n->readBackInput;
    return state;
}

// The settings go first: some of them (a pose space) rework the content as they are written,
// which the content read after them replaces. The content is read back as an opened scene's is:
// the node sets itself up from its input again at its next evaluation, which the write of "param3"
// (an input of the output) asks for. With it goes the time it was evaluated at, so that it shows
// as it was kept: the redo of a load over keyed tracks shows the load again, not the tracks
// evaluated anew.
bool NodeState::restore() const {
    MKNode* n = engineOf(m_node);
    if (!n || !m_content || n->IsSculpting()) return false;
    {
        const MorvekSettingsAheadOfContent ahead;
        putSettingsBack(m_settings);
    }
    rewire(m_node, m_curves);
    putKeysBack(m_node, m_curves);
    n->readKeepsSpaces = true;
    const int read = n->ReadFromKeeping(*m_content);
    n->readKeepsSpaces = false;
    if (read != 0) return false;
    MorvekEntryReferrers(*n).contentRead();
    n->DropMembersNotIn(m_members);
    n->ShowHighlightAgain(m_highlight.get());
    n->ClearDisplayCaches();
    n->ClearOctTrees();
    n->TakeUpContentReadBack(m_evaluatedAt, m_setUpFrom);
    n->readBackShownAt = m_shownAt;
    MPlug p3 = MFnDependencyNode(m_node).findPlug("param3");
    p3.setValue(p3.asFloat());
    return true;
}

std::string NodeState::difference(const NodeState& a, const NodeState& b) {
    if (a.valid() != b.valid()) return a.valid() ? "a node's state against none" : "no state against a node's";
    if (!a.valid()) return "";
    if (!(a.m_node == b.m_node)) return "the states of two nodes";
    std::string d = membersDifference(a.m_members, b.m_members);
    if (d.empty()) d = settingsDifference(a.m_settings, b.m_settings);
    if (d.empty()) d = curvesDifference(a.m_curves, b.m_curves);
    if (d.empty()) d = streamDifference("content as a save writes it", *a.m_content, *b.m_content);
    if (d.empty()) d = highlightDifference(a.m_highlight.get(), b.m_highlight.get());
    return d;
}
