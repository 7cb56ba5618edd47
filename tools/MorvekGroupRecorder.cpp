// The group recorder's operations: the start, the timer tick with its four-second countdown and
// then one film frame per tick, and the stop. The record itself and GetGroupRecorder live with the
// sculpt node, which reads the recording flag before it keys a group.
#include "nodes/sculpt/MorvekGroupRecorder.h"

#include <string>
#include <QCoreApplication>
#include <reze/M3dView.h>
#include <reze/MAnimControl.h>
#include <reze/MGlobal.h>
#include <reze/MTimerMessage.h>
#include "nodes/common/MorvekCodeUndo.h"
#include "nodes/sculpt/MorvekNode2Codes.h"
#include "tools/KQtRecMouseWatcher.h"
#include "tools/MorvekGroupCtx.h"

namespace {

const float kTickSeconds = 0.03f;
// Whole ticks in a second (33), and the countdown of four seconds in ticks.
const int kTicksPerSecond = static_cast<int>(1.0f / kTickSeconds);
const int kCountdownTicks = 4 * kTicksPerSecond;
// The tick count from the first recording tick on.
const int kRecordingTick = kCountdownTicks + 1;
// Trigger values of the recorder's requests; the node does not read them.
enum { kClearKeysValue = 14, kKeyValue = 90 };

void runMel(const MString& mel) { MGlobal::executeCommand(mel, false, false); }

}  // namespace

void MorvekGroupTimerCbk(MorvekGroupRecorder* recorder, int group, MPlug& param0, MPlug& param1, MPlug& param3,
                         MPlug& commnad, MPlug& execute, MPlug& execute0) {
    recorder->groupIndex = group;
    recorder->param0 = param0;
    recorder->param1 = param1;
    recorder->param3 = param3;
    recorder->commnad = commnad;
    recorder->execute = execute;
    recorder->execute0 = execute0;
    recorder->tickCount = 0;
    KQtRecMouseWatcher*& watcher = RecorderMouseWatcher();
    if (!watcher) {
        watcher = new KQtRecMouseWatcher;
        if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(watcher);
    }
    MStatus st;
    recorder->timerId = MTimerMessage::addTimerCallback(kTickSeconds, MorvekGroupTimerTick, recorder, &st);
    if (!st) {
        MGlobal::displayError("MorvekGroupTimerCbk: can not register time callback.");
        return;
    }
    runMel("timeControl -e -beginScrub $gPlayBackSlider;");
    recorder->recording = true;
}

void MorvekGroupTimerTick(float, float, void* clientData) {
    if (!clientData) return;
    MorvekGroupRecorder& r = *static_cast<MorvekGroupRecorder*>(clientData);
    if (r.tickCount == 0) {
        runMel("MorvekGroupRecordDlg 1");
        MAnimControl::setCurrentTime(MAnimControl::minTime());
    }
    if (r.tickCount < kCountdownTicks) {
        if (r.tickCount % kTicksPerSecond == 0)
            runMel(MString("MorvekGroupRecordDlgLabel ") + (4 - r.tickCount / kTicksPerSecond));
        ++r.tickCount;
        return;
    }
    KQtRecMouseWatcher* watcher = RecorderMouseWatcher();
    if (r.tickCount == kCountdownTicks) {
        runMel("MorvekGroupRecordDlg 0");
        r.tickCount = kRecordingTick;
        if (watcher) {
            r.padX = static_cast<short>(watcher->viewPos().x());
            r.padY = static_cast<short>(watcher->viewPos().y());
            ViewportCentreOffset(r.padX, r.padY);
        }
        const MorvekCodeUndo::OwnSend own;
        r.param0.setValue(r.groupIndex);
        r.commnad.setValue(static_cast<int>(MorvekCode::eClearGroupKeys));
        r.execute0.setValue(static_cast<int>(kClearKeysValue));
    }
    MTime t = MAnimControl::currentTime();
    if (watcher) {
        short x = static_cast<short>(watcher->viewPos().x()), y = static_cast<short>(watcher->viewPos().y());
        ViewportCentreOffset(x, y);
        SendPadPoint(r.param0, r.param1, r.param3, r.commnad, r.execute0, r.groupIndex, x, y, r.padX, r.padY,
                     MorvekCode::eKeyGroup, kKeyValue);
    }
    // One film frame per tick, whatever the scene's own frame rate.
    t += MTime(1.0, MTime::kFilm);
    if (t > MAnimControl::maxTime()) {
        runMel("setToolTo selectSuperContext");
        return;
    }
    MAnimControl::setCurrentTime(t);
    M3dView::active3dView().refresh(true, false);
}

void MorvekGroupTimerStop(MorvekGroupRecorder* recorder) {
    KQtRecMouseWatcher*& watcher = RecorderMouseWatcher();
    if (watcher) {
        delete watcher;
        watcher = nullptr;
    }
    recorder->recording = false;
    runMel("timeControl -e -endScrub $gPlayBackSlider;");
    MMessage::removeCallback(recorder->timerId);
    runMel("MorvekUpdateGrpButtons");
    runMel("MorvekResetAEModes");
    runMel("release_morvekRecordGroupBox");
}
