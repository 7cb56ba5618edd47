#pragma once
// The one place where the nodes of a multi-mesh link get their own shares back while the lead
// sculpts them as one. A lead's session works on composites (piece 0 the lead's own delta, piece
// i + 1 follower i's): each node's own delta is stale and each follower's shape hidden until a
// hand-back. Everything that reads or writes a node from outside the brush (its operation codes,
// its evaluation, the scene's save, a removal) goes through `MorvekOwnShares` first, so that what
// it meets is each node's own work; and when it writes a node's own delta, the composites take it
// up again afterwards. Main thread only.
#include <initializer_list>
#include <vector>

namespace DorvantaSDK {
class KNode;
}

// The lead's side of a link, as both node classes build it over their composites.
class MorvekLinkLead {
public:
    virtual ~MorvekLinkLead();
    // The lead's engine: its follower list names the nodes of the link.
    virtual DorvantaSDK::KNode& linkEngine() = 0;
    // Every node of the link takes a copy of its share of the delta composite; the composites stay.
    virtual void handBackShares() = 0;
    // The delta composite takes every node's own delta again.
    virtual void takeUpShares() = 0;
    // Shows (or hides again) the followers' own shapes, which the composition hides.
    virtual void showFollowers(bool shown) = 0;
    // Ends the composition as a session's end does: every node takes its share and is shown.
    virtual void takeApart() = 0;
    // Composes the link again over the nodes' present content while the lead's multi-mesh session
    // goes on; nothing when it has ended.
    virtual void putTogether() = 0;

    // Composition registers its lead here and decomposition takes it out.
    static void setComposed(MorvekLinkLead& lead, bool on);
    // The composed lead whose link `node` belongs to (as lead or as follower), or null.
    static MorvekLinkLead* of(const DorvantaSDK::KNode* node);
    static std::vector<MorvekLinkLead*> all();
};

// A path that reads (kRead) or writes (kWrite) `node` from outside the brush: while it lasts
// every node of the node's link holds its own share; a write is taken up into the composites when
// it ends. A path that writes the work area as the node's delta stands (kWriteCurrent) writes, on
// the composed lead, the composite itself (or its own delta and the composite after it), which
// the session's end hands back: nothing is taken up after it then, since taking the nodes' own
// deltas up would undo its write; on any other node of the link it writes that node's own delta
// and is taken up as a write. A path that meets no work area (kNone: the brush's own traffic)
// leaves the link as it is. Nested scopes on one link hand back once, at the outermost; a write
// inside any of them makes the outermost take up. A path that replaces a node's whole content
// (kReplace: a node file read into it) leaves composites built over content that is gone: the
// link is taken apart before it, each node taking its share and shown, and composed again over
// the new content after it. A node in no link is left as it is.
class MorvekOwnShares {
public:
    enum Use { kNone, kRead, kWrite, kWriteCurrent, kReplace };
    explicit MorvekOwnShares(const DorvantaSDK::KNode* node, Use use = kRead);
    ~MorvekOwnShares();
    MorvekOwnShares(const MorvekOwnShares&) = delete;
    MorvekOwnShares& operator=(const MorvekOwnShares&) = delete;

    // The scene's save: before it, every link hands its shares back and shows its followers, so
    // that the file keeps each node's work and shape as they are; after it, the followers are
    // hidden again for the sessions that go on.
    static void beforeSave();
    static void afterSave();

private:
    MorvekLinkLead* m_lead = nullptr;
    bool m_outermost = false;
    bool m_replacing = false;
};

// How each operation code of a node kind meets a multi-mesh link (a `MorvekOwnShares` use), in one
// table per kind: a code the table does not name reads. A code outside the table meets nothing.
class MorvekCodeShareUses {
public:
    struct Entry {
        int code;
        MorvekOwnShares::Use use;
    };
    MorvekCodeShareUses(int codeCount, std::initializer_list<Entry> entries);
    MorvekOwnShares::Use operator[](int code) const;

private:
    std::vector<MorvekOwnShares::Use> m_uses;
};
