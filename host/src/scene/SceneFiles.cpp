// Scene documents: capture from the session, the ASCII (MEL) and binary forms, the check and
// the build back into the session.
#include "scene/SceneDoc.h"
#include "scene/SceneChecksum.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <charconv>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>
#include <thread>
#include <sys/mman.h>
#include <reze/MArgList.h>
#include <reze/MString.h>
#include <reze/MPxData.h>
#include "anim/AnimCurveNode.h"
#include "core/Host.h"
#include "core/Plugins.h"
#include "core/Threads.h"
#include "dag/Dag.h"
#include "dg/Graph.h"
#include "dg/Values.h"
#include "foundation/Whole.h"
#include "nodes/MeshNode.h"

namespace reze {

bool isDefaultNodeName(const std::string& name) {
    return name == "time1" || name == "defaultRenderGlobals" || name == "defaultTextureList1";
}

// ====================================================================== capture

namespace {

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A stream writing straight into a string: a plug-in's large value is formatted once, into the
// document, not into a stream's buffer and then copied.
class StringSink : public std::streambuf {
public:
    explicit StringSink(std::string& out) : out_(out) {}

protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) out_ += traits_type::to_char_type(c);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* p, std::streamsize n) override {
        out_.append(p, size_t(n));
        return n;
    }

private:
    std::string& out_;
};

// A stream that only counts what is written into it: the size of a plug-in value that the file
// takes straight from the value later.
class ByteCounter : public std::streambuf {
public:
    size_t count = 0;

protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) ++count;
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char*, std::streamsize n) override {
        count += size_t(n);
        return n;
    }
};

struct Capture {
    Graph& g;
    NodeType* type;
    SceneNode& out;
    int forms;
    std::set<std::string> driven;   // plugs of this node fed by a connection

    void walk(const Slot& s, Attribute* a, const std::string& path, bool element) {
        if (!a->storable || !a->writable || type->computed.count(a)) return;
        if (a->kind == AttrKind::Message || a->kind == AttrKind::Generic) return;
        if (a->array && !element) {
            for (auto& e : s.elements) walk(e.second, a, path + "[" + std::to_string(e.first) + "]", true);
            return;
        }
        if (!a->children.empty()) {
            for (size_t i = 0; i < a->children.size() && i < s.children.size(); ++i)
                walk(s.children[i], a->children[i].get(), path + "." + a->children[i]->longName, false);
            return;
        }
        if (driven.count(path)) return;
        SceneValue v;
        v.plug = path;
        switch (a->kind) {
        case AttrKind::Numeric:
        case AttrKind::Unit:
        case AttrKind::Enum:
            // Values at their default need no line, unless they sit in an array element.
            if (!element && !path.empty() && path.find('[') == std::string::npos && sameBits(s.num[0], a->def[0])) return;
            v.kind = SceneValue::kNumbers;
            v.numbers = {s.num[0]};
            break;
        case AttrKind::Matrix:
        case AttrKind::Typed: {
            DataRec* d = s.data.get();
            if (!d) return;
            if (auto* x = dynamic_cast<StringDataRec*>(d)) {
                if (x->value.empty() && !element) return;
                v.kind = SceneValue::kString;
                v.strings = {x->value};
            } else if (auto* x = dynamic_cast<MatrixDataRec*>(d)) {
                v.kind = SceneValue::kMatrix;
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c) v.numbers.push_back(x->value[r][c]);
                if (a->kind == AttrKind::Matrix && !element && x->value == a->defMatrix) return;
            } else if (auto* x = dynamic_cast<DoubleArrayDataRec*>(d)) {
                v.kind = SceneValue::kDoubleArray;
                v.numbers = x->value.vec();
            } else if (auto* x = dynamic_cast<IntArrayDataRec*>(d)) {
                v.kind = SceneValue::kIntArray;
                for (int k : x->value) v.numbers.push_back(k);
            } else if (auto* x = dynamic_cast<PointArrayDataRec*>(d)) {
                v.kind = SceneValue::kPointArray;
                for (auto& p : x->value)
                    for (double c : {p.x, p.y, p.z, p.w}) v.numbers.push_back(c);
            } else if (auto* x = dynamic_cast<StringArrayDataRec*>(d)) {
                v.kind = SceneValue::kStringArray;
                for (auto& t : x->value) v.strings.push_back(t.str());
            } else if (auto* x = dynamic_cast<PluginDataRec*>(d)) {
                const DataType* dt = g.dataType(x->typeId);
                if (!dt || !x->data) return;
                if (forms & kPluginLeftOut) {
                    // Only marked: the plug-in is not asked for its data.
                    v.kind = SceneValue::kPluginBinary;
                    v.typeName = dt->name;
                    v.leftOut = true;
                    break;
                }
                // A value with bytes is a binary one; ASCII tokens alone make an ASCII one.
                v.kind = forms & kPluginBinaryForm ? SceneValue::kPluginBinary : SceneValue::kPluginAscii;
                v.typeName = dt->name;
                if ((forms & kPluginAsciiForm) && (forms & kPluginWrittenLive) && !(forms & kPluginBinaryForm)) {
                    // Written from the value when the file is: its text (several bytes a byte
                    // of a large binary value) is never held.
                    v.source = std::static_pointer_cast<PluginDataRec>(s.data);
                } else if (forms & kPluginAsciiForm) {
                    v.strings.resize(1);
                    StringSink sink(v.strings[0]);
                    std::ostream text(&sink);
                    if (!x->data->writeASCII(text)) return;
                }
                if ((forms & kPluginBinaryForm) && (forms & kPluginWrittenLive)) {
                    ByteCounter counter;
                    std::ostream bytes(&counter);
                    if (!x->data->writeBinary(bytes)) return;
                    v.source = std::static_pointer_cast<PluginDataRec>(s.data);
                    v.sourceBytes = counter.count;
                } else if (forms & kPluginBinaryForm) {
                    StringSink sink(v.bytes);
                    std::ostream bytes(&sink);
                    if (!x->data->writeBinary(bytes)) return;
                }
            } else {
                return;
            }
            break;
        }
        default: return;
        }
        out.values.push_back(std::move(v));
    }
};

void captureNode(Graph& g, const std::shared_ptr<NodeRec>& n, SceneDoc& doc, std::set<std::string>& plugins,
                 int forms) {
    SceneNode sn;
    sn.type = n->type->name;
    sn.name = n->name;
    sn.shared = isDefaultNodeName(n->name);
    auto ps = Dag::get().parents(n.get());
    if (!ps.empty()) sn.parent = ps[0]->name;
    if (n->type->plugin) plugins.insert(static_cast<Plugin*>(n->type->plugin)->name);
    n->writeLagging();
    Capture c{g, n->type, sn, forms, {}};
    for (auto& conn : n->conns)
        if (conn->dst.node == n) c.driven.insert(g.plugName(conn->dst, false, true, true));
    for (size_t i = 0; i < n->type->slots.size() && i < n->slots.size(); ++i)
        c.walk(n->slots[i], n->type->slots[i], n->type->slots[i]->longName, false);
    for (auto& v : sn.values)
        if (v.kind == SceneValue::kPluginBinary || v.kind == SceneValue::kPluginAscii)
            if (const DataType* dt = g.dataType(v.typeName))
                if (dt->plugin) plugins.insert(static_cast<Plugin*>(dt->plugin)->name);
    if (auto* m = dynamic_cast<MeshNode*>(n->px))
        if (!m->hasHistory()) sn.mesh = m->own->sharedGeom();
    doc.nodes.push_back(std::move(sn));
}

}  // namespace

void captureScene(SceneDoc& doc, int forms) {
    Graph& g = Host::get().graph();
    std::set<const NodeRec*> done;
    std::set<std::string> plugins;
    // A node that is not written is left out with the nodes under it and every connection of theirs.
    std::set<const NodeRec*> left;
    // DAG nodes first, parents before children, then every other node in creation order.
    std::function<void(const std::shared_ptr<NodeRec>&, bool)> dag = [&](const std::shared_ptr<NodeRec>& n, bool out) {
        if (!done.insert(n.get()).second) return;
        out = out || n->doNotWrite;
        if (out) left.insert(n.get());
        else captureNode(g, n, doc, plugins, forms);
        for (auto& c : Dag::get().children(n.get())) dag(c, out);
    };
    for (auto& r : Dag::get().roots()) dag(r, false);
    for (auto& n : g.nodes()) {
        if (Dag::isDag(n.get()) || !done.insert(n.get()).second) continue;
        if (n->doNotWrite) left.insert(n.get());
        else captureNode(g, n, doc, plugins, forms);
    }
    for (auto& n : g.nodes())
        for (auto& c : n->conns)
            if (c->dst.node == n && !left.count(c->src.node.get()) && !left.count(n.get()))
                doc.connections.push_back({g.plugName(c->src, true, true, true), g.plugName(c->dst, true, true, true)});
    doc.requires_.assign(plugins.begin(), plugins.end());
}

// ====================================================================== ASCII

namespace {

const char* kAsciiHeader = "//Reze ASCII scene";

constexpr uint64_t kSignBit = 1ull << 63, kExponentBits = 0x7ffull << 52, kFractionBits = (1ull << 52) - 1;

// Doubles are written so that reading them back gives the same bits: 17 significant digits,
// and always with a point or an exponent so that MEL reads a float (which keeps -0). Infinities
// are "inf" and "-inf"; a NaN keeps its sign and all its fraction bits as "nan(0x...)".
std::string num(double v) {
    char b[48];
    if (std::isnan(v)) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        std::snprintf(b, sizeof b, "%snan(0x%llx)", (bits & kSignBit) ? "-" : "", (unsigned long long)(bits & kFractionBits));
        return b;
    }
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    std::snprintf(b, sizeof b, "%.17g", v);
    std::string s(b);
    if (s.find_first_of(".eni") == std::string::npos) s += ".0";
    return s;
}

std::string quote(const std::string& s) {
    std::string o = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') o += '\\', o += c;
        else if (c == '\n') o += "\\n";
        else if (c == '\t') o += "\\t";
        else if (c == '\r') o += "\\r";
        else o += c;
    }
    return o + "\"";
}

// The hard edges of a mesh, ascending: how the files keep them (most edges are smooth).
std::vector<int> hardEdgeList(const MeshGeom& g) {
    std::vector<int> hard;
    for (size_t e = 0; e < g.hardEdges.size(); ++e)
        if (g.hardEdges[e]) hard.push_back(int(e));
    return hard;
}

// Sets the hard edges a file lists; false when one names no edge of the mesh.
bool setHardEdges(MeshGeom& g, const std::vector<int>& hard) {
    if (hard.empty()) return true;
    std::vector<unsigned char> flags(g.edges().size(), 0);
    for (int e : hard) {
        if (e < 0 || size_t(e) >= flags.size()) return false;
        flags[size_t(e)] = 1;
    }
    g.hardEdges = std::move(flags);
    return true;
}

void geometryAscii(std::ostream& o, const std::string& name, const MeshGeom& g) {
    o << "meshGeometry " << quote(name) << " -points " << g.points.size();
    for (auto& p : g.points) o << ' ' << num(p.x) << ' ' << num(p.y) << ' ' << num(p.z);
    o << "\n\t-faces " << g.counts.size();
    for (int c : g.counts) o << ' ' << c;
    for (int v : g.connects) o << ' ' << v;
    for (auto& s : g.uvSets) {
        o << "\n\t-uvSet " << quote(s.name) << ' ' << s.u.size();
        for (size_t i = 0; i < s.u.size(); ++i) o << ' ' << num(s.u[i]) << ' ' << num(s.v[i]);
        for (int id : s.ids) o << ' ' << id;
    }
    if (g.currentUV >= 0 && g.currentUV < (int)g.uvSets.size()) o << "\n\t-currentUV " << quote(g.uvSets[g.currentUV].name);
    for (auto& s : g.colorSets) {
        o << "\n\t-colorSet " << quote(s.name) << ' ' << s.representation << ' ' << (s.clamped ? 1 : 0) << ' ' << s.colors.size();
        for (auto& c : s.colors) o << ' ' << num(c.r) << ' ' << num(c.g) << ' ' << num(c.b) << ' ' << num(c.a);
        for (int id : s.ids) o << ' ' << id;
    }
    if (g.currentColor >= 0 && g.currentColor < (int)g.colorSets.size())
        o << "\n\t-currentColor " << quote(g.colorSets[g.currentColor].name);
    if (g.anyHardEdge()) {
        const std::vector<int> hard = hardEdgeList(g);
        o << "\n\t-hardEdges " << hard.size();
        for (int e : hard) o << ' ' << e;
    }
    o << ";\n";
}

}  // namespace

std::string writeAscii(const SceneDoc& doc) {
    std::ostringstream o;
    return writeAscii(doc, o) ? o.str() : std::string();
}

bool writeAscii(const SceneDoc& doc, std::ostream& o) {
    o << kAsciiHeader << "\n//Codeset: UTF-8\n";
    // Values are the stored ones, angles in radians: said for MEL that sources the file, and
    // the UI unit set back at its end.
    o << "currentUnit -a radian;\n";
    for (auto& r : doc.requires_) o << "requires " << quote(r) << ";\n";
    for (auto& n : doc.nodes) {
        if (n.shared) o << "select -ne " << quote(n.name) << ";\n";
        else {
            o << "createNode " << n.type << " -n " << quote(n.name);
            if (!n.parent.empty()) o << " -p " << quote(n.parent);
            o << ";\n";
        }
        for (auto& v : n.values) {
            std::string plug = quote(n.name + "." + v.plug);
            switch (v.kind) {
            case SceneValue::kNumbers:
                o << "\tsetAttr " << plug;
                for (double d : v.numbers) o << ' ' << num(d);
                break;
            case SceneValue::kString: o << "\tsetAttr -type \"string\" " << plug << ' ' << quote(v.strings[0]); break;
            case SceneValue::kMatrix:
                o << "\tsetAttr -type \"matrix\" " << plug;
                for (double d : v.numbers) o << ' ' << num(d);
                break;
            case SceneValue::kDoubleArray:
            case SceneValue::kIntArray:
            case SceneValue::kPointArray: {
                const char* t = v.kind == SceneValue::kDoubleArray ? "doubleArray"
                                : v.kind == SceneValue::kIntArray  ? "Int32Array"
                                                                   : "pointArray";
                size_t n2 = v.kind == SceneValue::kPointArray ? v.numbers.size() / 4 : v.numbers.size();
                o << "\tsetAttr -type \"" << t << "\" " << plug << ' ' << n2;
                for (double d : v.numbers) o << ' ' << (v.kind == SceneValue::kIntArray ? std::to_string((long long)d) : num(d));
                break;
            }
            case SceneValue::kStringArray:
                o << "\tsetAttr -type \"stringArray\" " << plug << ' ' << v.strings.size();
                for (auto& s : v.strings) o << ' ' << quote(s);
                break;
            case SceneValue::kPluginAscii:
            case SceneValue::kPluginBinary:
                o << "\tsetAttr -type " << quote(v.typeName) << ' ' << plug << ' ';
                if (v.kind == SceneValue::kPluginAscii && v.source) {
                    // Captured for writing: the text goes from the value into the file.
                    if (!v.source->data || !v.source->data->writeASCII(o)) return false;
                } else if (!v.strings.empty()) {
                    o << v.strings[0];
                } else {
                    const std::vector<std::string> words = v.words.words();
                    for (size_t k = 0; k < words.size(); ++k) o << (k ? " " : "") << words[k];
                }
                break;
            }
            o << ";\n";
        }
        if (n.mesh) geometryAscii(o, n.name, *n.mesh);
    }
    for (auto& c : doc.connections) o << "connectAttr " << quote(c.first) << ' ' << quote(c.second) << ";\n";
    o << "currentUnit -a degree;\n";
    o << "// End of scene\n";
    return bool(o);
}

namespace {

// One word of a statement: where it lies in the text, or, for a quoted word with escapes, in
// storage the reader keeps until the next word.
struct Word {
    std::string_view text;
    bool quoted = false;
};

// What a character is to the reader.
enum CharKind : unsigned char { kInWord, kBlank, kEnd, kQuote, kSlash };

struct CharKinds {
    unsigned char k[256];
    constexpr CharKinds() : k() {
        for (int c = 0; c < 256; ++c) k[c] = kInWord;
        for (int c : {' ', '\t', '\n', '\v', '\f', '\r'}) k[c] = kBlank;
        k[(unsigned char)';'] = kEnd;
        k[(unsigned char)'"'] = kQuote;
        k[(unsigned char)'/'] = kSlash;
    }
};
constexpr CharKinds kChars;

// A word of a file as a message shows it: as it is when it is short and printable; otherwise its
// first characters, control characters as "\xNN", and how long it is (a damaged file can hold a
// word of hundreds of megabytes).
std::string shown(std::string_view w) {
    constexpr size_t kShown = 64;
    std::string o;
    bool plain = w.size() <= kShown;
    for (size_t i = 0; i < w.size() && i < kShown; ++i) {
        const unsigned char c = static_cast<unsigned char>(w[i]);
        if (c < ' ' || c == 127) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", c);
            o += b;
            plain = false;
        } else {
            o += char(c);
        }
    }
    if (plain) return o;
    return "\"" + o + (w.size() > kShown ? "...\" (" + std::to_string(w.size()) + " characters)" : "\"");
}

// The longest word that may be a number: the writer's longest is about 25 characters; a word of
// many more (a damaged file's megabytes of digits) is refused before a reader weighs it.
constexpr size_t kLongestNumber = 1024;
// The longest name of a statement the reader knows.
constexpr size_t kLongestStatementName = 16;

// Where the first c of [t, t + n) is, or null: a large text is searched a piece at a time by a
// few threads, which stop once a piece before theirs has it (a saved state's ';' lies after tens
// of megabytes of its words).
const char* firstOf(const char* t, size_t n, char c) {
    constexpr size_t kPiece = size_t(1) << 20;
    const size_t pieces = (n + kPiece - 1) / kPiece;
    if (pieces < 4) return static_cast<const char*>(std::memchr(t, c, n));
    std::atomic<size_t> next{0}, found{n};
    runParts(partsFor(n, kPiece), [&](size_t) {
        for (size_t p; (p = next++) < pieces && p * kPiece < found.load();) {
            const size_t at = p * kPiece;
            if (const void* e = std::memchr(t + at, c, std::min(kPiece, n - at))) {
                const size_t i = size_t(static_cast<const char*>(e) - t);
                for (size_t was = found.load(); i < was && !found.compare_exchange_weak(was, i);) {
                }
                return;
            }
        }
    });
    return found.load() < n ? t + found.load() : nullptr;
}

// The words of an ASCII scene, one statement at a time, read where they lie in the text: a large
// plug-in value (millions of words on one line) goes from the text into its word list without
// a string of its own per word, and no statement is held longer than its reading. Statements end
// with ';'; "//" before a word comments out the rest of the line. Also serves a list of words
// given as one statement.
class Words {
public:
    explicit Words(const std::string& text) : t_(text.data()), n_(text.size()) {}
    // A text that `holder` keeps: the plain words of a plug-in value stay where they lie, in it.
    Words(const char* text, size_t size, std::shared_ptr<const void> holder)
        : t_(text), n_(size), holder_(std::move(holder)) {}
    explicit Words(const std::vector<std::string>& list) : list_(&list) {}

    // The first word of the next statement that has one is ahead: false at the end of the text
    // or on a damaged one (failed() tells).
    bool nextStatement() {
        if (list_) return listAt_ < list_->size();
        for (;;) {
            ahead();
            if (look_ != kEndAhead) return look_ == kWordAhead;
            look_ = kNothing;   // an empty statement
        }
    }
    // Whether the statement has another word.
    bool more() { return ahead() == kWordAhead; }
    // The next word of the statement, valid until the next is taken; false at its end.
    bool next(Word& w) {
        if (!more()) return false;
        if (list_) {
            w = Word{(*list_)[listAt_++], false};
            return true;
        }
        // A word unescaped into storage moves to storage of its own, which the next word ahead
        // leaves as it is.
        const bool stored = lookWord_.text.data() == unescaped_.data();
        if (stored) current_.swap(unescaped_);
        w = Word{stored ? std::string_view(current_) : lookWord_.text, lookWord_.quoted};
        look_ = kNothing;
        return true;
    }
    // The next word, still ahead; false at the statement's end.
    const Word* peek() {
        if (!more()) return nullptr;
        if (list_) {
            peekWord_ = Word{(*list_)[listAt_], false};
            return &peekWord_;
        }
        return &lookWord_;
    }
    // Passes over what is left of the statement and its ';': false when the text ends first.
    bool endStatement() {
        Word w;
        while (next(w)) {
        }
        if (list_) return true;
        if (look_ != kEndAhead) return false;
        look_ = kNothing;
        return true;
    }
    // At most how many words the rest can hold (a count read from the file is held to it, which
    // bounds what it makes the reader allocate).
    size_t wordsLeftBound() const { return list_ ? list_->size() - listAt_ : (n_ - i_) / 2 + 2; }
    // Every word left in the statement into the list. A rest of plain words and blanks up to the
    // statement's ';' (a saved state's numbers) stays where it lies in a text with a holder, read
    // by several threads at once; any other rest (a quoted word, a comment, no ';') goes word by
    // word.
    void takeRest(MArgList& into) {
        if (!list_ && holder_ && look_ == kNothing && i_ < n_) {
            const char* e = firstOf(t_ + i_, n_ - i_, ';');
            if (e && into.addWordsIn(holder_, t_ + i_, e)) {
                i_ = size_t(e - t_);
                return;
            }
        }
        Word w;
        while (next(w)) into.addWord(w.text.data(), w.text.size());
    }
    bool failed() const { return look_ == kFailed; }
    const std::string& why() const { return why_; }
    // How far the reading is, in characters.
    size_t at() const { return i_; }
    size_t size() const { return n_; }

private:
    enum Ahead { kNothing, kWordAhead, kEndAhead, kTextEnds, kFailed };

    Ahead fail(const char* why) {
        why_ = why;
        return look_ = kFailed;
    }

    // Finds what comes next: a word, the statement's end or the text's.
    Ahead ahead() {
        if (list_) return listAt_ < list_->size() ? kWordAhead : kTextEnds;
        if (look_ != kNothing) return look_;
        const unsigned char* t = reinterpret_cast<const unsigned char*>(t_);
        size_t i = i_;
        for (;;) {
            while (i < n_ && kChars.k[t[i]] == kBlank) ++i;
            if (i + 1 < n_ && t[i] == '/' && t[i + 1] == '/') {
                const void* e = std::memchr(t + i, '\n', n_ - i);
                i = e ? size_t(static_cast<const unsigned char*>(e) - t) : n_;
                continue;
            }
            break;
        }
        if (i >= n_) {
            i_ = i;
            return look_ = kTextEnds;
        }
        const unsigned char c = t[i];
        if (c == ';') {
            i_ = i + 1;
            return look_ = kEndAhead;
        }
        if (c == '"') {
            size_t j = ++i;
            while (j < n_ && t[j] != '"' && t[j] != '\\') ++j;
            if (j < n_ && t[j] == '"') {
                lookWord_ = Word{std::string_view(t_ + i, j - i), true};
                i_ = j + 1;
                return look_ = kWordAhead;
            }
            unescaped_.assign(t_ + i, j - i);
            bool closed = false;
            while (j < n_) {
                const char d = t_[j++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\' && j < n_) {
                    const char e = t_[j++];
                    unescaped_ += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
                } else {
                    unescaped_ += d;
                }
            }
            i_ = j;
            if (!closed) return fail("a quoted string is not closed");
            lookWord_ = Word{std::string_view(unescaped_), true};
            return look_ = kWordAhead;
        }
        size_t j = i;
        while (j < n_ && (kChars.k[t[j]] == kInWord || kChars.k[t[j]] == kSlash)) ++j;
        lookWord_ = Word{std::string_view(t_ + i, j - i), false};
        i_ = j;
        return look_ = kWordAhead;
    }

    const char* t_ = nullptr;
    size_t n_ = 0, i_ = 0;
    const std::vector<std::string>* list_ = nullptr;
    size_t listAt_ = 0;
    Ahead look_ = kNothing;
    Word lookWord_, peekWord_;
    std::string unescaped_, current_, why_;
    std::shared_ptr<const void> holder_;
};

// The non-finite forms num writes, read back bit for bit.
bool nonFinite(std::string_view t, double& v) {
    bool negative = !t.empty() && t[0] == '-';
    std::string_view body = t.substr(negative ? 1 : 0);
    uint64_t bits;
    if (body == "inf") {
        bits = kExponentBits;
    } else if (body.size() > 7 && body.compare(0, 6, "nan(0x") == 0 && body.back() == ')') {
        const std::string hex(body.substr(6, body.size() - 7));
        if (hex.empty() || hex.size() > 13 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
        uint64_t fraction = std::strtoull(hex.c_str(), nullptr, 16);
        if (fraction == 0 || fraction > kFractionBits) return false;
        bits = kExponentBits | fraction;
    } else {
        return false;
    }
    if (negative) bits |= kSignBit;
    std::memcpy(&v, &bits, sizeof v);
    return true;
}

bool toNumber(const Word& w, double& v) {
    if (w.quoted || w.text.empty() || w.text.size() > kLongestNumber) return false;
    const char* b = w.text.data();
    const char* e = b + w.text.size();
    // A decimal number (what the writer writes for every finite value) is read where it lies;
    // both readers round correctly, so the bits are strtod's.
    const char first = b[0] == '-' && e - b > 1 ? b[1] : b[0];
    if ((first >= '0' && first <= '9') || first == '.') {
        const auto r = std::from_chars(b, e, v);
        if (r.ec == std::errc() && r.ptr == e && std::isfinite(v)) return true;
    }
    if (nonFinite(w.text, v)) return true;
    // strtod stops at a NUL, which a damaged word may hold: the whole word must be read.
    const std::string t(w.text);
    char* end = nullptr;
    v = std::strtod(t.c_str(), &end);
    return end == t.c_str() + t.size() && std::isfinite(v);
}

bool toCount(const Word& w, size_t& v, size_t limit) {
    double d;
    if (!toNumber(w, d) || d < 0 || d != std::floor(d) || d > (double)limit) return false;
    v = (size_t)d;
    return true;
}

// Reads words of one statement in order.
struct Cursor {
    Words& w;
    std::string& err;
    bool more() { return w.more(); }
    bool word(std::string& s) {
        Word x;
        if (!w.next(x)) return err = "a statement ends too early", false;
        s.assign(x.text);
        return true;
    }
    bool number(double& v) {
        const Word* x = w.peek();
        if (!x || !toNumber(*x, v)) return err = "a number is expected" + (x ? ", not " + shown(x->text) : ""), false;
        Word taken;
        w.next(taken);
        return true;
    }
    // The most a count read from the file may be: the words the rest of it can hold, which
    // bounds every allocation.
    size_t limit() const { return w.wordsLeftBound(); }
    bool count(size_t& v) {
        const Word* x = w.peek();
        if (!x || !toCount(*x, v, limit())) return err = "a count is expected", false;
        Word taken;
        w.next(taken);
        return true;
    }
    bool integer(int& v) {
        double d;
        if (!number(d) || d != std::floor(d) || std::fabs(d) > 2147483647.0) return err = "an integer is expected", false;
        v = (int)d;
        return true;
    }
};

bool readGeometry(Cursor& c, MeshGeom& g) {
    std::string flag;
    bool havePoints = false, haveFaces = false;
    g.uvSets.clear();
    g.currentUV = -1;
    std::string curUV, curColor;
    std::vector<int> hard;
    while (c.more()) {
        if (!c.word(flag)) return false;
        size_t n;
        if (flag == "-points") {
            if (!c.count(n)) return false;
            std::vector<MPoint>& points = g.points.edit();
            points.resize(n);
            for (auto& p : points)
                if (!c.number(p.x) || !c.number(p.y) || !c.number(p.z)) return false;
            havePoints = true;
        } else if (flag == "-faces") {
            if (!c.count(n)) return false;
            std::vector<int>& counts = g.counts.edit();
            counts.resize(n);
            size_t total = 0;
            for (int& k : counts) {
                if (!c.integer(k) || k < 3 || (size_t)k > c.limit()) return c.err = "bad polygon size", false;
                total += (size_t)k;
            }
            if (total > c.limit()) return c.err = "polygon counts exceed the data", false;
            std::vector<int>& connects = g.connects.edit();
            connects.resize(total);
            for (int& v : connects)
                if (!c.integer(v)) return false;
            haveFaces = true;
        } else if (flag == "-uvSet") {
            UVSet s;
            if (!c.word(s.name) || !c.count(n)) return false;
            std::vector<float>& u = s.u.edit();
            std::vector<float>& v = s.v.edit();
            u.resize(n);
            v.resize(n);
            for (size_t k = 0; k < n; ++k) {
                double a, b;
                if (!c.number(a) || !c.number(b)) return false;
                u[k] = (float)a;
                v[k] = (float)b;
            }
            std::vector<int>& ids = s.ids.edit();
            ids.resize(g.connects.size());
            for (int& id : ids)
                if (!c.integer(id)) return false;
            g.uvSets.push_back(std::move(s));
        } else if (flag == "-colorSet") {
            ColorSet s;
            int clamped;
            if (!c.word(s.name) || !c.integer(s.representation) || !c.integer(clamped) || !c.count(n)) return false;
            s.clamped = clamped != 0;
            std::vector<MColor>& colors = s.colors.edit();
            colors.resize(n);
            for (auto& col : colors) {
                double r, gg, b, a;
                if (!c.number(r) || !c.number(gg) || !c.number(b) || !c.number(a)) return false;
                col = MColor((float)r, (float)gg, (float)b, (float)a);
            }
            std::vector<int>& ids = s.ids.edit();
            ids.resize(g.connects.size());
            for (int& id : ids)
                if (!c.integer(id)) return false;
            g.colorSets.push_back(std::move(s));
        } else if (flag == "-currentUV") {
            if (!c.word(curUV)) return false;
        } else if (flag == "-currentColor") {
            if (!c.word(curColor)) return false;
        } else if (flag == "-hardEdges") {
            if (!c.count(n)) return false;
            hard.resize(n);
            for (int& e : hard)
                if (!c.integer(e)) return false;
        } else {
            return c.err = "unknown meshGeometry flag " + shown(flag), false;
        }
    }
    if (!havePoints || !haveFaces) return c.err = "meshGeometry needs -points and -faces", false;
    g.rebuildOffsets();
    g.invalidateTopology();
    if (!setHardEdges(g, hard)) return c.err = "-hardEdges names an edge the mesh does not have", false;
    g.currentUV = curUV.empty() ? (g.uvSets.empty() ? -1 : 0) : g.findUVSet(curUV);
    g.currentColor = curColor.empty() ? -1 : g.findColorSet(curColor);
    return true;
}

}  // namespace

namespace {
bool geometryOk(const MeshGeom& g);
std::string geometryUnfit(const MeshGeom& g);
}

bool meshGeometryFromWords(const std::vector<std::string>& words, MeshGeom& g, std::string& err) {
    Words w(words);
    Cursor c{w, err};
    if (!readGeometry(c, g)) return false;
    if (!geometryOk(g)) {
        err = "the geometry is damaged";
        return false;
    }
    const std::string unfit = geometryUnfit(g);
    if (!unfit.empty()) {
        err = "the " + unfit + " does not fit a float";
        return false;
    }
    return true;
}

namespace {

// Whether the text's last line (blanks after it aside) is the end-of-scene line the writer writes
// last: a file cut at a statement's end is no whole scene, whatever text its statements hold.
bool endsWithEndMarker(std::string_view text) {
    const std::string_view marker = "// End of scene";
    size_t e = text.size();
    while (e && kChars.k[static_cast<unsigned char>(text[e - 1])] == kBlank) --e;
    if (e < marker.size()) return false;
    const size_t b = e - marker.size();
    return text.compare(b, marker.size(), marker) == 0 && (b == 0 || text[b - 1] == '\n');
}

}  // namespace

bool readAscii(const char* chars, size_t size, std::shared_ptr<const void> holder, SceneDoc& doc, std::string& err,
               const std::function<void(size_t)>& progress) {
    const std::string_view text(chars, size);
    if (text.compare(0, std::strlen(kAsciiHeader), kAsciiHeader) != 0) {
        err = "not a scene file (the first line is not the scene header)";
        return false;
    }
    // Statements name nodes often: looked up through an index, so that reading stays linear.
    std::map<std::string, size_t> byName;
    auto named = [&](const std::string& name) -> SceneNode* {
        auto it = byName.find(name);
        return it == byName.end() ? nullptr : &doc.nodes[it->second];
    };
    if (!endsWithEndMarker(text)) {
        err = "the file ends before the end of the scene";
        return false;
    }
    Words w(chars, size, std::move(holder));
    // The reading's progress, told at each step of this many characters.
    const size_t kStep = std::max<size_t>(text.size() / 100, size_t(1) << 16);
    size_t told = 0;
    auto tell = [&] {
        if (progress && w.at() >= told + kStep) {
            told = w.at();
            progress(told);
        }
    };
    for (size_t k = 0; w.nextStatement(); ++k) {
        tell();
        Cursor c{w, err};
        std::string cmd;
        auto fail = [&](const std::string& m) {
            // A damaged text is told as such, whichever statement met it.
            err = w.failed() ? w.why() : "statement " + std::to_string(k + 1) + " (" + shown(cmd) + "): " + m;
            return false;
        };
        // A first word longer than any statement's name is refused before it is copied.
        if (const Word* first = w.peek(); first && first->text.size() > kLongestStatementName) {
            err = "statement " + std::to_string(k + 1) + " (" + shown(first->text) + "): not a scene statement";
            return false;
        }
        c.word(cmd);
        if (cmd == "requires") {
            std::string p;
            if (!c.word(p)) return fail(err);
            doc.requires_.push_back(p);
        } else if (cmd == "createNode" || cmd == "select") {
            SceneNode n;
            if (cmd == "select") {
                // Only "select -ne <name>" names a node the scene has.
                std::string f;
                if (!c.word(f) || f != "-ne" || !c.word(n.name) || c.more()) return fail("not a scene statement");
                n.shared = true;
            } else {
                if (!c.word(n.type)) return fail(err);
                std::string f;
                while (c.more()) {
                    if (!c.word(f)) return fail(err);
                    if (f == "-n" && c.word(n.name)) continue;
                    if (f == "-p" && c.word(n.parent)) continue;
                    return fail("unexpected word " + shown(f));
                }
                if (n.name.empty()) return fail("a node needs a name");
            }
            if (named(n.name)) return fail("the name " + shown(n.name) + " is used twice");
            byName[n.name] = doc.nodes.size();
            doc.nodes.push_back(std::move(n));
        } else if (cmd == "setAttr") {
            std::string type, plug;
            const Word* ahead = w.peek();
            if (ahead && ahead->text == "-type" && !ahead->quoted) {
                Word taken;
                w.next(taken);
                if (!c.word(type)) return fail(err);
            }
            if (!c.word(plug)) return fail(err);
            size_t dot = plug.find('.');
            SceneNode* n = dot == std::string::npos ? nullptr : named(plug.substr(0, dot));
            if (!n) return fail("the plug " + shown(plug) + " names no node of the scene");
            SceneValue v;
            v.plug = plug.substr(dot + 1);
            size_t cnt;
            if (type.empty()) {
                v.kind = SceneValue::kNumbers;
                double d;
                while (c.more())
                    if (!c.number(d)) return fail(err);
                    else v.numbers.push_back(d);
                if (v.numbers.empty()) return fail("no value");
            } else if (type == "string") {
                v.kind = SceneValue::kString;
                v.strings.resize(1);
                if (!c.word(v.strings[0]) || c.more()) return fail("one string is expected");
            } else if (type == "matrix") {
                v.kind = SceneValue::kMatrix;
                v.numbers.resize(16);
                for (double& d : v.numbers)
                    if (!c.number(d)) return fail(err);
            } else if (type == "doubleArray" || type == "Int32Array" || type == "pointArray") {
                v.kind = type == "doubleArray" ? SceneValue::kDoubleArray
                         : type == "Int32Array" ? SceneValue::kIntArray
                                                : SceneValue::kPointArray;
                if (!c.count(cnt)) return fail(err);
                v.numbers.resize(cnt * (v.kind == SceneValue::kPointArray ? 4 : 1));
                for (double& d : v.numbers)
                    if (!c.number(d)) return fail(err);
            } else if (type == "stringArray") {
                v.kind = SceneValue::kStringArray;
                if (!c.count(cnt)) return fail(err);
                v.strings.resize(cnt);
                for (auto& s : v.strings)
                    if (!c.word(s)) return fail(err);
            } else {
                // A plug-in data type: the remaining words are its ASCII tokens, packed into the
                // list its reader takes (a saved state is millions of them on one line).
                v.kind = SceneValue::kPluginAscii;
                v.typeName = type;
                w.takeRest(v.words);
            }
            if (c.more()) return fail("too many values");
            n->values.push_back(std::move(v));
        } else if (cmd == "meshGeometry") {
            std::string name;
            if (!c.word(name)) return fail(err);
            SceneNode* n = named(name);
            if (!n || n->type != "mesh") return fail("meshGeometry names no mesh of the scene: " + shown(name));
            auto g = std::make_shared<MeshGeom>();
            if (!readGeometry(c, *g)) return fail(err);
            n->mesh = std::move(g);
        } else if (cmd == "connectAttr") {
            std::string a, b;
            if (!c.word(a) || !c.word(b) || c.more()) return fail("two plugs are expected");
            doc.connections.push_back({a, b});
        } else if (cmd == "currentUnit" || cmd == "fileInfo") {
            // Nothing to keep.
        } else {
            return fail("not a scene statement");
        }
        if (!w.endStatement()) {
            err = w.failed() ? w.why() : "the last statement has no closing ';'";
            return false;
        }
    }
    if (w.failed()) {
        err = w.why();
        return false;
    }
    return true;
}

// ====================================================================== binary

namespace {

const char kMagic[8] = {'R', 'E', 'Z', 'E', 'S', 'C', 'N', '1'};
// The name of the geometry's extra record that lists its hard edges.
const char* const kHardEdgesExtra = "hardEdges";

const uint32_t kFnvStart = kSceneChecksumStart;

uint32_t fnv(const char* p, size_t n, uint32_t h = kFnvStart) { return sceneChecksum(p, n, h); }

// Little-endian numbers in place, the file's byte order whatever the machine's.
void put32(char* to, uint32_t v) {
    for (int i = 0; i < 4; ++i) to[i] = (char)((v >> (8 * i)) & 0xFF);
}
void put64(char* to, double d) {
    uint64_t x;
    std::memcpy(&x, &d, 8);
    for (int i = 0; i < 8; ++i) to[i] = (char)((x >> (8 * i)) & 0xFF);
}
uint32_t get32(const char* from) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= (uint32_t)(unsigned char)from[i] << (8 * i);
    return v;
}
double get64(const char* from) {
    uint64_t x = 0;
    for (int i = 0; i < 8; ++i) x |= (uint64_t)(unsigned char)from[i] << (8 * i);
    double d;
    std::memcpy(&d, &x, 8);
    return d;
}

// The bytes of a binary scene. Without a stream they gather in `b`; with one they go out in
// pieces of about a megabyte (a large plug-in value straight from the document), and the checksum
// follows them as they go.
struct Out {
    static constexpr size_t kPiece = size_t(1) << 20;
    std::string b;
    std::ostream* to = nullptr;
    uint32_t sent = kFnvStart;   // checksum of the bytes already sent

    void u8(unsigned v) {
        b += (char)v;
        spill();
    }
    void u32(uint32_t v) {
        char c[4];
        put32(c, v);
        b.append(c, 4);
        spill();
    }
    void f64(double d) {
        char c[8];
        put64(c, d);
        b.append(c, 8);
        spill();
    }
    void str(const std::string& s) {
        u32((uint32_t)s.size());
        raw(s.data(), s.size());
    }
    void raw(const char* p, size_t n) {
        if (to && n >= kPiece) {
            send();
            // The checksum (a third of a nanosecond a byte, as long as the writes of a large
            // value) runs on a thread of its own while the pieces go out.
            uint32_t sum = sent;
            std::thread summing;
            try {
                summing = std::thread([&sum, p, n] { sum = fnv(p, n, sum); });
            } catch (const std::system_error&) {
                sum = fnv(p, n, sum);
            }
            // Handed to the file a piece at a time: one write of a hundred megabytes takes the
            // system many times longer than the same bytes in pieces of a megabyte.
            for (size_t at = 0; at < n; at += kPiece)
                to->write(p + at, (std::streamsize)std::min(kPiece, n - at));
            if (summing.joinable()) summing.join();
            sent = sum;
            return;
        }
        b.append(p, n);
        spill();
    }
    // Count items of `each` bytes, `put(to, i)` writing item i at `to`: made in place, a piece
    // at a time (a mesh's arrays are tens of megabytes at a million vertices).
    template <class Put>
    void items(size_t count, size_t each, Put put) {
        const size_t perPiece = std::max<size_t>(1, kPiece / each);
        for (size_t i = 0; i < count;) {
            const size_t k = std::min(perPiece, count - i);
            const size_t at = b.size();
            b.resize(at + k * each);
            char* to = &b[at];
            for (size_t j = 0; j < k; ++j, to += each) put(to, i + j);
            i += k;
            spill();
        }
    }
    // The checksum of every byte so far.
    uint32_t checksum() const { return fnv(b.data(), b.size(), to ? sent : kFnvStart); }
    void send() {
        if (!to || b.empty()) return;
        sent = fnv(b.data(), b.size(), sent);
        to->write(b.data(), (std::streamsize)b.size());
        b.clear();
    }

private:
    void spill() {
        if (to && b.size() >= kPiece) send();
    }
};

// The plug-in's binary form written straight into the scene's bytes, counted.
class OutSink : public std::streambuf {
public:
    explicit OutSink(Out& o) : o_(o) {}
    size_t count = 0;

protected:
    int_type overflow(int_type c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        o_.raw(&ch, 1);
        ++count;
        return c;
    }
    std::streamsize xsputn(const char* p, std::streamsize n) override {
        o_.raw(p, size_t(n));
        count += size_t(n);
        return n;
    }

private:
    Out& o_;
};

// A value captured for writing goes from the plug-in's data into the file; false when the data
// fails or writes another size than the capture counted (its count is already written).
bool sourceBinary(Out& o, const SceneValue& v) {
    OutSink sink(o);
    std::ostream bytes(&sink);
    return v.source->data && v.source->data->writeBinary(bytes) && sink.count == v.sourceBytes;
}

// Every read checks what is left before it takes anything. With `arrival`, the bytes are still
// coming in: a read past those there waits for them. Only bytes that lie before the end of what
// has come less the checksum's five are taken before the end is known, so that the parse takes
// nothing the parse of the whole file's bytes would not.
struct In {
    const char* b;
    size_t p;
    size_t end;
    std::string& err;
    SceneArrival* arrival = nullptr;
    size_t there = SIZE_MAX;   // bytes before this may be read (all, without `arrival`)
    bool need(size_t n) {
        if (n > end - p || (p + n > there && (!more(p + n) || n > end - p)))
            return err = "the file is truncated or a length is damaged", false;
        return true;
    }
    // Waits until the first `upto` bytes may be read or the file's end is known (the end is then
    // where its bytes end); false when they never may.
    bool more(size_t upto) {
        bool all = false;
        const size_t front = arrival->waitFor(upto + 5, all);
        if (all) {
            end = std::min(end, front >= 5 ? front - 5 : 0);
            there = end;
        } else {
            there = front - 5;
        }
        return upto <= there;
    }
    // Whether a record begins at p (the bytes before the checksum go on).
    bool record() {
        if (p + 1 > there && p < end) more(p + 1);
        return p < end;
    }
    bool u8(unsigned& v) {
        if (!need(1)) return false;
        v = (unsigned char)b[p++];
        return true;
    }
    bool u32(uint32_t& v) {
        if (!need(4)) return false;
        v = get32(b + p);
        p += 4;
        return true;
    }
    bool f64(double& d) {
        if (!need(8)) return false;
        d = get64(b + p);
        p += 8;
        return true;
    }
    bool str(std::string& s) {
        uint32_t n;
        if (!u32(n) || !need(n)) return false;
        s.assign(b + p, n);
        p += n;
        return true;
    }
    // A count of items of at least 'each' bytes that must fit in what is left.
    bool count(uint32_t& n, size_t each) {
        if (!u32(n)) return false;
        const uint64_t bytes = (uint64_t)n * each;
        if (bytes > end - p || (p + bytes > there && (!more(p + bytes) || bytes > end - p)))
            return err = "a count is larger than the data", false;
        return true;
    }
};

void intsBinary(Out& o, const std::vector<int>& v) {
    o.u32((uint32_t)v.size());
    o.items(v.size(), 4, [&](char* to, size_t i) { put32(to, (uint32_t)v[i]); });
}

void geometryBinary(Out& o, const MeshGeom& g) {
    o.u32((uint32_t)g.points.size());
    o.items(g.points.size(), 24, [&](char* to, size_t i) {
        put64(to, g.points[i].x);
        put64(to + 8, g.points[i].y);
        put64(to + 16, g.points[i].z);
    });
    intsBinary(o, g.counts);
    intsBinary(o, g.connects);
    o.u32((uint32_t)g.uvSets.size());
    for (auto& s : g.uvSets) {
        o.str(s.name);
        o.u32((uint32_t)s.u.size());
        o.items(s.u.size(), 16, [&](char* to, size_t i) {
            put64(to, s.u[i]);
            put64(to + 8, s.v[i]);
        });
        intsBinary(o, s.ids);
    }
    o.u32((uint32_t)(int32_t)g.currentUV);
    o.u32((uint32_t)g.colorSets.size());
    for (auto& s : g.colorSets) {
        o.str(s.name);
        o.u32((uint32_t)s.representation);
        o.u8(s.clamped ? 1 : 0);
        o.u32((uint32_t)s.colors.size());
        o.items(s.colors.size(), 32, [&](char* to, size_t i) {
            const MColor& c = s.colors[i];
            put64(to, c.r);
            put64(to + 8, c.g);
            put64(to + 16, c.b);
            put64(to + 24, c.a);
        });
        intsBinary(o, s.ids);
    }
    o.u32((uint32_t)(int32_t)g.currentColor);
}

bool geometryOk(const MeshGeom& g);

// False with the reason, which names the mesh `name`, when the geometry is damaged.
bool geometryFromBinary(In& in, MeshGeom& g, const std::string& name) {
    uint32_t n;
    // A count's items are all there (In::count), so they are taken without a check each.
    if (!in.count(n, 24)) return false;
    std::vector<MPoint>& points = g.points.edit();
    points.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        const char* from = in.b + in.p + 24 * (size_t)i;
        points[i].x = get64(from);
        points[i].y = get64(from + 8);
        points[i].z = get64(from + 16);
    }
    in.p += 24 * (size_t)n;
    auto ints = [&](std::vector<int>& v) {
        uint32_t k;
        if (!in.count(k, 4)) return false;
        v.resize(k);
        const char* from = in.b + in.p;
        for (uint32_t i = 0; i < k; ++i) v[i] = (int)(int32_t)get32(from + 4 * (size_t)i);
        in.p += 4 * (size_t)k;
        return true;
    };
    if (!ints(g.counts.edit()) || !ints(g.connects.edit())) return false;
    if (!in.count(n, 12)) return false;
    g.uvSets.resize(n);
    for (auto& s : g.uvSets) {
        uint32_t k;
        if (!in.str(s.name) || !in.count(k, 16)) return false;
        std::vector<float>& u = s.u.edit();
        std::vector<float>& v = s.v.edit();
        u.resize(k);
        v.resize(k);
        const char* from = in.b + in.p;
        for (uint32_t i = 0; i < k; ++i) {
            u[i] = (float)get64(from + 16 * (size_t)i);
            v[i] = (float)get64(from + 16 * (size_t)i + 8);
        }
        in.p += 16 * (size_t)k;
        if (!ints(s.ids.edit())) return false;
    }
    uint32_t cur;
    if (!in.u32(cur)) return false;
    g.currentUV = (int)(int32_t)cur;
    if (!in.count(n, 13)) return false;
    g.colorSets.resize(n);
    for (auto& s : g.colorSets) {
        uint32_t rep, k;
        unsigned cl;
        if (!in.str(s.name) || !in.u32(rep) || !in.u8(cl) || !in.count(k, 32)) return false;
        s.representation = (int)rep;
        s.clamped = cl != 0;
        std::vector<MColor>& colors = s.colors.edit();
        colors.resize(k);
        for (auto& c : colors) {
            double x[4];
            for (double& d : x)
                if (!in.f64(d)) return false;
            c = MColor((float)x[0], (float)x[1], (float)x[2], (float)x[3]);
        }
        if (!ints(s.ids.edit())) return false;
    }
    if (!in.u32(cur)) return false;
    g.currentColor = (int)(int32_t)cur;
    // Polygon sizes and corners are checked before the offsets are summed from them: sizes taken
    // from a damaged file can add up past what an int holds.
    if (!geometryOk(g)) return in.err = "the geometry of " + shown(name) + " is damaged", false;
    g.rebuildOffsets();
    return true;
}

}  // namespace

namespace {

// At least the bytes writeBinary writes for the document, so that its buffer is sized once (a
// growing one would hold a large plug-in value up to three times over while it moves).
size_t binarySizeBound(const SceneDoc& doc) {
    size_t n = 64;
    for (auto& r : doc.requires_) n += 5 + r.size();
    for (auto& node : doc.nodes) {
        n += 16 + node.type.size() + node.name.size() + node.parent.size();
        for (auto& v : node.values) {
            n += 24 + v.plug.size() + v.typeName.size() + v.payloadSize() + v.sourceBytes + 8 * v.numbers.size();
            for (auto& t : v.strings) n += 4 + t.size();
        }
        if (const MeshGeom* g = node.mesh.get()) {
            n += 96 + 24 * g->points.size() + 4 * (g->counts.size() + g->connects.size() + g->hardEdges.size());
            for (auto& uv : g->uvSets) n += 16 + uv.name.size() + 16 * uv.u.size() + 4 * uv.ids.size();
            for (auto& c : g->colorSets) n += 16 + c.name.size() + 32 * c.colors.size() + 4 * c.ids.size();
        }
    }
    for (auto& c : doc.connections) n += 9 + c.first.size() + c.second.size();
    return n;
}

}  // namespace

namespace {

// False when a plug-in value captured for writing failed (what was written is then no scene).
void binaryStart(Out& o, const SceneDoc& doc) {
    o.b.append(kMagic, 8);
    for (auto& r : doc.requires_) {
        o.u8('R');
        o.str(r);
    }
}

bool hasPluginValue(const SceneNode& n) {
    for (auto& v : n.values)
        if (v.kind == SceneValue::kPluginBinary || v.kind == SceneValue::kPluginAscii) return true;
    return false;
}

// False when a plug-in value captured for writing failed (what was written is then no scene).
bool binaryNode(Out& o, const SceneNode& n) {
    o.u8('N');
    o.str(n.type);
    o.str(n.name);
    o.str(n.parent);
    o.u8(n.shared ? 1 : 0);
    for (auto& v : n.values) {
        o.u8('V');
        o.str(v.plug);
        o.u8(v.kind == SceneValue::kPluginAscii ? SceneValue::kPluginBinary : v.kind);
        if (v.kind == SceneValue::kPluginBinary || v.kind == SceneValue::kPluginAscii) {
            if (v.leftOut) return false;
            o.str(v.typeName);
            // The plug-in's bytes behind their 32-bit count.
            if (!v.source) {
                o.u32((uint32_t)v.payloadSize());
                o.raw(v.payload(), v.payloadSize());
            } else {
                o.u32((uint32_t)v.sourceBytes);
                if (!sourceBinary(o, v)) return false;
            }
            continue;
        }
        o.u32((uint32_t)v.numbers.size());
        for (double d : v.numbers) o.f64(d);
        o.u32((uint32_t)v.strings.size());
        for (auto& s : v.strings) o.str(s);
    }
    if (n.mesh) {
        o.u8('G');
        geometryBinary(o, *n.mesh);
        if (n.mesh->anyHardEdge()) {
            // An extra of the geometry: named and sized, so that a reader that does not know the
            // name passes over it.
            const std::vector<int> hard = hardEdgeList(*n.mesh);
            o.u8('X');
            o.str(kHardEdgesExtra);
            o.u32(uint32_t(4 + 4 * hard.size()));
            intsBinary(o, hard);
        }
    }
    return true;
}

bool binaryRest(Out& o, const SceneDoc& doc, size_t from) {
    for (size_t i = from; i < doc.nodes.size(); ++i)
        if (!binaryNode(o, doc.nodes[i])) return false;
    for (auto& c : doc.connections) {
        o.u8('C');
        o.str(c.first);
        o.str(c.second);
    }
    o.u8('E');
    o.u32(o.checksum());
    return true;
}

bool binaryBody(Out& o, const SceneDoc& doc) {
    binaryStart(o, doc);
    return binaryRest(o, doc, 0);
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Whether two captured values give the same bytes (values with plug-in data never do here).
bool sameValue(const SceneValue& a, const SceneValue& b) {
    return a.plug == b.plug && a.kind == b.kind && a.kind != SceneValue::kPluginBinary &&
           a.kind != SceneValue::kPluginAscii && sameBits(a.numbers, b.numbers) && a.strings == b.strings;
}

bool sameNode(const SceneNode& a, const SceneNode& b) {
    if (a.type != b.type || a.name != b.name || a.parent != b.parent || a.shared != b.shared || a.mesh != b.mesh ||
        a.values.size() != b.values.size())
        return false;
    for (size_t i = 0; i < a.values.size(); ++i)
        if (!sameValue(a.values[i], b.values[i])) return false;
    return true;
}

}  // namespace

std::string writeBinary(const SceneDoc& doc) {
    Out o;
    o.b.reserve(binarySizeBound(doc));
    if (!binaryBody(o, doc)) return std::string();
    return o.b;
}

bool writeBinary(const SceneDoc& doc, std::ostream& out) {
    Out o;
    o.to = &out;
    if (!binaryBody(o, doc)) return false;
    o.send();
    return bool(out);
}

struct BinarySceneWriter::State {
    Out o;
};

BinarySceneWriter::BinarySceneWriter(std::ostream& out) : s_(new State) { s_->o.to = &out; }

BinarySceneWriter::~BinarySceneWriter() = default;

size_t BinarySceneWriter::writeStart(const SceneDoc& doc) {
    binaryStart(s_->o, doc);
    size_t n = 0;
    while (n < doc.nodes.size() && !hasPluginValue(doc.nodes[n])) binaryNode(s_->o, doc.nodes[n++]);
    return n;
}

bool BinarySceneWriter::startsAlike(const SceneDoc& started, const SceneDoc& doc, size_t nodes) {
    if (started.requires_ != doc.requires_ || nodes > started.nodes.size() || nodes > doc.nodes.size()) return false;
    for (size_t i = 0; i < nodes; ++i)
        if (!sameNode(started.nodes[i], doc.nodes[i])) return false;
    return true;
}

bool BinarySceneWriter::writeRest(const SceneDoc& doc, size_t from) {
    if (!binaryRest(s_->o, doc, from)) return false;
    s_->o.send();
    return true;
}

uint32_t binarySceneChecksum(const char* p, size_t n) { return fnv(p, n); }

namespace {

const char* kDamaged = "the file is damaged (its checksum does not match)";

bool binaryFramed(const char* b, size_t size, std::string& err) {
    if (size < 8 + 5 || std::memcmp(b, kMagic, 8) != 0) {
        err = "not a binary scene file";
        return false;
    }
    return true;
}

// The file ends with "E" and the checksum of every byte before the checksum.
bool binarySumMatches(const char* b, size_t size, uint32_t sum) {
    uint32_t stored = 0;
    for (int i = 0; i < 4; ++i) stored |= (uint32_t)(unsigned char)b[size - 4 + i] << (8 * i);
    return b[size - 5] == 'E' && sum == stored;
}

// The records of a framed binary scene. With `file` (the same bytes, shared) a plug-in value's
// payload stays where it lies in them; without, it is copied into the document. With `arrival`
// the bytes are still coming in (size is then the most expected).
bool parseBinary(const char* b, size_t size, const std::shared_ptr<const SceneBytes>& file, SceneDoc& doc,
                 std::string& err, SceneArrival* arrival = nullptr);

}  // namespace

bool readBinary(const std::string& b, SceneDoc& doc, std::string& err) {
    if (!binaryFramed(b.data(), b.size(), err)) return false;
    // The checksum covers everything before it, so damage anywhere is caught first.
    if (!binarySumMatches(b.data(), b.size(), binarySceneChecksum(b.data(), b.size() - 4))) {
        err = kDamaged;
        return false;
    }
    return parseBinary(b.data(), b.size(), nullptr, doc, err);
}

bool readBinaryInPlace(const std::shared_ptr<const SceneBytes>& bytes, SceneDoc& doc, std::string& err) {
    return binaryFramed(bytes->data(), bytes->size(), err) &&
           parseBinary(bytes->data(), bytes->size(), bytes, doc, err);
}

bool readBinaryFollowing(const std::shared_ptr<const SceneBytes>& bytes, size_t expected, SceneArrival& arrival,
                         SceneDoc& doc, std::string& err) {
    // The framing is told on the bytes that came, as readBinaryInPlace tells it.
    bool all = false;
    const size_t there = arrival.waitFor(8 + 5, all);
    if (all && !binaryFramed(bytes->data(), there, err)) return false;
    if (!all && !binaryFramed(bytes->data(), expected, err)) return false;
    return parseBinary(bytes->data(), expected, bytes, doc, err, &arrival);
}

void SceneArrival::arrived(size_t n) {
    {
        std::lock_guard<std::mutex> l(m_);
        front_ = std::max(front_, n);
    }
    cv_.notify_all();
}

void SceneArrival::ended(size_t size) {
    {
        std::lock_guard<std::mutex> l(m_);
        front_ = size;
        ended_ = true;
    }
    cv_.notify_all();
}

size_t SceneArrival::waitFor(size_t n, bool& all) {
    std::unique_lock<std::mutex> l(m_);
    cv_.wait(l, [&] { return ended_ || front_ >= n; });
    all = ended_;
    return front_;
}

SceneBytes::SceneBytes(size_t room) {
    // Aligned to the page, so that the disk can put a file's bytes straight here; a large block
    // is aligned to a large page and populated (in large pages) before the bytes come.
    const size_t kPage = 4096;
    room_ = (room + kPage - 1) / kPage * kPage;
    const size_t align = room_ >= kHugePagesLeast ? kHugePage : kPage;
    if (room_ == 0 || posix_memalign(reinterpret_cast<void**>(&data_), align, room_) != 0) {
        data_ = nullptr;
        room_ = 0;
        return;
    }
    populatePages(data_, room_);
}

SceneBytes::~SceneBytes() {
#ifdef MADV_DONTNEED
    // A large file's pages go back a slice at a time before the block is freed: unmapping hundreds
    // of megabytes at once holds the process's memory map for tens of milliseconds, and a thread
    // that maps memory meanwhile (the scene's build, a plug-in's restore) waits for all of it.
    const size_t kSlice = size_t(32) << 20;
    if (data_ && room_ > kSlice)
        for (size_t at = 0; at < room_; at += kSlice) madvise(data_ + at, std::min(kSlice, room_ - at), MADV_DONTNEED);
#endif
    std::free(data_);
}

struct BinaryChecksumFollower::State {
    const char* data;
    size_t room;
    std::mutex m;
    std::condition_variable cv;
    size_t arrived = 0;   // bytes there
    size_t size = 0;      // every byte, once known
    bool all = false, stop = false, summed = false;
    uint32_t sum = kFnvStart;
    size_t done = 0;      // bytes summed
    std::thread worker;

    // Sums what has arrived, leaving the last four bytes until the end is known (they may be the
    // checksum itself), in slices so that a stop is seen soon.
    void run() {
        const size_t kSlice = size_t(4) << 20;
        std::unique_lock<std::mutex> l(m);
        for (;;) {
            if (stop) break;
            const size_t upto = all ? (size >= 4 ? size - 4 : 0) : (arrived >= 4 ? arrived - 4 : 0);
            if (done < upto) {
                const size_t from = done, n = std::min(kSlice, upto - done);
                l.unlock();
                const uint32_t h = fnv(data + from, n, sum);
                l.lock();
                sum = h;
                done = from + n;
                continue;
            }
            if (all) break;
            cv.wait(l);
        }
        summed = true;
        cv.notify_all();
    }
};

BinaryChecksumFollower::BinaryChecksumFollower(const char* bytes, size_t room) : s_(new State) {
    s_->data = bytes;
    s_->room = room;
}

BinaryChecksumFollower::~BinaryChecksumFollower() {
    if (!s_->worker.joinable()) return;
    {
        std::lock_guard<std::mutex> l(s_->m);
        s_->stop = true;
    }
    s_->cv.notify_all();
    s_->worker.join();
}

void BinaryChecksumFollower::arrived(size_t n) {
    State& s = *s_;
    {
        std::lock_guard<std::mutex> l(s.m);
        s.arrived = std::min(n, s.room);
    }
    if (!s.worker.joinable()) {
        try {
            s.worker = std::thread([&s] { s.run(); });
        } catch (const std::system_error&) {
            // No thread: check() sums it all.
        }
    }
    s.cv.notify_all();
}

bool BinaryChecksumFollower::check(size_t size, std::string& err) {
    State& s = *s_;
    if (size < 8 + 5 || size > s.room) return err = "not a binary scene file", false;
    uint32_t sum;
    if (s.worker.joinable()) {
        {
            std::unique_lock<std::mutex> l(s.m);
            s.size = size;
            s.all = true;
            s.cv.notify_all();
            s.cv.wait(l, [&] { return s.summed; });
        }
        s.worker.join();
        sum = s.sum;
    } else {
        sum = fnv(s.data, size - 4);
    }
    if (!binarySumMatches(s.data, size, sum)) return err = kDamaged, false;
    return true;
}

namespace {

bool parseBinary(const char* b, size_t size, const std::shared_ptr<const SceneBytes>& file, SceneDoc& doc,
                 std::string& err, SceneArrival* arrival) {
    In in{b, 8, size - 5, err};
    if (arrival) {
        in.arrival = arrival;
        in.there = 0;
    }
    SceneNode* cur = nullptr;
    while (in.record()) {
        unsigned tag;
        if (!in.u8(tag)) return false;
        if (tag == 'R') {
            std::string s;
            if (!in.str(s)) return false;
            doc.requires_.push_back(s);
        } else if (tag == 'N') {
            SceneNode n;
            unsigned shared;
            if (!in.str(n.type) || !in.str(n.name) || !in.str(n.parent) || !in.u8(shared)) return false;
            n.shared = shared != 0;
            doc.nodes.push_back(std::move(n));
            cur = &doc.nodes.back();
        } else if (tag == 'V' || tag == 'G') {
            if (!cur) return err = "a value comes before any node", false;
            if (tag == 'G') {
                auto g = std::make_shared<MeshGeom>();
                if (!geometryFromBinary(in, *g, cur->name)) return false;
                cur->mesh = std::move(g);
                continue;
            }
            SceneValue v;
            unsigned kind;
            if (!in.str(v.plug) || !in.u8(kind)) return false;
            if (kind > SceneValue::kPluginBinary) return err = "unknown value kind", false;
            v.kind = (SceneValue::Kind)kind;
            if (v.kind == SceneValue::kPluginBinary) {
                if (!in.str(v.typeName)) return false;
                if (!file) {
                    if (!in.str(v.bytes)) return false;
                } else {
                    uint32_t n;
                    if (!in.u32(n) || !in.need(n)) return false;
                    v.file = file;
                    v.fileAt = in.p;
                    v.fileSize = n;
                    in.p += n;
                }
            } else {
                uint32_t n;
                if (!in.count(n, 8)) return false;
                v.numbers.resize(n);
                for (double& d : v.numbers)
                    if (!in.f64(d)) return false;
                if (!in.count(n, 4)) return false;
                v.strings.resize(n);
                for (auto& s : v.strings)
                    if (!in.str(s)) return false;
            }
            cur->values.push_back(std::move(v));
        } else if (tag == 'X') {
            // An extra of the node's geometry, by name; one this reader does not know is passed
            // over.
            std::string name;
            uint32_t n;
            if (!in.str(name) || !in.u32(n) || !in.need(n)) return false;
            const size_t next = in.p + n;
            if (name == kHardEdgesExtra) {
                if (!cur || !cur->mesh) return err = "hard edges come before any geometry", false;
                uint32_t k;
                if (!in.count(k, 4) || 4 + 4 * size_t(k) != n) return err = "the hard edges are damaged", false;
                std::vector<int> hard(k);
                for (int& e : hard) e = (int)(int32_t)get32(in.b + in.p + 4 * size_t(&e - hard.data()));
                auto g = std::const_pointer_cast<MeshGeom>(cur->mesh);
                if (!setHardEdges(*g, hard)) return err = "the hard edges name edges the mesh does not have", false;
            }
            in.p = next;
        } else if (tag == 'C') {
            std::string a, c;
            if (!in.str(a) || !in.str(c)) return false;
            doc.connections.push_back({a, c});
        } else {
            err = "unknown record in the file";
            return false;
        }
    }
    return true;
}

}  // namespace

// ====================================================================== check and build

namespace {

// "a[2].b" -> the attribute of the last part, checking every part names an attribute.
Attribute* attrOfPath(NodeType* t, const std::string& path) {
    Attribute* a = nullptr;
    size_t i = 0;
    while (i <= path.size()) {
        size_t dot = path.find('.', i);
        std::string part = path.substr(i, dot == std::string::npos ? std::string::npos : dot - i);
        size_t br = part.find('[');
        std::string name = part.substr(0, br);
        if (br != std::string::npos) {
            size_t close = part.find(']', br);
            if (close == std::string::npos || close != part.size() - 1) return nullptr;
            int index;
            if (!parseIndex(part.substr(br + 1, close - br - 1), index)) return nullptr;
        }
        Attribute* next = t->find(name);
        if (!next || (a && next->parent != a) || (!a && next->parent)) return nullptr;
        a = next;
        if (dot == std::string::npos) break;
        i = dot + 1;
    }
    return a;
}

bool geometryOk(const MeshGeom& g) {
    size_t total = 0;
    for (int c : g.counts) {
        if (c < 3) return false;
        total += (size_t)c;
    }
    if (total != g.connects.size()) return false;
    for (int v : g.connects)
        if (v < 0 || (size_t)v >= g.points.size()) return false;
    for (auto& s : g.uvSets) {
        if (s.ids.size() != g.connects.size() || s.u.size() != s.v.size()) return false;
        for (int id : s.ids)
            if (id < -1 || id >= (int)s.u.size()) return false;
    }
    for (auto& s : g.colorSets) {
        if (s.ids.size() != g.connects.size()) return false;
        for (int id : s.ids)
            if (id < -1 || id >= (int)s.colors.size()) return false;
    }
    return g.currentUV < (int)g.uvSets.size() && g.currentColor < (int)g.colorSets.size();
}

// The first value of the geometry that a float does not hold as a finite number ("point 3 (1e+39,
// 0, 0)", "UV 2 of map1", "colour 0 of colorSet1"), or nothing: the mesh's points go to the
// plug-ins as floats, where 1e39 is an infinity, and its UVs and colours were narrowed on reading.
std::string geometryUnfit(const MeshGeom& g) {
    for (size_t k = 0; k < g.points.size(); ++k) {
        const MPoint& p = g.points[k];
        if (!fitsFloat(p.x) || !fitsFloat(p.y) || !fitsFloat(p.z))
            return "point " + std::to_string(k) + " (" + MString::formatNumber(p.x) + ", " +
                   MString::formatNumber(p.y) + ", " + MString::formatNumber(p.z) + ")";
    }
    for (auto& s : g.uvSets)
        for (size_t k = 0; k < s.u.size(); ++k)
            if (!std::isfinite(s.u[k]) || !std::isfinite(s.v[k])) return "UV " + std::to_string(k) + " of " + s.name;
    for (auto& s : g.colorSets)
        for (size_t k = 0; k < s.colors.size(); ++k) {
            const MColor& c = s.colors[k];
            if (!std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b) || !std::isfinite(c.a))
                return "colour " + std::to_string(k) + " of " + s.name;
        }
    return std::string();
}

// Copies a large block with several threads, so that the fresh pages of the copy (a plug-in
// value's buffer the size of the file) are first touched, and filled, on several processors.
void copyOnThreads(char* to, const char* from, size_t n) {
    const size_t kSlice = size_t(4) << 20;
    const size_t threads = std::min<size_t>({size_t(8), hardwareThreads(), n / kSlice});
    if (threads < 2) {
        std::memcpy(to, from, n);
        return;
    }
    runParts(threads, [=](size_t t) {
        const size_t b = n * t / threads, e = n * (t + 1) / threads;
        std::memcpy(to + b, from + b, e - b);
    });
}

// A stream reading the bytes of a string where they are.
class BytesSource : public std::streambuf {
public:
    BytesSource(const char* bytes, size_t count) {
        char* p = const_cast<char*>(bytes);
        setg(p, p, p + count);
    }

protected:
    std::streamsize xsgetn(char* to, std::streamsize n) override {
        const std::streamsize k = std::min<std::streamsize>(n, egptr() - gptr());
        if (k <= 0) return 0;
        populatePages(to, size_t(k));
        copyOnThreads(to, gptr(), size_t(k));
        setg(eback(), gptr() + k, egptr());
        return k;
    }
};

std::shared_ptr<PluginDataRec> pluginValue(const SceneValue& v, std::string& err) {
    Graph& g = Host::get().graph();
    const DataType* dt = g.dataType(v.typeName);
    if (!dt) {
        err = "unknown data type " + shown(v.typeName) + " (is its plug-in loaded?)";
        return nullptr;
    }
    auto d = g.newPluginData(dt->id);
    if (!d || !d->data) {
        err = "the data type " + shown(v.typeName) + " could not be created";
        return nullptr;
    }
    MStatus st;
    if (v.kind == SceneValue::kPluginAscii) {
        unsigned int last = 0;
        if (v.words.length() || v.strings.empty()) {
            st = d->data->readASCII(v.words, last);
            // Words the reader did not take are no part of the value it holds (a lost ';' makes
            // the next statement words of it; a count made smaller leaves words behind).
            if (st && last < v.words.length()) {
                err = "the " + shown(v.typeName) + " data is followed by " + std::to_string(v.words.length() - last) +
                      " words it does not take (the first is " + shown(v.words.asString(last).asChar()) + ")";
                return nullptr;
            }
        } else {
            MArgList words;
            for (auto& s : v.strings) words.addArg(MString(s));
            st = d->data->readASCII(words, last);
        }
    } else {
        // Read in place: a large payload is not copied into the stream first.
        BytesSource source(v.payload(), v.payloadSize());
        std::istream in(&source);
        st = d->data->readBinary(in, (unsigned int)v.payloadSize());
    }
    if (!st) {
        err = "the " + shown(v.typeName) + " data could not be read";
        return nullptr;
    }
    return d;
}

bool valueFits(const Attribute* a, const SceneValue& v) {
    switch (v.kind) {
    case SceneValue::kNumbers: {
        if (!a->children.empty() || v.numbers.size() != 1) return false;
        // An integer attribute takes only a number it can hold.
        double stored;
        // A file's boolean is the 0 or 1 the writer writes: an infinity or 2147483648 is no true.
        if (a->kind == AttrKind::Numeric && a->numType == MFnNumericData::kBoolean)
            return v.numbers[0] == 0.0 || v.numbers[0] == 1.0;
        if (a->kind == AttrKind::Numeric) return asStored(a->numType, v.numbers[0], stored);
        if (a->kind == AttrKind::Enum) return asStored(MFnNumericData::kShort, v.numbers[0], stored);
        return a->kind == AttrKind::Unit;
    }
    case SceneValue::kMatrix:
        return (a->kind == AttrKind::Matrix || (a->kind == AttrKind::Typed && a->dataType == MFnData::kMatrix)) &&
               v.numbers.size() == 16;
    case SceneValue::kString: return a->kind == AttrKind::Typed && a->dataType == MFnData::kString && v.strings.size() == 1;
    case SceneValue::kDoubleArray: return a->kind == AttrKind::Typed && a->dataType == MFnData::kDoubleArray;
    case SceneValue::kIntArray: return a->kind == AttrKind::Typed && a->dataType == MFnData::kIntArray;
    case SceneValue::kPointArray: return a->kind == AttrKind::Typed && a->dataType == MFnData::kPointArray;
    case SceneValue::kStringArray: return a->kind == AttrKind::Typed && a->dataType == MFnData::kStringArray;
    default: return a->kind == AttrKind::Typed && (a->dataType == MFnData::kPlugin || a->dataType == MFnData::kAny);
    }
}

}  // namespace

bool checkScene(const SceneDoc& doc, bool import, std::string& err) {
    Graph& g = Host::get().graph();
    std::map<std::string, NodeType*> types;
    for (auto& n : doc.nodes) {
        NodeType* t = nullptr;
        if (n.shared) {
            auto ex = g.findNode(n.name);
            if (!ex || !isDefaultNodeName(n.name)) return err = "the scene expects a node " + shown(n.name), false;
            t = ex->type;
        } else {
            t = g.nodeType(n.type);
            if (!t || !t->creator) return err = "unknown node type " + shown(n.type) + " for " + shown(n.name), false;
            if (!n.parent.empty()) {
                auto p = types.find(n.parent);
                if (p == types.end()) return err = "the parent of " + shown(n.name) + " comes later or is missing", false;
                if (!t->isA(Dag::dagType()) || !p->second->isA(Dag::dagType()))
                    return err = shown(n.name) + " cannot be placed under " + shown(n.parent), false;
            }
        }
        if (types.count(n.name)) return err = "the name " + shown(n.name) + " is used twice", false;
        types[n.name] = t;
        for (auto& v : n.values) {
            Attribute* a = attrOfPath(t, v.plug);
            if (!a) return err = "no attribute " + shown(v.plug) + " on " + shown(n.name) + " (" + t->name + ")", false;
            if (!valueFits(a, v)) {
                // A single number is named: it is what a user looks for in the file.
                const std::string value = v.kind == SceneValue::kNumbers && v.numbers.size() == 1
                                              ? " " + MString::formatNumber(v.numbers[0])
                                              : std::string();
                const bool boolean = a->kind == AttrKind::Numeric && a->numType == MFnNumericData::kBoolean;
                return err = "the value" + value + " of " + shown(n.name + "." + v.plug) + " does not fit its attribute" +
                             (boolean ? " (a boolean takes 0 or 1)" : ""),
                       false;
            }
            // An anim curve's keys are damaged as a whole: not whole keys, out of time order, a
            // tangent type that is none, or a time, value or tangent that is not finite.
            const bool keys = v.kind == SceneValue::kDoubleArray && t->creator == AnimCurveNode::creator &&
                              a->longName == "keyData";
            if ((v.kind == SceneValue::kPointArray && v.numbers.size() % 4) ||
                (v.kind == SceneValue::kIntArray &&
                 std::any_of(v.numbers.begin(), v.numbers.end(), [](double d) { return d != std::floor(d) || std::fabs(d) > 2147483647.0; })) ||
                (keys && !AnimCurveNode::keyDataSound(v.numbers.data(), v.numbers.size())))
                return err = "damaged array value on " + shown(n.name + "." + v.plug), false;
            if (v.kind == SceneValue::kPluginAscii || v.kind == SceneValue::kPluginBinary) {
                v.checked = pluginValue(v, err);
                if (!v.checked) return err = shown(n.name + "." + v.plug) + ": " + err, false;
            }
        }
        if (n.mesh && (t->name != "mesh" || !geometryOk(*n.mesh)))
            return err = "the geometry of " + shown(n.name) + " is damaged", false;
        if (n.mesh) {
            const std::string unfit = geometryUnfit(*n.mesh);
            if (!unfit.empty()) return err = "the " + unfit + " of " + shown(n.name) + " does not fit a float", false;
        }
    }
    auto plugOk = [&](const std::string& p) -> Attribute* {
        size_t dot = p.find('.');
        if (dot == std::string::npos) return nullptr;
        std::string node = p.substr(0, dot);
        auto it = types.find(node);
        NodeType* t = it != types.end() ? it->second : nullptr;
        if (!t && !import) return nullptr;
        if (!t) {
            auto ex = g.findNode(node);
            if (!ex) return nullptr;
            t = ex->type;
        }
        return attrOfPath(t, p.substr(dot + 1));
    };
    // Every connection must be one the build can make, so that opening never fails half-way.
    std::set<std::string> destinations;
    for (auto& c : doc.connections) {
        Attribute* a = plugOk(c.first);
        Attribute* b = plugOk(c.second);
        if (!a || !b || !Graph::canConnect(a, b)) return err = "cannot connect " + shown(c.first) + " to " + shown(c.second), false;
        if (!destinations.insert(c.second).second) return err = "the plug " + shown(c.second) + " is connected twice", false;
    }
    return true;
}

bool buildScene(const SceneDoc& doc, std::string& err) {
    Graph& g = Host::get().graph();
    std::map<std::string, std::shared_ptr<NodeRec>> made;
    bool ok = true;
    auto note = [&](const std::string& m) {
        if (ok) err = m;
        ok = false;
    };
    for (auto& n : doc.nodes) {
        std::shared_ptr<NodeRec> rec;
        if (n.shared) {
            rec = g.findNode(n.name);
        } else {
            rec = g.makeNode(g.nodeType(n.type), n.name);
            if (!rec) {
                note("could not create " + n.name);
                continue;
            }
            g.addNode(rec, true);
            if (!n.parent.empty() && made.count(n.parent)) Dag::get().addChild(made[n.parent].get(), rec.get());
        }
        made[n.name] = rec;
        if (n.mesh)
            if (auto* m = dynamic_cast<MeshNode*>(rec->px)) {
                m->own->setGeom(*n.mesh);
                m->own->geomForWrite().invalidateTopology();
                meshGeomChanged(MObject(rec));
            }
        for (auto& v : n.values) {
            PlugRef r;
            if (!g.parsePlug(rec, v.plug, r)) {
                note("no plug " + n.name + "." + v.plug);
                continue;
            }
            std::function<bool(Slot&, Attribute*)> store;
            switch (v.kind) {
            case SceneValue::kNumbers: {
                double stored = v.numbers[0];
                // The scene's check made sure an integer attribute can hold it.
                if (r.attr->kind == AttrKind::Numeric) asStored(r.attr->numType, v.numbers[0], stored);
                // Stored as read: the number keeps its exact bits.
                store = [stored](Slot& s, Attribute*) {
                    s.num[0] = stored;
                    return true;
                };
                break;
            }
            case SceneValue::kString: {
                std::string s0 = v.strings[0];
                store = [s0](Slot& s, Attribute* a) { return storeString(s, a, s0); };
                break;
            }
            default: {
                std::shared_ptr<DataRec> d;
                if (v.kind == SceneValue::kMatrix) {
                    auto m = std::make_shared<MatrixDataRec>();
                    for (int i = 0; i < 16; ++i) m->value[i / 4][i % 4] = v.numbers[i];
                    d = m;
                } else if (v.kind == SceneValue::kDoubleArray) {
                    auto x = std::make_shared<DoubleArrayDataRec>();
                    x->value.vec() = v.numbers;
                    d = x;
                } else if (v.kind == SceneValue::kIntArray) {
                    auto x = std::make_shared<IntArrayDataRec>();
                    for (double k : v.numbers) x->value.append((int)k);
                    d = x;
                } else if (v.kind == SceneValue::kPointArray) {
                    auto x = std::make_shared<PointArrayDataRec>();
                    for (size_t i = 0; i + 3 < v.numbers.size(); i += 4)
                        x->value.append(MPoint(v.numbers[i], v.numbers[i + 1], v.numbers[i + 2], v.numbers[i + 3]));
                    d = x;
                } else if (v.kind == SceneValue::kStringArray) {
                    auto x = std::make_shared<StringArrayDataRec>();
                    for (auto& s : v.strings) x->value.append(MString(s));
                    d = x;
                } else {
                    std::string e2;
                    d = v.checked ? std::move(v.checked) : pluginValue(v, e2);
                    if (!d) {
                        note(e2);
                        continue;
                    }
                }
                MObject o(d);
                store = [o](Slot& s, Attribute* a) { return storeData(s, a, o); };
            }
            }
            g.write(r, store);
        }
    }
    for (auto& c : doc.connections) {
        auto remap = [&](const std::string& p) {
            size_t dot = p.find('.');
            auto it = made.find(p.substr(0, dot));
            return it == made.end() ? p : it->second->name + p.substr(dot);
        };
        PlugRef a, b;
        std::string e2;
        if (!g.parsePlug(remap(c.first), a) || !g.parsePlug(remap(c.second), b) || !g.connect(a, b, true, &e2))
            note("could not connect " + c.first + " to " + c.second + (e2.empty() ? "" : ": " + e2));
    }
    return ok;
}

}  // namespace reze
