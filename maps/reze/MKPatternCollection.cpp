// The host pattern collection: selection hand-over and the pattern list files.
#include "maps/reze/MKPatternCollection.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include <reze/MGlobal.h>
#include <reze/MString.h>
#include <reze/MStringArray.h>

#include "core/engine/KNode.h"
#include "maps/core/KProgressCallback.h"
#include "core/foundation/KFileBeside.h"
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

bool MKPatternCollection::RemovePattern(int index)
{
    if (auto* leaving = dynamic_cast<MKPattern*>(GetPattern(static_cast<unsigned>(index)))) {
        leaving->ReleaseTexture();
        leaving->Select(false);
    }
    return EraseAt(index);
}

bool MKPatternCollection::LoadInto(int index, const char* file)
{
    auto* old = static_cast<MKPattern*>(GetItem(index));
    auto fresh = std::make_shared<MKPattern>(owner);
    const bool loaded = fresh->Load(file);
    fresh->CopyNameAndFile(*old);
    if (loaded) fresh->SetFile(file);
    const bool wasSelected = old->IsSelected();
    old->ReleaseTexture();
    old->Select(false);
    ReplaceAt(index, fresh);
    // The new picture is the selected pattern's, as a load in place leaves it.
    if (loaded && wasSelected && fresh->Select(true)) fresh->UpdateTexture(1.0f, nullptr, nullptr);
    return loaded;
}

void MKPatternCollection::PutBack(const List& list, KPattern* selected)
{
    for (const auto& p : patterns)
        if (p && p->IsSelected() && p.get() != selected) {
            static_cast<MKPattern*>(p.get())->ReleaseTexture();
            p->Select(false);
        }
    PutList(list);
    int chosen = -1;
    for (int i = 0; i < GetCount(); ++i) {
        KPattern* p = GetItem(i);
        if (!p) continue;
        if (p == selected) chosen = i;
        else if (p->IsSelected()) {
            static_cast<MKPattern*>(p)->ReleaseTexture();
            p->Select(false);
        }
    }
    if (chosen >= 0 && !selected->IsSelected()) Select(chosen);
    else if (chosen < 0) Select(-1);
}

KPattern* MKPatternCollection::CreatePattern() { return new MKPattern(owner); }

bool MKPatternCollection::WriteSwatches()
{
    bool ok = true;
    for (const auto& p : patterns)
        if (!p || !static_cast<MKPattern*>(p.get())->WriteSwatch()) ok = false;
    return ok;
}

bool MKPatternCollection::ReadConfig(const char* listFileName, bool report) { return readList(listFileName, report, false); }

bool MKPatternCollection::Lists(const std::string& picture) const
{
    namespace fs = std::filesystem;
    for (const auto& p : patterns) {
        if (!p || !p->GetFile()) continue;
        std::error_code ec;
        if (picture == p->GetFile() || fs::equivalent(picture, p->GetFile(), ec)) return true;
    }
    return false;
}

bool MKPatternCollection::readList(const char* listFileName, bool report, bool skipListed)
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
        const std::string picture = PicturePath(dir, f.file);
        if (!skipListed || !Lists(picture)) Append(new MKPattern(owner, picture.c_str(), f.name));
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
    // Written beside the list and put in its place whole: a failed write
    // keeps the list that was there.
    KFileBeside beside((dir + list).c_str());
    if (!beside.Path()) return false;
    KTextFile out(beside.Path(), "w");
    // A pattern without a file (its picture never loaded) cannot be read back
    // and would end the list for every record after it: it is left out, and
    // the header counts the records written.
    std::vector<KPattern*> written;
    for (const auto& p : patterns)
        if (p && p->GetFile() && *p->GetFile()) written.push_back(p.get());
    if (!out.WriteNumPatterns(static_cast<int>(written.size()))) return false;
    for (KPattern* p : written) {
        const std::string full = p->GetFile();
        const std::string fileName = RecordedPath(dir, full);
        MGlobal::displayInfo(full.c_str());
        MGlobal::displayInfo("###");
        MGlobal::displayInfo(fileName.c_str());
        if (!out.WritePattern(RecordedName(p->GetName()).c_str(), nullptr, fileName.c_str())) return false;
    }
    const bool whole = out.IsOpen() && std::fflush(out.GetStream()) == 0 && !std::ferror(out.GetStream());
    out.Close();
    return whole && beside.Commit();
}

std::string MKPatternCollection::RecordedName(const char* name)
{
    std::string recorded = name ? name : "";
    const size_t most = KTextFile::kFieldTokenMax;
    if (recorded.size() <= most) return recorded;
    // Cut where a character begins, so that no multi-byte character is split.
    size_t at = most;
    while (at > 0 && (static_cast<unsigned char>(recorded[at]) & 0xC0) == 0x80) --at;
    recorded.resize(at);
    MGlobal::displayWarning(("Morvek: the pattern name \"" + recorded.substr(0, 40) +
                             "...\" is longer than a pattern list record holds: it is saved cut to its first " +
                             std::to_string(at) + " bytes.")
                                .c_str());
    return recorded;
}

std::string MKPatternCollection::RecordedPath(const std::string& listDir, const std::string& picture)
{
    const std::string name = FileNamePart(picture);
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path beside = fs::path(listDir.empty() ? "." : listDir) / name;
    if (fs::equivalent(beside, picture, ec)) return name;
    // A picture elsewhere is named by its full path; one found nowhere (or
    // whose path a record cannot hold) by its file name, for the icon path.
    if (!fs::is_regular_file(picture, ec)) return name;
    const std::string full = fs::absolute(picture, ec).string();
    if (ec || full.size() > KTextFile::kFieldTokenMax - 1) return name;
    return full;
}

std::string MKPatternCollection::PicturePath(const std::string& listDir, const std::string& recorded)
{
    const bool absolute = !recorded.empty() && recorded[0] == '/';
    const std::string named = absolute ? recorded : listDir + recorded;
    if (FileExists(named.c_str())) return named;
    const std::string name = FileNamePart(recorded);
    const std::string onIconPath = FindIconDir(name.c_str(), false).asChar();
    return onIconPath.empty() ? named : onIconPath + name;
}

bool MKPatternCollection::LoadDefaultLists()
{
    if (GetCount() > 0) return true;
    if (ReadConfig("userpatterns.cfg", false)) return true;
    // A user's list that fails part way keeps the patterns read before the fault; the shipped
    // list adds those of its patterns whose pictures these do not show already, so that a list
    // that held the shipped patterns does not list them twice (nor write them twice at the next
    // save).
    if (readList("patterns.cfg", true, true)) return true;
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
