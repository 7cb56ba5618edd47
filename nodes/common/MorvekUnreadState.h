#pragma once
// A node's saved state that could not be read from its scene is not lost: its bytes stay with the
// node and each scene save writes them back unchanged, until the user changes the node (an
// operation that edits its content, or a sculpt session that ends with content other than it began
// with); then one warning, and from the next save on the node's present state is saved. Both node
// types keep such bytes through this one piece; each gives its own operation codes.
#include <cstddef>
#include <vector>
#include <reze/MObject.h>
#include <reze/MPlug.h>

class MKNode;
class MorvekBlindData;

// The operation codes of one node type that matter to kept bytes: the start and the two ends of a
// sculpt session, and the codes that leave the node's content as it is (queries, pictures and
// swatches, display upkeep, the scene's own save and restore steps).
struct MorvekUnreadStateCodes {
    int startSculpt, finishSculpt, finishSculptAndMark;
    const int* keepContent;
    size_t keepContentCount;
    // True for a code that changes the content by itself: neither one that leaves it as it is nor
    // a session's start or end (the session's strokes change it).
    bool changesContent(int code) const;
    // Of the codes that change it, the upkeep of what the scene shows (the materials read again
    // from the shading, masks and brush patterns reloaded, the selection and hiding of faces), the
    // session's own steps (a stroke's undo, the mark) and what a lead or the evaluation sends. The
    // panels and the plug-in send these during a sculpt session too, where no code can be undone,
    // and they need no word there (see MorvekCodeUndo).
    const int* upkeep = nullptr;
    size_t upkeepCount = 0;
    bool isUpkeep(int code) const;
};

class MorvekUnreadState {
public:
    // Keeps the bytes of `stored`, the saved state of `node` that could not be read, and shows the
    // error that names the node and the open scene.
    void keep(const MorvekBlindData& stored, const MObject& node);
    // Forgets kept bytes without a word (the state was read after all).
    void clear();
    bool held() const { return !m_bytes.empty(); }
    // After operation `code` ran on `node` (whose engine is `engine`): when it changed the node,
    // one warning and the kept bytes are dropped. True when they were dropped by this call.
    bool noteOperation(int code, MKNode& engine, const MObject& node, const MorvekUnreadStateCodes& codes);
    // Puts the kept bytes on `blindData` as a new value for the save. False when none are kept;
    // `failure` (when given) is the error shown should the host make no value.
    bool saveTo(MPlug blindData, const char* failure) const;

private:
    std::vector<unsigned char> m_bytes;
    std::vector<int> m_readValues;   // the stored value's numbers at their own width, if any
    std::vector<unsigned char> m_atSessionStart;
};
