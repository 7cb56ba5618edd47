/*
 * Turns the edited-key objects of one callback into calls on a KeyEditHandler, in the order of the
 * array. WalkKeyEdits chooses a reader by the object's kind; the reader pulls the values out
 * through one function set, tests the status after each read, and calls the handler's edit method
 * only once it holds every value that call needs. Scale and breakdown edits end in an information
 * message and reach no handler. No state passes from one object to the next, except what the
 * handler itself keeps.
 */
#include "nodes/common/KeyEditWalk.h"

#include <reze/MFnKeyframeDelta.h>
#include <reze/MGlobal.h>

namespace {

// The read failed: show its message and skip the object.
bool failed(const MStatus& st, const char* text) {
    // MStatus converts to true on success, so a good read answers false here and callers leave or
    // skip on true.
    if (st) return false;
    MGlobal::displayError(text);
    return true;
}

void walkMove(const MObject& o, const KeyEditTexts& texts, KeyEditHandler& handler) {
    MFnKeyframeDeltaMove move(o);
    MStatus st;
    const MTime from = move.previousTime(&st);
    if (failed(st, texts.previousTime)) return;
    const MTime to = move.currentTime(&st);
    if (failed(st, texts.currentTime)) return;
    const double value = move.currentValue(&st);
    if (failed(st, texts.currentTime)) return;
    // False means that no key was found. A handler that found the key but declines its value
    // answers true, as MorphTrackEdits does, so noKey is not shown for it.
    if (!handler.moveKey(from, to, value)) MGlobal::displayError(texts.noKey);
}

void walkAddRemove(const MObject& o, const KeyEditTexts& texts, KeyEditHandler& handler) {
    MFnKeyframeDeltaAddRemove key(o);
    MStatus st;
    const MFnKeyframeDeltaAddRemove::DeltaType type = key.deltaType(&st);
    if (failed(st, texts.deltaType)) return;
    if (type == MFnKeyframeDeltaAddRemove::kAdded) {
        const MTime time = key.time(&st);
        if (!failed(st, texts.addedTime)) {
            const double value = key.value(&st);
            if (!failed(st, texts.addedValue)) handler.addKey(time, value);
        }
    } else if (type == MFnKeyframeDeltaAddRemove::kRemoved) {
        const MTime time = key.time(&st);
        // A failed read ends the test before removeKey is called, so one object gives at most one
        // message here: the read's or noKey.
        if (!failed(st, texts.removedTime) && !handler.removeKey(time)) MGlobal::displayError(texts.noKey);
    } else if (type == MFnKeyframeDeltaAddRemove::kReplaced) {
        // A key set again where the curve has one (or the undo of that): the list's key takes the
        // new value, or the curve and the list would play apart.
        const MTime time = key.time(&st);
        if (!failed(st, texts.addedTime)) {
            const double value = key.value(&st);
            if (!failed(st, texts.addedValue)) handler.replaceKey(time, value);
        }
    }
    handler.afterAddOrRemove();
}

void walkBlock(const MObject& o, const KeyEditTexts& texts, KeyEditHandler& handler) {
    MFnKeyframeDeltaBlockAddRemove block(o);
    MStatus st;
    const MFnKeyframeDeltaAddRemove::DeltaType type = block.deltaType(&st);
    if (failed(st, texts.deltaType)) return;
    if (type == MFnKeyframeDeltaAddRemove::kAdded) {
        block.numKeys(&st);
        MTimeArray times;
        MDoubleArray values;
        // The key count is not used, only the status of asking for it. The tests run left to right
        // and stop at the first failure, so the handler gets both arrays or no call.
        if (!failed(st, texts.keyCount) && !failed(block.getTimes(times), texts.blockTimes) &&
            !failed(block.getValues(values), texts.blockValues))
            handler.addBlock(times, values);
    } else if (type == MFnKeyframeDeltaAddRemove::kRemoved) {
        const MTime start = block.startTime(&st);
        if (failed(st, texts.blockStart)) return;
        const MTime end = block.endTime(&st);
        if (failed(st, texts.blockEnd)) return;
        handler.removeBlock(start, end);
    }
    handler.afterAddOrRemove();
}

}  // namespace

void WalkKeyEdits(MObjectArray& editedKeys, const KeyEditTexts& texts, KeyEditHandler& handler) {
    for (unsigned int i = 0; i < editedKeys.length(); ++i) {
        const MObject& o = editedKeys[i];
        if (o.hasFn(MFn::kKeyframeDeltaMove)) walkMove(o, texts, handler);
        else if (o.hasFn(MFn::kKeyframeDeltaScale)) MGlobal::displayInfo(texts.scale);
        else if (o.hasFn(MFn::kKeyframeDeltaBreakdown)) MGlobal::displayInfo(texts.breakdown);
        else if (o.hasFn(MFn::kKeyframeDeltaAddRemove)) walkAddRemove(o, texts, handler);
        else if (o.hasFn(MFn::kKeyframeDeltaBlockAddRemove)) walkBlock(o, texts, handler);
        // Tangent, infinity and weight edits leave the key lists alone.
    }
}
