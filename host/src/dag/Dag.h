#pragma once
// Parent and child links between DAG nodes, kept beside the dependency graph.
//
// The graph owns the nodes; the links hold weak references so that a node taken out of the
// graph does not linger. Roots are the DAG nodes without a parent (children of the world).
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
#include <reze/MObject.h>
#include <reze/MStatus.h>
#include "dg/Records.h"

namespace reze {

class Dag {
public:
    // The links of the running host session.
    static Dag& get();

    static bool isDag(const NodeRec* n) { return n && n->type && n->type->isA(dagType()); }
    static NodeType* dagType();
    static bool isTransform(const NodeRec* n) { return n && MObject(const_cast<NodeRec*>(n)->shared_from_this()).hasFn(MFn::kTransform); }
    static bool isShape(const NodeRec* n);
    static bool isShapeType(const NodeType* t) {
        for (const NodeType* k = t; k; k = k->parent)
            if (k->name == "shape") return true;
        return false;
    }

    // Puts the child under the parent (at 'index', or last). Without 'keep' the child leaves its
    // other parents. Refuses cycles and non-DAG nodes.
    MStatus addChild(NodeRec* parent, NodeRec* child, int index = -1, bool keep = false);
    MStatus removeChild(NodeRec* parent, NodeRec* child);
    std::vector<std::shared_ptr<NodeRec>> parents(const NodeRec* n) const;
    std::vector<std::shared_ptr<NodeRec>> children(const NodeRec* n) const;
    // DAG nodes in the graph without a parent, in creation order.
    std::vector<std::shared_ptr<NodeRec>> roots() const;
    // Every path from a root down to the node, each as the list of nodes from the top.
    std::vector<std::vector<std::shared_ptr<NodeRec>>> paths(const NodeRec* n) const;
    // Forgets a node's links (it left the graph); returns them so that they can be restored.
    struct Saved {
        std::vector<std::weak_ptr<NodeRec>> parents, children;
    };
    Saved forget(NodeRec* n);
    void restore(NodeRec* n, const Saved& s);

    // Creates a node of a DAG type under a parent (null: the world). A shape without a parent
    // gets a new transform named after it. Returns the node that tops what was made.
    std::shared_ptr<NodeRec> create(const std::string& type, const std::string& name, NodeRec* parent,
                                    MStatus* st, std::shared_ptr<NodeRec>* made = nullptr);

    void clear();

private:
    struct Links {
        std::vector<std::weak_ptr<NodeRec>> parents, children;
    };
    std::unordered_map<const NodeRec*, Links> links_;
};

struct ModifierOp;
// A modifier edit that makes a DAG node under 'parent' (a shape under the world gets a new
// transform). 'made' is the node itself, 'top' what the modifier returns.
std::unique_ptr<ModifierOp> makeDagCreateOp(NodeType* t, NodeRec* parent, MObject& made, MObject& top, MStatus* st);

}  // namespace reze
