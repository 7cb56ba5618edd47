#pragma once
// The undo of what a command's operations change inside a sculpt node of either kind: the node's
// content (and that of the nodes following it) as a save writes it, kept before the command
// changes it; undo puts it back, redo puts back the content the command left. The animation
// curves the node made for new tracks go with the undo and come back with the redo; the keys of
// the curves that drove the node before go back to what they were (and forward again with the
// redo), so that each curve holds what its track's key list holds. The weights the node remembers
// for its mix tracks without keys are part of the content. The tracks put back are
// new ones: their key edits are attached to their curves again, as an opened scene's are. Outside
// a sculpt session only: a session's caches are built on the content as it is.
#include <memory>
#include <vector>
#include <reze/MDGModifier.h>
#include <reze/MObject.h>
#include <reze/MObjectArray.h>
#include <reze/MTime.h>
#include "reze/binding/MKNode.h"

namespace DorvantaSDK { class KChunkStream; }

class NodeContentUndo {
public:
    NodeContentUndo();
    ~NodeContentUndo();
    // False (nothing kept) for a node that is no sculpt node of either kind or that is in a sculpt
    // session.
    // Called again for another node, keeps that one too.
    bool keep(const MObject& node);
    void undo();
    void redo();

    // The keys of one curve, all that a key edit can change.
    struct Key {
        MTime time;
        double value = 0.0;
        int inType = 0, outType = 0;
        float inX = 0, inY = 0, outX = 0, outY = 0;
        bool breakdown = false;
        bool operator==(const Key& o) const;
    };
    struct CurveKeys {
        MObject curve;
        std::vector<Key> keys;
    };

private:
    bool kept(const MObject& node) const;
    struct Kept {
        MObject node;
        std::unique_ptr<DorvantaSDK::KChunkStream> before, after;
        // The optional members (the NEUTRAL among them) the node held before and after: a read
        // adds what the stream holds and takes nothing away.
        MKNode::Members membersBefore{}, membersAfter{};
        // The curves that drove the node before.
        MObjectArray curves;
        // The keys of the curves that drove the node before the command and after it.
        std::vector<CurveKeys> keysBefore, keysAfter;
        // The times each content was evaluated at.
        MTime evaluatedBefore, evaluatedAfter;
    };
    std::vector<Kept> m_kept;
    // Deletes the curves made since; its undo brings them back.
    MDGModifier m_curves;
    bool m_curvesFound = false;
};
