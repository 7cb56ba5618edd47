// The pen-pressure store, the Alt-key query and the tools' event filter.
#include "reze/binding/MKPenPressure.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTabletEvent>

#include "core/foundation/KLog.h"

using namespace DorvantaSDK;

namespace {

float g_pressure = 0.0f;

// Held state and pressed-since-the-last-query latch of one Alt key.
struct AltKey {
    bool down = false;
    bool latched = false;
    // A tap that starts and ends between two queries still answers true once, through the latch.
    // While the key stays down, further queries keep answering true through the held state.
    bool Query()
    {
        const bool answer = down || latched;
        latched = false;
        return answer;
    }
};
AltKey g_leftAlt, g_rightAlt;

// X11 key code of the right Alt key; Qt names it Alt or AltGr by layout.
const quint32 kRightAltScanCode = 108;

// Picks the state an event belongs to, or null for other keys, which the filter then ignores.
// AltGr is the right key whatever its scan code; a plain Alt is the right one at code 108 and the
// left one otherwise.
AltKey* AltOf(const QKeyEvent* e)
{
    if (e->key() == Qt::Key_AltGr) return &g_rightAlt;
    if (e->key() != Qt::Key_Alt) return nullptr;
    return e->nativeScanCode() == kRightAltScanCode ? &g_rightAlt : &g_leftAlt;
}

void Log(const char* text)
{
    if (KTextFile* log = GetLogFile()) TimeLogStep(text, log);
}

}  // namespace

void Tablet_SetPressure(float pressure) { g_pressure = pressure; }

float Tablet_GetPressure() { return g_pressure; }

bool IsAltKeyDown()
{
    // Both keys are queried before the results are combined. With a short-circuiting || on the
    // calls, a left press would leave the right latch set, and a later query would report that old
    // press.
    const bool left = g_leftAlt.Query();
    const bool right = g_rightAlt.Query();
    return left || right;
}

bool Tablet_IsLoaded() { return false; }

void Tablet_Close() { Log("Tablet_Close()\n"); }

void Tablet_Unload() { Log("Tablet_Unload()\n"); }

const float MKPenPressureFilter::kTabletScale = 6.0f;

MKPenPressureFilter::MKPenPressureFilter()
{
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

MKPenPressureFilter::~MKPenPressureFilter()
{
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool MKPenPressureFilter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
        Tablet_SetPressure(1.0f);
        break;
    case QEvent::TabletMove:
        // A half press of 0.5 stores 3.0.
        Tablet_SetPressure(kTabletScale * static_cast<float>(static_cast<QTabletEvent*>(event)->pressure()));
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (AltKey* alt = AltOf(key)) {
            // A held key repeats its events; taking them would set the latch again after a query
            // had cleared it.
            if (key->isAutoRepeat()) break;
            alt->down = event->type() == QEvent::KeyPress;
            // A release leaves the latch alone, so the press is still there for the next query.
            if (alt->down) alt->latched = true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
