#pragma once

#include <QObject>

// The pen-pressure store: one process-wide float that the interactive
// tools' event filter writes and the brush and paint code read, 0.0 until
// the first move event. A plain value without a lock (main thread only).
void Tablet_SetPressure(float pressure);
float Tablet_GetPressure();

// True while the left or the right Alt key is held, or when either was
// pressed since the previous query (the latch is cleared by the query).
bool IsAltKeyDown();

// The tablet driver binding of the original platform is not loaded on this
// one: pressure comes from the host's tablet events. The tools' clean-up
// asks these and finds nothing loaded.
bool Tablet_IsLoaded();
void Tablet_Close();
void Tablet_Unload();

// The event filter the interactive tools install on the application: every
// mouse move stores 1.0, every tablet move 6 times the pen's pressure (a
// full press gives 6.0); presses and releases leave the store alone. It also
// follows the Alt keys for IsAltKeyDown. It never consumes an event.
class MKPenPressureFilter : public QObject {
public:
    static const float kTabletScale;
    // Installs a filter on the application; it is removed when destroyed.
    MKPenPressureFilter();
    ~MKPenPressureFilter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
