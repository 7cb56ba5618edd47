#pragma once
// The map classes with their host operations answered in memory: BakeAndWrite
// bakes, Write does nothing, and the progress display records its calls.

#include <vector>

#include "maps/core/KProgressCallback.h"
#include "maps/core/KDisplacementMap.h"
#include "display/core/KNormalMap.h"
#include "maps/core/KVColorMap.h"

namespace DorvantaSDK {
namespace maptest {

struct ProgressLog {
    int begins = 0, ends = 0;
    std::vector<float> fractions;
};

class LoggedProgress : public KProgressCallback {
public:
    explicit LoggedProgress(ProgressLog* log) : m_log(log) {}
    bool Begin() override { return ++m_log->begins, true; }
    bool SetProgress(float f) override { return m_log->fractions.push_back(f), true; }
    float GetProgress() override { return m_log->fractions.empty() ? 0.0f : m_log->fractions.back(); }
    bool End() override { return ++m_log->ends, true; }

private:
    ProgressLog* m_log;
};

template <class Map>
class InMemory : public Map {
public:
    ProgressLog progress;
    bool BakeAndWrite() override { return this->Bake(); }
    bool Write(int) override { return true; }
    KProgressCallback* CreateProgress() override { return new LoggedProgress(&progress); }
};

using TestDisplacementMap = InMemory<KDisplacementMap>;
using TestNormalMap = InMemory<KNormalMap>;
using TestVColorMap = InMemory<KVColorMap>;

}  // namespace maptest
}  // namespace DorvantaSDK
