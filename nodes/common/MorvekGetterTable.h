#pragma once
// How a node answers the engine's settings getters from its own attributes, written once for both
// node classes. Each node keeps one table row per engine setting (in the order of the engine's
// settings table, KSettingsTable.h): the attribute that holds the setting, the value answered when
// the attribute cannot be read, and the rule that turns the value read into the answer. The node's
// getter overrides are one call each into a MorvekGetterReader over that table; the rules beyond a
// plain read are the reader's named functions below.
//
// Threads: a getter reads the host, so it may run only on the host's main thread. The engine reads
// every setting a stroke pass needs into its stroke record (KStrokeSettings) before the workers
// start. Should a getter still be called from another thread, the reader does not touch the host:
// it answers the row's fallback and counts the call (OffMainThreadReads), so the fault shows in
// tests instead of as a race in the host.
#include <reze/MObject.h>
#include <reze/MPlug.h>
#include <reze/MString.h>
#include "core/engine/KSettingsTable.h"
#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {
class KMaterialSet;
}

// Every engine setting, numbered in the order of the engine's settings table.
enum class MorvekSetting : int {
#define MORVEK_SETTING_ROW(use, Type, name, getter, params, deflt) name,
#define MORVEK_SETTING_PAIR(Type, name, getter, d0, d1) name,
    DORVANTA_ENGINE_SETTINGS(MORVEK_SETTING_ROW, MORVEK_SETTING_PAIR, MORVEK_SETTING_PAIR)
#undef MORVEK_SETTING_ROW
#undef MORVEK_SETTING_PAIR
    kCount
};
constexpr int kMorvekSettingCount = static_cast<int>(MorvekSetting::kCount);

// What a getter does beyond reading its attribute.
enum class MorvekGetterRule : unsigned char {
    kPlain,             // the value read, as the getter's type (the host converts between kinds)
    kEngine,            // no attribute: the host engine base answers a constant
    kConstant,          // no attribute: the node answers the fallback
    kPreference,        // no attribute: a process-wide preference
    kModifierKeys,      // the brush mode under the held Shift and Control keys
    kModeElement,       // the element of the current brush mode, times the scale (and the pressure)
    kEqualsOne,         // true when the integer read is 1
    kCompound,          // children of a compound attribute; outputs untouched when it is not one
    kTextureCondition,  // the switch, and (when asked) a material with a texture
    kNoComposite,       // false while a multi-sculpt composite is the current mesh
    kGLGate,            // forced off without the OpenGL entry points
    kChannelElement,    // the element of the last affected channel, then the OpenGL gate
    kPartsHighlight,    // the switch, and an active pose part
    kMixTrack,          // the animated or remembered mix-track weight
};

struct MorvekGetterRow {
    MorvekSetting setting;
    int attribute;          // the node's attribute id, or kNoAttribute
    double fallback;        // answered when the read fails (and by constant rows)
    MorvekGetterRule rule;
    float scale;            // the factor of a mode element (1 for every other rule)
    const char* label;      // the attribute as the messages of a mode element name it
};
constexpr int kNoAttribute = -1;

// The settings reads of one node: its host object, its attribute handles (indexed by attribute id)
// and its getter table (indexed by MorvekSetting). Messages begin with the node's prefix
// ("MorvekNode2: "). Cheap to make; holds nothing between calls.
class MorvekGetterReader {
public:
    MorvekGetterReader(const MObject& node, const MObject* attributes, const MorvekGetterRow* rows,
                       const char* messagePrefix)
        : m_node(node), m_attributes(attributes), m_rows(rows), m_prefix(messagePrefix) {}

    const MorvekGetterRow& row(MorvekSetting s) const { return m_rows[static_cast<int>(s)]; }
    // The plug of a row's attribute (a null plug for a row without one).
    MPlug plugOf(const MorvekGetterRow& r) const;

    // A plain read: the fallback when the plug cannot be read. Silent.
    bool readBool(MorvekSetting s) const { return plain<bool>(s, row(s).fallback != 0.0); }
    int readInt(MorvekSetting s) const { return plain<int>(s, static_cast<int>(row(s).fallback)); }
    float readFloat(MorvekSetting s) const { return plain<float>(s, static_cast<float>(row(s).fallback)); }
    // The same read starting from another value than the row's fallback.
    bool readBool(MorvekSetting s, bool startFrom) const { return plain<bool>(s, startFrom); }

    // The brush mode read from the row's attribute, mapped by the held keys: Shift always (to the
    // smoothing mode of its family), Control only when counted (to its opposite); Shift wins.
    // Reports a null plug (answering 0 without the maps) and a failed read (going on with 0).
    int modifierKeys(MorvekSetting s, bool withControl) const;
    // The element of `mode` of a per-mode array, times the row's scale, times the pressure when
    // given (pressure < 0: not asked). The row's fallback stands in for the element when the plug is
    // null, the array empty or the element cannot be had, each reported.
    float modeElement(const MorvekGetterRow& r, int mode, float pressure) const;
    // The same lookup for writing: the element plug of `mode`, or a null plug after the report.
    MPlug modeElementPlug(const MorvekGetterRow& r, int mode) const;
    // The tool size of `mode`: the element unscaled, 0.3 when it cannot be had (reported).
    float toolSize(const MorvekGetterRow& r, int mode) const;
    // Writes the element of `mode`; nothing, after the report, when it cannot be had.
    void writeModeElement(const MorvekGetterRow& r, int mode, float value) const;
    // The switch read; then, when a painted texture is asked for, whether some material of the set
    // has a texture (false without a set).
    bool textureCondition(MorvekSetting s, bool needTexture, const DorvantaSDK::KMaterialSet* set) const;
    // Of the affected channels, in the order geometry, vertex colour, stencil, the last one's element
    // of the per-channel array decides; false when none decides. The OpenGL gate is the caller's.
    bool channelElement(MorvekSetting s, bool geometry, bool vertColor, bool stencil) const;
    // The same over the node's own affect switches (geometry read starting from on, the others
    // from off).
    bool channelSwitch(MorvekSetting s) const;
    // Children 0 and 1 (and 2) of a compound attribute read into the outputs, each left as it was
    // when its read fails; false, outputs untouched, when the plug is not a compound.
    template <class T>   // int or float
    bool compound(MorvekSetting s, T& x, T& y) const;
    bool compound(MorvekSetting s, float& x, float& y, float& z) const;
    // Writes the three children; nothing when the plug is not a compound.
    void writeCompound(MorvekSetting s, const DorvantaSDK::KPoint3& v) const;
    // A mix track's weight: the fallback unless element `index` exists and is driven by an anim curve; a
    // keyed curve gives the element's value, an unkeyed one the remembered weight (when one of the
    // `count` remembered weights is set, that is not `unset`).
    float mixTrack(MorvekSetting s, int index, const float* remembered, int count, float unset) const;

    // Calls of the reads made off the main thread since the process started.
    static int OffMainThreadReads();
    // True on the thread that loaded the module (the host's main thread).
    static bool OnMainThread();

private:
    void report(const MString& text) const;
    template <class T>
    T plain(MorvekSetting s, T startFrom) const;
    // Reads the first `count` children of a compound into out; false when the plug is not one.
    template <class T>
    bool children(MorvekSetting s, T* out, unsigned int count) const;

    MObject m_node;
    const MObject* m_attributes;
    const MorvekGetterRow* m_rows;
    const char* m_prefix;
};
