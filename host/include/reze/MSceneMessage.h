/*
 * Names the scene events that a client can listen to and registers a function for one of them,
 * with an optional client pointer, through addCallback. Apart from a few single events, they come
 * as before/after pairs with consecutive values.
 */
#pragma once
// Callbacks around scene operations, in a fixed order per operation.
#include <reze/MMessage.h>

class MSceneMessage : public MMessage {
public:
    enum Message {
        kSceneUpdate = 0,
        kBeforeNew = 1,
        kAfterNew = 2,
        kBeforeImport = 3,
        kAfterImport = 4,
        kBeforeOpen = 5,
        kAfterOpen = 6,
        kBeforeExport = 7,
        kAfterExport = 8,
        kBeforeSave = 9,
        kAfterSave = 10,
        kBeforeReference = 11,
        kAfterReference = 12,
        kBeforeRemoveReference = 13,
        kAfterRemoveReference = 14,
        kBeforeImportReference = 15,
        kAfterImportReference = 16,
        kBeforeExportReference = 17,
        kAfterExportReference = 18,
        kBeforeUnloadReference = 19,
        kAfterUnloadReference = 20,
        kBeforeSoftwareRender = 21,
        kAfterSoftwareRender = 22,
        kBeforeSoftwareFrameRender = 23,
        kAfterSoftwareFrameRender = 24,
        // The three unpaired values 25 to 27 shift the numbering: up to 24 a before event is odd,
        // but from kBeforePluginLoad (28) on it is even, so parity cannot tell before from after.
        kSoftwareRenderInterrupted = 25,
        kRezeInitialized = 26,
        kRezeExiting = 27,
        kBeforePluginLoad = 28,
        kAfterPluginLoad = 29,
        kBeforePluginUnload = 30,
        kAfterPluginUnload = 31,
        // One past the highest event, so 32; a bound and not an event itself.
        kLast
    };

    static MCallbackId addCallback(Message msg, MMessage::MBasicFunction func, void* clientData = nullptr,
                                   MStatus* st = nullptr);
};
