#include "nodes/common/MorvekUnreadState.h"

#include <algorithm>
#include <cstdint>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnPluginData.h>
#include <reze/MGlobal.h>
#include <reze/MStatus.h>
#include "core/foundation/KChunkStream.h"
#include "reze/binding/MKNode.h"
#include "reze/util/MorvekBlindData.h"

using DorvantaSDK::KChunkStream;

namespace {

// The engine's present state as stream bytes; empty when it cannot be written.
std::vector<unsigned char> stateBytes(MKNode& engine) {
    KChunkStream s;
    std::vector<unsigned char> bytes;
    if (s.BeginWrite() != 0 || engine.WriteTo(s) != 0 || s.EndWrite() != 0 || !s.GetData()) return bytes;
    bytes.assign(s.GetData(), s.GetData() + s.GetSize());
    return bytes;
}

}  // namespace

void MorvekUnreadState::keep(const MorvekBlindData& stored, const MObject& node) {
    m_bytes.assign(stored.GetData(), stored.GetData() + stored.GetSize());
    m_readValues = stored.GetReadValues();
    m_atSessionStart.clear();
    MString scene;
    MGlobal::executeCommand("file -q -sceneName", scene, false, false);
    MString text("Morvek: the saved state of node \"");
    text += MFnDependencyNode(node).name();
    text += "\" in scene \"";
    text += scene;
    text += "\" can not be read; it is kept as it is and saved unchanged until the node is changed";
    MGlobal::displayError(text);
}

void MorvekUnreadState::clear() {
    m_bytes.clear();
    m_readValues.clear();
    m_atSessionStart.clear();
}

bool MorvekUnreadStateCodes::changesContent(int code) const {
    if (code == startSculpt || code == finishSculpt || code == finishSculptAndMark) return false;
    return std::find(keepContent, keepContent + keepContentCount, code) == keepContent + keepContentCount;
}

bool MorvekUnreadStateCodes::isUpkeep(int code) const {
    return upkeep && std::find(upkeep, upkeep + upkeepCount, code) != upkeep + upkeepCount;
}

bool MorvekUnreadState::noteOperation(int code, MKNode& engine, const MObject& node,
                                      const MorvekUnreadStateCodes& codes) {
    if (m_bytes.empty()) return false;
    bool changed = true;
    if (code == codes.startSculpt) {
        // A session changes the content only through its strokes: compared when it ends.
        m_atSessionStart = stateBytes(engine);
        changed = false;
    } else if (code == codes.finishSculpt || code == codes.finishSculptAndMark) {
        changed = stateBytes(engine) != m_atSessionStart;
    } else {
        changed = codes.changesContent(code);
    }
    if (!changed) return false;
    MString text("Morvek: node \"");
    text += MFnDependencyNode(node).name();
    text += "\" was changed: its saved state that could not be read is replaced by its present state from the next save on";
    MGlobal::displayWarning(text);
    clear();
    return true;
}

bool MorvekUnreadState::saveTo(MPlug blindData, const char* failure) const {
    if (m_bytes.empty()) return false;
    MFnPluginData fn;
    MStatus st;
    MObject value = fn.create(MorvekBlindData::id, &st);
    auto* data = st ? dynamic_cast<MorvekBlindData*>(fn.data()) : nullptr;
    if (!data || data->Resize(static_cast<uint32_t>(m_bytes.size())) != 0) {
        if (failure) MGlobal::displayError(failure);
        return true;
    }
    std::copy(m_bytes.begin(), m_bytes.end(), data->GetData());
    data->SetReadValues(m_readValues);
    blindData.setValue(value);
    return true;
}
