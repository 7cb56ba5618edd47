#include "core/morph/KWorkArea.h"

#include <iterator>

namespace DorvantaSDK {

namespace {

using State = KWorkArea::State;
using Event = KWorkArea::Event;
using Action = KWorkArea::Action;

// A row serves every state when `from` is empty, and leaves the state as it was when `to` is.
struct Rule {
    bool anyFrom;
    State from;
    Event event;
    bool sameTo;
    State to;
    Action action;
};

constexpr bool kAny = true, kOnly = false, kSame = true, kTo = false;

// The first row that fits answers.
constexpr Rule kRules[] = {
    {kAny, State::Filled, Event::Stroke, kTo, State::Unstored, Action::Keep},
    {kAny, State::Filled, Event::Edit, kSame, State::Filled, Action::Keep},
    // A load's work stored as a shape is still not what the tracks give at the frame it shows at:
    // it stays a load's work, which the save keeps and the next time change replaces.
    {kOnly, State::Loaded, Event::Store, kSame, State::Loaded, Action::Keep},
    {kAny, State::Filled, Event::Store, kTo, State::Filled, Action::Keep},
    // A load over strokes no shape holds is told, and its undo brings them back.
    {kOnly, State::Unstored, Event::Fill, kTo, State::Filled, Action::ReplaceWithWarning},
    {kAny, State::Filled, Event::Fill, kTo, State::Filled, Action::Keep},
    // Strokes no shape holds stay through anything that cannot bring them back.
    {kOnly, State::Unstored, Event::Tracks, kSame, State::Unstored, Action::Keep},
    {kOnly, State::Unstored, Event::TimeChange, kTo, State::Replaced, Action::ReplaceWithWarning},
    // A load's work stays through anything but a time change, which has the tracks replace it as
    // they replace a fill.
    {kOnly, State::Loaded, Event::Tracks, kSame, State::Loaded, Action::Keep},
    {kOnly, State::Loaded, Event::TimeChange, kTo, State::Filled, Action::EvaluateAnew},
    {kAny, State::Filled, Event::Tracks, kSame, State::Filled, Action::Evaluate},
    {kAny, State::Filled, Event::TimeChange, kSame, State::Filled, Action::Evaluate},
    {kAny, State::Filled, Event::PutBack, kTo, State::Unstored, Action::Keep},
    {kAny, State::Filled, Event::Replace, kTo, State::Replaced, Action::EvaluateAnew},
    {kAny, State::Filled, Event::Reopen, kSame, State::Filled, Action::EvaluateAnew},
    // A time change since it was filled has the tracks evaluate over it, as over any fill.
    {kAny, State::Filled, Event::FirstStrokeUndone, kTo, State::Filled, Action::Keep},
    // A fill shown at another time gives way to the tracks at this one; strokes no shape holds
    // stay until a time change, which warns.
    {kOnly, State::Unstored, Event::ShownAtAnotherTime, kSame, State::Unstored, Action::Keep},
    {kOnly, State::Loaded, Event::ShownAtAnotherTime, kSame, State::Loaded, Action::Keep},
    {kAny, State::Filled, Event::ShownAtAnotherTime, kSame, State::Filled, Action::EvaluateAnew},
    // An edited curve plays at the next time change, which warns over strokes no shape holds.
    {kOnly, State::Unstored, Event::KeysEdited, kSame, State::Unstored, Action::Keep},
    {kOnly, State::Loaded, Event::KeysEdited, kSame, State::Loaded, Action::Keep},
    {kAny, State::Filled, Event::KeysEdited, kSame, State::Filled, Action::EvaluateAnew},
    // Strokes no shape holds stay strokes through a negate.
    {kOnly, State::Unstored, Event::Loaded, kSame, State::Unstored, Action::Keep},
    {kAny, State::Filled, Event::Loaded, kTo, State::Loaded, Action::Keep},
};

const Rule& ruleFor(State state, Event event) {
    for (const Rule& r : kRules)
        if (r.event == event && (r.anyFrom || r.from == state)) return r;
    return kRules[std::size(kRules) - 1];   // every event has an any-state row: not reached
}

}  // namespace

KWorkArea::Action KWorkArea::Next(Event event) const { return ruleFor(state, event).action; }

KWorkArea::State KWorkArea::After(Event event) const {
    const Rule& r = ruleFor(state, event);
    return r.sameTo ? state : r.to;
}

KWorkArea::Action KWorkArea::On(Event event) {
    if (event == Event::Fill || event == Event::Edit || event == Event::Stroke || event == Event::PutBack) ++changes;
    const Rule& r = ruleFor(state, event);
    if (!r.sameTo) state = r.to;
    return r.action;
}

KWorkArea::Action KWorkArea::OnTracksFill() {
    const uint32_t was = changes;
    const Action action = On(Event::Fill);
    changes = was;
    return action;
}

}  // namespace DorvantaSDK
