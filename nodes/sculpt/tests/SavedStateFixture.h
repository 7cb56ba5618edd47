#pragma once
// Sculpt nodes with content for the tests of the node's saved state, node files and target
// operations: a node bound to a small plane with the default content, made "full" on demand
// (a shaped standard and extra target, a phoneme track with keys, a sculpted delta), the node's
// whole state as bytes, and code runs through the command protocol.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <reze/MFnPluginData.h>
#include <reze/MPlug.h>
#include "core/foundation/KChunkStream.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphTarget.h"
#include "core/morph/KTrackType.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/sculpt/tests/SculptNodeFixture.h"
#include "reze/binding/MKMorphControl2.h"
#include "reze/binding/MKMorphKey.h"
#include "nodes/common/MorvekControlCollection.h"

namespace sculpttest {

using Bytes = std::vector<unsigned char>;

// The node's whole engine state as written by the node chunk (empty when the write failed).
inline Bytes stateOf(MorvekNode2& n) {
    DorvantaSDK::KChunkStream s;
    s.BeginWrite();
    if (n.WriteTo(s) != 0) return {};
    s.EndWrite();
    return Bytes(s.GetData(), s.GetData() + s.GetSize());
}

// The saved-state value on a node's "blindData", or null.
inline MorvekBlindData* blindValue(const std::string& node) {
    MObject data = MFnDependencyNode(obj(node)).findPlug("blindData").asMObject();
    if (data.isNull()) return nullptr;
    MFnPluginData fn(data);
    return dynamic_cast<MorvekBlindData*>(fn.data());
}

inline Bytes bytesOf(const MorvekBlindData* v) {
    if (!v || !v->GetData()) return {};
    return Bytes(v->GetData(), v->GetData() + v->GetSize());
}

inline Bytes readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const Bytes& b) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

struct ContentNodes : Registered {
    void SetUp() override {
        Registered::SetUp();
        // The editor's refresh procedures the operations run by name.
        for (const char* proc : {"MorvekUpdateSwatches", "MorvekUpdateTrackList", "MorvekInvalidateSwatchFiles"})
            run(std::string("global proc ") + proc + "() {}");
        run("global proc updateAE(string $n) {}");
        run("polyPlane -w 2 -h 2 -sx 2 -sy 2 -n plane");
    }

    // A new sculpt node bound to the plane, with the default content, as its first evaluation
    // leaves it (so that no code sets it up again).
    MorvekNode2& bound(const std::string& name) {
        MorvekNode2& n = node(name);
        n.m_inputMesh = MFnDependencyNode(obj("planeShape")).findPlug("outMesh").asMObject();
        n.Init(n.m_inputMesh, false);
        n.m_initialized = true;
        return n;
    }

    // Bound, with a shaped standard target 2 and extra target, a phoneme track keyed twice and
    // a sculpted delta.
    MorvekNode2& full(const std::string& name) {
        MorvekNode2& n = bound(name);
        DorvantaSDK::KMorphTarget* extra = n.AddExtraTarget();
        extra->ResetDeltaStore(9);
        extra->AppendDelta(4, DorvantaSDK::KPoint3(0, 0, 0.5f));
        DorvantaSDK::KMorphTarget* two = n.GetTarget(2);
        two->ResetDeltaStore(9);
        two->AppendDelta(1, DorvantaSDK::KPoint3(0.25f, 0, 0));
        if (!n.getControlCollection()) *n.ControlsRef() = new MorvekControlCollection(&n);
        DorvantaSDK::KControlCollection* tracks = n.getControlCollection();
        DorvantaSDK::KMorphControl2* track = tracks->CreateControl();
        track->SetType(DorvantaSDK::eTrackPhonemes);
        tracks->AddControl(track);
        tracks->Activate(0);
        track->InsertKey(new MKMorphKey(MTime(1.0, MTime::kSeconds), 2));
        track->InsertKey(new MKMorphKey(MTime(2.0, MTime::kSeconds), 17));
        if (DorvantaSDK::KMorphDelta* d = n.GetMorphDelta())
            if (DorvantaSDK::KSubdivMesh* m = d->GetDeltaMesh()) m->SetGlobalVert(4, DorvantaSDK::KPoint3(0, 0, 0.125f));
        return n;
    }

    // Runs a code through the command protocol, as the commands and the scene callbacks do.
    void code(const std::string& node, int c, const char* trigger = "execute") {
        run("setAttr " + node + ".commnad " + std::to_string(c));
        run("setAttr " + node + "." + trigger + " 1");
    }
    void code(const std::string& node, int c, const std::string& path) {
        run("setAttr " + node + ".param2 -type \"string\" \"" + path + "\"");
        code(node, c);
    }
    int param0(const std::string& node) { return std::stoi(run("getAttr " + node + ".param0")); }
    std::string param2(const std::string& node) { return run("getAttr " + node + ".param2"); }
    bool sawError(const std::string& text) const { return s.saw(reze::testing::Line::kError, text); }
};

}  // namespace sculpttest
