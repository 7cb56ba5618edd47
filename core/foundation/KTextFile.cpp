#include "core/foundation/KTextFile.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/foundation/KRegularFile.h"

namespace DorvantaSDK {

namespace {
const char* kNumPatternsTag = "num_patterns";
const char* kPatternTag = "pattern";
const char* kMissingField = "###";

const char* kCloseTag = "[/pattern]";
const char* kOpenTag = "[pattern]";
// A record split by blanks is looked for up to this many tokens before its closing tag.
const int kSplitTokensMax = 64;

char* CopyText(const std::string& text)
{
    char* p = static_cast<char*>(std::malloc(text.size() + 1));
    if (p) std::memcpy(p, text.c_str(), text.size() + 1);
    return p;
}

// A field is written as it is unless reading it back as a bare token would give something else:
// an empty text, one with white space, one that begins with a quote or a bracket (a tag), or the
// absent-field mark itself. Those are quoted, with quotes and backslashes escaped.
std::string FieldText(const char* text)
{
    if (!text) return kMissingField;
    const std::string field = text;
    bool bare = !field.empty() && field[0] != '"' && field[0] != '[' && field != kMissingField;
    for (char ch : field)
        if (std::isspace(static_cast<unsigned char>(ch))) bare = false;
    if (bare) return field;
    std::string quoted = "\"";
    for (char ch : field) {
        if (ch == '"' || ch == '\\') quoted += '\\';
        quoted += ch;
    }
    return quoted + "\"";
}

// The fields of a record that a writer without quoting split at its blanks: the writer always put
// the absent-field mark second, so the tokens before the first mark (from the second token on)
// are the name and those after it the file. False when the tokens do not have that shape.
bool JoinSplitRecord(const std::vector<std::string>& tokens, std::string (&fields)[3], bool (&absent)[3])
{
    size_t mark = 1;
    while (mark < tokens.size() && tokens[mark] != kMissingField) ++mark;
    if (mark + 1 >= tokens.size()) return false;
    auto join = [&tokens](size_t from, size_t to) {
        std::string text = tokens[from];
        for (size_t i = from + 1; i < to; ++i) text += " " + tokens[i];
        return text;
    };
    fields[0] = join(0, mark);
    fields[1].clear();
    fields[2] = join(mark + 1, tokens.size());
    absent[0] = fields[0] == kMissingField;
    absent[1] = true;
    absent[2] = false;
    return fields[0].size() <= KTextFile::kFieldTokenMax && fields[2].size() <= KTextFile::kFieldTokenMax;
}
}  // namespace

KTextFile::KTextFile() : m_file(nullptr) {}

KTextFile::KTextFile(const char* path, const char* mode) : m_file(nullptr)
{
    Open(path, mode);
}

KTextFile::~KTextFile()
{
    Close();
}

bool KTextFile::Open(const char* path, const char* mode)
{
    Close();
    if (!path || !mode || (mode[0] == 'r' && KIsNotARegularFile(path))) return false;
    m_file = std::fopen(path, mode);
    m_line = 1;
    return m_file != nullptr;
}

void KTextFile::Close()
{
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
}

bool KTextFile::WriteString(const char* text)
{
    if (!m_file) return true;
    int n = std::fprintf(m_file, "%s", text ? text : "");
    if (n > 0) std::fflush(m_file);
    return n >= 0;
}

bool KTextFile::WriteNumPatterns(int n)
{
    if (!m_file) return true;
    return std::fprintf(m_file, "[%s] %i [/%s] \n", kNumPatternsTag, n, kNumPatternsTag) >= 0;
}

bool KTextFile::WritePattern(const char* a, const char* b, const char* c)
{
    if (!m_file) return true;
    return std::fprintf(m_file, "[%s] %s %s %s [/%s] \n", kPatternTag, FieldText(a).c_str(), FieldText(b).c_str(),
                        FieldText(c).c_str(), kPatternTag) >= 0;
}

int KTextFile::Next()
{
    const int ch = std::fgetc(m_file);
    if (ch == '\n') ++m_line;
    return ch;
}

bool KTextFile::SkipSpace()
{
    int ch;
    do {
        ch = Next();
    } while (ch != EOF && std::isspace(ch));
    if (ch == EOF) return false;
    std::ungetc(ch, m_file);
    return true;
}

int KTextFile::ReadToken(char* buf, int maxLen)
{
    if (!m_file) return 0;
    int ch;
    do {
        ch = Next();
    } while (ch != EOF && std::isspace(ch));
    if (ch == EOF) return 0;
    m_tokenLine = m_line;
    int len = 0;
    bool tooLong = false;
    while (ch != EOF && !std::isspace(ch)) {
        if (len < maxLen)
            buf[len++] = static_cast<char>(ch);
        else
            tooLong = true;
        ch = Next();
    }
    buf[len] = 0;
    return tooLong ? -1 : 1;
}

int KTextFile::ReadNumPatterns(int& n)
{
    if (!m_file) return 0;
    char tag[kTagTokenMax + 1];
    if (ReadToken(tag, kTagTokenMax) != 1) return 0;
    if (std::strcmp(tag, "[num_patterns]") != 0) return -1;
    char num[kObjTokenMax + 1];
    n = 0;
    int rc = ReadToken(num, kObjTokenMax);
    if (rc == 0) return 0;
    if (rc == 1) {
        char* end = nullptr;
        errno = 0;
        long v = std::strtol(num, &end, 10);
        if (end != num && errno == 0 && v >= INT_MIN && v <= INT_MAX) n = static_cast<int>(v);
    }
    char close[kTagTokenMax + 1];
    return ReadToken(close, kTagTokenMax) == 1 ? 1 : 0;
}

int KTextFile::ReadField(std::string& field, bool& absent, bool* quoted)
{
    if (!m_file || !SkipSpace()) return 0;
    m_tokenLine = m_line;
    field.clear();
    int ch = Next();
    if (quoted) *quoted = ch == '"';
    if (ch != '"') {
        std::ungetc(ch, m_file);
        char buf[kFieldTokenMax + 1];
        const int rc = ReadToken(buf, kFieldTokenMax);
        if (rc != 1) return rc;
        field = buf;
        absent = field == kMissingField;
        return 1;
    }
    // A quoted field runs to the next quote that no backslash escapes.
    bool tooLong = false;
    for (ch = Next(); ch != '"'; ch = Next()) {
        if (ch == '\\') ch = Next();
        if (ch == EOF) return 0;
        if (field.size() < kFieldTokenMax) field += static_cast<char>(ch);
        else tooLong = true;
    }
    absent = false;
    return tooLong ? -1 : 1;
}

int KTextFile::ReadPattern(char*& a, char*& b, char*& c)
{
    if (!m_file) return 0;
    char tag[kTagTokenMax + 1];
    if (ReadToken(tag, kTagTokenMax) != 1) return 0;
    if (std::strcmp(tag, kOpenTag) != 0) return -1;
    std::string fields[3];
    bool absent[3] = {false, false, false};
    bool quoted = false;
    for (int i = 0; i < 3; ++i) {
        bool thisQuoted = false;
        if (ReadField(fields[i], absent[i], &thisQuoted) != 1) return 0;
        quoted = quoted || thisQuoted;
    }
    char close[kFieldTokenMax + 1];
    if (ReadToken(close, kFieldTokenMax) != 1) return 0;
    // The closing token is not checked, except that a record written without quoting by a name or
    // file with blanks in it is read whole: the tokens up to its closing tag, when they come
    // before the next record, are joined again. Otherwise the record reads as its first three
    // fields, as it always has.
    if (std::strcmp(close, kCloseTag) != 0 && !quoted) {
        const long from = std::ftell(m_file);
        const int fromLine = m_line;
        std::vector<std::string> tokens = {fields[0], fields[1], fields[2], close};
        bool closed = false;
        char token[kFieldTokenMax + 1];
        while (!closed && tokens.size() < kSplitTokensMax && ReadToken(token, kFieldTokenMax) == 1 &&
               std::strcmp(token, kOpenTag) != 0) {
            closed = std::strcmp(token, kCloseTag) == 0;
            if (!closed) tokens.push_back(token);
        }
        std::string joined[3];
        bool joinedAbsent[3];
        if (closed && JoinSplitRecord(tokens, joined, joinedAbsent)) {
            for (int i = 0; i < 3; ++i) {
                fields[i] = joined[i];
                absent[i] = joinedAbsent[i];
            }
        } else if (from < 0 || std::fseek(m_file, from, SEEK_SET) != 0) {
            return 0;
        } else {
            m_line = fromLine;
        }
    }
    a = absent[0] ? nullptr : CopyText(fields[0]);
    b = absent[1] ? nullptr : CopyText(fields[1]);
    c = absent[2] ? nullptr : CopyText(fields[2]);
    return 1;
}

int KTextFile::ReadObjVertices(std::vector<float>& xs, std::vector<float>& ys, std::vector<float>& zs,
                               int* badLine)
{
    if (badLine) *badLine = 0;
    if (!m_file) return 0;
    std::rewind(m_file);
    m_line = 1;
    char token[kObjTokenMax + 1];
    int rc;
    while ((rc = ReadToken(token, kObjTokenMax)) != 0) {
        if (rc != 1 || std::strcmp(token, "v") != 0) continue;
        // Numbers are read with the C library so that a record with fewer
        // than three leaves the next token (perhaps another "v") unread.
        // The white space before each is passed here, where lines are
        // counted: the library stops at the first character past a number.
        const int line = m_tokenLine;
        float p[3];
        int read = 0;
        while (read < 3 && SkipSpace() && std::fscanf(m_file, "%f", &p[read]) == 1) ++read;
        if (read < 3) continue;
        // "nan", "inf" and a number past a float's range (read as an
        // infinity) are no place for a vertex.
        if (badLine && !*badLine && !(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])))
            *badLine = line;
        xs.push_back(p[0]);
        ys.push_back(p[1]);
        zs.push_back(p[2]);
    }
    return 0;
}

}  // namespace DorvantaSDK
