#pragma once
// The command protocol as a command speaks it to one sculpt node: the code plug, one trigger and
// the integer operand, found by name once; a question writes the code, then the trigger value,
// and reads the answer from "param0" right after, since the node answers inside the write.
#include <reze/MObject.h>
#include <reze/MPlug.h>

struct NodeProtocolPlugs {
    MPlug commnad, trigger, param0;

    // Finds "commnad", the named trigger and "param0" on the node; false when any is missing.
    bool find(const MObject& node, const char* triggerName);
    // The code into "commnad", then the value into the trigger.
    void send(int code, int value);
    // send, then the integer in "param0".
    int ask(int code, int value);
};
