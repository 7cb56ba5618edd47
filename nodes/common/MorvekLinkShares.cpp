#include "nodes/common/MorvekLinkShares.h"

#include <algorithm>
#include <map>
#include "core/engine/KNode.h"

using DorvantaSDK::KNode;

namespace {

// The composed leads, in the order they composed.
std::vector<MorvekLinkLead*>& leads() {
    static std::vector<MorvekLinkLead*> list;
    return list;
}

// The open scopes per link: whether the outermost must take up a write at its end.
std::map<MorvekLinkLead*, bool>& openScopes() {
    static std::map<MorvekLinkLead*, bool> open;
    return open;
}

bool follows(MorvekLinkLead& lead, const KNode* node) {
    KNode& engine = lead.linkEngine();
    if (&engine == node) return true;
    for (int k = 0; k < engine.GetFollowerCount(); ++k)
        if (engine.GetFollower(k) == node) return true;
    return false;
}

}  // namespace

MorvekLinkLead::~MorvekLinkLead() { setComposed(*this, false); }

void MorvekLinkLead::setComposed(MorvekLinkLead& lead, bool on) {
    std::vector<MorvekLinkLead*>& list = leads();
    list.erase(std::remove(list.begin(), list.end(), &lead), list.end());
    if (on) list.push_back(&lead);
    else openScopes().erase(&lead);
}

MorvekLinkLead* MorvekLinkLead::of(const KNode* node) {
    if (!node) return nullptr;
    for (MorvekLinkLead* lead : leads())
        if (follows(*lead, node)) return lead;
    return nullptr;
}

std::vector<MorvekLinkLead*> MorvekLinkLead::all() { return leads(); }

MorvekOwnShares::MorvekOwnShares(const KNode* node, Use use)
    : m_lead(use == kNone ? nullptr : MorvekLinkLead::of(node)) {
    if (!m_lead) return;
    if (use == kReplace) {
        // Taking the link apart ends the scopes open on it: none of them takes anything up.
        m_replacing = true;
        m_lead->takeApart();
        return;
    }
    auto [open, first] = openScopes().emplace(m_lead, false);
    if (use == kWrite || (use == kWriteCurrent && node != &m_lead->linkEngine())) open->second = true;
    m_outermost = first;
    if (m_outermost) m_lead->handBackShares();
}

MorvekOwnShares::~MorvekOwnShares() {
    if (m_replacing) m_lead->putTogether();
    if (!m_outermost) return;
    auto open = openScopes().find(m_lead);
    // The scope's path may have ended the link (a session's end, a removal): nothing is left to
    // take up then.
    if (open == openScopes().end()) return;
    const bool wrote = open->second;
    openScopes().erase(open);
    if (wrote) m_lead->takeUpShares();
}

void MorvekOwnShares::beforeSave() {
    for (MorvekLinkLead* lead : MorvekLinkLead::all()) {
        lead->handBackShares();
        lead->showFollowers(true);
    }
}

void MorvekOwnShares::afterSave() {
    for (MorvekLinkLead* lead : MorvekLinkLead::all()) lead->showFollowers(false);
}

MorvekCodeShareUses::MorvekCodeShareUses(int codeCount, std::initializer_list<Entry> entries)
    : m_uses(static_cast<size_t>(std::max(codeCount, 0)), MorvekOwnShares::kRead) {
    for (const Entry& e : entries)
        if (e.code >= 0 && e.code < codeCount) m_uses[static_cast<size_t>(e.code)] = e.use;
}

MorvekOwnShares::Use MorvekCodeShareUses::operator[](int code) const {
    return code >= 0 && static_cast<size_t>(code) < m_uses.size() ? m_uses[static_cast<size_t>(code)]
                                                                    : MorvekOwnShares::kNone;
}
