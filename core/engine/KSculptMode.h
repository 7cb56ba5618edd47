#pragma once

namespace DorvantaSDK {

// The sculpt modes (the brush kinds), with the values saved scenes, the
// tools and the commands use. Modes eSculptMove to eSculptScreenRestore
// are the stroke-start brushes: their weights are taken at the stroke start
// and every step moves a vertex from its stroke-start position. The others
// are the gathering brushes: every step gathers the vertices under the
// brush anew. Screen-drag modes follow the horizontal drag of the cursor
// since the stroke start.
enum KSculptMode {
    eSculptMove = 0,
    eSculptTwist = 1,
    eSculptLift = 2,
    eSculptSink = 3,
    eSculptInflate = 4,
    eSculptScreenSharpen = 5,
    eSculptScreenSmooth = 6,
    eSculptScreenRestore = 7,
    eSculptPush = 8,
    eSculptPull = 9,
    eSculptAttract = 10,
    eSculptRepel = 11,
    eSculptSmooth = 12,
    eSculptSharpen = 13,
    eSculptErase = 14,
    eSculptDrag = 15,
    eSculptFlatten = 16,
    eSculptRelax = 17,
    eSculptClone = 18,
    eSculptRestore = 19,
};

} // namespace DorvantaSDK
