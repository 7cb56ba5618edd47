#include "core/foundation/KTextFile.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/foundation/KRegularFile.h"

namespace DorvantaSDK {

namespace {
const char* kNumPatternsTag = "num_patterns";
const char* kPatternTag = "pattern";
const char* kMissingField = "###";

char* CopyField(const char* field)
{
    if (std::strcmp(field, kMissingField) == 0) return nullptr;
    size_t n = std::strlen(field) + 1;
    char* p = static_cast<char*>(std::malloc(n));
    if (p) std::memcpy(p, field, n);
    return p;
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
    return std::fprintf(m_file, "[%s] %s %s %s [/%s] \n", kPatternTag, a ? a : kMissingField,
                        b ? b : kMissingField, c ? c : kMissingField, kPatternTag) >= 0;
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

int KTextFile::ReadPattern(char*& a, char*& b, char*& c)
{
    if (!m_file) return 0;
    char tag[kTagTokenMax + 1];
    if (ReadToken(tag, kTagTokenMax) != 1) return 0;
    if (std::strcmp(tag, "[pattern]") != 0) return -1;
    char fields[3][kFieldTokenMax + 1];
    for (auto& field : fields)
        if (ReadToken(field, kFieldTokenMax) != 1) return 0;
    char close[kTagTokenMax + 1];
    if (ReadToken(close, kTagTokenMax) != 1) return 0;
    a = CopyField(fields[0]);
    b = CopyField(fields[1]);
    c = CopyField(fields[2]);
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
