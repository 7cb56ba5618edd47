#pragma once

#include <reze/MString.h>

#include "maps/core/KProgressCallback.h"

// The host's modal progress window behind the core's progress interface.
// There is one window for the whole plug-in: the first Begin (or SetProgress)
// of any progress object opens it and the first End of any closes it, so
// nested users share it. Every operation answers true.
class MKProgressCallback : public DorvantaSDK::KProgressCallback {
public:
    MKProgressCallback();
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

    float m_progress;
    MString m_status;
};
