// The legacy node's corrective-sculpt codes: counts and emptiness, and turning the sculpt into a
// new corrective sculpt keyed at the current time on the corrective-sculpt track.
#include <reze/MAnimControl.h>
#include "core/morph/KControlCollection.h"
#include "core/morph/KFlexorTarget.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/KMorphKey.h"
#include "core/morph/KTrackType.h"
#include "nodes/common/MorvekTargetDataSteps.h"
#include "nodes/legacy/tests/TargetCodesFixture.h"

using namespace legacytest;
using reze::testing::Line;
using DorvantaSDK::KPoint3;

namespace {

struct Corrective : TargetCodes {
    void SetUp() override {
        TargetCodes::SetUp();
        plane();
        setDeltas(n->GetNeutralTarget(), {{0, KPoint3(0, 0, 0.5f)}});
        sculpt(4, KPoint3(0, 1, 0));
        MAnimControl::setCurrentTime(MTime(1.5, MTime::kSeconds));
        s.clearJournal();
    }
    std::vector<std::pair<int, int>> keysOf(int track) {
        std::vector<std::pair<int, int>> keys;
        DorvantaSDK::KMorphControl2* t = n->getControlCollection()->GetControl(track);
        for (DorvantaSDK::KMorphKey* k = t->FirstKey(); k; k = t->NextKey()) keys.emplace_back(k->GetTime(), k->GetValue());
        return keys;
    }
};

}  // namespace

// A node without tracks gets an active corrective-sculpt track; the new corrective sculpt holds the
// sculpt and is keyed with its id at 6000 ticks. Keying again at that time replaces the older one.
TEST_F(Corrective, KeysANewCorrectiveSculpt) {
    EXPECT_EQ(answer(166, 0), 0);
    code(168);
    DorvantaSDK::KControlCollection* tracks = n->getControlCollection();
    ASSERT_EQ(tracks->GetCount(), 1);
    EXPECT_EQ(tracks->GetControl(0)->GetType(), DorvantaSDK::eTrackCorrectiveSculpt);
    EXPECT_EQ(tracks->GetActive(), 0);
    ASSERT_EQ(answer(166, 0), 1);
    DorvantaSDK::KFlexorTarget* first = n->GetFlexor(0);
    EXPECT_NE(first->GetFlexorId(), 0);
    EXPECT_EQ(answer(167, 0), 0);
    EXPECT_EQ(keysOf(0), (std::vector<std::pair<int, int>>{{6000, first->GetFlexorId()}}));
    EXPECT_TRUE(s.saw(Line::kInfo, "key at 1.5"));
    EXPECT_TRUE(run("connectionInfo -sfd n.subTracks[0]").size() > 0);

    code(168);
    ASSERT_EQ(answer(166, 0), 1);
    EXPECT_NE(n->GetFlexor(0)->GetFlexorId(), 0);
    EXPECT_EQ(keysOf(0), (std::vector<std::pair<int, int>>{{6000, n->GetFlexor(0)->GetFlexorId()}}));
    EXPECT_TRUE(nodeErrors(s).empty()) << s.lastError();
}

// Frame 10 at 24 frames a second is 1666.7 ticks: the key goes at the tick the node plays that
// frame at (rounded up, as every key time is), so played there the work area shows the corrective
// sculpt again.
TEST_F(Corrective, PlaysAtTheFrameItWasKeyedAt) {
    const MTime frame(10.0, MTime::kFilm);
    MAnimControl::setCurrentTime(frame);
    code(168);
    const int tick = MKNode::SecondsToTicks(static_cast<float>(frame.as(MTime::kSeconds)));
    EXPECT_EQ(tick, 1667);
    EXPECT_EQ(keysOf(0), (std::vector<std::pair<int, int>>{{tick, n->GetFlexor(0)->GetFlexorId()}}));
    sculpt(4, KPoint3());
    n->EvaluateAtTime(static_cast<float>(frame.as(MTime::kSeconds)), -1);
    expectNear(n->GetDeltaMesh()->GetGlobalVert(4), KPoint3(0, 1, 0));
}

// An active phoneme track and no corrective-sculpt track: the new track becomes the active one and
// takes the key.
TEST_F(Corrective, NewTrackBecomesActiveOverAPhonemeTrack) {
    DorvantaSDK::KControlCollection* tracks = n->getControlCollection();
    DorvantaSDK::KMorphControl2* phonemes = tracks->CreateControl();
    phonemes->SetType(DorvantaSDK::eTrackPhonemes);
    ASSERT_TRUE(tracks->AddControl(phonemes));
    tracks->Activate(0);
    code(168);
    ASSERT_EQ(tracks->GetCount(), 2);
    EXPECT_EQ(tracks->GetActive(), 1);
    EXPECT_EQ(keysOf(1).size(), 1u);
    EXPECT_TRUE(keysOf(0).empty());
}

// With neutralizing on nothing is made; emptiness answers 1 past the end.
TEST_F(Corrective, RefusedWhileNeutralizing) {
    run("setAttr n.neutralize 1");
    code(168);
    EXPECT_TRUE(s.saw(Line::kWarning, "Morvek: you need to Off the 'Neturalize' to create CS keys"));
    EXPECT_EQ(answer(166, 0), 0);
    EXPECT_EQ(answer(167, 0), 1);
    EXPECT_EQ(answer(167, -1), 1);
}

// A new id never equals another corrective sculpt's: a clash draws again; a free id is kept.
TEST_F(Corrective, UniqueIds) {
    DorvantaSDK::KFlexorTarget* a = n->AddFlexor();
    DorvantaSDK::KFlexorTarget* b = n->AddFlexor();
    a->SetFlexorId(77);
    b->SetFlexorId(77);
    MorvekGiveUniqueFlexorId(*n, b);
    EXPECT_NE(b->GetFlexorId(), 77);
    EXPECT_GT(b->GetFlexorId(), 0);
    const int kept = b->GetFlexorId();
    MorvekGiveUniqueFlexorId(*n, b);
    EXPECT_EQ(b->GetFlexorId(), kept);
    EXPECT_EQ(a->GetFlexorId(), 77);
}
