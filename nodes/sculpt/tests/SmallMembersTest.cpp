// The sculpt node's small members: the pad-point histories (the blur and delay the group weight
// command builds from them: GroupCodesTest), the number splitter, deleting the node through its
// engine part, and the reset of the active dynamic mask at the start of a sculpt session.
#include <utility>
#include "display/core/KDynMask.h"
#include "nodes/sculpt/MorvekPadHistory.h"
#include "nodes/sculpt/SplitFraction.h"
#include "nodes/sculpt/tests/SessionFixture.h"

using namespace sculpttest;

namespace {

std::pair<float, float> sumOf(const MorvekPadHistory& h) {
    std::pair<float, float> p;
    h.sum(p.first, p.second);
    return p;
}
std::pair<float, float> frontOf(const MorvekPadHistory& h) {
    std::pair<float, float> p;
    h.front(p.first, p.second);
    return p;
}

// A mask kind that only keeps its buffers.
class PlainMask : public DorvantaSDK::KDynMask {
public:
    const char* GetName() const override { return "plain"; }
    float GetValue(DorvantaSDK::KNode*, const DorvantaSDK::KPoint3&) override { return 1.0f; }
    DorvantaSDK::KPoint3 GetColor() const override { return DorvantaSDK::KPoint3(); }
};

using Pair = std::pair<float, float>;

}  // namespace

TEST(PadHistory, KeepsTheNewestPointsUpToItsMaximum) {
    MorvekPadHistory h(3);
    EXPECT_EQ(sumOf(h), Pair(0, 0));
    EXPECT_EQ(frontOf(h), Pair(0, 0));
    for (float x : {1, 2, 3, 4}) h.push(x, 0);
    EXPECT_EQ(sumOf(h), Pair(9, 0));
    EXPECT_EQ(frontOf(h), Pair(2, 0));
    h.setMaxCount(1);
    EXPECT_EQ(h.size(), 1);
    EXPECT_EQ(frontOf(h), Pair(4, 0));
    h.clear();
    EXPECT_EQ(h.size(), 0);
    EXPECT_EQ(h.maxCount(), 1);
    // A count from damaged group data keeps nothing and ends.
    h.push(1, 1);
    h.setMaxCount(-5);
    h.push(2, 2);
    EXPECT_EQ(h.size(), 0);
    EXPECT_EQ(sumOf(h), Pair(0, 0));
}

TEST(SplitFraction, KeepsTheSignOfBothParts) {
    struct Case {
        float value, fraction, whole;
    } cases[] = {{-2.75f, -0.75f, -2.0f}, {2.75f, 0.75f, 2.0f}, {3.0f, 0.0f, 3.0f}, {-0.25f, -0.25f, -0.0f}};
    for (const Case& c : cases) {
        float whole = 99.0f;
        EXPECT_EQ(SplitFraction(c.value, whole), c.fraction) << c.value;
        EXPECT_EQ(whole, c.whole) << c.value;
    }
}

// Deleting the node through its engine part runs the whole node's destructor (the sanitizer sees
// a wrong-size or partial delete).
TEST(NodeDeletion, ThroughTheEnginePartDestroysTheWholeNode) {
    DorvantaSDK::KNode* engine = static_cast<DorvantaSDK::KNode*>(static_cast<MorvekNode2*>(MorvekNode2::creator()));
    ASSERT_NE(engine, nullptr);
    delete engine;
}

// Only a switched-on mask list with an index naming an existing mask resets anything: the mask is
// marked for a new rendering with identity matrices and the display is marked changed.
TEST_F(Registered, ResettingTheActiveDynamicMask) {
    MorvekNode2& n = node("n");
    auto fresh = [&] {
        for (DorvantaSDK::KDynMask* m : n.GetDynMasks()) delete m;
        n.GetDynMasks().clear();
        for (int i = 0; i < 3; ++i) {
            auto* m = new PlainMask;
            m->SetReady(true);
            m->SetUpdatePending(false);
            m->StoredMatrix(0).Set(12, 5.0f);
            m->StoredMatrix(1).Set(0, 2.0f);
            n.GetDynMasks().push_back(m);
        }
        n.DisplayChangedRef() = false;
    };
    struct Case {
        int on, active;
        int reset;   // the mask reset, -1 none
    } cases[] = {{0, 1, -1}, {1, 3, -1}, {1, -1, -1}, {1, 1, 1}, {1, 0, 0}, {2, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.on * 10 + c.active);
        fresh();
        run("setAttr n.dynMasksOn " + std::to_string(c.on));
        run("setAttr n.dynMaskActive " + std::to_string(c.active));
        n.resetActiveDynMask();
        EXPECT_EQ(n.DisplayChangedRef(), c.reset >= 0);
        for (int i = 0; i < 3; ++i) {
            DorvantaSDK::KDynMask* m = n.GetDynMask(i);
            const bool reset = i == c.reset;
            EXPECT_EQ(m->IsUpdatePending(), reset);
            EXPECT_EQ(m->IsReady(), !reset);
            EXPECT_EQ(m->StoredMatrix(0).Get(12), reset ? 0.0f : 5.0f);
            EXPECT_EQ(m->StoredMatrix(1).Get(0), reset ? 1.0f : 2.0f);
        }
    }
    // An empty entry is skipped.
    fresh();
    delete n.GetDynMasks()[1];
    n.GetDynMasks()[1] = nullptr;
    run("setAttr n.dynMasksOn 1");
    run("setAttr n.dynMaskActive 1");
    n.resetActiveDynMask();
    EXPECT_FALSE(n.DisplayChangedRef());
}

// A session start renders the active mask again, among the host's three kinds; the others keep
// their rendering.
TEST_F(Bound, ASessionStartRendersTheActiveMaskAgain) {
    ASSERT_EQ(n->GetDynMasks().size(), 3u);
    for (DorvantaSDK::KDynMask* m : n->GetDynMasks()) {
        m->SetReady(true);
        m->SetUpdatePending(false);
    }
    run("setAttr n.dynMasksOn 1");
    run("setAttr n.dynMaskActive 2");
    ASSERT_TRUE(n->InitSculpt());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(n->GetDynMask(i)->IsUpdatePending(), i == 2) << i;
        EXPECT_EQ(n->GetDynMask(i)->IsReady(), i != 2) << i;
    }
    n->FinishSculpt(false);
}
