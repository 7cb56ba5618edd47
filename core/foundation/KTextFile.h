#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace DorvantaSDK {

// A thin wrapper of a C stream: the log file, the pattern list files and
// the vertex reader of OBJ files. Writes to a file that is not open report
// success, so logging never fails when the log could not be opened.
// Readers take whitespace-separated tokens of bounded length; a token
// longer than its bound is a failed read (it is consumed, never stored).
class KTextFile {
public:
    enum {
        kTagTokenMax = 19,    // "[num_patterns]", "[pattern]", closing tags
        kFieldTokenMax = 299, // pattern fields
        kObjTokenMax = 49,    // OBJ tokens
    };

    KTextFile();
    KTextFile(const char* path, const char* mode);
    ~KTextFile();
    KTextFile(const KTextFile&) = delete;
    KTextFile& operator=(const KTextFile&) = delete;

    // Closes any open stream, then opens path with a C mode string. A path opened for reading
    // that names a pipe, a device or a folder is not opened (KIsNotARegularFile).
    bool Open(const char* path, const char* mode);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }
    bool IsNotOpen() const { return m_file == nullptr; }
    FILE* GetStream() const { return m_file; }

    // Writes the text and flushes; true when written or when not open.
    bool WriteString(const char* text);
    // "[num_patterns] %i [/num_patterns] \n"
    bool WriteNumPatterns(int n);
    // "[pattern] %s %s %s [/pattern] \n", "###" for a null text. A text that
    // would not read back as one bare token (empty, with white space, starting
    // with a quote or "[", or "###" itself) is written in double quotes, with
    // quotes and backslashes in it escaped by a backslash.
    bool WritePattern(const char* a, const char* b, const char* c);

    // 1 on success; 0 when not open or a token is missing (or too long);
    // -1 when the opening tag differs. n is 0 when the number did not parse.
    int ReadNumPatterns(int& n);
    // 1 with three malloc'd fields (null for a bare "###") owned by the
    // caller; 0 when not open or a token is missing (or too long); -1 when
    // the opening tag differs. The fields are set only on success. A field
    // is a bare token or a quoted text as WritePattern writes it; a record
    // that an unquoting writer split at blanks ("[pattern] my dots ### my
    // dots.png [/pattern]") is read whole.
    int ReadPattern(char*& a, char*& b, char*& c);
    // Rewinds and appends x, y, z of every "v" record that has three
    // numbers; every other token is passed over. Returns 0. When
    // `badLine` is given it is set to the line (counted from 1) of the
    // first such record with a number no float holds as a finite value
    // (not a number, an infinity, 1e39), or to 0 when there is none.
    int ReadObjVertices(std::vector<float>& xs, std::vector<float>& ys, std::vector<float>& zs,
                        int* badLine = nullptr);

    // Reads the next whitespace-separated token into buf (at most maxLen
    // characters plus the NUL). 1 read, 0 end of file, -1 too long.
    int ReadToken(char* buf, int maxLen);
    // Reads the next pattern field, bare or quoted (at most kFieldTokenMax
    // characters once unescaped); `absent` is set for a bare "###" and
    // `quoted`, when given, for a quoted field. 1 read, 0 end of file (or an
    // unclosed quote), -1 too long.
    int ReadField(std::string& field, bool& absent, bool* quoted = nullptr);

private:
    // The next character, counting the lines passed.
    int Next();
    // Passes over white space; false at the end of the file.
    bool SkipSpace();

    FILE* m_file;
    int m_line = 1;       // the line the stream is on
    int m_tokenLine = 1;  // the line of the last token read
};

}  // namespace DorvantaSDK
