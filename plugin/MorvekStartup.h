#pragma once
// The start-up and shut-down services of other layers that the entry points call between the
// registrations: scene and render callbacks, the material message, the OpenGL report and the
// user's preferences. A layer that builds one puts its function into its slot (MorvekPlugin.cpp);
// an empty slot is passed over.
#include <reze/MStatus.h>

struct MorvekStartupSlots {
    void (*addSceneCallbacks)();
    void (*removeSceneCallbacks)();
    void (*addRenderCallbacks)();
    void (*removeRenderCallbacks)();
    void (*mtlMessage)();
    void (*removeMtlMessage)();
    void (*reportGLCapabilities)();   // interactive start-up only
    void (*forgetDisplayGL)();        // the display's shared GL objects, at the unload
    void (*clearGLInitialized)();     // last step of the unload
    MStatus (*readPrefs)();           // the user's preferences; its status is not looked at
};

const MorvekStartupSlots& MorvekStartup();
