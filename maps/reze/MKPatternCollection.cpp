// The host pattern collection: selection hand-over and the pattern list files.
#include "maps/reze/MKPatternCollection.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <reze/MGlobal.h>
#include <reze/MString.h>
#include <reze/MStringArray.h>

#include "core/engine/KNode.h"
#include "maps/core/KProgressCallback.h"
#include "core/foundation/KTextFile.h"
#include "maps/reze/MKPattern.h"
#include "reze/util/MorvekFiles.h"

using namespace DorvantaSDK;

namespace {

// The node's progress window for the span of a list read; none without a
// node.
class Progress {
public:
    explicit Progress(KNode* owner) : m_cb(owner ? owner->createProgressCallback() : nullptr)
    {
        if (m_cb) m_cb->Begin();
    }
    ~Progress()
    {
        if (m_cb) {
            m_cb->End();
            delete m_cb;
        }
    }
    void Set(float p)
    {
        if (m_cb) m_cb->SetProgress(p);
    }

private:
    KProgressCallback* m_cb;
};

struct Fields {
    char* name = nullptr;
    char* second = nullptr;
    char* file = nullptr;
    ~Fields()
    {
        std::free(name);
        std::free(second);
        std::free(file);
    }
};

}  // namespace

MKPatternCollection::MKPatternCollection(KNode* owner) : KPatternCollection(owner) {}

MKPatternCollection::~MKPatternCollection() = default;

bool MKPatternCollection::Select(int index)
{
    KPattern* before = GetSelected();
    const int beforeIndex = GetSelectedIndex();
    if ((index == -1 || index != beforeIndex) && before) static_cast<MKPattern*>(before)->ReleaseTexture();
    if (!KPatternCollection::Select(index)) return false;
    KPattern* now = GetSelected();
    if (now && index != beforeIndex) static_cast<MKPattern*>(now)->UpdateTexture(1.0f, nullptr, nullptr);
    return true;
}

KPattern* MKPatternCollection::AddPattern()
{
    MKPattern* p = new MKPattern(owner);
    Append(p);
    return p;
}

bool MKPatternCollection::RemovePattern(int index) { return EraseAt(index); }

KPattern* MKPatternCollection::CreatePattern() { return new MKPattern(owner); }

bool MKPatternCollection::WriteSwatches()
{
    bool ok = true;
    for (KPattern* p : patterns)
        if (!p || !static_cast<MKPattern*>(p)->WriteSwatch()) ok = false;
    return ok;
}

bool MKPatternCollection::ReadConfig(const char* listFileName, bool report)
{
    const std::string list = listFileName ? listFileName : "";
    const std::string dir = FindIconDir(list.c_str(), report).asChar();
    KTextFile in((dir + list).c_str(), "r");
    if (in.IsNotOpen()) {
        if (report) MGlobal::displayError(("Morvek: can not open " + list).c_str());
        return false;
    }
    int n = 0;
    if (in.ReadNumPatterns(n) != 1) return false;
    Progress progress(owner);
    const float step = n > 0 ? 1.0f / static_cast<float>(n) : 0.0f;
    float p = 0.0f;
    for (int i = 0; i < n; ++i) {
        Fields f;
        if (in.ReadPattern(f.name, f.second, f.file) != 1) return false;
        if (!f.name || !f.file) return false;
        Append(new MKPattern(owner, (dir + f.file).c_str(), f.name));
        p += step;
        progress.Set(p);
    }
    return true;
}

std::string MKPatternCollection::FileNamePart(const std::string& path)
{
    for (char sep : {'/', '\\'}) {
        MStringArray parts;
        if (MString(path.c_str()).split(sep, parts) > 1) return parts[parts.length() - 1].asChar();
    }
    return path;
}

bool MKPatternCollection::WriteConfig(const char* listFileName)
{
    if (patterns.empty()) return true;
    const std::string list = listFileName ? listFileName : "";
    const std::string dir = FindIconDir(list.c_str(), true).asChar();
    KTextFile out((dir + list).c_str(), "w");
    // A pattern without a file (its picture never loaded) cannot be read back
    // and would end the list for every record after it: it is left out, and
    // the header counts the records written.
    std::vector<KPattern*> written;
    for (KPattern* p : patterns)
        if (p && p->GetFile() && *p->GetFile()) written.push_back(p);
    if (!out.WriteNumPatterns(static_cast<int>(written.size()))) return false;
    for (KPattern* p : written) {
        const std::string full = p->GetFile();
        const std::string fileName = FileNamePart(full);
        MGlobal::displayInfo(full.c_str());
        MGlobal::displayInfo("###");
        MGlobal::displayInfo(fileName.c_str());
        if (!out.WritePattern(p->GetName(), nullptr, fileName.c_str())) return false;
    }
    return true;
}

bool MKPatternCollection::LoadDefaultLists()
{
    if (GetCount() > 0) return true;
    if (ReadConfig("userpatterns.cfg", false)) return true;
    if (ReadConfig("patterns.cfg", true)) return true;
    MGlobal::displayError("Morvek: none of 'patterns.cfg' or 'userpatterns.cfg' is found in expected location.");
    return false;
}

bool MKPatternCollection::AddNumberedPatterns(const char* baseName, const char* extension, int count)
{
    const std::string base = baseName ? baseName : "";
    const std::string ext = extension ? extension : "";
    Progress progress(owner);
    for (int k = 1; k <= count; ++k) {
        char number[16];
        std::snprintf(number, sizeof number, "%03d", k);
        const std::string file = "morvek_" + base + number + "." + ext;
        const std::string dir = FindIconDir(file.c_str(), true).asChar();
        Append(new MKPattern(owner, (dir + file).c_str(), (base + number).c_str()));
        progress.Set(static_cast<float>(k) / static_cast<float>(count));
    }
    return true;
}
