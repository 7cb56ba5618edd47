// The built-in MEL commands of the host core: introspection, node editing, undo, dialogs,
// plug-in loading, output, and the UI commands that do nothing in batch.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <sys/stat.h>
#include <reze/MDGModifier.h>
#include <reze/MDagModifier.h>
#include <reze/MDagModifier.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MPxContext.h>
#include <reze/MPxData.h>
#include <reze/MArgList.h>
#include "core/Commands.h"
#include "core/Host.h"
#include "core/Messages.h"
#include "core/Plugins.h"
#include "dg/Graph.h"
#include "dg/Values.h"
#include "mel/Mel.h"
#include "mel/MelPattern.h"
#include "nodes/GeometryCommands.h"

namespace reze {

namespace {

// Splits built-in arguments into flags (with the number of values each takes) and positionals.
struct Parsed {
    // Words that are neither flags nor flag values, in the order given. Under kText this also
    // holds unknown flag words, with their dash.
    std::vector<MelValue> positional;
    // One entry per occurrence, so a flag given twice has two entries in the order typed. A
    // lenient flag with no spec is kept under the name typed, without its dash.
    std::vector<std::pair<std::string, std::vector<MelValue>>> flags;   // by long name

    // The name must be the long one: createNode's "-p" is stored as "parent", so has("p") is false
    // there.
    bool has(const std::string& f) const {
        for (auto& x : flags)
            if (x.first == f) return true;
        return false;
    }
    // Returns the values of the first occurrence, or null when the flag was not given. A flag that
    // takes no value gives a non-null pointer to an empty vector. The pointer looks into flags, so
    // it must not be kept across another parse into the same object.
    const std::vector<MelValue>* get(const std::string& f) const {
        for (auto& x : flags)
            if (x.first == f) return &x.second;
        return nullptr;
    }
    // The default is returned both when the flag is absent and when it is present without a value.
    // If a flag is repeated, the first one counts.
    std::string str(const std::string& f, const std::string& def = "") const {
        auto v = get(f);
        return v && !v->empty() ? (*v)[0].asString() : def;
    }
    // Collects the first value of each occurrence, for flags meant to be repeated, such as -button
    // of confirmDialog or -type of ls.
    std::vector<std::string> all(const std::string& f) const {
        std::vector<std::string> out;
        for (auto& x : flags)
            if (x.first == f && !x.second.empty()) out.push_back(x.second[0].asString());
        return out;
    }
};

// Names are written without the dash. Two specs may share a long name, as "type" and "typ" do in
// setAttr, and then both spellings are looked up under that one name. The count args is how many
// following words belong to the flag.
struct FlagSpec {
    const char* shortName;
    const char* longName;
    int args;
};

// How parse reads a word that looks like a flag: kStrict refuses one it does not know, kLenient
// keeps it (with the next word as its value when that is no flag), and kText reads it, and every
// word after the first value, as a value: commands that print text take any text.
enum class FlagWords { kStrict, kLenient, kText };

// Makes one pass over the words, and each flag takes its values as it is met. With {"n", "name",
// 1}, the words -n foo transform give name = {foo} and the positional transform. On false the
// error has already been reported through mel.fail, so callers just return a failure.
bool parse(Mel& mel, const char* cmd, const std::vector<MelValue>& in, std::initializer_list<FlagSpec> specs,
           Parsed& out, FlagWords unknown = FlagWords::kStrict) {
    const bool lenient = unknown == FlagWords::kLenient;
    for (size_t i = 0; i < in.size(); ++i) {
        const MelValue& v = in[i];
        // Only string values can be flags. A number such as -5 leaves s empty and becomes a
        // positional, and the string "-5" does too, because a letter must follow the dash.
        std::string s = v.type == MelValue::kString ? v.s : std::string();
        // For text commands the first positional ends flag reading, so in warning "a" "-n" the
        // second word is printed and not taken as -noContext.
        const bool valuesOnly = unknown == FlagWords::kText && !out.positional.empty();
        if (!valuesOnly && s.size() > 1 && s[0] == '-' && std::isalpha((unsigned char)s[1])) {
            std::string name = s.substr(1);
            const FlagSpec* hit = nullptr;
            for (auto& f : specs)
                if (name == f.shortName || name == f.longName) hit = &f;
            // An unknown dashed word is text here, so the value is kept whole, dash included.
            if (!hit && unknown == FlagWords::kText) {
                out.positional.push_back(v);
                continue;
            }
            if (!hit) {
                if (lenient) {
                    out.flags.push_back({name, {}});
                    // a lenient flag takes the next word when it is no flag
                    if (i + 1 < in.size() && !(in[i + 1].type == MelValue::kString && in[i + 1].s.size() > 1 &&
                                               in[i + 1].s[0] == '-' && std::isalpha((unsigned char)in[i + 1].s[1])))
                        out.flags.back().second.push_back(in[++i]);
                    continue;
                }
                mel.fail(std::string(cmd) + ": Invalid flag '" + s + "'");
                return false;
            }
            std::vector<MelValue> vals;
            // Values are taken without looking at them, so a word that starts with a dash is
            // accepted as a value: -n -foo gives the name "-foo".
            for (int k = 0; k < hit->args; ++k) {
                // The words ran out before the flag had all its values. This is refused in each of
                // the three modes.
                if (i + 1 >= in.size()) {
                    mel.fail(std::string(cmd) + ": Flag '" + s + "' must be passed a value.");
                    return false;
                }
                vals.push_back(in[++i]);
            }
            // Stored by long name whichever spelling was typed, which is what lets Parsed look
            // flags up by one name.
            out.flags.push_back({hit->longName, vals});
        } else {
            out.positional.push_back(v);
        }
    }
    return true;
}

// An undoable edit made by a built-in command.
struct EditCmd : MPxCommand {
    // redo also serves as doIt. An empty undo counts as a success that changes nothing. Both run
    // long after the built-in has returned, so the closures must hold what they need by value or
    // shared pointer, not by reference to its locals.
    std::function<MStatus()> redo, undo;
    MStatus doIt(const MArgList&) override { return redo(); }
    MStatus undoIt() override { return undo ? undo() : MStatus::kSuccess; }
    MStatus redoIt() override { return redo(); }
    bool isUndoable() const override { return true; }
};

// The caller has already made the edit: redo is stored here, not run. A built-in that calls this
// must therefore do its work itself first, and redo must lead to the same state again.
void record(Host& h, const std::string& text, std::function<MStatus()> redo, std::function<MStatus()> undo) {
    auto c = std::make_unique<EditCmd>();
    c->redo = std::move(redo);
    c->undo = std::move(undo);
    c->setCommandString(text);
    // When nothing is being recorded the command is dropped here together with its closures, and
    // the edit stays without an undo entry.
    if (h.commands().recording()) h.commands().recordUndoable(std::move(c));
}

// A modifier whose doIt already ran; undo and redo replay it.
void recordModifier(Host& h, const std::string& text, std::shared_ptr<MDGModifier> m) {
    // Both closures share the modifier, which keeps it, and whatever it holds for undo, alive as
    // long as the queue entry exists.
    record(h, text, [m] { return m->doIt(); }, [m] { return m->undoIt(); });
}

// Resolves a name to a plug and reports the error itself, so callers only return a failure. After
// a failed parse the brackets in the name are searched to choose the more fitting of two messages.
bool findPlug(Mel& mel, const char* cmd, const std::string& name, PlugRef& r) {
    if (mel.host().graph().parsePlug(name, r)) return true;
    // An element index no plug can have is named as such, not taken for a missing attribute.
    for (size_t open = name.find('['); open != std::string::npos; open = name.find('[', open + 1)) {
        const size_t close = name.find(']', open);
        if (close == std::string::npos) break;
        const std::string digits = name.substr(open + 1, close - open - 1);
        int index;
        // Only plain digits that parseIndex still refuses count as out of range: [99999999999]
        // does not fit an int and gets the range message, while [x] or [] falls through to the
        // general one.
        if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos &&
            !parseIndex(digits, index)) {
            mel.fail(std::string(cmd) + ": The index " + digits + " in " + name + " is out of range (0 to " +
                     std::to_string(INT_MAX) + ").");
            return false;
        }
    }
    mel.fail(std::string(cmd) + ": No object matches name: " + name);
    return false;
}

// Returns null when there is no such node. The error is then already reported, so a caller must
// not report a second one.
std::shared_ptr<NodeRec> findNodeNamed(Mel& mel, const char* cmd, const std::string& name) {
    auto n = mel.host().graph().findNode(name);
    if (!n) mel.fail(std::string(cmd) + ": No object matches name: " + name);
    return n;
}

// Makes each missing directory on the way down and tells whether the whole path is a directory in
// the end. For "/a/b" it tries "/a/" at the second slash and "/a/b" at the last character.
bool mkdirs(const std::string& dir) {
    std::string cur;
    for (size_t i = 0; i < dir.size(); ++i) {
        cur += dir[i];
        // The result of mkdir is ignored because it also fails for a directory that already
        // exists; the stat below decides. The test i > 0 skips the leading slash of an absolute
        // path. Mode 0700 gives access to the owner only.
        if ((dir[i] == '/' && i > 0) || i + 1 == dir.size()) mkdir(cur.c_str(), 0700);
    }
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Names the type in two steps: kinds whose type is fixed by the attribute are answered from its
// declaration, and the rest from the data the slot holds at the moment. The second step means the
// same attribute can give different names over time. The slot pointer may be null.
std::string typeNameOf(const Attribute* a, const Slot* s) {
    switch (a->kind) {
    case AttrKind::Numeric:
        switch (a->numType) {
        case MFnNumericData::kBoolean: return "bool";
        case MFnNumericData::kByte: case MFnNumericData::kChar: return "byte";
        case MFnNumericData::kShort: return "short";
        case MFnNumericData::kLong: return "long";
        case MFnNumericData::kFloat: return "float";
        case MFnNumericData::kDouble: return "double";
        case MFnNumericData::k2Short: return "short2";
        case MFnNumericData::k3Short: return "short3";
        case MFnNumericData::k2Long: return "long2";
        case MFnNumericData::k3Long: return "long3";
        case MFnNumericData::k2Float: return "float2";
        case MFnNumericData::k3Float: return "float3";
        case MFnNumericData::k2Double: return "double2";
        case MFnNumericData::k3Double: return "double3";
        default: return "double";
        }
    case AttrKind::Unit:
        return a->unitType == MFnUnitAttribute::kTime ? "time"
               : a->unitType == MFnUnitAttribute::kAngle ? "doubleAngle" : "doubleLinear";
    case AttrKind::Enum: return "enum";
    case AttrKind::Message: return "message";
    case AttrKind::Matrix: return "matrix";
    case AttrKind::Compound: return "TdataCompound";
    default: break;
    }
    DataRec* d = s ? s->data.get() : nullptr;
    // Plug-in data is looked at before the built-in data types so that it answers with its
    // registered type name. The plain word "pluginData" is used when the type id is not
    // registered.
    if (auto* p = dynamic_cast<PluginDataRec*>(d)) {
        const DataType* t = Host::get().graph().dataType(p->typeId);
        return t ? t->name : "pluginData";
    }
    // With no data yet, only an attribute declared as a string can still name its type. The others
    // give an empty name.
    if (!d) return a->kind == AttrKind::Typed && a->dataType == MFnData::kString ? "string" : "";
    switch (d->dataType()) {
    case MFnData::kString: return "string";
    case MFnData::kMatrix: return "matrix";
    case MFnData::kPointArray: return "pointArray";
    case MFnData::kDoubleArray: return "doubleArray";
    case MFnData::kIntArray: return "Int32Array";
    case MFnData::kStringArray: return "stringArray";
    case MFnData::kVectorArray: return "vectorArray";
    case MFnData::kMesh: return "mesh";
    case MFnData::kNumeric: return "numeric";
    default: return "data";
    }
}

// Stored angles and the angles MEL shows can be in different units, so code that passes numbers
// between a slot and a script has to ask this first and convert with angleToUi or angleFromUi.
bool isAngle(const Attribute* a) { return a->kind == AttrKind::Unit && a->unitType == MFnUnitAttribute::kAngle; }

// Turns a slot's value into what a script sees, with angles in the UI angle unit and times in the
// UI time unit. Compounds are handled first, then number kinds from the attribute, and lastly data
// records by their dynamic type.
MelValue valueOf(const Mel& m, const Slot& s, const Attribute* a) {
    if (a->isNumericCompound() || (a->kind == AttrKind::Compound && !s.children.empty())) {
        MelValue r;
        r.type = MelValue::kFloatArray;
        // One float per child, read from the child's own number, so an inner compound is not
        // spread out further. Each child is converted by its own attribute, because a compound can
        // mix angles with plain numbers.
        for (size_t i = 0; i < s.children.size(); ++i) {
            const Attribute* c = i < a->children.size() ? a->children[i].get() : nullptr;
            double v = s.children[i].num[0];
            r.fa.push_back(c && isAngle(c) ? m.angleToUi(v) : v);
        }
        return r;
    }
    switch (a->kind) {
    case AttrKind::Numeric:
        if (a->numType == MFnNumericData::kFloat || a->numType == MFnNumericData::kDouble)
            return MelValue::ofFloat(s.num[0]);
        // Kinds other than float and double, booleans included, come back as a MEL int, with any
        // fraction cut off.
        return MelValue::ofInt((long long)s.num[0]);
    case AttrKind::Enum: return MelValue::ofInt((long long)s.num[0]);
    case AttrKind::Unit:
        if (a->unitType == MFnUnitAttribute::kTime) return MelValue::ofFloat(slotTime(s).as(MTime::uiUnit()));
        if (isAngle(a)) return MelValue::ofFloat(m.angleToUi(s.num[0]));
        return MelValue::ofFloat(s.num[0]);
    default: break;
    }
    // The pointer may be null when nothing has been stored. Each dynamic_cast below then gives
    // null too, and the function ends at the empty string.
    DataRec* d = s.data.get();
    if (auto* t = dynamic_cast<StringDataRec*>(d)) return MelValue::ofString(t->value);
    if (auto* m = dynamic_cast<MatrixDataRec*>(d)) {
        MelValue r;
        r.type = MelValue::kFloatArray;
        // Sixteen floats, row by row, which is the order setAttr -type "matrix" reads them in, so
        // a value read here can be written back.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) r.fa.push_back(m->value[i][j]);
        return r;
    }
    if (auto* n = dynamic_cast<NumericDataRec*>(d)) {
        // One component comes back as a plain float and several as an array of exactly that many,
        // so a float2 gives two entries whatever room the record has.
        unsigned c = MFnNumericData::componentCount(n->numType);
        if (c == 1) return MelValue::ofFloat(n->v[0]);
        MelValue r;
        r.type = MelValue::kFloatArray;
        r.fa.assign(n->v, n->v + c);
        return r;
    }
    if (auto* p = dynamic_cast<PointArrayDataRec*>(d)) {
        MelValue r;
        r.type = MelValue::kFloatArray;
        // Four floats per point, w included, so n points give 4n numbers. The leading count that
        // setAttr expects is not part of the result.
        for (auto& pt : p->value) r.fa.insert(r.fa.end(), {pt.x, pt.y, pt.z, pt.w});
        return r;
    }
    if (auto* da = dynamic_cast<DoubleArrayDataRec*>(d)) {
        MelValue r;
        r.type = MelValue::kFloatArray;
        r.fa = da->value.vec();
        return r;
    }
    if (auto* ia = dynamic_cast<IntArrayDataRec*>(d)) {
        MelValue r;
        r.type = MelValue::kIntArray;
        for (int x : ia->value) r.ia.push_back(x);
        return r;
    }
    if (auto* sa = dynamic_cast<StringArrayDataRec*>(d)) {
        MelValue r;
        r.type = MelValue::kStringArray;
        for (auto& x : sa->value) r.sa.push_back(x.str());
        return r;
    }
    return MelValue::ofString("");
}

// Builds the store function for setAttr from its words; false with an error when they do not fit.
bool setAttrStore(Mel& mel, const Attribute* a, const std::string& type, const std::vector<MelValue>& v,
                  std::function<bool(Slot&, Attribute*)>& store) {
    // Checks the number of words given and reports how many are missing: 10 words where 16 are
    // needed gives "The last 6 items". On false the command fails and nothing is stored.
    auto need = [&](size_t n) {
        if (v.size() >= n) return true;
        mel.fail("setAttr: Not enough data was provided. The last " + std::to_string(n - v.size()) +
                 " items will be skipped.");
        return false;
    };
    if (type == "string") {
        if (!need(1)) return false;
        std::string s = v[0].asString();
        // The text is captured by value, because the store outlives this call: the undo entry
        // keeps it for redo.
        store = [s](Slot& sl, Attribute* at) { return storeString(sl, at, s); };
        return true;
    }
    if (type == "matrix") {
        if (!need(16)) return false;
        MMatrix m;
        // Row by row: word 6 goes to row 6 / 4 = 1, column 6 % 4 = 2.
        for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = v[i].asFloat();
        store = [m](Slot& sl, Attribute* at) {
            // A new record is made on each call, since the store runs more than once: on two trial
            // slots, on the plug itself and again on each redo.
            auto d = std::make_shared<MatrixDataRec>();
            d->value = m;
            return storeData(sl, at, MObject(d));
        };
        return true;
    }
    if (type == "pointArray" || type == "doubleArray" || type == "Int32Array" || type == "stringArray") {
        if (!need(1)) return false;
        // The first word is the number of elements and the elements follow it. The need(1) above
        // also keeps v.size() - 1 from wrapping below.
        long long count = v[0].asInt();
        size_t per = type == "pointArray" ? 4 : 1;
        // Dividing the words left, rather than multiplying the count, cannot overflow for a huge
        // count. A pointArray count of 2 with 8 numbers passes, as 8 / 4 = 2, but with 7 numbers
        // it is refused, as 7 / 4 = 1. Words beyond the count are ignored.
        if (count < 0 || (unsigned long long)count > (v.size() - 1) / per) {
            mel.fail("setAttr: The count " + std::to_string(count) + " does not fit the " + std::to_string(v.size() - 1) +
                     " values given.");
            return false;
        }
        size_t n = (size_t)count;
        std::shared_ptr<DataRec> d;
        if (type == "pointArray") {
            auto p = std::make_shared<PointArrayDataRec>();
            // The 1 in each index skips the count word, so point 1 is read from v[5] to v[8].
            for (size_t i = 0; i < n; ++i)
                p->value.append(MPoint(v[1 + 4 * i].asFloat(), v[2 + 4 * i].asFloat(), v[3 + 4 * i].asFloat(), v[4 + 4 * i].asFloat()));
            d = p;
        } else if (type == "doubleArray") {
            auto p = std::make_shared<DoubleArrayDataRec>();
            for (size_t i = 0; i < n; ++i) p->value.append(v[1 + i].asFloat());
            d = p;
        } else if (type == "Int32Array") {
            auto p = std::make_shared<IntArrayDataRec>();
            for (size_t i = 0; i < n; ++i) p->value.append((int)v[1 + i].asInt());
            d = p;
        } else {
            auto p = std::make_shared<StringArrayDataRec>();
            for (size_t i = 0; i < n; ++i) p->value.append(MString(v[1 + i].asString()));
            d = p;
        }
        // The words were turned into a record once, above. Each call of the store passes that same
        // record to storeData.
        store = [d](Slot& sl, Attribute* at) { return storeData(sl, at, MObject(d)); };
        return true;
    }
    // A plug-in data type by name: its ASCII reader takes the words.
    if (const DataType* dt = Host::get().graph().dataType(type)) {
        auto d = Host::get().graph().newPluginData(dt->id);
        // Both the record and the plug-in's object inside it must exist, since readASCII is called
        // on the inner one.
        if (!d || !d->data) {
            mel.fail("setAttr: The data type \"" + type + "\" could not be created.");
            return false;
        }
        // Array arguments are spread into single words, so the reader gets one flat list however
        // the script grouped the values.
        MArgList words;
        for (auto& x : v)
            for (auto& w : x.isArray() ? x.asStrings() : std::vector<std::string>{x.asString()}) words.addArg(MString(w));
        unsigned int last = 0;
        // Reading happens now and not inside the store, so text the plug-in refuses fails the
        // command before any plug is touched.
        MStatus st = d->data->readASCII(words, last);
        if (!st) {
            mel.fail("setAttr: The data of type \"" + type + "\" could not be read.");
            return false;
        }
        store = [d](Slot& sl, Attribute* at) { return storeData(sl, at, MObject(d)); };
        return true;
    }
    // Numbers: one per component.
    std::vector<double> nums;
    // Arrays are spread here too, and the words for true and false become 1 and 0, so setAttr x.v
    // on works like setAttr x.v 1.
    for (auto& x : v)
        for (auto& s : x.isArray() ? x.asStrings() : std::vector<std::string>{x.asString()}) {
            if (s == "true" || s == "on" || s == "yes") nums.push_back(1);
            else if (s == "false" || s == "off" || s == "no") nums.push_back(0);
            else nums.push_back(std::strtod(s.c_str(), nullptr));
        }
    // A compound needs one value per child, anything else a single one.
    size_t comps = a->children.empty() ? 1 : a->children.size();
    // A generic attribute fixes no number type of its own, so the -type word chooses it and with
    // it the number of values: "float2" needs 2, "double3" needs 3.
    if (a->kind == AttrKind::Generic && !type.empty()) {
        MFnNumericData::Type t = type == "float2" ? MFnNumericData::k2Float : type == "double2" ? MFnNumericData::k2Double
                               : type == "float3" ? MFnNumericData::k3Float : type == "double3" ? MFnNumericData::k3Double
                               : type == "long2" ? MFnNumericData::k2Long : MFnNumericData::kDouble;
        comps = MFnNumericData::componentCount(t);
        if (!need(comps)) return false;
        store = [t, nums](Slot& sl, Attribute* at) {
            auto d = std::make_shared<NumericDataRec>();
            d->numType = t;
            // Surplus numbers are dropped, and no more than four are copied into the record.
            for (size_t i = 0; i < nums.size() && i < 4; ++i) d->v[i] = nums[i];
            return storeData(sl, at, MObject(d));
        };
        return true;
    }
    if (!need(comps)) return false;
    if (a->children.empty()) {
        // The angle is converted now, with the unit in force when the command runs. A redo after
        // currentUnit has changed therefore still stores the same angle.
        double x = isAngle(a) ? mel.angleFromUi(nums[0]) : nums[0];
        store = [x](Slot& sl, Attribute* at) { return storeNumber(sl, at, x, MFnNumericData::kDouble); };
        return true;
    }
    std::vector<double> angles;
    // Both readings of each number are prepared, plain and as an angle, because the children can
    // be of either sort. The store picks one per child. Converting here also ties the values to
    // the present angle unit.
    for (size_t i = 0; i < nums.size(); ++i) angles.push_back(mel.angleFromUi(nums[i]));
    store = [nums, angles](Slot& sl, Attribute* at) {
        // Stops at the shorter of the two lists, so surplus numbers are ignored. A refused child
        // returns false with the earlier children already stored, which is why setAttr tries the
        // store on a copy first.
        for (size_t i = 0; i < sl.children.size() && i < nums.size(); ++i) {
            Attribute* c = at->children[i].get();
            if (!storeNumber(sl.children[i], c, nums[i], MFnNumericData::kDouble)) return false;
            // This has to come after storeNumber, which has just put the unconverted number into
            // the same place.
            if (isAngle(c)) sl.children[i].num[0] = angles[i];
        }
        return true;
    };
    return true;
}

const char* kUiCommands[] = {
    "window", "showWindow", "deleteUI", "columnLayout", "rowLayout", "rowColumnLayout", "formLayout", "frameLayout",
    "scrollLayout", "tabLayout", "paneLayout", "gridLayout", "setParent", "button", "iconTextButton",
    "symbolButton", "text", "textField", "textFieldGrp", "textFieldButtonGrp", "intField", "floatField",
    "intFieldGrp", "floatFieldGrp", "intSliderGrp", "floatSliderGrp", "intSlider", "floatSlider", "checkBox",
    "checkBoxGrp", "radioButton", "radioButtonGrp", "radioCollection", "optionMenu", "optionMenuGrp", "menu",
    "menuItem", "popupMenu", "separator", "textScrollList", "image", "picture", "canvas", "colorSliderGrp",
    "attrColorSliderGrp", "gradientControlNoAttr", "falloffCurve", "swatchDisplayPort", "headsUpMessage",
    "refresh", "progressBar", "inViewMessage", "toolButton", "shelfButton", "nameCommand", "hotkey",
    "runTimeCommand", "layout", "control", "treeView", "iconTextCheckBox", "iconTextRadioButton",
    "iconTextRadioCollection", "scriptJob", "editorTemplate", "setUITemplate", "uiTemplate", "toolPropertyWindow",
    "attrFieldSliderGrp", "attrControlGrp", "rampColorPort", "channelBox", "outlinerEditor", "modelEditor",
    "displayRGBColor", "dockControl", "menuBarLayout", "shelfLayout", "shelfTabLayout",
    "helpLine", "waitCursor", "flowLayout", "intScrollBar", "floatScrollBar", "polyOptions", "timeControl",
    "selectType", "selectMode", "updateAE", "ToggleAttributeEditor"};

}  // namespace

// createNode of a DAG type: under -parent, or a shape under a new transform; the result names the
// node made (the shape, not its transform).
void registerBuiltins(Mel& mel) {
    // ------------------------------------------------------------ introspection and environment
    mel.addBuiltin("whatIs", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        if (a.size() != 1) return m.fail("whatIs: Wrong number of arguments.");
        r = MelValue::ofString(m.whatIs(a[0].asString()));
        return MStatus(MStatus::kSuccess);
    });
    mel.addBuiltin("exists", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        // A wrong number of arguments gives 0 here, not an error as in whatIs.
        r = MelValue::ofInt(a.size() == 1 && m.whatIs(a[0].asString()) != "Unknown");
        return MStatus(MStatus::kSuccess);
    });
    mel.addBuiltin("internalVar", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        // The directories are relative to the host's userDir, which is joined without a separator
        // and so has to end in a slash. An empty second part returns userDir itself.
        static const std::pair<const char*, const char*> dirs[] = {
            {"userTmpDir", "tmp/"}, {"userBitmapsDir", "prefs/icons/"}, {"userScriptDir", "scripts/"},
            {"userPrefDir", "prefs/"}, {"userAppDir", ""}, {"userWorkspaceDir", "projects/"},
            {"userPresetsDir", "presets/"}, {"userShelfDir", "prefs/shelves/"}, {"userMarkingMenuDir", "prefs/markingMenus/"}};
        // Parallel to dirs: the short flag at index i belongs to the directory at index i, so
        // "-utd" and "-userTmpDir" give the same path. A new entry must go into both tables at the
        // same place.
        static const char* shorts[] = {"utd", "ubd", "usd", "upd", "uad", "uwd", "ups", "ush", "umm"};
        if (a.size() != 1) return m.fail("internalVar: Exactly one flag is expected.");
        std::string f = a[0].asString();
        for (size_t i = 0; i < sizeof dirs / sizeof dirs[0]; ++i)
            if (f == std::string("-") + dirs[i].first || f == std::string("-") + shorts[i]) {
                std::string d = m.host().userDir + dirs[i].second;
                // The directory is made when it is asked for, so that a script can write there
                // straight away. The path is returned even if it could not be made.
                mkdirs(d);
                r = MelValue::ofString(d);
                return MStatus(MStatus::kSuccess);
            }
        return m.fail("internalVar: Invalid flag '" + f + "'");
    });
    mel.addBuiltin("getenv", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        if (a.size() != 1) return m.fail("getenv: Wrong number of arguments.");
        const char* v = std::getenv(a[0].asString().c_str());
        // A variable that is not set gives the same empty string as one set to nothing.
        r = MelValue::ofString(v ? v : "");
        return MStatus(MStatus::kSuccess);
    });
    mel.addBuiltin("about", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        Parsed p;
        if (!parse(m, "about", a, {{"b", "batch", 0}, {"v", "version", 0}, {"api", "apiVersion", 0}, {"os", "operatingSystem", 0}}, p))
            return MStatus(MStatus::kFailure);
        // If several flags are given, the first match in this order wins. The version string is
        // the fallback, so it answers both -version and a call with no flags.
        if (p.has("batch")) r = MelValue::ofInt(!m.host().interactive);
        else if (p.has("apiVersion")) r = MelValue::ofInt(201300);
        else if (p.has("operatingSystem")) r = MelValue::ofString("linux64");
        else r = MelValue::ofString("2013");
        return MStatus(MStatus::kSuccess);
    });

    // The UI units: only the angle unit changes what MEL shows; lengths stay centimetres and
    // time stays the UI time unit.
    mel.addBuiltin("currentUnit", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        Parsed p;
        bool query = false;
        // The query flag is looked for before parsing, because it decides whether the other flags
        // take a value: "-angle deg" sets, while "-q -angle" has no word after -angle.
        for (auto& v : a) query = query || (v.type == MelValue::kString && (v.s == "-q" || v.s == "-query"));
        int n = query ? 0 : 1;
        if (!parse(m, "currentUnit", a, {{"a", "angle", n}, {"l", "linear", n}, {"t", "time", n}, {"q", "query", 0},
                                         {"ua", "updateAnimation", n}, {"f", "fullName", 0}}, p))
            return MStatus(MStatus::kFailure);
        if (p.has("query")) {
            // The angle unit is the only answer that depends on state. A query that names neither
            // -angle nor -time gets the linear unit.
            if (p.has("angle")) r = MelValue::ofString(m.anglesInDegrees ? "deg" : "rad");
            else if (p.has("time")) r = MelValue::ofString("film");
            else r = MelValue::ofString("cm");
            return MStatus(MStatus::kSuccess);
        }
        if (p.has("angle")) {
            std::string u = p.str("angle");
            if (u == "deg" || u == "degree") m.anglesInDegrees = true;
            else if (u == "rad" || u == "radian") m.anglesInDegrees = false;
            else return m.fail("currentUnit: Invalid angular unit: " + u);
        }
        if (p.has("linear") && p.str("linear") != "cm" && p.str("linear") != "centimeter")
            return m.fail("currentUnit: Only centimeters are supported as the linear unit.");
        return MStatus(MStatus::kSuccess);
    });

    // ------------------------------------------------------------ output
    mel.addBuiltin("print", [](Mel& m, const std::vector<MelValue>& a, MelValue&) {
        // The arguments are not parsed for flags, so text that starts with a dash is printed like
        // any other. No line end is added here, so the script has to supply its own.
        std::string s;
        for (auto& v : a) s += v.printText();
        m.host().print(s);
        return MStatus(MStatus::kSuccess);
    });
    mel.addBuiltin("warning", [](Mel& m, const std::vector<MelValue>& a, MelValue&) {
        Parsed p;
        // With kText a dashed word the command does not know is part of the message, and so is
        // each word after the first piece of text.
        if (!parse(m, "warning", a, {{"sl", "showLineNumber", 1}, {"n", "noContext", 0}}, p, FlagWords::kText))
            return MStatus(MStatus::kFailure);
        std::string s;
        for (auto& v : p.positional) s += v.asString();
        m.host().display(JournalEntry::kWarning, s);
        return MStatus(MStatus::kSuccess);
    });
    mel.addBuiltin("error", [](Mel& m, const std::vector<MelValue>& a, MelValue&) {
        Parsed p;
        if (!parse(m, "error", a, {{"sl", "showLineNumber", 1}, {"n", "noContext", 0}}, p, FlagWords::kText))
            return MStatus(MStatus::kFailure);
        std::string s;
        for (auto& v : p.positional) s += v.asString();
        // The text is reported by failing the command, so a script that calls error gets a failing
        // status back. An empty message is replaced, so that the failure still says something.
        return m.fail(s.empty() ? std::string("error") : s);
    });

    // ------------------------------------------------------------ running MEL
    mel.addBuiltin("eval", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        std::string s;
        // The pieces are joined with single spaces, so eval "ls" "-sl" runs ls -sl. evalDeferred
        // joins its pieces with nothing between them.
        for (size_t i = 0; i < a.size(); ++i) s += (i ? " " : "") + a[i].asString();
        // Passes on whether undo is recording at this moment, so the evaluated text is treated
        // like the command that runs it.
        return m.execute(s, r, m.host().commands().recording());
    });
    mel.addBuiltin("evalDeferred", [](Mel& m, const std::vector<MelValue>& a, MelValue&) {
        Parsed p;
        if (!parse(m, "evalDeferred", a, {{"lp", "lowestPriority", 0}, {"low", "lowPriority", 0}}, p)) return MStatus(MStatus::kFailure);
        std::string s;
        for (auto& v : p.positional) s += v.asString();
        // Only the text is queued and nothing runs now. An error in it therefore cannot make this
        // command fail.
        m.host().messages().queueIdle(s, false);
        return MStatus(MStatus::kSuccess);
    });
    mel.addBuiltin("source", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        if (a.size() != 1) return m.fail("source: Wrong number of arguments.");
        return m.executeFile(a[0].asString(), r);
    });

    // ------------------------------------------------------------ nodes and plugs
    mel.addBuiltin("createNode", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        Parsed p;
        if (!parse(m, "createNode", a, {{"n", "name", 1}, {"p", "parent", 1}, {"ss", "skipSelect", 0}, {"s", "shared", 0}}, p))
            return MStatus(MStatus::kFailure);
        if (p.positional.size() != 1) return m.fail("createNode: One node type is expected.");
        std::string type = p.positional[0].asString();
        NodeType* t = m.host().graph().nodeType(type);
        // A type that is registered without a creator cannot be made and is refused in the same
        // way as an unknown one.
        if (!t || !t->creator) return m.fail("createNode: Unknown object type: " + type);
        MStatus st;
        MObject o;
        // Holds either kind of modifier, so that naming, running and recording are written once
        // for both branches.
        std::shared_ptr<MDGModifier> mod;
        if (t->isDag) {
            // DAG nodes: a shape made without a parent gets its own transform.
            MObject parent;
            if (p.has("parent")) {
                auto pn = findNodeNamed(m, "createNode", p.str("parent"));
                if (!pn) return MStatus(MStatus::kFailure);
                parent = MObject(pn);
            }
            auto dag = std::make_shared<MDagModifier>();
            dag->createNode(MString(type), parent, &st);
            // For a shape without a parent two nodes are made. The node wanted is the shape, so it
            // is taken from lastCreated, and the return value of createNode is not used.
            o = dag->lastCreated();
            mod = dag;
        } else {
            mod = std::make_shared<MDGModifier>();
            o = mod->createNode(MString(type), &st);
        }
        if (!st) return m.fail("createNode: could not create a node of type " + type);
        // The renaming is queued in the same modifier before doIt, so making and naming the node
        // are a single undo step.
        if (p.has("name")) mod->renameNode(o, MString(p.str("name")));
        st = mod->doIt();
        if (!st) return m.fail("createNode: could not create a node of type " + type);
        if (!p.has("skipSelect")) {
            m.host().selection.clear();
            m.host().selection.add(o);
        }
        recordModifier(m.host(), "createNode " + type, mod);
        // The name is read back from the node after doIt, so the script gets the name the node
        // really has and not the one it asked for.
        r = MelValue::ofString(MFnDependencyNode(o).name().str());
        return MStatus(MStatus::kSuccess);
    });
    mel.addBuiltin("delete", [](Mel& m, const std::vector<MelValue>& a, MelValue&) {
        Parsed p;
        if (!parse(m, "delete", a, {}, p)) return MStatus(MStatus::kFailure);
        std::vector<std::string> names;
        for (auto& v : p.positional)
            for (auto& s : v.asStrings()) names.push_back(s);
        // Without names the current selection is deleted. The names are copied out first, so the
        // loop below does not walk the selection while nodes go away.
        if (names.empty())
            for (auto& it : m.host().selection.items())
                if (NodeRec* n = nodeOf(it.node)) names.push_back(n->name);
        if (names.empty()) return m.fail("delete: Not enough objects or values.");
        // One modifier collects the deletions of all names, which is what lets a single undo bring
        // everything back.
        auto mod = std::make_shared<MDagModifier>();
        // One name at a time, so that a deformer's chain is closed over what is left of it.
        for (auto& s : names) {
            auto n = findNodeNamed(m, "delete", s);
            MStatus st = n ? MStatus(MStatus::kSuccess) : MStatus(MStatus::kFailure);
            if (n) queueNodeDeletion(*mod, MObject(n));
            if (st) st = mod->doIt();
            if (!st) {
                // Deletes all or nothing: if one name fails, the deletions already made for
                // earlier names are taken back.
                mod->undoIt();
                // For an unknown name findNodeNamed has already reported the error, so only the
                // status is returned. Otherwise the modifier's own error text is shown.
                return n ? m.fail("delete: " + st.errorString().str()) : st;
            }
        }
        recordModifier(m.host(), "delete", mod);
        return MStatus(MStatus::kSuccess);
    });
    mel.addBuiltin("setAttr", [](Mel& m, const std::vector<MelValue>& a, MelValue&) {
        Parsed p;
        if (!parse(m, "setAttr", a, {{"type", "type", 1}, {"typ", "type", 1}, {"k", "keyable", 1}, {"l", "lock", 1},
                                    {"cb", "channelBox", 1}, {"s", "size", 1}, {"c", "clamp", 0}, {"av", "alteredValue", 0}}, p))
            return MStatus(MStatus::kFailure);
        if (p.positional.empty()) return m.fail("setAttr: Not enough data was provided.");
        PlugRef r;
        if (!findPlug(m, "setAttr", p.positional[0].asString(), r)) return MStatus(MStatus::kFailure);
        // The first positional is the plug, so the values start at the second.
        std::vector<MelValue> vals(p.positional.begin() + 1, p.positional.end());
        if (vals.empty()) {
            if (p.has("keyable") || p.has("lock") || p.has("channelBox") || p.has("size")) return MStatus(MStatus::kSuccess);
            return m.fail("setAttr: Not enough data was provided.");
        }
        if (!r.attr->writable)
            return m.fail("setAttr: The attribute '" + p.positional[0].asString() + "' is not writable.");
        // A connected plug takes its value from its source, so a value set by hand is refused
        // here.
        if (m.host().graph().incoming(r))
            return m.fail("setAttr: The attribute '" + p.positional[0].asString() + "' is locked or connected and cannot be modified.");
        std::function<bool(Slot&, Attribute*)> store;
        if (!setAttrStore(m, r.attr, p.str("type"), vals, store)) return MStatus(MStatus::kFailure);
        // A value the attribute cannot hold is refused before the plug is had: an element that
        // did not exist is not made by a refused value.
        Slot blank;
        // A last index below zero means the plug is the array itself and not one of its elements.
        // The flag passed is true for anything but such a whole array.
        Graph::initSlot(blank, r.attr, !(r.attr->array && r.idx.back() < 0), r.node->type);
        if (!store(blank, r.attr))
            return m.fail("setAttr: Error reading data element number 1: " + vals[0].asString());
        Graph& g = m.host().graph();
        Slot* s = g.pull(r);
        if (!s) return m.fail("setAttr: No object matches name: " + p.positional[0].asString());
        // Keeps the value as it was before the write, for undo. The children are copied first so
        // that the saved slot has the same shape as the plug's.
        auto old = std::make_shared<Slot>();
        old->children = s->children;
        Graph::copyValue(*s, *old, false);
        // A second trial, this time on a copy of the present value. A compound store can fail at a
        // later child after storing the earlier ones, and on the copy that leaves the real slot
        // unchanged.
        Slot probe;
        probe.children = s->children;
        Graph::copyValue(*s, probe, false);
        if (!store(probe, r.attr))
            return m.fail("setAttr: Error reading data element number 1: " + vals[0].asString());
        // What the node's reaction to the value puts on the undo queue belongs to this setAttr:
        // one undo takes the value and the reaction's entries back (the old value first, then
        // the entries, newest first), and redo does them again in the order they were made.
        auto reaction = std::make_shared<Commands::Capture>();
        // The capture must be ended before anything returns, so nothing but the write stands
        // between begin and end. Its status is kept and tested only after the edit has been
        // recorded.
        m.host().commands().beginCapture(reaction.get());
        const MStatus written = g.write(r, store);
        m.host().commands().endCapture();
        // Recorded before the status of the write is looked at, so that a value whose reaction
        // failed can still be undone.
        record(m.host(), "setAttr",
               [r, store, reaction] {
                   // The mirror image of the undo below: the captured entries come first and the
                   // value last. The status of the write is the result of the redo.
                   for (auto& c : *reaction) c->redoIt();
                   return Host::get().graph().write(r, store);
               },
               [r, old, reaction] {
                   // The old value goes back through Graph::write, the same way as the new one
                   // went in. The saved slot is copied from, not moved, because undo can run again
                   // after a redo.
                   const MStatus st = Host::get().graph().write(r, [old](Slot& s, Attribute*) {
                       Graph::copyValue(*old, s, false);
                       return true;
                   });
                   for (auto it = reaction->rbegin(); it != reaction->rend(); ++it) (*it)->undoIt();
                   return st;
               });
        // The value is stored either way; a node whose reaction to it failed fails the command.
        if (!written) return m.fail("setAttr: The node's reaction to '" + p.positional[0].asString() + "' failed.");
        return MStatus(MStatus::kSuccess);
    });
    mel.addBuiltin("getAttr", [](Mel& m, const std::vector<MelValue>& a, MelValue& out) {
        Parsed p;
        if (!parse(m, "getAttr", a, {{"type", "type", 0}, {"typ", "type", 0}, {"s", "size", 0}, {"x", "expandEnvironmentVariables", 0},
                                    {"sl", "silent", 0}, {"asString", "asString", 0}}, p))
            return MStatus(MStatus::kFailure);
        if (p.positional.size() != 1) return m.fail("getAttr: One attribute is expected.");
        PlugRef r;
        if (!findPlug(m, "getAttr", p.positional[0].asString(), r)) return MStatus(MStatus::kFailure);
        Graph& g = m.host().graph();
        Slot* s = g.pull(r);
        if (!s) return m.fail("getAttr: No object matches name: " + p.positional[0].asString());
        // A last index below zero means that the whole array was named, as in n.a rather than
        // n.a[2]. Size, type and value are all answered differently for it.
        bool arrayPlug = r.attr->array && r.idx.back() < 0;
        if (p.has("size")) {
            // Counts the elements that exist, not the highest index plus one: with only elements 0
            // and 5 the answer is 2. A plug that is not a whole array answers 1.
            out = MelValue::ofInt(arrayPlug ? (long long)s->elements.size() : 1);
            return MStatus(MStatus::kSuccess);
        }
        if (p.has("type")) {
            out = MelValue::ofString(arrayPlug ? "TdataCompound" : typeNameOf(r.attr, s));
            return MStatus(MStatus::kSuccess);
        }
        if (r.attr->kind == AttrKind::Message) return m.fail("getAttr: The value for the attribute could not be retrieved.");
        if (arrayPlug) {
            MelValue v;
            v.type = MelValue::kFloatArray;
            bool ints = r.attr->kind == AttrKind::Numeric && r.attr->numType != MFnNumericData::kFloat &&
                        r.attr->numType != MFnNumericData::kDouble;
            if (ints) v.type = MelValue::kIntArray;
            // The values of the elements are strung together into one flat array. Gaps between
            // indices do not show: a double array holding 1.5 at index 0 and 2.5 at index 5 gives
            // {1.5, 2.5}.
            for (auto& e : s->elements) {
                MelValue ev = valueOf(m, e.second, r.attr);
                for (auto& x : ev.convert(MelValue::kFloatArray).fa) {
                    if (ints) v.ia.push_back((long long)x);
                    else v.fa.push_back(x);
                }
            }
            out = v;
            return MStatus(MStatus::kSuccess);
        }
        out = valueOf(m, *s, r.attr);
        return MStatus(MStatus::kSuccess);
    });
    mel.addBuiltin("connectAttr", [](Mel& m, const std::vector<MelValue>& a, MelValue& out) {
        Parsed p;
        if (!parse(m, "connectAttr", a, {{"f", "force", 0}, {"na", "nextAvailable", 0}, {"l", "lock", 1}}, p))
            return MStatus(MStatus::kFailure);
        if (p.positional.size() != 2) return m.fail("connectAttr: Two attributes are expected.");
        PlugRef src, dst;
        if (!findPlug(m, "connectAttr", p.positional[0].asString(), src) ||
            !findPlug(m, "connectAttr", p.positional[1].asString(), dst))
            return MStatus(MStatus::kFailure);
        Graph& g = m.host().graph();
        // Applies only when the destination names a whole array. With an explicit element index
        // the flag has no effect.
        if (p.has("nextAvailable") && dst.attr->array && dst.idx.back() < 0) {
            Slot* s = g.slot(dst, true);
            // Looks for the lowest index that does not exist yet or has no incoming connection. If
            // element 0 is connected and element 1 exists unconnected, the result is 1; if both
            // are connected, it is 2.
            int next = 0;
            while (s && s->elements.count((unsigned)next) && g.incoming(PlugRef{dst.node, dst.attr, [&] { auto i = dst.idx; i.back() = next; return i; }()}))
                ++next;
            // From here on dst is the chosen element, so the connection, its undo entry and the
            // message all refer to it.
            dst.idx.back() = next;
        }
        // Must be read before connecting, because with -force the new connection takes the place
        // of this one.
        std::shared_ptr<Connection> old = g.incoming(dst);
        std::string err;
        MStatus st = g.connect(src, dst, p.has("force"), &err);
        if (!st) return m.fail("connectAttr: " + err);
        // Copied by value, so that undo still knows both plugs after the graph has let go of the
        // old connection.
        Connection prev = old ? *old : Connection{};
        bool hadOld = old != nullptr;
        // Redo always forces: undo may have put the earlier connection back, and it has to give
        // way again even if the first call had found the input free.
        record(m.host(), "connectAttr",
               [src, dst] { return Host::get().graph().connect(src, dst, true, nullptr); },
               [src, dst, prev, hadOld] {
                   Graph& gr = Host::get().graph();
                   // The new connection is removed before the old one returns, since both end at
                   // the same destination.
                   gr.disconnect(src, dst, nullptr);
                   if (hadOld) gr.connect(prev.src, prev.dst, true, nullptr);
                   return MStatus(MStatus::kSuccess);
               });
        out = MelValue::ofString("Connected " + g.plugName(src, true, false, false) + " to " + g.plugName(dst, true, false, false) + ".");
        return MStatus(MStatus::kSuccess);
    });
    mel.addBuiltin("disconnectAttr", [](Mel& m, const std::vector<MelValue>& a, MelValue& out) {
        Parsed p;
        if (!parse(m, "disconnectAttr", a, {{"na", "nextAvailable", 0}}, p)) return MStatus(MStatus::kFailure);
        if (p.positional.empty() || p.positional.size() > 2) return m.fail("disconnectAttr: One or two attributes are expected.");
        Graph& g = m.host().graph();
        // Holds the connections to cut. With two names it is that one pair, with a single name
        // whatever the graph lists for the plug. Undo and redo work from the same list.
        std::vector<Connection> cut;
        PlugRef first;
        if (!findPlug(m, "disconnectAttr", p.positional[0].asString(), first)) return MStatus(MStatus::kFailure);
        if (p.positional.size() == 2) {
            PlugRef dst;
            if (!findPlug(m, "disconnectAttr", p.positional[1].asString(), dst)) return MStatus(MStatus::kFailure);
            cut.push_back({first, dst});
        } else {
            // The connections are copied out, so the cutting below does not alter the list being
            // walked.
            for (auto& c : g.connections(first, true, true)) cut.push_back(*c);
        }
        for (auto& c : cut) {
            std::string err;
            if (!g.disconnect(c.src, c.dst, &err)) return m.fail("disconnectAttr: " + err);
        }
        // Undo connects the same pairs again with force, and redo cuts them once more. Neither
        // looks the names up again.
        record(m.host(), "disconnectAttr",
               [cut] {
                   for (auto& c : cut) Host::get().graph().disconnect(c.src, c.dst, nullptr);
                   return MStatus(MStatus::kSuccess);
               },
               [cut] {
                   for (auto& c : cut) Host::get().graph().connect(c.src, c.dst, true, nullptr);
                   return MStatus(MStatus::kSuccess);
               });
        out = MelValue::ofString("");
        return MStatus(MStatus::kSuccess);
    });
    mel.addBuiltin("ls", [](Mel& m, const std::vector<MelValue>& a, MelValue& out) {
        Parsed p;
        if (!parse(m, "ls", a, {{"type", "type", 1}, {"typ", "type", 1}, {"sl", "selection", 0}, {"l", "long", 0},
                               {"st", "showType", 0}}, p))
            return MStatus(MStatus::kFailure);
        std::vector<std::string> patterns;
        for (auto& v : p.positional)
            for (auto& s : v.asStrings()) patterns.push_back(s);
        auto types = p.all("type");
        std::vector<std::shared_ptr<NodeRec>> pool;
        // Chooses the nodes to look through. Type and name filters then apply to both sources
        // alike, so ls -sl -type mesh lists only the selected meshes.
        if (p.has("selection")) {
            for (auto& it : m.host().selection.items())
                if (auto n = sharedNode(it.node)) pool.push_back(n);
        } else {
            pool = m.host().graph().nodes();
        }
        out = MelValue::ofStrings({});
        for (auto& n : pool) {
            // A node that is no longer alive can still be in the pool and must not be listed.
            if (!n->alive) continue;
            if (!types.empty()) {
                // A type matches if the node's own type or one of its parents has that name, so
                // asking for a base type also lists the derived ones. One match among several
                // -type flags is enough, but a node must pass both the type and the pattern test.
                bool ok = false;
                for (auto& t : types)
                    for (NodeType* k = n->type; k && !ok; k = k->parent) ok = k->name == t;
                if (!ok) continue;
            }
            if (!patterns.empty()) {
                bool ok = false;
                for (auto& pat : patterns) ok = ok || melGlobMatch(pat, n->name);
                if (!ok) continue;
            }
            out.sa.push_back(n->name);
            // The type follows its node's name in the same array, so the result holds pairs and is
            // twice as long.
            if (p.has("showType")) out.sa.push_back(n->type->name);
        }
        return MStatus(MStatus::kSuccess);
    });
    mel.addBuiltin("select", [](Mel& m, const std::vector<MelValue>& a, MelValue&) {
        Parsed p;
        if (!parse(m, "select", a, {{"r", "replace", 0}, {"add", "add", 0}, {"d", "deselect", 0}, {"cl", "clear", 0},
                                   {"ne", "noExpand", 0}, {"tgl", "toggle", 0}, {"af", "addFirst", 0}}, p))
            return MStatus(MStatus::kFailure);
        MSelectionList& sel = m.host().selection;
        // sel refers to the live selection, so the state for undo has to be copied before anything
        // changes it.
        MSelectionList before = sel;
        if (p.has("clear")) sel.clear();
        // The names are gathered in a list of their own, and the modes below then combine two
        // whole lists.
        MSelectionList picked;
        for (auto& v : p.positional)
            for (auto& s : v.asStrings())
                if (!picked.add(MString(s))) return m.fail("select: No object matches name: " + s);
        // The first mode in this order wins. Toggling b and c on a selection of a and b leaves a
        // and c. With no mode flag the picked list replaces the selection, except after a bare
        // -clear, which has already emptied it.
        if (p.has("deselect")) sel.merge(picked, MSelectionList::kRemoveFromList);
        else if (p.has("toggle")) sel.merge(picked, MSelectionList::kXORWithList);
        else if (p.has("add")) sel.merge(picked);
        else if (p.has("addFirst")) {
            // The present selection is appended to the picked list, so the new items come first:
            // picking c with a and b selected gives c, a, b.
            picked.merge(sel);
            sel = picked;
        }
        else if (!p.has("clear") || !p.positional.empty()) sel = picked;
        // A copy, because sel refers to the live selection and would follow later changes.
        auto after = sel;
        // Undo and redo put a whole saved selection back instead of replaying the mode. They also
        // fire the event, so listeners hear of these changes as well.
        record(m.host(), "select",
               [after] { Host::get().selection = after; Host::get().messages().fireEvent("SelectionChanged"); return MStatus(MStatus::kSuccess); },
               [before] { Host::get().selection = before; Host::get().messages().fireEvent("SelectionChanged"); return MStatus(MStatus::kSuccess); });
        // record does not run the redo closure, so the event for this first change is fired here.
        m.host().messages().fireEvent("SelectionChanged");
        return MStatus(MStatus::kSuccess);
    });
    mel.addBuiltin("objExists", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        if (a.size() != 1) return m.fail("objExists: Wrong number of arguments.");
        PlugRef pr;
        std::string s = a[0].asString();
        // True for a node name or for a plug name. The graph is asked directly and not through
        // findPlug, because a missing object is an answer here and not an error.
        r = MelValue::ofInt(m.host().graph().findNode(s) != nullptr || m.host().graph().parsePlug(s, pr));
        return MStatus(MStatus::kSuccess);
    });
    mel.addBuiltin("nodeType", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        Parsed p;
        if (!parse(m, "nodeType", a, {{"api", "apiType", 0}, {"i", "inherited", 0}}, p)) return MStatus(MStatus::kFailure);
        if (p.positional.size() != 1) return m.fail("nodeType: One object is expected.");
        std::string s = p.positional[0].asString();
        // Accepts a plug name as well: "n.tx" is cut to "n". Without a dot find returns npos, and
        // substr keeps the whole name.
        auto n = m.host().graph().findNode(s.substr(0, s.find('.')));
        if (!n) return m.fail("nodeType: No object matches name: " + s);
        if (p.has("inherited")) {
            std::vector<std::string> chain;
            // Each parent is put in front of what is there, so the list runs from the root type
            // down to the node's own type.
            for (NodeType* t = n->type; t; t = t->parent) chain.insert(chain.begin(), t->name);
            r = MelValue::ofStrings(chain);
        } else {
            r = MelValue::ofString(p.has("apiType") ? MFn::typeName(n->apiType()) : n->type->name);
        }
        return MStatus(MStatus::kSuccess);
    });

    // ------------------------------------------------------------ undo
    mel.addBuiltin("undo", [](Mel& m, const std::vector<MelValue>&, MelValue&) { return m.host().commands().undo(); });
    mel.addBuiltin("redo", [](Mel& m, const std::vector<MelValue>&, MelValue&) { return m.host().commands().redo(); });
    // undoInfo -stateWithoutFlush on|off turns recording on or off and keeps the queue; -q with
    // -state or -stateWithoutFlush answers whether it records.
    mel.addBuiltin("undoInfo", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        bool query = false;
        // Looked for before parsing, as in currentUnit: -stateWithoutFlush takes a value when it
        // is set and none when it is queried.
        for (auto& v : a) query = query || (v.type == MelValue::kString && (v.s == "-q" || v.s == "-query"));
        const int n = query ? 0 : 1;
        Parsed p;
        if (!parse(m, "undoInfo", a, {{"q", "query", 0}, {"st", "state", 0}, {"swf", "stateWithoutFlush", n}}, p))
            return MStatus(MStatus::kFailure);
        Commands& c = m.host().commands();
        if (query) {
            if (!p.has("state") && !p.has("stateWithoutFlush"))
                return m.fail("undoInfo: -query needs -state or -stateWithoutFlush.");
            r = MelValue::ofInt(c.stateOn);
            return MStatus(MStatus::kSuccess);
        }
        if (!p.has("stateWithoutFlush")) return m.fail("undoInfo: Only -stateWithoutFlush can be set.");
        // The value is there, because parse fails when a flag that takes one is the last word.
        const MelValue& v = (*p.get("stateWithoutFlush"))[0];
        const std::string word = v.asString();
        char* end = nullptr;
        const double number = std::strtod(word.c_str(), &end);
        if (word == "on" || word == "true" || word == "yes") c.stateOn = true;
        else if (word == "off" || word == "false" || word == "no") c.stateOn = false;
        else if (!word.empty() && end && *end == '\0') c.stateOn = number != 0.0;
        else return m.fail("undoInfo: Invalid state '" + word + "'.");
        return MStatus(MStatus::kSuccess);
    });
    mel.addBuiltin("flushUndo", [](Mel& m, const std::vector<MelValue>&, MelValue&) {
        m.host().commands().flushUndo();
        return MStatus(MStatus::kSuccess);
    });

    // ------------------------------------------------------------ plug-ins
    mel.addBuiltin("loadPlugin", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        Parsed p;
        if (!parse(m, "loadPlugin", a, {{"qt", "quiet", 0}, {"n", "name", 1}}, p)) return MStatus(MStatus::kFailure);
        if (p.positional.size() != 1) return m.fail("loadPlugin: One plug-in file is expected.");
        std::string err;
        MStatus st = m.host().plugins().load(p.positional[0].asString(), &err);
        if (!st) return m.fail(err);
        // The argument can be a file, so the plug-in is looked up again to return its own name. If
        // it is not found, the word given is returned.
        Plugin* pl = m.host().plugins().find(p.positional[0].asString());
        r = MelValue::ofStrings({pl ? pl->name : p.positional[0].asString()});
        return MStatus(MStatus::kSuccess);
    });
    mel.addBuiltin("unloadPlugin", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        Parsed p;
        if (!parse(m, "unloadPlugin", a, {{"f", "force", 0}}, p)) return MStatus(MStatus::kFailure);
        if (p.positional.size() != 1) return m.fail("unloadPlugin: One plug-in name is expected.");
        std::string err;
        MStatus st = m.host().plugins().unload(p.positional[0].asString(), &err);
        if (!st) return m.fail(err);
        r = MelValue::ofStrings({p.positional[0].asString()});
        return MStatus(MStatus::kSuccess);
    });

    // ------------------------------------------------------------ dialogs (batch forms); progressWindow: ui/ProgressWindow.cpp
    mel.addBuiltin("confirmDialog", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        Parsed p;
        // Flags that are not used below are listed all the same, so that parse accepts them and
        // takes their values. Without its 3, the numbers of -backgroundColor would be left over as
        // positionals.
        if (!parse(m, "confirmDialog", a, {{"t", "title", 1}, {"m", "message", 1}, {"b", "button", 1}, {"db", "defaultButton", 1},
                                          {"cb", "cancelButton", 1}, {"ds", "dismissString", 1}, {"p", "parent", 1},
                                          {"ma", "messageAlign", 1}, {"icn", "icon", 1}, {"bgc", "backgroundColor", 3}}, p))
            return MStatus(MStatus::kFailure);
        // Answers come from three sources in order: prepared answers, a person through dialogHook,
        // and the default. This is a reference because each dialog uses up one prepared answer,
        // first in, first out.
        auto& answers = m.scriptedDialogAnswers;
        if (!answers.empty()) {
            r = MelValue::ofString(answers.front());
            answers.erase(answers.begin());
        } else if (m.dialogHook) {
            // A person answers (interactive sessions on a display).
            r = MelValue::ofString(m.dialogHook(p.str("title"), p.str("message"), p.all("button"),
                                                p.str("defaultButton"), p.str("dismissString", p.str("cancelButton"))));
        } else {
            // With nobody to ask, the default button counts as pressed. Without one the dismiss
            // string is returned, or an empty string if that is missing too.
            r = MelValue::ofString(p.str("defaultButton", p.str("dismissString")));
        }
        return MStatus(MStatus::kSuccess);
    });

    // ------------------------------------------------------------ small functions
    mel.addBuiltin("size", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        if (a.size() != 1) return m.fail("size: Wrong number of arguments.");
        r = MelValue::ofInt(a[0].sizeAnswer());
        return MStatus(MStatus::kSuccess);
    });
    mel.addBuiltin("substring", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        if (a.size() != 3) return m.fail("substring: Wrong number of arguments.");
        std::string s = a[0].asString();
        // Positions count from 1 and the end is included. For "hello", 2, 4 this gives substr(1,
        // 3), which is "ell". A start below 1 and an end past the text are pulled in, and an end
        // before the start gives an empty string.
        long long b = std::max(1LL, a[1].asInt()), e = std::min((long long)s.size(), a[2].asInt());
        r = MelValue::ofString(e >= b ? s.substr((size_t)b - 1, (size_t)(e - b + 1)) : std::string());
        return MStatus(MStatus::kSuccess);
    });
    mel.addBuiltin("strcmp", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        if (a.size() != 2) return m.fail("strcmp: Wrong number of arguments.");
        int c = a[0].asString().compare(a[1].asString());
        // compare promises only the sign of its result, so it is brought down to -1, 0 or 1.
        r = MelValue::ofInt(c < 0 ? -1 : c > 0);
        return MStatus(MStatus::kSuccess);
    });
    mel.addBuiltin("gmatch", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        if (a.size() != 2) return m.fail("gmatch: Wrong number of arguments.");
        // The script gives the text first and the pattern second, but melGlobMatch takes the
        // pattern first.
        r = MelValue::ofInt(melGlobMatch(a[1].asString(), a[0].asString()));
        return MStatus(MStatus::kSuccess);
    });
    // Registers a one-argument function under a name. The inner lambda keeps name and f by value,
    // since it is called long after this one is gone. The name is kept as a pointer, so it has to
    // be a string literal or live as long.
    auto math1 = [&mel](const char* name, double (*f)(double)) {
        mel.addBuiltin(name, [name, f](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
            if (a.size() != 1) return m.fail(std::string(name) + ": Wrong number of arguments.");
            r = MelValue::ofFloat(f(a[0].asFloat()));
            return MStatus(MStatus::kSuccess);
        });
    };
    // Wrapping the call in a lambda picks the double version of the overloaded function, and a
    // lambda without captures converts to the plain function pointer math1 takes.
    math1("floor", [](double x) { return std::floor(x); });
    math1("ceil", [](double x) { return std::ceil(x); });
    math1("sqrt", [](double x) { return std::sqrt(x); });
    math1("sin", [](double x) { return std::sin(x); });
    math1("cos", [](double x) { return std::cos(x); });
    mel.addBuiltin("abs", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        if (a.size() != 1) return m.fail("abs: Wrong number of arguments.");
        // An int stays an int: -7 gives 7. The negation is done in unsigned arithmetic, because
        // negating the lowest long long directly would be a signed overflow.
        r = a[0].type == MelValue::kInt ? MelValue::ofInt(a[0].i < 0 ? (long long)(0ull - (unsigned long long)a[0].i) : a[0].i) : MelValue::ofFloat(std::fabs(a[0].asFloat()));
        return MStatus(MStatus::kSuccess);
    });
    for (const char* nm : {"min", "max"}) {
        // The second letter tells the two names apart: 'i' in min, 'a' in max.
        bool isMin = nm[1] == 'i';
        mel.addBuiltin(nm, [isMin, nm](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
            if (a.size() != 2) return m.fail(std::string(nm) + ": Wrong number of arguments.");
            bool first = isMin ? a[0].asFloat() <= a[1].asFloat() : a[0].asFloat() >= a[1].asFloat();
            r = first ? a[0] : a[1];
            // Two arguments of one type keep that type, while mixed types give a float: the
            // smaller of 1 and 2.5 comes back as 1.0. On a tie the first argument is the result.
            if (a[0].type != a[1].type) r = MelValue::ofFloat(r.asFloat());
            return MStatus(MStatus::kSuccess);
        });
    }

    auto str1 = [&mel](const char* name, std::string (*f)(const std::string&)) {
        mel.addBuiltin(name, [name, f](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
            if (a.size() != 1) return m.fail(std::string(name) + ": Wrong number of arguments.");
            r = MelValue::ofString(f(a[0].asString()));
            return MStatus(MStatus::kSuccess);
        });
    };
    str1("toupper", [](const std::string& s) { return MString(s).toUpperCase().str(); });
    str1("tolower", [](const std::string& s) { return MString(s).toLowerCase().str(); });
    str1("strip", [](const std::string& s) {
        size_t b = s.find_first_not_of(" \t\n\r"), e = s.find_last_not_of(" \t\n\r");
        // Text of nothing but white space has no first character to keep and gives an empty
        // string. For " a b " the bounds are 1 and 3, which gives "a b", so inner blanks stay.
        return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    });
    mel.addBuiltin("startsWith", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        if (a.size() != 2) return m.fail("startsWith: Wrong number of arguments.");
        // Searching backwards from position 0 can match only at the very start, so the rest of the
        // text is not scanned. An empty prefix always matches.
        r = MelValue::ofInt(a[0].asString().rfind(a[1].asString(), 0) == 0);
        return MStatus(MStatus::kSuccess);
    });
    mel.addBuiltin("endsWith", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        if (a.size() != 2) return m.fail("endsWith: Wrong number of arguments.");
        std::string s = a[0].asString(), e = a[1].asString();
        // The length is tested first, because the unsigned subtraction would wrap if the ending
        // were longer than the text. For "foo.ma" and ".ma" the comparison starts at 6 - 3 = 3.
        r = MelValue::ofInt(s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0);
        return MStatus(MStatus::kSuccess);
    });
    mel.addBuiltin("match", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        if (a.size() != 2) return m.fail("match: Wrong number of arguments.");
        MelRegex re;
        std::string err;
        if (!re.compile(a[0].asString(), err)) return m.fail("match: Invalid regular expression: " + a[0].asString() + " (" + err + ")");
        std::string s = a[1].asString();
        size_t b, e;
        // find sets b to the start of the match and e to just past its end, so the length is e -
        // b. They are read only when it returns true, and no match gives an empty string.
        r = MelValue::ofString(re.find(s, b, e) ? s.substr(b, e - b) : std::string());
        return MStatus(MStatus::kSuccess);
    });
    mel.addBuiltin("substitute", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        if (a.size() != 3) return m.fail("substitute: Wrong number of arguments.");
        MelRegex re;
        std::string err;
        if (!re.compile(a[0].asString(), err))
            return m.fail("substitute: Invalid regular expression: " + a[0].asString() + " (" + err + ")");
        std::string s = a[1].asString();
        size_t b, e;
        // Replaces the one range that find reports, and any other matches stay. The replacement is
        // inserted as it is. Without a match the text comes back unchanged.
        if (re.find(s, b, e)) s = s.substr(0, b) + a[2].asString() + s.substr(e);
        r = MelValue::ofString(s);
        return MStatus(MStatus::kSuccess);
    });
    mel.addBuiltin("stringArrayContains", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        if (a.size() != 2) return m.fail("stringArrayContains: Wrong number of arguments.");
        auto list = a[1].asStrings();
        // The item is the first argument and the array the second. Only an exactly equal string
        // counts.
        r = MelValue::ofInt(std::find(list.begin(), list.end(), a[0].asString()) != list.end());
        return MStatus(MStatus::kSuccess);
    });

    registerSystemBuiltins(mel);

    // ------------------------------------------------------------ user-interface commands: nothing in batch
    for (const char* ui : kUiCommands) {
        // The one implementation behind all the names in kUiCommands. It creates nothing and
        // always succeeds, so scripts that build windows run through in batch.
        mel.addBuiltin(ui, [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
            bool query = false, exists = false;
            std::string name;
            for (auto& v : a) {
                std::string s = v.asString();
                if (s == "-q" || s == "-query") query = true;
                else if (s == "-ex" || s == "-exists") exists = true;
            }
            // The last word is taken as the control's name unless it starts with a dash: button
            // -label "OK" "b1" returns "b1", which scripts commonly store. Without arguments the
            // name stays empty.
            if (!a.empty() && !(a.back().type == MelValue::kString && !a.back().s.empty() && a.back().s[0] == '-'))
                name = a.back().asString();
            // No control ever exists here, so -exists answers 0, even together with -query. A
            // script that tests for a window before deleting it then skips the deletion.
            if (exists) r = MelValue::ofInt(0);
            else if (query) r = MelValue::ofString("");
            else r = MelValue::ofString(name);
            return MStatus(MStatus::kSuccess);
        });
    }
}

}  // namespace reze
