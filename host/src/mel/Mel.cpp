// The MEL interpreter: a scanner-parser into a small tree, and a tree walker.
#include "mel/Mel.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <reze/MString.h>
#include "core/Commands.h"
#include "core/Host.h"
#include "foundation/RegularFile.h"

namespace reze {

// ====================================================================== tree

struct MelNode {
    enum Kind {
        kBlock, kExprStmt, kDecl, kIf, kWhile, kDoWhile, kFor, kForIn, kReturn, kBreak, kContinue, kProcDef,
        kCommand, kCall, kLiteral, kVar, kAssign, kBinary, kUnary, kTernary, kArrayLit, kVectorLit, kIncDec,
        kFlagWord, kSwitch, kComponent
    };
    Kind kind;
    std::string name;         // command, procedure, variable or operator
    std::vector<const char*> ops;   // a chain of binary operators: ops[i] joins kids[i] and kids[i + 1]
    MelValue lit;
    std::vector<std::shared_ptr<MelNode>> kids;
    std::shared_ptr<MelNode> index;  // variable element
    MelValue::Type declType = MelValue::kNone;
    bool isArray = false, isGlobal = false, prefix = false;
    int line = 0;
};
using NodeP = std::shared_ptr<MelNode>;

struct MelParam {
    std::string name;
    MelValue::Type type;
};

struct MelProc {
    std::string name;
    MelValue::Type ret = MelValue::kNone;
    std::vector<MelParam> params;
    NodeP body;
    std::string file;
};

struct MelVar {
    MelValue value;
};

struct MelFrame {
    std::vector<std::unordered_map<std::string, MelVar>> scopes{1};
    std::unordered_map<std::string, bool> globalsSeen;   // names declared global in this frame
};

struct MelError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace {

const char* kTooDeep = "the text nests too deep";

// The lowest stack address the interpreter's recursion may reach on this thread: what is left
// below it is kept for the built-ins and plug-in code that MEL calls.
const char* stackFloor() {
    thread_local const char* floor = [] {
        pthread_attr_t attr;
        void* base = nullptr;
        size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attr) != 0) return (const char*)nullptr;
        pthread_attr_getstack(&attr, &base, &size);
        pthread_attr_destroy(&attr);
        size_t reserve = std::max<size_t>(size / 4, 256 * 1024);
        return size > reserve ? (const char*)base + reserve : (const char*)nullptr;
    }();
    return floor;
}

bool stackLow() {
    const char* f = stackFloor();
    return f && (const char*)__builtin_frame_address(0) < f;
}

// The longest string a MEL operation builds: far beyond any script's needs, and small enough
// that reaching it never takes the machine's memory.
constexpr size_t kMaxString = size_t(1) << 26;

// MEL integers wrap around like the machine's, never trapping or overflowing.
long long wrapAdd(long long a, long long b) { return (long long)((unsigned long long)a + (unsigned long long)b); }
long long wrapSub(long long a, long long b) { return (long long)((unsigned long long)a - (unsigned long long)b); }
long long wrapMul(long long a, long long b) { return (long long)((unsigned long long)a * (unsigned long long)b); }
long long wrapNeg(long long a) { return (long long)(0ull - (unsigned long long)a); }

}  // namespace

// ====================================================================== parser

class MelParser {
public:
    MelParser(const std::string& text, const std::string& file) : s_(text), file_(file) {}

    NodeP parseAll() {
        auto b = node(MelNode::kBlock);
        for (;;) {
            skipWs();
            if (p_ >= s_.size()) break;
            b->kids.push_back(statement());
        }
        return b;
    }

private:
    NodeP node(MelNode::Kind k) {
        auto n = std::make_shared<MelNode>();
        n->kind = k;
        n->line = line();
        return n;
    }
    // The line of the current position, kept as the parser moves (it only steps back a little).
    int line() {
        size_t to = std::min(p_, s_.size());
        if (to >= lineAt_) lineNo_ += (int)std::count(s_.begin() + (long)lineAt_, s_.begin() + (long)to, '\n');
        else lineNo_ -= (int)std::count(s_.begin() + (long)to, s_.begin() + (long)lineAt_, '\n');
        lineAt_ = to;
        return lineNo_;
    }
    [[noreturn]] void error(const std::string& m) {
        std::string where = file_.empty() ? "line " + std::to_string(line()) : file_ + " line " + std::to_string(line());
        throw MelError("Syntax error: " + m + " (" + where + ")");
    }
    char peek(size_t o = 0) const { return p_ + o < s_.size() ? s_[p_ + o] : '\0'; }
    void skipWs() {
        for (;;) {
            while (p_ < s_.size() && std::isspace((unsigned char)s_[p_])) ++p_;
            if (peek() == '/' && peek(1) == '/') {
                while (p_ < s_.size() && s_[p_] != '\n') ++p_;
            } else if (peek() == '/' && peek(1) == '*') {
                auto e = s_.find("*/", p_ + 2);
                p_ = e == std::string::npos ? s_.size() : e + 2;
            } else {
                return;
            }
        }
    }
    // Spaces and tabs only (command words stop at the end of the statement).
    bool eat(const char* tok) {
        skipWs();
        size_t n = std::strlen(tok);
        if (s_.compare(p_, n, tok) == 0) {
            p_ += n;
            return true;
        }
        return false;
    }
    void expect(const char* tok) {
        if (!eat(tok)) error(std::string("expected '") + tok + "'");
    }
    static bool identStart(char c) { return std::isalpha((unsigned char)c) || c == '_'; }
    static bool identChar(char c) { return std::isalnum((unsigned char)c) || c == '_'; }
    std::string peekIdent() {
        skipWs();
        size_t q = p_;
        if (!identStart(peek())) return std::string();
        while (q < s_.size() && identChar(s_[q])) ++q;
        return s_.substr(p_, q - p_);
    }
    std::string ident() {
        std::string id = peekIdent();
        if (id.empty()) error("expected a name");
        p_ += id.size();
        return id;
    }
    static MelValue::Type typeOf(const std::string& w) {
        if (w == "int") return MelValue::kInt;
        if (w == "float") return MelValue::kFloat;
        if (w == "string") return MelValue::kString;
        if (w == "vector") return MelValue::kVector;
        return MelValue::kNone;
    }
    static MelValue::Type arrayOf(MelValue::Type t) {
        switch (t) {
        case MelValue::kInt: return MelValue::kIntArray;
        case MelValue::kFloat: return MelValue::kFloatArray;
        case MelValue::kString: return MelValue::kStringArray;
        case MelValue::kVector: return MelValue::kVectorArray;
        default: return t;
        }
    }
    void endStatement() {
        skipWs();
        if (eat(";")) return;
        if (peek() == '}' || p_ >= s_.size()) return;
        error("expected ';'");
    }

    // Guards the parser's recursion against absurdly nested input.
    struct Depth {
        MelParser& p;
        explicit Depth(MelParser& q) : p(q) {
            if (++p.depth_ > 400 || stackLow()) p.error(kTooDeep);
        }
        ~Depth() { --p.depth_; }
    };

    NodeP statement() {
        Depth guard(*this);
        skipWs();
        char c = peek();
        if (c == '{') return block();
        if (c == ';') {
            ++p_;
            return node(MelNode::kBlock);
        }
        std::string w = peekIdent();
        if (w == "global" || w == "proc") {
            size_t save = p_;
            bool global = false;
            if (w == "global") {
                p_ += w.size();
                global = true;
                if (peekIdent() != "proc") {
                    p_ = save + w.size();
                    return declaration(true);
                }
            }
            (void)global;
            return procDef();
        }
        if (typeOf(w) != MelValue::kNone) {
            size_t save = p_;
            p_ += w.size();
            skipWs();
            if (peek() == '$' || (peek() == '[' && peek(1) == ']')) {
                p_ = save;
                return declaration(false);
            }
            p_ = save;
        }
        if (w == "if") return ifStmt();
        if (w == "while") {
            p_ += 5;
            auto n = node(MelNode::kWhile);
            expect("(");
            n->kids.push_back(expr());
            expect(")");
            n->kids.push_back(statement());
            return n;
        }
        if (w == "do") {
            p_ += 2;
            auto n = node(MelNode::kDoWhile);
            n->kids.push_back(statement());
            if (ident() != "while") error("expected 'while'");
            expect("(");
            n->kids.insert(n->kids.begin(), expr());
            expect(")");
            endStatement();
            return n;
        }
        if (w == "for") return forStmt();
        if (w == "return") {
            p_ += 6;
            auto n = node(MelNode::kReturn);
            skipWs();
            if (peek() != ';' && peek() != '}') n->kids.push_back(expr());
            endStatement();
            return n;
        }
        if (w == "break" || w == "continue") {
            p_ += w.size();
            auto n = node(w == "break" ? MelNode::kBreak : MelNode::kContinue);
            endStatement();
            return n;
        }
        if (w == "switch") return switchStmt();
        if (!w.empty()) {
            size_t after = p_ + w.size();
            bool call = after < s_.size() && s_[after] == '(';
            if (!call) {
                auto n = command(false);
                endStatement();
                return n;
            }
        }
        auto n = node(MelNode::kExprStmt);
        n->kids.push_back(expr());
        endStatement();
        return n;
    }

    NodeP block() {
        expect("{");
        auto b = node(MelNode::kBlock);
        for (;;) {
            skipWs();
            if (eat("}")) break;
            if (p_ >= s_.size()) error("missing '}'");
            b->kids.push_back(statement());
        }
        return b;
    }

    NodeP declaration(bool global) {
        auto n = node(MelNode::kDecl);
        n->isGlobal = global;
        std::string t = ident();
        n->declType = typeOf(t);
        if (n->declType == MelValue::kNone) error("unknown type " + t);
        if (eat("[") ) expect("]");
        for (;;) {
            skipWs();
            if (!eat("$")) error("expected a variable");
            auto v = node(MelNode::kVar);
            v->name = ident();
            v->declType = n->declType;
            if (eat("[")) {
                skipWs();
                if (peek() != ']') v->index = expr();
                expect("]");
                v->isArray = true;
                v->declType = arrayOf(n->declType);
            }
            if (eat("=")) v->kids.push_back(expr());
            n->kids.push_back(v);
            if (!eat(",")) break;
        }
        endStatement();
        return n;
    }

    NodeP procDef() {
        if (ident() != "proc") error("expected 'proc'");
        auto proc = std::make_shared<MelProc>();
        std::string w = peekIdent();
        if (typeOf(w) != MelValue::kNone) {
            size_t save = p_;
            p_ += w.size();
            skipWs();
            bool arr = false;
            if (peek() == '[') {
                expect("[");
                expect("]");
                arr = true;
            }
            std::string next = peekIdent();
            skipWs();
            if (!next.empty()) {
                proc->ret = arr ? arrayOf(typeOf(w)) : typeOf(w);
            } else {
                p_ = save;
            }
        }
        proc->name = ident();
        expect("(");
        skipWs();
        if (!eat(")")) {
            for (;;) {
                std::string t = ident();
                MelValue::Type ty = typeOf(t);
                if (ty == MelValue::kNone) error("unknown parameter type " + t);
                expect("$");
                MelParam prm;
                prm.name = ident();
                if (eat("[")) {
                    expect("]");
                    ty = arrayOf(ty);
                }
                prm.type = ty;
                proc->params.push_back(prm);
                if (eat(")")) break;
                expect(",");
            }
        }
        proc->body = block();
        auto n = node(MelNode::kProcDef);
        n->name = proc->name;
        procs.push_back(proc);
        n->lit = MelValue::ofInt((long long)procs.size() - 1);
        return n;
    }

    NodeP ifStmt() {
        ident();
        auto n = node(MelNode::kIf);
        expect("(");
        n->kids.push_back(expr());
        expect(")");
        n->kids.push_back(statement());
        if (peekIdent() == "else") {
            p_ += 4;
            n->kids.push_back(statement());
        }
        return n;
    }

    NodeP forStmt() {
        ident();
        expect("(");
        skipWs();
        // for ($x in $list)
        size_t save = p_;
        if (eat("$")) {
            std::string v = ident();
            if (peekIdent() == "in") {
                p_ += 2;
                auto n = node(MelNode::kForIn);
                n->name = v;
                n->kids.push_back(expr());
                expect(")");
                n->kids.push_back(statement());
                return n;
            }
        }
        p_ = save;
        auto n = node(MelNode::kFor);
        auto part = [&](const char* end) -> NodeP {
            skipWs();
            if (eat(end)) return nullptr;
            auto b = node(MelNode::kBlock);
            for (;;) {
                auto e = node(MelNode::kExprStmt);
                e->kids.push_back(expr());
                b->kids.push_back(e);
                if (eat(end)) break;
                expect(",");
            }
            return b;
        };
        n->kids.push_back(part(";"));
        skipWs();
        n->kids.push_back(eat(";") ? nullptr : expr());
        if (n->kids.back()) expect(";");
        n->kids.push_back(part(")"));
        n->kids.push_back(statement());
        return n;
    }

    NodeP switchStmt() {
        ident();
        auto n = node(MelNode::kSwitch);
        expect("(");
        n->kids.push_back(expr());
        expect(")");
        expect("{");
        // kids after the first: pairs of (case value or null for default, block)
        NodeP current;
        for (;;) {
            skipWs();
            if (eat("}")) break;
            std::string w = peekIdent();
            if (w == "case" || w == "default") {
                p_ += w.size();
                NodeP value = w == "case" ? expr() : nullptr;
                expect(":");
                current = node(MelNode::kBlock);
                n->kids.push_back(value);
                n->kids.push_back(current);
                continue;
            }
            if (!current) error("statement outside case");
            current->kids.push_back(statement());
        }
        return n;
    }

    // A command in command syntax: name, then words up to the end of the statement.
    NodeP command(bool inBackquote) {
        auto n = node(MelNode::kCommand);
        n->name = ident();
        for (;;) {
            while (p_ < s_.size() && (std::isspace((unsigned char)s_[p_]) || s_[p_] == '\\')) ++p_;
            char c = peek();
            if (c == '\0' || c == ';' || c == '}' || c == ')' || (c == '`' && inBackquote)) break;
            if (c == '/' && (peek(1) == '/' || peek(1) == '*')) {
                skipWs();
                continue;
            }
            n->kids.push_back(word());
        }
        return n;
    }

    NodeP word() {
        char c = peek();
        if (c == '-' && identStart(peek(1))) {
            size_t q = p_ + 1;
            while (q < s_.size() && identChar(s_[q])) ++q;
            auto f = node(MelNode::kFlagWord);
            f->lit = MelValue::ofString(s_.substr(p_, q - p_));
            p_ = q;
            return f;
        }
        if (c == '"' || c == '$' || c == '(' || c == '`' || c == '{' || (c == '<' && peek(1) == '<')) return primary();
        if (std::isdigit((unsigned char)c) || ((c == '-' || c == '.') && (std::isdigit((unsigned char)peek(1)) || peek(1) == '.'))) {
            size_t save = p_;
            NodeP num = number();
            char e = peek();
            if (e == '\0' || std::isspace((unsigned char)e) || e == ';' || e == '}' || e == ')' || e == '`') return num;
            p_ = save;
        }
        size_t q = p_;
        while (q < s_.size() && !std::isspace((unsigned char)s_[q]) && s_[q] != ';' && s_[q] != '`' && s_[q] != '}' && s_[q] != ')')
            ++q;
        // Every word takes at least one character, so that the command's loop always moves on.
        if (q == p_) error(std::string("unexpected '") + s_[p_] + "'");
        auto l = node(MelNode::kLiteral);
        l->lit = MelValue::ofString(s_.substr(p_, q - p_));
        p_ = q;
        return l;
    }

    NodeP number() {
        size_t q = p_;
        bool neg = false;
        if (s_[q] == '-') { neg = true; ++q; }
        bool isFloat = false;
        size_t start = q;
        while (q < s_.size() && (std::isdigit((unsigned char)s_[q]) || s_[q] == '.' ||
                                 ((s_[q] == 'e' || s_[q] == 'E') && q > start) ||
                                 ((s_[q] == '-' || s_[q] == '+') && q > start && (s_[q - 1] == 'e' || s_[q - 1] == 'E')))) {
            if (s_[q] == '.' || s_[q] == 'e' || s_[q] == 'E') isFloat = true;
            ++q;
        }
        std::string t = s_.substr(start, q - start);
        auto n = node(MelNode::kLiteral);
        if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) isFloat = false;
        if (isFloat) n->lit = MelValue::ofFloat((neg ? -1 : 1) * std::strtod(t.c_str(), nullptr));
        else n->lit = MelValue::ofInt((neg ? -1 : 1) * std::strtoll(t.c_str(), nullptr, 0));
        // hexadecimal digits
        if (q < s_.size() && (s_[q] == 'x' || s_[q] == 'X') && t == "0") {
            size_t h = q + 1;
            while (h < s_.size() && std::isxdigit((unsigned char)s_[h])) ++h;
            n->lit = MelValue::ofInt((neg ? -1 : 1) * std::strtoll(s_.substr(q + 1, h - q - 1).c_str(), nullptr, 16));
            q = h;
        }
        p_ = q;
        return n;
    }

    NodeP str() {
        ++p_;
        std::string out;
        while (p_ < s_.size() && s_[p_] != '"') {
            char c = s_[p_++];
            if (c == '\\' && p_ < s_.size()) {
                char e = s_[p_++];
                switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                default: out += e; break;
                }
            } else {
                out += c;
            }
        }
        if (p_ >= s_.size()) error("unterminated string");
        ++p_;
        auto n = node(MelNode::kLiteral);
        n->lit = MelValue::ofString(out);
        return n;
    }

public:
    NodeP expr() { return assignment(); }

private:
    NodeP assignment() {
        Depth guard(*this);
        NodeP l = ternary();
        skipWs();
        for (const char* op : {"+=", "-=", "*=", "/=", "="}) {
            if (s_.compare(p_, std::strlen(op), op) == 0 && !(op[0] == '=' && peek(1) == '=')) {
                if (l->kind != MelNode::kVar) error("cannot assign to this");
                p_ += std::strlen(op);
                auto n = node(MelNode::kAssign);
                n->name = op;
                n->kids.push_back(l);
                n->kids.push_back(assignment());
                return n;
            }
        }
        return l;
    }
    NodeP ternary() {
        NodeP c = binary(0);
        if (eat("?")) {
            auto n = node(MelNode::kTernary);
            n->kids.push_back(c);
            n->kids.push_back(assignment());
            expect(":");
            n->kids.push_back(assignment());
            return n;
        }
        return c;
    }
    NodeP binary(int level) {
        static const std::vector<std::vector<const char*>> ops = {
            {"||"}, {"&&"}, {"==", "!="}, {"<=", ">=", "<", ">"}, {"+", "-"}, {"*", "/", "%", "^"}};
        if (level == (int)ops.size()) return unary();
        // A run of operators of one level is one node, read and evaluated in a loop: long sums
        // and concatenations need no recursion.
        NodeP l = binary(level + 1);
        NodeP chain;
        for (;;) {
            skipWs();
            const char* hit = nullptr;
            for (const char* op : ops[level]) {
                size_t n = std::strlen(op);
                if (s_.compare(p_, n, op) != 0) continue;
                // keep "+=", "<<", ">>" and "++" for their own rules
                char next = peek(n);
                if ((n == 1 && next == '=') || (op[0] == '<' && next == '<') || (op[0] == '>' && next == '>') ||
                    ((op[0] == '+' || op[0] == '-') && n == 1 && next == op[0]))
                    continue;
                hit = op;
                break;
            }
            if (!hit) return chain ? chain : l;
            p_ += std::strlen(hit);
            if (!chain) {
                chain = node(MelNode::kBinary);
                chain->kids.push_back(l);
            }
            chain->ops.push_back(hit);
            chain->kids.push_back(binary(level + 1));
        }
    }
    NodeP unary() {
        Depth guard(*this);
        skipWs();
        // Prefix '!' and '-' gather into one node (applied right to left), so that long runs of
        // them need no recursion.
        std::string prefixes;
        for (;;) {
            skipWs();
            if (peek() == '!' && peek(1) != '=') prefixes += '!';
            else if (peek() == '-' && peek(1) != '-' && peek(1) != '=') prefixes += '-';
            else break;
            ++p_;
        }
        if (!prefixes.empty()) {
            auto n = node(MelNode::kUnary);
            n->name = prefixes;
            n->kids.push_back(prefixOperand());
            return n;
        }
        return prefixOperand();
    }
    NodeP prefixOperand() {
        if (peek() == '+' && peek(1) == '+') {
            p_ += 2;
            auto n = node(MelNode::kIncDec);
            n->name = "++";
            n->prefix = true;
            n->kids.push_back(postfix());
            return n;
        }
        if (peek() == '-' && peek(1) == '-') {
            p_ += 2;
            auto n = node(MelNode::kIncDec);
            n->name = "--";
            n->prefix = true;
            n->kids.push_back(postfix());
            return n;
        }
        return postfix();
    }
    NodeP postfix() {
        NodeP p = primary();
        skipWs();
        if ((peek() == '+' && peek(1) == '+') || (peek() == '-' && peek(1) == '-')) {
            auto n = node(MelNode::kIncDec);
            n->name = peek() == '+' ? "++" : "--";
            p_ += 2;
            n->kids.push_back(p);
            return n;
        }
        return p;
    }
    NodeP primary() {
        Depth guard(*this);
        skipWs();
        char c = peek();
        if (c == '"') {
            NodeP s = str();
            // adjacent string literals do not join in MEL; keep one
            return s;
        }
        if (std::isdigit((unsigned char)c) || (c == '.' && std::isdigit((unsigned char)peek(1)))) return number();
        if (c == '$') {
            ++p_;
            auto v = node(MelNode::kVar);
            v->name = ident();
            if (eat("[")) {
                v->index = expr();
                expect("]");
            }
            // A vector's component: $v.x, $v.y, $v.z.
            char axis = peek(1);
            if (peek() == '.' && (axis == 'x' || axis == 'y' || axis == 'z') && !identChar(peek(2))) {
                p_ += 2;
                auto c = node(MelNode::kComponent);
                c->lit = MelValue::ofInt(axis - 'x');
                c->kids.push_back(v);
                return c;
            }
            return v;
        }
        if (c == '(') {
            ++p_;
            // casts: (int), (float), (string)
            std::string w = peekIdent();
            if (typeOf(w) != MelValue::kNone) {
                size_t save = p_;
                p_ += w.size();
                if (eat(")")) {
                    auto n = node(MelNode::kUnary);
                    n->name = "cast";
                    n->declType = typeOf(w);
                    n->kids.push_back(unary());
                    return n;
                }
                p_ = save;
            }
            NodeP e = expr();
            expect(")");
            return e;
        }
        if (c == '`') {
            ++p_;
            skipWs();
            NodeP n;
            std::string w = peekIdent();
            size_t after = p_ + w.size();
            if (!w.empty() && after < s_.size() && s_[after] == '(') n = primary();
            else n = command(true);
            expect("`");
            return n;
        }
        if (c == '{') {
            ++p_;
            auto n = node(MelNode::kArrayLit);
            skipWs();
            if (!eat("}")) {
                for (;;) {
                    n->kids.push_back(expr());
                    if (eat("}")) break;
                    expect(",");
                }
            }
            return n;
        }
        if (c == '<' && peek(1) == '<') {
            p_ += 2;
            auto n = node(MelNode::kVectorLit);
            for (int i = 0; i < 3; ++i) {
                n->kids.push_back(binary(4));
                if (i < 2) expect(",");
            }
            expect(">>");
            return n;
        }
        if (identStart(c)) {
            std::string name = ident();
            // A procedure in function form may have blanks before its parenthesis: "eval (...)".
            size_t paren = p_;
            while (paren < s_.size() && (s_[paren] == ' ' || s_[paren] == '\t')) ++paren;
            if (paren < s_.size() && s_[paren] == '(') {
                p_ = paren;
                ++p_;
                auto n = node(MelNode::kCall);
                n->name = name;
                skipWs();
                if (!eat(")")) {
                    for (;;) {
                        n->kids.push_back(expr());
                        if (eat(")")) break;
                        expect(",");
                    }
                }
                return n;
            }
            // a bare word inside an expression is a string (as in command arguments)
            auto n = node(MelNode::kLiteral);
            n->lit = MelValue::ofString(name);
            return n;
        }
        error(std::string("unexpected '") + c + "'");
    }

    const std::string& s_;
    std::string file_;
    size_t p_ = 0;
    size_t lineAt_ = 0;
    int lineNo_ = 1;
    int depth_ = 0;

public:
    std::vector<std::shared_ptr<MelProc>> procs;
};

// ====================================================================== interpreter

struct MelRun {
    MelRun(Mel& m, std::string f) : mel(m), file(std::move(f)), where(file) {}

    Mel& mel;
    std::vector<MelFrame*> frames;
    std::string file;
    // The script file and line of the statement that runs (the place an error names).
    std::string where;
    int line = 0;
    enum Flow { kNormal, kReturn, kBreak, kContinue };
    Flow flow = kNormal;
    MelValue returned;
    MelParser* parser = nullptr;

    MelFrame& frame() { return *frames.back(); }

    MelVar* lookup(const std::string& name) {
        MelFrame& f = frame();
        for (auto it = f.scopes.rbegin(); it != f.scopes.rend(); ++it) {
            auto v = it->find(name);
            if (v != it->end()) return &v->second;
        }
        if (f.globalsSeen.count(name) || frames.size() == 1) {
            auto& g = mel.globals_->scopes.front();
            auto v = g.find(name);
            if (v != g.end()) return &v->second;
        }
        return nullptr;
    }

    [[noreturn]] void fail(const std::string& m) { throw MelError(m); }

    // The variable a name reads, which must have been declared.
    MelVar& declared(const std::string& name) {
        MelVar* v = lookup(name);
        if (!v) fail("\"$" + name + "\" is an undeclared variable.");
        return *v;
    }

    // -------------------------------------------------------------- statements
    void step() {
        if (stackLow()) fail(kTooDeep);
        if (mel.stepLimit && ++mel.steps_ > mel.stepLimit) fail("The script ran too long.");
    }

    void exec(const NodeP& n) {
        if (!n) return;
        step();
        line = n->line;
        switch (n->kind) {
        case MelNode::kBlock:
            frame().scopes.emplace_back();
            for (auto& k : n->kids) {
                exec(k);
                if (flow != kNormal) break;
            }
            frame().scopes.pop_back();
            break;
        case MelNode::kExprStmt:
            last = eval(n->kids[0]);
            break;
        case MelNode::kCommand:
        case MelNode::kCall:
            last = eval(n);
            break;
        case MelNode::kDecl:
            for (auto& v : n->kids) declare(v, n->isGlobal);
            break;
        case MelNode::kIf:
            if (eval(n->kids[0]).truth()) exec(n->kids[1]);
            else if (n->kids.size() > 2) exec(n->kids[2]);
            break;
        case MelNode::kWhile:
            while (eval(n->kids[0]).truth()) {
                exec(n->kids[1]);
                if (loopEnd()) break;
            }
            break;
        case MelNode::kDoWhile:
            do {
                exec(n->kids[1]);
                if (loopEnd()) break;
            } while (eval(n->kids[0]).truth());
            break;
        case MelNode::kFor:
            frame().scopes.emplace_back();
            for (execFlat(n->kids[0]); !n->kids[1] || eval(n->kids[1]).truth(); execFlat(n->kids[2])) {
                exec(n->kids[3]);
                if (loopEnd()) break;
            }
            frame().scopes.pop_back();
            break;
        case MelNode::kForIn: {
            MelValue list = eval(n->kids[0]);
            MelVar* v = lookup(n->name);
            for (size_t i = 0; i < list.size(); ++i) {
                MelValue e = element(list, i);
                if (v) v->value = e.convert(v->value.type);
                else frame().scopes.back()[n->name].value = e;
                v = lookup(n->name);
                exec(n->kids[1]);
                if (loopEnd()) break;
            }
            break;
        }
        case MelNode::kSwitch: {
            MelValue v = eval(n->kids[0]);
            bool matched = false;
            for (size_t i = 1; i + 1 < n->kids.size(); i += 2) {
                if (!matched) {
                    if (!n->kids[i]) matched = true;
                    else {
                        MelValue c = eval(n->kids[i]);
                        matched = (c.type == MelValue::kString || v.type == MelValue::kString)
                                      ? c.asString() == v.asString() : c.asFloat() == v.asFloat();
                    }
                }
                if (matched) {
                    exec(n->kids[i + 1]);
                    if (flow == kBreak) { flow = kNormal; break; }
                    if (flow != kNormal) break;
                }
            }
            break;
        }
        case MelNode::kReturn:
            returned = n->kids.empty() ? MelValue() : eval(n->kids[0]);
            flow = kReturn;
            break;
        case MelNode::kBreak: flow = kBreak; break;
        case MelNode::kContinue: flow = kContinue; break;
        case MelNode::kProcDef: {
            auto proc = parser->procs[(size_t)n->lit.i];
            proc->file = file;
            mel.procs_[proc->name] = proc;
            break;
        }
        default:
            last = eval(n);
            break;
        }
    }

    // The init and step parts of a for loop share the loop's scope.
    void execFlat(const NodeP& n) {
        if (!n) return;
        for (auto& k : n->kids) exec(k);
    }

    bool loopEnd() {
        if (flow == kBreak) { flow = kNormal; return true; }
        if (flow == kContinue) { flow = kNormal; return false; }
        return flow == kReturn;
    }

    void declare(const NodeP& v, bool global) {
        MelValue init;
        init.type = v->declType;
        if (v->isArray && v->index) {
            long long want = eval(v->index).asInt();
            if (want < 0 || want >= 10000000) fail("Array size " + std::to_string(want) + " is out of range.");
            size_t n = (size_t)want;
            init = sized(v->declType, n);
        }
        if (!v->kids.empty()) init = eval(v->kids[0]).convert(v->declType);
        if (global) {
            frame().globalsSeen[v->name] = true;
            auto& g = mel.globals_->scopes.front();
            auto it = g.find(v->name);
            // A global keeps its value when it is declared again without an initializer.
            if (it == g.end() || !v->kids.empty()) g[v->name].value = init;
            return;
        }
        frame().scopes.back()[v->name].value = init;
    }

    static MelValue sized(MelValue::Type t, size_t n) {
        MelValue r;
        r.type = t;
        r.ia.resize(t == MelValue::kIntArray ? n : 0);
        r.fa.resize(t == MelValue::kFloatArray ? n : 0);
        r.sa.resize(t == MelValue::kStringArray ? n : 0);
        r.va.resize(t == MelValue::kVectorArray ? n : 0);
        return r;
    }

    static MelValue element(const MelValue& a, size_t i) {
        switch (a.type) {
        case MelValue::kIntArray: return i < a.ia.size() ? MelValue::ofInt(a.ia[i]) : MelValue::ofInt(0);
        case MelValue::kFloatArray: return i < a.fa.size() ? MelValue::ofFloat(a.fa[i]) : MelValue::ofFloat(0);
        case MelValue::kStringArray: return i < a.sa.size() ? MelValue::ofString(a.sa[i]) : MelValue::ofString("");
        case MelValue::kVectorArray: {
            MelValue v;
            v.type = MelValue::kVector;
            if (i < a.va.size()) v.v = a.va[i];
            return v;
        }
        case MelValue::kVector: return MelValue::ofFloat(i < 3 ? a.v[i] : 0.0);
        default: return a;
        }
    }

    static void setElement(MelValue& a, size_t i, const MelValue& v) {
        switch (a.type) {
        case MelValue::kIntArray: if (a.ia.size() <= i) a.ia.resize(i + 1); a.ia[i] = v.asInt(); break;
        case MelValue::kFloatArray: if (a.fa.size() <= i) a.fa.resize(i + 1); a.fa[i] = v.asFloat(); break;
        case MelValue::kStringArray: if (a.sa.size() <= i) a.sa.resize(i + 1); a.sa[i] = v.asString(); break;
        case MelValue::kVectorArray:
            if (a.va.size() <= i) a.va.resize(i + 1);
            a.va[i] = v.convert(MelValue::kVector).v;
            break;
        default: break;
        }
    }

    // -------------------------------------------------------------- expressions
    MelValue last;

    MelValue eval(const NodeP& n) {
        step();
        switch (n->kind) {
        case MelNode::kLiteral:
        case MelNode::kFlagWord: return n->lit;
        case MelNode::kVar: {
            MelVar& v = declared(n->name);
            if (n->index) return element(v.value, (size_t)eval(n->index).asInt());
            return v.value;
        }
        case MelNode::kAssign: return assign(n);
        case MelNode::kIncDec: {
            NodeP target = n->kids[0];
            MelValue old = eval(target);
            MelValue nv = old.type == MelValue::kFloat ? MelValue::ofFloat(old.f + (n->name == "++" ? 1 : -1))
                                                       : MelValue::ofInt(wrapAdd(old.asInt(), n->name == "++" ? 1 : -1));
            store(target, nv);
            return n->prefix ? nv : old;
        }
        case MelNode::kUnary: {
            MelValue v = eval(n->kids[0]);
            if (n->name == "cast") return v.convert(n->declType);
            for (auto op = n->name.rbegin(); op != n->name.rend(); ++op) {
                if (*op == '!') v = MelValue::ofInt(v.truth() ? 0 : 1);
                else if (v.type == MelValue::kInt) v = MelValue::ofInt(wrapNeg(v.i));
                else if (v.type == MelValue::kVector) v = MelValue::ofVector(-v.v[0], -v.v[1], -v.v[2]);
                else v = MelValue::ofFloat(-v.asFloat());
            }
            return v;
        }
        case MelNode::kTernary: return eval(n->kids[0]).truth() ? eval(n->kids[1]) : eval(n->kids[2]);
        case MelNode::kComponent: {
            MelValue v = eval(n->kids[0]);
            if (v.type != MelValue::kVector) fail("Only a vector has the components .x, .y and .z.");
            return MelValue::ofFloat(v.v[(size_t)n->lit.i]);
        }
        case MelNode::kBinary: return binary(n);
        case MelNode::kArrayLit: {
            MelValue r;
            std::vector<MelValue> items;
            for (auto& k : n->kids) items.push_back(eval(k));
            MelValue::Type t = MelValue::kIntArray;
            for (auto& i : items) {
                if (i.type == MelValue::kString) t = MelValue::kStringArray;
                else if (i.type == MelValue::kFloat && t == MelValue::kIntArray) t = MelValue::kFloatArray;
                else if (i.type == MelValue::kVector && t != MelValue::kStringArray) t = MelValue::kVectorArray;
            }
            if (items.empty()) t = MelValue::kStringArray;
            r.type = t;
            for (size_t i = 0; i < items.size(); ++i) setElement(r, i, items[i]);
            return r;
        }
        case MelNode::kVectorLit:
            return MelValue::ofVector(eval(n->kids[0]).asFloat(), eval(n->kids[1]).asFloat(), eval(n->kids[2]).asFloat());
        case MelNode::kCommand:
        case MelNode::kCall: {
            if (n->name == "catch" || n->name == "catchQuiet") return catchCall(n);
            if (n->name == "tokenize" || n->name == "clear") return outParamCall(n);
            // size() of a variable reads its length where it lies: a loop bounded by size($a)
            // would otherwise copy the whole array at every step.
            if (n->name == "size" && n->kids.size() == 1 && n->kids[0]->kind == MelNode::kVar && !n->kids[0]->index &&
                !mel.procs_.count(n->name) && mel.builtins_.count(n->name)) {
                step();
                return MelValue::ofInt(declared(n->kids[0]->name).value.sizeAnswer());
            }
            std::vector<MelValue> args;
            for (auto& k : n->kids) args.push_back(eval(k));
            // A procedure works on the caller's arrays: an array variable passed whole takes what
            // the procedure leaves in its parameter, also when the procedure fails. The variables
            // are looked up again afterwards, as the call may have moved them.
            std::vector<MelValue> back(args.size());
            const auto handBack = [&] {
                for (size_t i = 0; i < back.size(); ++i) {
                    const NodeP& k = n->kids[i];
                    if (back[i].type == MelValue::kNone || k->kind != MelNode::kVar || k->index) continue;
                    MelVar* v = lookup(k->name);
                    if (v && v->value.type == back[i].type) v->value = std::move(back[i]);
                }
            };
            try {
                MelValue r = invoke(n->name, args, n->kind == MelNode::kCommand, &back);
                handBack();
                return r;
            } catch (...) {
                handBack();
                throw;
            }
        }
        default:
            fail("cannot evaluate this statement as a value");
        }
    }

    // catch(statement): 1 when it failed (its error is still shown), 0 otherwise.
    MelValue catchCall(const NodeP& n) {
        try {
            for (auto& k : n->kids) eval(k);
        } catch (const MelError& e) {
            if (n->name == "catch" && *e.what()) mel.host().display(JournalEntry::kError, e.what());
            return MelValue::ofInt(1);
        }
        return MelValue::ofInt(0);
    }

    // The built-ins that write into an array variable given as their last argument.
    MelValue outParamCall(const NodeP& n) {
        if (n->kids.empty() || n->kids.back()->kind != MelNode::kVar || n->kids.back()->index)
            fail(n->name + ": the last argument must be an array variable.");
        NodeP target = n->kids.back();
        MelValue result;
        if (n->name == "clear") {
            MelVar& v = declared(target->name);
            MelValue empty;
            empty.type = v.value.type;
            v.value = empty;
            return MelValue::ofInt(0);
        }
        if (n->kids.size() < 2 || n->kids.size() > 3) fail("tokenize: Wrong number of arguments.");
        std::string text = eval(n->kids[0]).asString();
        std::string delims = n->kids.size() == 3 ? eval(n->kids[1]).asString() : std::string(" ");
        std::vector<std::string> parts;
        std::string cur;
        for (char c : text) {
            if (delims.find(c) != std::string::npos) {
                if (!cur.empty()) parts.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        if (!cur.empty()) parts.push_back(cur);
        MelVar* v = lookup(target->name);
        if (!v) {
            frame().scopes.back()[target->name].value = MelValue::ofStrings({});
            v = lookup(target->name);
        }
        v->value = MelValue::ofStrings(parts).convert(v->value.type == MelValue::kNone ? MelValue::kStringArray : v->value.type);
        return MelValue::ofInt((long long)parts.size());
    }

    void store(const NodeP& target, const MelValue& v) {
        MelVar* var = lookup(target->name);
        if (!var) {
            // Assigning an undeclared variable declares it with the value's type.
            frame().scopes.back()[target->name].value = target->index ? sized(MelValue::kNone, 0) : v;
            var = lookup(target->name);
            if (target->index) var->value.type = v.type == MelValue::kString ? MelValue::kStringArray
                                                 : v.type == MelValue::kFloat ? MelValue::kFloatArray
                                                 : v.type == MelValue::kVector ? MelValue::kVectorArray : MelValue::kIntArray;
        }
        if (target->index) {
            long long i = eval(target->index).asInt();
            // MEL arrays grow to the index written; a wild index must not take all memory.
            if (i < 0 || i >= 10000000) fail("Array index " + std::to_string(i) + " is out of range.");
            setElement(var->value, (size_t)i, v);
            return;
        }
        MelValue::Type t = var->value.type;
        var->value = t == MelValue::kNone ? v : v.convert(t);
    }

    MelValue assign(const NodeP& n) {
        MelValue v = eval(n->kids[1]);
        // A string variable grown by += (a report built a value at a time) grows in place rather
        // than being copied out, joined and copied back at every step.
        if (n->name == "+=" && !n->kids[0]->index) {
            MelVar* var = lookup(n->kids[0]->name);
            if (var && var->value.type == MelValue::kString) {
                append(var->value.s, v.asString());
                return var->value;
            }
        }
        if (n->name != "=") {
            MelValue cur = eval(n->kids[0]);
            std::string op(1, n->name[0]);
            v = arith(op, cur, v);
        }
        store(n->kids[0], v);
        return eval(n->kids[0]);
    }

    // A chain of operators of one level, folded from the left.
    MelValue binary(const NodeP& n) {
        MelValue acc = eval(n->kids[0]);
        for (size_t i = 0; i < n->ops.size(); ++i) {
            const std::string op = n->ops[i];
            const NodeP& rhs = n->kids[i + 1];
            if (op == "&&") {
                acc = MelValue::ofInt(acc.truth() && eval(rhs).truth());
                continue;
            }
            if (op == "||") {
                acc = MelValue::ofInt(acc.truth() || eval(rhs).truth());
                continue;
            }
            MelValue b = eval(rhs);
            // A concatenation grows its string in place: a long chain costs its length, not its square.
            if (op == "+" && (acc.type == MelValue::kString || b.type == MelValue::kString)) {
                if (acc.type != MelValue::kString) acc = MelValue::ofString(acc.asString());
                append(acc.s, b.asString());
                continue;
            }
            acc = binaryOp(op, acc, b);
        }
        return acc;
    }

    void append(std::string& to, const std::string& tail) {
        if (to.size() + tail.size() > kMaxString)
            fail("Out of memory: the string would be longer than " + std::to_string(kMaxString) + " bytes.");
        to += tail;
    }

    MelValue binaryOp(const std::string& op, const MelValue& a, const MelValue& b) {
        if (op == "==" || op == "!=") {
            bool eq;
            if (a.type == MelValue::kString || b.type == MelValue::kString) eq = a.asString() == b.asString();
            else if (a.type == MelValue::kVector || b.type == MelValue::kVector)
                eq = a.convert(MelValue::kVector).v == b.convert(MelValue::kVector).v;
            else eq = a.asFloat() == b.asFloat();
            return MelValue::ofInt(op == "==" ? eq : !eq);
        }
        if (op == "<") return MelValue::ofInt(a.asFloat() < b.asFloat());
        if (op == ">") return MelValue::ofInt(a.asFloat() > b.asFloat());
        if (op == "<=") return MelValue::ofInt(a.asFloat() <= b.asFloat());
        if (op == ">=") return MelValue::ofInt(a.asFloat() >= b.asFloat());
        return arith(op, a, b);
    }

    MelValue arith(const std::string& op, const MelValue& a, const MelValue& b) {
        if (op == "+" && (a.type == MelValue::kString || b.type == MelValue::kString)) {
            MelValue r = MelValue::ofString(a.asString());
            append(r.s, b.asString());
            return r;
        }
        if (a.type == MelValue::kVector || b.type == MelValue::kVector) {
            auto x = a.convert(MelValue::kVector).v, y = b.convert(MelValue::kVector).v;
            if (op == "+") return MelValue::ofVector(x[0] + y[0], x[1] + y[1], x[2] + y[2]);
            if (op == "-") return MelValue::ofVector(x[0] - y[0], x[1] - y[1], x[2] - y[2]);
            if (op == "*") {
                if (a.type == MelValue::kVector && b.type == MelValue::kVector)
                    return MelValue::ofFloat(x[0] * y[0] + x[1] * y[1] + x[2] * y[2]);
                return MelValue::ofVector(x[0] * y[0], x[1] * y[1], x[2] * y[2]);
            }
            if (op == "^")
                return MelValue::ofVector(x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]);
            if (op == "/") return MelValue::ofVector(x[0] / y[0], x[1] / y[1], x[2] / y[2]);
        }
        bool ints = a.type == MelValue::kInt && b.type == MelValue::kInt;
        if (ints) {
            long long x = a.i, y = b.i;
            if (op == "+") return MelValue::ofInt(wrapAdd(x, y));
            if (op == "-") return MelValue::ofInt(wrapSub(x, y));
            if (op == "*") return MelValue::ofInt(wrapMul(x, y));
            if (op == "/" || op == "%") {
                if (y == 0) fail("Divide by zero.");
                // The one quotient that does not fit wraps, as the other operations do.
                if (y == -1) return MelValue::ofInt(op == "/" ? wrapNeg(x) : 0);
                return MelValue::ofInt(op == "/" ? x / y : x % y);
            }
        }
        double x = a.asFloat(), y = b.asFloat();
        if (op == "+") return MelValue::ofFloat(x + y);
        if (op == "-") return MelValue::ofFloat(x - y);
        if (op == "*") return MelValue::ofFloat(x * y);
        if (op == "/") return MelValue::ofFloat(x / y);
        if (op == "%") return MelValue::ofFloat(std::fmod(x, y));
        fail("bad operator " + op);
    }

    // -------------------------------------------------------------- calls
    MelValue invoke(const std::string& name, const std::vector<MelValue>& args, bool commandSyntax,
                    std::vector<MelValue>* arrays = nullptr) {
        auto proc = mel.procs_.find(name);
        if (proc != mel.procs_.end()) return callProc(*proc->second, args, arrays);
        auto b = mel.builtins_.find(name);
        if (b != mel.builtins_.end()) {
            MelValue result;
            MStatus st = b->second(mel, args, result);
            if (!st) throw MelError(std::string());   // the built-in reported its error
            return result;
        }
        Host& h = mel.host();
        if (const CommandType* t = h.commands().find(name)) {
            std::vector<std::string> words;
            for (auto& a : args)
                for (auto& w : a.isArray() ? a.asStrings() : std::vector<std::string>{a.asString()}) words.push_back(w);
            size_t errorsBefore = countErrors();
            MelValue result;
            MStatus st = h.commands().run(*t, words, result);
            if (!st) {
                if (countErrors() == errorsBefore) fail("Command \"" + name + "\" failed.");
                throw MelError(std::string());
            }
            return result;
        }
        // A procedure not yet known may live in "<name>.mel" on the script path.
        std::string file = mel.findScript(name);
        if (!file.empty()) {
            MelValue ignored;
            if (!mel.executeFile(file, ignored)) throw MelError(std::string());
            auto loaded = mel.procs_.find(name);
            if (loaded != mel.procs_.end()) return callProc(*loaded->second, args, arrays);
        }
        fail("Cannot find procedure \"" + name + "\".");
    }

    size_t countErrors() {
        size_t n = 0;
        for (auto& e : mel.host().journal()) n += e.kind == JournalEntry::kError;
        return n;
    }

    // Arrays are passed by reference: `arrays` (one slot per argument) receives the final value of
    // every array parameter, for the caller to hand back. Scalars are passed by value.
    MelValue callProc(MelProc& p, const std::vector<MelValue>& args, std::vector<MelValue>* arrays = nullptr) {
        if (args.size() != p.params.size())
            fail("Wrong number of arguments on call to " + p.name + ".");
        if (frames.size() > 200) fail("MEL procedures nest too deep (" + p.name + ").");
        MelFrame f;
        for (size_t i = 0; i < args.size(); ++i) f.scopes.back()[p.params[i].name].value = args[i].convert(p.params[i].type);
        const auto handBack = [&] {
            for (size_t i = 0; arrays && i < arrays->size() && i < p.params.size(); ++i) {
                MelValue& param = f.scopes.front()[p.params[i].name].value;
                if (param.isArray() && args[i].isArray()) (*arrays)[i] = param;
            }
        };
        frames.push_back(&f);
        Flow saved = flow;
        flow = kNormal;
        returned = MelValue();
        std::string savedWhere = where;
        int savedLine = line;
        where = p.file;
        try {
            exec(p.body);
        } catch (...) {
            // The place stays the failing statement's, for the error; what the procedure did to
            // the caller's arrays before it failed stays done.
            handBack();
            frames.pop_back();
            flow = saved;
            throw;
        }
        handBack();
        frames.pop_back();
        where = savedWhere;
        line = savedLine;
        MelValue r = flow == kReturn ? returned : MelValue();
        flow = saved;
        return p.ret == MelValue::kNone ? r : r.convert(p.ret);
    }
};

// ====================================================================== Mel

Mel::Mel(Host& host) : host_(host), globals_(std::make_unique<MelFrame>()) {
    registerBuiltins(*this);
    // Globals that the host's own user interface defines and scripts refer to.
    globals_->scopes.front()["gPlayBackSlider"].value = MelValue::ofString("timeControl1");
    globals_->scopes.front()["gMainWindow"].value = MelValue::ofString("RezeWindow");
}
Mel::~Mel() = default;

void Mel::addBuiltin(const std::string& name, Builtin fn) { builtins_[name] = std::move(fn); }

bool Mel::parses(const std::string& text, std::string* error) {
    try {
        MelParser parser(text, std::string());
        parser.parseAll();
    } catch (const MelError& e) {
        if (error) *error = e.what();
        return false;
    }
    return true;
}

std::vector<std::string> Mel::builtinNames() const {
    std::vector<std::string> names;
    for (auto& b : builtins_) names.push_back(b.first);
    std::sort(names.begin(), names.end());
    return names;
}

MStatus Mel::fail(const std::string& message) {
    if (!message.empty()) host_.display(JournalEntry::kError, message);
    return MStatus(MStatus::kFailure, message);
}

std::string Mel::whatIs(const std::string& name) const {
    if (!name.empty() && name[0] == '$') {
        auto& g = globals_->scopes.front();
        auto it = g.find(name.substr(1));
        if (it != g.end()) return std::string(melTypeName(it->second.value.type)) + " variable";
        return "Unknown";
    }
    auto p = procs_.find(name);
    if (p != procs_.end())
        return p->second->file.empty() ? "Mel procedure entered interactively."
                                       : "Mel procedure found in: " + p->second->file;
    if (builtins_.count(name) || host_.commands().find(name)) return "Command";
    std::string file = findScript(name);
    if (!file.empty()) return "Script found in: " + file;
    return "Unknown";
}

std::string Mel::findScript(const std::string& name) const {
    if (name.empty() || name.find('/') != std::string::npos) return std::string();
    std::vector<std::string> dirs;
    const char* path = std::getenv("REZE_SCRIPT_PATH");
    std::string all = path ? path : "";
    for (size_t start = 0; start <= all.size();) {
        size_t colon = all.find(':', start);
        std::string d = all.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!d.empty()) dirs.push_back(d);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    dirs.push_back(host_.userDir + "scripts");
    for (auto& d : dirs) {
        std::string f = d + "/" + name + ".mel";
        if (notARegularFile(f)) continue;
        std::ifstream in(f);
        if (in) return f;
    }
    return std::string();
}

static MStatus runText(Mel& mel, Host& host, MelFrame* globals, const std::string& text, const std::string& file,
                       MelValue& result, bool undoEnabled, int& depth) {
    if (depth > 64) return mel.fail("MEL runs nest too deep.");
    if (!undoEnabled) ++host.commands().undoOff;
    ++depth;
    MStatus st;
    size_t scopes = globals->scopes.size();
    MelRun run(mel, file);
    // Errors of a script file name the file and line of the statement that failed.
    auto located = [&](const std::string& message) {
        if (run.where.empty()) return message;
        std::string at = run.where + " line " + std::to_string(run.line);
        return message.empty() ? "Error while running " + at + "." : at + ": " + message;
    };
    try {
        MelParser parser(text, file);
        NodeP root = parser.parseAll();
        run.parser = &parser;
        // Statements at the top level see and make globals. The procedures of a text exist
        // before any of its statements runs.
        run.frames.push_back(globals);
        for (auto& k : root->kids)
            if (k->kind == MelNode::kProcDef) run.exec(k);
        for (auto& k : root->kids) {
            if (k->kind == MelNode::kProcDef) continue;
            run.exec(k);
            if (run.flow != MelRun::kNormal) break;
        }
        result = run.last;
    } catch (const MelError& e) {
        bool syntax = run.line == 0;
        st = mel.fail(syntax ? std::string(e.what()) : located(e.what()));
        if (st == MStatus::kSuccess) st = MStatus::kFailure;
        globals->scopes.resize(scopes);
    } catch (const std::bad_alloc&) {
        // A script that asks for more memory than there is fails; the host goes on.
        st = mel.fail(located("Out of memory."));
        globals->scopes.resize(scopes);
    } catch (const std::length_error&) {
        st = mel.fail(located("Out of memory."));
        globals->scopes.resize(scopes);
    }
    --depth;
    if (!undoEnabled) --host.commands().undoOff;
    return st;
}

MStatus Mel::execute(const std::string& text, MelValue& result, bool undoEnabled) {
    host_.journalMel(text);
    ++runs_;
    result = MelValue();
    if (depth_ == 0) steps_ = 0;
    return runText(*this, host_, globals_.get(), text, std::string(), result, undoEnabled, depth_);
}

MStatus Mel::executeFile(const std::string& path, MelValue& result) {
    // A folder opens as a stream of nothing, a pipe waits for a writer: only a readable regular
    // file is a script.
    if (::access(path.c_str(), F_OK) != 0 || notARegularFile(path))
        return fail("Cannot open file \"" + path + "\": it is not a readable file.");
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("Cannot open file \"" + path + "\".");
    std::stringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return fail("Cannot read file \"" + path + "\".");
    host_.journalMel("source \"" + path + "\"");
    if (depth_ == 0) steps_ = 0;
    return runText(*this, host_, globals_.get(), ss.str(), path, result, true, depth_);
}

}  // namespace reze
