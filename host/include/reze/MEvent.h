#pragma once
// A pointer event in a 3D view as a tool context receives it.
#include <reze/MStatus.h>

class MEvent {
public:
    enum MouseButtonType { kLeftMouse = 1 << 6, kMiddleMouse = 1 << 7, kRightMouse = 1 << 8 };
    enum ModifierType { shiftKey = 1 << 0, controlKey = 1 << 2, altKey = 1 << 3, middleMouseButton = 1 << 4 };

    MEvent() = default;

    // Port position: origin at the bottom-left pixel of the view.
    MStatus getPosition(short& x, short& y) const {
        x = x_;
        y = y_;
        return MStatus::kSuccess;
    }
    MouseButtonType mouseButton(MStatus* st = nullptr) const {
        if (st) *st = MStatus::kSuccess;
        return button_;
    }
    bool isModifierShift(MStatus* st = nullptr) const { return has(shiftKey, st); }
    bool isModifierControl(MStatus* st = nullptr) const { return has(controlKey, st); }
    bool isModifierAlt(MStatus* st = nullptr) const { return has(altKey, st); }
    // Set while the middle button is held (the event itself may be of another button).
    bool isModifierMiddleMouseButton(MStatus* st = nullptr) const { return has(middleMouseButton, st); }
    bool isModifierNone(MStatus* st = nullptr) const {
        if (st) *st = MStatus::kSuccess;
        return modifiers_ == 0;
    }
    bool isModifierKeyRelease(MStatus* st = nullptr) const {
        if (st) *st = MStatus::kSuccess;
        return false;
    }
    int modifiers() const { return modifiers_; }

    // Host side only.
    void set(short x, short y, MouseButtonType button, int modifiers) {
        x_ = x;
        y_ = y;
        button_ = button;
        modifiers_ = modifiers;
    }

private:
    bool has(int bit, MStatus* st) const {
        if (st) *st = MStatus::kSuccess;
        return (modifiers_ & bit) != 0;
    }
    short x_ = 0, y_ = 0;
    MouseButtonType button_ = kLeftMouse;
    int modifiers_ = 0;
};
