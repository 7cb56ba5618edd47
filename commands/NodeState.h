#pragma once
// The state of a sculpt node of either kind: everything an operation on the node can change and a
// user can see again later. One definition serves what an undo puts back and what a check
// compares:
//   - the content, as a save writes it (the weights the node remembers for its mix tracks without
//     keys among it), and the optional members the node holds (a read adds the
//     members its stream holds and takes none away, so they are kept beside it);
//   - every stored setting: each storable, writable plug value of the node (numbers and texts,
//     array elements and compound children included) that no connection drives;
//   - the keys of every animation curve that drives a plug of the node (its tracks' curves on
//     "subTracks", "mixTracks" and "groupTracks" among them), by the plug each drives;
//   - the time its content was last evaluated at, so that it shows the frame it showed;
//   - the colours a highlight showed over the painted ones, and the input the node had set itself
//     up from (its sculpt object, which an interactive session may have built from an older
//     input than the one now, is built from it again).
// Capturing reads only: it evaluates nothing and changes nothing (neither the pattern list file a
// save writes beside the content nor a save's progress). A node of a lead's multi-mesh session is
// read with its share of the session's composites, as it stands at that moment.
//
//     NodeState before = NodeState::capture(node);
//     ... an operation, its undo ...
//     EXPECT_EQ(NodeState::difference(before, NodeState::capture(node)), "");
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <reze/MObject.h>
#include <reze/MPlug.h>
#include <reze/MTime.h>
#include "reze/binding/MKNode.h"

namespace DorvantaSDK { class KChunkStream; }

class NodeState {
public:
    // One key of a curve: all that a key edit can change.
    struct Key {
        MTime time;
        double value = 0.0;
        int inType = 0, outType = 0;
        float inX = 0, inY = 0, outX = 0, outY = 0;
        bool breakdown = false;
        bool operator==(const Key& o) const;
    };
    // A curve that drives a plug of the node (named without the node), with its name and keys.
    struct Curve {
        MObject curve;
        std::string plug;
        std::vector<Key> keys;
        std::string name;
    };
    // One stored setting: a number, or a text.
    struct Setting {
        MPlug plug;
        std::string name;
        bool isText = false;
        double number = 0.0;
        std::string text;
        // An element of an array at its attribute's default.
        bool elementAtDefault = false;
    };

    NodeState();
    ~NodeState();
    NodeState(NodeState&&) noexcept;
    NodeState& operator=(NodeState&&) noexcept;

    // The node's state now. Not valid for a node that is no sculpt node of either kind, or whose
    // content can not be written.
    static NodeState capture(const MObject& node);
    bool valid() const { return m_content != nullptr; }
    // The node's settings among its top-level attributes that `take` accepts (writable ones that are
    // no message or generic attribute): each number or text under them, array elements and compound
    // children included, that no connection drives, in the order they come.
    static std::vector<Setting> settingsWhere(const MObject& node,
                                              const std::function<bool(const MObject& attribute)>& take);
    // The engine of a sculpt node of either kind; null for any other node.
    static MKNode* engineOf(const MObject& node);
    const MObject& node() const { return m_node; }

    // Puts the node back to this state: the settings, the curves kept that are still there
    // connected to the plugs they drove (a curve on another plug of the node taken off it) and
    // their keys, then the content (the remembered mix weights with it) with its members and the time it was
    // evaluated at (the node sets itself up from its input again at its next evaluation). The
    // curves made since are left to the caller. False, changing nothing, for a state that is not
    // valid or a node in a sculpt session (whose caches are built on the content as it is).
    bool restore() const;

    // Where two states first differ, in words ("" when they are equal): a member, a setting by
    // its plug, a curve by the plug it drives, the content. The evaluated time is left
    // out: the evaluation moves it by steps of its own that show nothing different (an element
    // of "mixTracks" written has it evaluate anew). An array element at its default and a
    // missing one are the same.
    static std::string difference(const NodeState& a, const NodeState& b);

    const std::vector<Curve>& curves() const { return m_curves; }

    // The keys of an animation curve; and the curve given exactly `keys` (its own taken off first,
    // nothing changed where it holds them already).
    static std::vector<Key> keysOf(const MObject& curve);
    static void putKeys(const MObject& curve, const std::vector<Key>& keys);
    const std::vector<Setting>& settings() const { return m_settings; }

private:
    MObject m_node;
    std::unique_ptr<DorvantaSDK::KChunkStream> m_content;
    // The colours a highlight showed over the painted ones the content holds; null: none showed.
    std::unique_ptr<DorvantaSDK::KChunkStream> m_highlight;
    MKNode::Members m_members{};
    std::vector<Setting> m_settings;
    std::vector<Curve> m_curves;
    MTime m_evaluatedAt;
    // The input mesh the node had set itself up from (see MKNode::InputSetUpFrom).
    MObject m_setUpFrom;
    // The scene's time when kept (see MKNode::readBackShownAt).
    MTime m_shownAt;
};
