#pragma once

#include <reze/MString.h>

#include "maps/core/KProgressCallback.h"

// The host's modal progress window behind the core's progress interface.
// There is one window for the whole plug-in: the first Begin (or SetProgress)
// of any progress object opens it and the first End of any closes it, so
// nested users share it. Every operation answers true.
// While a named step (MKProgressStep) runs, a progress object opens and closes nothing: its
// progress is a share of the step's current part, shown under the step's name.
class MKProgressCallback : public DorvantaSDK::KProgressCallback {
public:
    MKProgressCallback();
    // The window of a named step itself, which drives the window whatever runs.
    explicit MKProgressCallback(bool stepWindow);
    ~MKProgressCallback() override;

    // Opens the window at 0% unless it is open.
    bool Begin() override;
    // 0 to 1 sets the progress, -1 advances it by 0.02, anything above 1
    // resets it to 0 (as does passing 1 by advancing); then shows it.
    bool SetProgress(float value) override;
    float GetProgress() override { return m_progress; }
    // Closes the window if it is open.
    bool End() override;

    // Shows the text before the percentage from now on.
    void SetStatus(const MString& text);

    // Whether some progress object holds the window open.
    static bool IsWindowOpen();

private:
    void Show();

    bool Nested() const;

    float m_progress;
    MString m_status;
    bool m_stepWindow = false;
};
