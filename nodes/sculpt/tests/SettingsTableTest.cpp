// The node's attribute table against the engine's settings table: every setting the engine asks
// for is held by an attribute that the table marks as read by a getter, except the settings the
// node answers without an attribute; and every attribute so marked answers some setting.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include "core/engine/KSettingsTable.h"
#include "nodes/sculpt/MorvekNode2Attr.h"

namespace {

// Settings names as the engine spells them, first letter lowered ("sSAOradius").
std::string lowerFirst(std::string s) {
    if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
    return s;
}

std::set<std::string> settingNames() {
    std::set<std::string> names;
#define NAME_ROW(use, Type, name, getter, params, deflt) names.insert(#name);
#define NAME_PAIR(Type, name, getter, d0, d1) names.insert(#name);
    DORVANTA_ENGINE_SETTINGS(NAME_ROW, NAME_PAIR, NAME_PAIR)
#undef NAME_ROW
#undef NAME_PAIR
    return names;
}

// Settings answered from constants, preferences or another attribute.
const std::set<std::string> kWithoutAttribute = {
    "useFalloffCurve",  "falloffRimValue",   "falloffCenterValue",    "falloffExtra1",
    "falloffExtra2",    "useFalloff2Curve",  "falloff2RimValue",      "falloff2CenterValue",
    "falloff2Extra1",   "falloff2Extra2",    "numSmoothIterations",   "numSharpenIterations",
    "numSmoothIterations2", "numSharpenIterations2", "isProjectivePattern", "projectiveTilingFit2",
    "useColorAsStencil", "reservedFlag"};

}  // namespace

TEST(SettingsTable, EverySettingHasItsAttribute) {
    const std::set<std::string> settings = settingNames();
    std::set<std::string> withGetter;
    for (const MorvekAttr::Row& r : MorvekAttr::kRows)
        if (r.engineGetter) withGetter.insert(lowerFirst(r.longName));
    for (const std::string& name : settings) {
        SCOPED_TRACE(name);
        EXPECT_NE(withGetter.count(name) != 0, kWithoutAttribute.count(name) != 0);
    }
    for (const std::string& name : withGetter) EXPECT_EQ(settings.count(name), 1u) << name;
}
