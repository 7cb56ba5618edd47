#pragma once
// The dependency graph: node types, nodes, values, connections, dirty propagation and evaluation.
//
// Every plug write goes through Graph::write (store, react, propagate) and every read through
// Graph::pull (follow connections, compute dirty outputs). Nothing else changes values.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <reze/MPlug.h>
#include <reze/MStatus.h>
#include "dg/Records.h"

class MPxData;

namespace reze {

class Host;

struct DataType {
    std::string name;
    unsigned int id = 0;
    MCreatorFunction creator = nullptr;
    void* plugin = nullptr;
};

class Graph {
public:
    explicit Graph(Host& host);
    ~Graph();

    Host& host() { return host_; }

    // ---------------------------------------------------------------- registry
    // Registers a node type and runs its initialize. Fails when the name or id is taken.
    MStatus registerNodeType(const std::string& name, unsigned int id, MCreatorFunction creator,
                             MInitializeFunction init, MPxNode::Type kind, MFn::Type apiType,
                             const std::string& parentType, void* plugin, const std::string& classification = {});
    MStatus deregisterNodeType(const std::string& name, void* plugin);
    NodeType* nodeType(const std::string& name) const;
    // Removes the plug-in's remaining node and data types (types with nodes stay); returns how many.
    int dropPlugin(void* plugin);
    // True while a node of one of the library's types still exists.
    bool usesPlugin(void* libraryHandle) const;
    NodeType* nodeType(unsigned int id) const;
    // The type whose initialize is running (for MPxNode::addAttribute and attributeAffects).
    NodeType* initializing() const { return initializing_; }
    MStatus addAttributeToType(NodeType* t, const std::shared_ptr<Attribute>& a);
    MStatus addAffects(NodeType* t, Attribute* when, Attribute* affected);

    MStatus registerDataType(const std::string& name, unsigned int id, MCreatorFunction creator, void* plugin);
    MStatus deregisterDataType(const std::string& name, void* plugin);
    const DataType* dataType(unsigned int id) const;
    const DataType* dataType(const std::string& name) const;
    std::shared_ptr<PluginDataRec> newPluginData(unsigned int id);

    // ---------------------------------------------------------------- nodes
    // Makes the node record (not yet in the graph); null when the type is unknown.
    std::shared_ptr<NodeRec> makeNode(NodeType* t, const std::string& name);
    // Puts a made (or deleted) node into the graph under a unique name; fires node-added.
    void addNode(const std::shared_ptr<NodeRec>& n, bool fresh);
    // Takes a node out of the graph, breaking its connections (recorded in 'broken').
    void removeNode(const std::shared_ptr<NodeRec>& n, std::vector<Connection>* broken);
    std::shared_ptr<NodeRec> findNode(const std::string& name) const;
    const std::vector<std::shared_ptr<NodeRec>>& nodes() const { return order_; }
    // Removes every node at once (session end); no callbacks run.
    void clearNodes();
    std::string uniqueName(const std::string& wanted, const NodeRec* self) const;
    void rename(const std::shared_ptr<NodeRec>& n, const std::string& name);
    // Nodes fed to MDGMessage node-added callbacks are announced through this hook.
    std::function<void(const std::shared_ptr<NodeRec>&)> onNodeAdded;
    std::function<void(const std::shared_ptr<NodeRec>&)> onNodeRemoved;

    // ---------------------------------------------------------------- plugs
    static bool toRef(const MPlug& p, PlugRef& out);
    static MPlug toPlug(const PlugRef& r);
    // "attr", "attr[3]", "a[1].b" with long or short names.
    bool parsePlug(const std::shared_ptr<NodeRec>& n, const std::string& path, PlugRef& out) const;
    // "node.attr..." names.
    bool parsePlug(const std::string& fullName, PlugRef& out) const;
    std::string plugName(const PlugRef& r, bool withNode, bool longNames, bool fullPath) const;
    // The value position of a plug; 'create' makes missing array elements.
    Slot* slot(const PlugRef& r, bool create);
    static void initSlot(Slot& s, Attribute* a, bool element, NodeType* t);
    static void setSubtreeDirty(Slot& s, bool dirty);
    static bool overlaps(const PlugRef& a, const PlugRef& b);
    static bool samePlug(const PlugRef& a, const PlugRef& b);

    // A number that changes whenever the scene may have changed (values written or dirtied,
    // connections, nodes, DAG links), so that views can keep what they derived from the scene.
    static unsigned long revision();
    static void touch();

    // ---------------------------------------------------------------- values
    // Stores a value, then reacts: the owner's setDependentsDirty runs at once (even when the
    // value did not change), the affected plugs are dirtied and the dirt travels downstream.
    // Returns the status of the owner's setDependentsDirty.
    MStatus write(const PlugRef& r, const std::function<bool(Slot&, Attribute*)>& store);
    // Marks a plug dirty and notifies its node and everything downstream.
    MStatus dirty(const PlugRef& r);
    // Brings a plug's value up to date (pulling connections, computing dirty outputs).
    Slot* pull(const PlugRef& r);
    void setClean(const PlugRef& r);
    bool isDirty(const PlugRef& r);
    static void copyValue(const Slot& from, Slot& to, bool deep);

    // ---------------------------------------------------------------- connections
    MStatus connect(const PlugRef& src, const PlugRef& dst, bool force, std::string* err);
    // Whether connect can join plugs of these attributes (it also refuses a repeated connection).
    static bool canConnect(Attribute* src, Attribute* dst);
    MStatus disconnect(const PlugRef& src, const PlugRef& dst, std::string* err);
    // Connections whose destination is exactly this plug (at most one).
    std::shared_ptr<Connection> incoming(const PlugRef& dst) const;
    std::vector<std::shared_ptr<Connection>> connections(const PlugRef& r, bool asDst, bool asSrc) const;

private:
    // A plug as the dirty propagation of one write remembers it: node serial, attribute, indices.
    struct PlugKey {
        unsigned long serial;
        const Attribute* attr;
        PlugIndices idx;
        bool operator==(const PlugKey& o) const;
    };
    struct PlugKeyHash {
        size_t operator()(const PlugKey& k) const;
    };
    using Visited = std::unordered_set<PlugKey, PlugKeyHash>;
    MStatus notify(const PlugRef& r, Visited& visited);
    void markDirty(const PlugRef& r);
    void affectedPlugs(const PlugRef& r, std::vector<PlugRef>& out);
    static PlugKey key(const PlugRef& r);
    void removeConnection(const std::shared_ptr<Connection>& c);

    Host& host_;
    std::unordered_map<std::string, std::unique_ptr<NodeType>> typesByName_;
    std::unordered_map<unsigned int, NodeType*> typesById_;
    std::unordered_map<std::string, DataType> dataByName_;
    std::unordered_map<unsigned int, DataType*> dataById_;
    NodeType* initializing_ = nullptr;

    std::unordered_map<std::string, std::shared_ptr<NodeRec>> nodesByName_;
    std::vector<std::shared_ptr<NodeRec>> order_;
    // Every node record ever made, deleted ones included (undo queues and handles keep those).
    std::vector<std::weak_ptr<NodeRec>> made_;
    unsigned long serial_ = 0;
    // The plugs being pulled from their connection or computed now, innermost last: a pull of one
    // of them from within (a compute that reads its own output) takes the value as it stands. Each
    // names its plug's indices where the pull that listed it keeps them.
    struct Pulling {
        const NodeRec* node;
        const Attribute* attr;
        const PlugIndices* idx;
    };
    std::vector<Pulling> computing_;
    bool beingPulled(const PlugRef& r) const;
};

// The node behind an MObject, or null.
NodeRec* nodeOf(const MObject& o);
std::shared_ptr<NodeRec> sharedNode(const MObject& o);
Attribute* attrOf(const MObject& o);
DataRec* dataOf(const MObject& o);
MObject objectOf(ObjectRec* r);

}  // namespace reze
