#pragma once
// The UI scripts' twelve preference procedures as a test defines them in MEL: each answers the
// value a test gives for it, or otherwise the value the node keeps before any read, so that a
// preference read changes only what the test asks for.
#include <map>
#include <string>

namespace binding_test {

inline std::string PreferenceProcsMel(const std::map<std::string, int>& values)
{
    static const std::pair<const char*, int> kProcs[] = {
        {"MorvekGetNumSmoothIterationsPref", 2}, {"MorvekGetNumSharpenIterationsPref", 1},
        {"MorvekGetTreeUpdateOnStrokeEndPref", 2}, {"MVGetDoSampTexEdgesPref", 1},
        {"MorvekGetDumpDiagsPref", 0},           {"MorvekGetOctTreeLeafSizePref", 70},
        {"MorvekGet2SidedFacesPref", 0},         {"MorvekGetNfDisplayFallbackPref", 2250000},
        {"MorvekGetDoPixPref", 0},               {"MorvekGetDoSampPref", 1},
        {"MorvekGetMulithSmoothPref", 0},        {"MorvekGetRehashMtlsPref", 0},
    };
    std::string mel;
    for (const auto& proc : kProcs) {
        const auto given = values.find(proc.first);
        const int value = given == values.end() ? proc.second : given->second;
        mel += "global proc int " + std::string(proc.first) + "() { return " + std::to_string(value) + "; } ";
    }
    return mel;
}

}  // namespace binding_test
