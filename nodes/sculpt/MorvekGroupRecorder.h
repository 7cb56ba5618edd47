#pragma once
// The performance-group recorder's record, one per process: while it records, the sculpt node's
// evaluation blends the recorder's group at the recorder's pad point instead of evaluating the
// tracks. The recording operations set it; main thread only.
namespace DorvantaSDK { class KMorphGroup; }

struct MorvekGroupRecorder {
    bool recording = false;
    DorvantaSDK::KMorphGroup* group = nullptr;
    float x = 0.0f;
    float y = 0.0f;
};

MorvekGroupRecorder& GetGroupRecorder();
