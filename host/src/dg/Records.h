#pragma once
// The host's own records behind MObject handles: attributes, node types, nodes and data values.
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <reze/MFn.h>
#include <reze/MFnData.h>
#include <reze/MFnNumericData.h>
#include <reze/MFnUnitAttribute.h>
#include <reze/MFnAttribute.h>
#include <reze/MMatrix.h>
#include <reze/MFloatMatrix.h>
#include <reze/MVector.h>
#include <reze/MFloatVector.h>
#include <reze/MPointArray.h>
#include <reze/MDoubleArray.h>
#include <reze/MIntArray.h>
#include <reze/MStringArray.h>
#include <reze/MVectorArray.h>
#include <reze/MTypeId.h>
#include <reze/MPxNode.h>
#include <reze/PlugIndices.h>

class MPxData;

namespace reze {

class ObjectRec : public std::enable_shared_from_this<ObjectRec> {
public:
    virtual ~ObjectRec() = default;
    virtual MFn::Type apiType() const = 0;
    virtual bool valid() const { return true; }
};

// ------------------------------------------------------------------ attributes
enum class AttrKind { Numeric, Typed, Generic, Compound, Message, Matrix, Unit, Enum };

struct NodeType;
class AttrChain;

struct Attribute : ObjectRec {
    AttrKind kind = AttrKind::Numeric;
    std::string longName, shortName;
    MFnNumericData::Type numType = MFnNumericData::kInvalid;
    MFnUnitAttribute::Type unitType = MFnUnitAttribute::kInvalid;
    MFnData::Type dataType = MFnData::kInvalid;
    MTypeId pluginType;
    bool floatMatrix = false;
    // What a generic attribute takes.
    std::vector<MFnData::Type> acceptData;
    std::vector<MFnNumericData::Type> acceptNumeric;
    std::vector<unsigned int> acceptPlugin;

    std::vector<std::shared_ptr<Attribute>> children;
    Attribute* parent = nullptr;
    unsigned int childIndex = 0;

    bool readable = true, writable = true, connectable = true, storable = true, cached = true;
    bool array = false, keyable = false, hidden = false, indexMatters = true, builder = false, dynamic = false;
    MFnAttribute::DisconnectBehavior disconnect = MFnAttribute::kNothing;

    double def[4] = {0, 0, 0, 0};
    std::shared_ptr<class DataRec> defData;
    MMatrix defMatrix;
    bool hasMin = false, hasMax = false;
    double minV = 0, maxV = 0;
    std::vector<std::pair<std::string, short>> enumFields;

    // Set when the attribute joins a node type: top-level slot index (-1 for children).
    NodeType* owner = nullptr;
    int slotIndex = -1;

    MFn::Type apiType() const override;
    // From the top-level attribute down to this one.
    AttrChain chain();
    int arrayDepth();
    bool isNumericCompound() const { return kind == AttrKind::Numeric && !children.empty(); }

    // Counts the changes to which attribute is whose child (a child added or removed, an
    // attribute given to a node type), so that what is worked out from them once knows when to
    // work it out again.
    static std::atomic<unsigned long> treeEdits;
};

// The attributes from a top-level attribute down to one of its descendants, root first. Plug
// addressing walks it on every read and write: it is held in place for the few levels attributes
// nest to, so that a walk allocates nothing.
class AttrChain {
public:
    explicit AttrChain(Attribute* last) {
        for (Attribute* a = last; a; a = a->parent) ++n_;
        if (n_ > kInline) more_.resize(n_);
        Attribute** out = n_ > kInline ? more_.data() : inline_;
        size_t i = n_;
        for (Attribute* a = last; a; a = a->parent) out[--i] = a;
    }
    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    Attribute* operator[](size_t i) const { return data()[i]; }
    Attribute* const* begin() const { return data(); }
    Attribute* const* end() const { return data() + n_; }

private:
    Attribute* const* data() const { return n_ > kInline ? more_.data() : inline_; }
    static constexpr size_t kInline = 6;
    Attribute* inline_[kInline] = {};
    std::vector<Attribute*> more_;
    size_t n_ = 0;
};

// ------------------------------------------------------------------ data values
class DataRec : public ObjectRec {
public:
    virtual MFnData::Type dataType() const = 0;
    virtual std::shared_ptr<DataRec> clone() const = 0;
};

class StringDataRec : public DataRec {
public:
    std::string value;
    MFn::Type apiType() const override { return MFn::kStringData; }
    MFnData::Type dataType() const override { return MFnData::kString; }
    std::shared_ptr<DataRec> clone() const override { return std::make_shared<StringDataRec>(*this); }
};

class NumericDataRec : public DataRec {
public:
    MFnNumericData::Type numType = MFnNumericData::kInvalid;
    double v[4] = {0, 0, 0, 0};
    MFn::Type apiType() const override { return MFn::kNumericData; }
    MFnData::Type dataType() const override { return MFnData::kNumeric; }
    std::shared_ptr<DataRec> clone() const override { return std::make_shared<NumericDataRec>(*this); }
};

class MatrixDataRec : public DataRec {
public:
    MMatrix value;
    MFn::Type apiType() const override { return MFn::kMatrixData; }
    MFnData::Type dataType() const override { return MFnData::kMatrix; }
    std::shared_ptr<DataRec> clone() const override { return std::make_shared<MatrixDataRec>(*this); }
};

template <class Arr, MFn::Type ApiT, MFnData::Type DataT>
class ArrayDataRec : public DataRec {
public:
    Arr value;
    MFn::Type apiType() const override { return ApiT; }
    MFnData::Type dataType() const override { return DataT; }
    std::shared_ptr<DataRec> clone() const override { return std::make_shared<ArrayDataRec>(*this); }
};
using PointArrayDataRec = ArrayDataRec<MPointArray, MFn::kPointArrayData, MFnData::kPointArray>;
using DoubleArrayDataRec = ArrayDataRec<MDoubleArray, MFn::kDoubleArrayData, MFnData::kDoubleArray>;
using IntArrayDataRec = ArrayDataRec<MIntArray, MFn::kIntArrayData, MFnData::kIntArray>;
using StringArrayDataRec = ArrayDataRec<MStringArray, MFn::kStringArrayData, MFnData::kStringArray>;
using VectorArrayDataRec = ArrayDataRec<MVectorArray, MFn::kVectorArrayData, MFnData::kVectorArray>;

// A value of a plug-in data type; owns the plug-in's object.
class PluginDataRec : public DataRec {
public:
    PluginDataRec(MPxData* d, unsigned int id) : data(d), typeId(id) {}
    ~PluginDataRec() override;
    MPxData* data;
    unsigned int typeId;
    MFn::Type apiType() const override { return MFn::kPluginData; }
    MFnData::Type dataType() const override { return MFnData::kPlugin; }
    std::shared_ptr<DataRec> clone() const override;
};

// ------------------------------------------------------------------ node types
struct NodeType {
    std::string name;
    MTypeId id;
    MPxNode::Type kind = MPxNode::kDependNode;
    MFn::Type apiType = MFn::kDependencyNode;
    MCreatorFunction creator = nullptr;
    MInitializeFunction initialize = nullptr;
    MCreatorFunction uiCreator = nullptr;     // shapes: the UI object that draws them
    NodeType* parent = nullptr;          // attributes are inherited from it
    void* plugin = nullptr;              // owning plug-in, null for built-in types
    void* library = nullptr;             // the plug-in's open library
    std::string classification;
    bool isDag = false;

    // Own top-level attributes in the order they were added.
    std::vector<std::shared_ptr<Attribute>> attrs;
    // Every attribute of the type and its parents, children included, by long and short name.
    std::unordered_map<std::string, Attribute*> byName;
    std::unordered_map<Attribute*, std::vector<Attribute*>> affects;
    std::unordered_set<Attribute*> computed;
    // All top-level attributes, parents' first; slotIndex indexes this list.
    std::vector<Attribute*> slots;
    // The attributes of `slots` and their children, each followed by its children, in the order
    // MFnDependencyNode::attribute counts them; made when first asked for, and again after
    // Attribute::treeEdits moved on from walkOrderEdits.
    std::vector<Attribute*> walkOrder;
    unsigned long walkOrderEdits = 0;
    bool walkOrderMade = false;
    std::mutex walkOrderLock;

    Attribute* find(const std::string& n) const {
        auto it = byName.find(n);
        return it == byName.end() ? nullptr : it->second;
    }
    bool isA(const NodeType* t) const {
        for (const NodeType* p = this; p; p = p->parent)
            if (p == t) return true;
        return false;
    }
};

// ------------------------------------------------------------------ values
// The value of one plug position: a leaf value, compound children or sparse array elements.
struct Slot {
    double num[4] = {0, 0, 0, 0};
    std::shared_ptr<DataRec> data;
    std::vector<Slot> children;
    std::map<unsigned int, Slot> elements;
    bool dirty = false;

    // Scratch storage for the reference-returning reads of MDataHandle.
    mutable union { bool b; char c; unsigned char uc; short s[3]; int i[3]; float f[3]; double d[3]; } scratch{};
    mutable MVector vec;
    mutable MFloatVector fvec;
    mutable MFloatMatrix fmat;
};

struct Connection;

class Graph;

class NodeRec : public ObjectRec {
public:
    Graph* graph = nullptr;
    NodeType* type = nullptr;
    std::string name;
    MPxNode* px = nullptr;
    bool alive = false;
    bool doNotWrite = false;   // left out of scene files, with the nodes under it
    unsigned long serial = 0;
    unsigned long changed = 0;   // the graph revision at which a plug of it was last written or dirtied
    std::deque<Slot> slots;
    std::vector<std::shared_ptr<Attribute>> dynAttrs;
    std::vector<std::shared_ptr<Connection>> conns;   // both directions
    // The same connections by the top-level attribute of this node's end, in the order of `conns`:
    // a read or a dirty plug asks only those of its own attribute, not every connection of the
    // node. Graph::connect, Graph::removeConnection and Graph::clearNodes keep them with `conns`.
    using ConnectionsByRoot = std::unordered_map<const Attribute*, std::vector<std::shared_ptr<Connection>>>;
    ConnectionsByRoot incomingByRoot, outgoingByRoot;
    // A stored attribute whose value the node keeps in a form of its own and writes into its slot
    // only when the slot is read (a plug read, a save): an edit then costs what it changed, not a
    // copy of the whole value. Set again by each edit, cleared by the write.
    Attribute* writtenWhenRead = nullptr;
    std::function<void()> writeWhenRead;
    // Writes that attribute's slot now, when it lags behind.
    void writeLagging();

    ~NodeRec() override;
    MFn::Type apiType() const override { return type ? type->apiType : MFn::kDependencyNode; }
    bool valid() const override { return alive; }
    Attribute* findAttr(const std::string& n) const;
};

// A plug without the API wrapper.
struct PlugRef {
    std::shared_ptr<NodeRec> node;
    Attribute* attr = nullptr;
    PlugIndices idx;     // one per array level on the chain, -1 unset
};

struct Connection {
    PlugRef src, dst;
};

}  // namespace reze
