/*
 * Ties a plug-in library to the host. The host calls the two exported entry points, whose C
 * linkage keeps their names unmangled so they can be looked up. There the plug-in attaches this
 * set to the object it was given and registers its types and procedures, then takes them back when
 * it is uninitialized. Data and nodes are taken back by type id, commands and context commands by
 * name.
 */
#pragma once
// Registration of a plug-in's data types, nodes, shapes, commands, contexts and UI procedures.
#include <reze/MFnBase.h>
#include <reze/MTypeId.h>
#include <reze/MPxNode.h>
#include <reze/MPxData.h>
#include <reze/MPxCommand.h>

// Marks the two entry points a plug-in library exports:
//   REZE_PLUGIN_EXPORT MStatus initializePlugin(MObject obj);
//   REZE_PLUGIN_EXPORT MStatus uninitializePlugin(MObject obj);
#define REZE_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

class MFnPlugin : public MFnBase {
public:
    MFnPlugin() = default;
    // The plug-in object is taken by non-const reference, so pass the entry point's own parameter,
    // not a temporary.
    MFnPlugin(MObject& plugin, const char* vendor = "Unknown", const char* version = "Unknown",
              const char* requiredApiVersion = "Any", MStatus* st = nullptr);
    MFn::Type type() const override { return MFn::kBase; }

    MString vendor(MStatus* st = nullptr) const;
    MString version(MStatus* st = nullptr) const;
    MString apiVersion(MStatus* st = nullptr) const;
    MString name(MStatus* st = nullptr) const;
    MString loadPath(MStatus* st = nullptr) const;

    // Each fails when the name (or type id) is already taken.
    MStatus registerData(const MString& name, const MTypeId& id, MCreatorFunction creator,
                         MPxData::Type kind = MPxData::kData);
    MStatus deregisterData(const MTypeId& id);
    // The classification is a pointer so that it can be left out; a caller with one passes the
    // address of an MString.
    MStatus registerNode(const MString& name, const MTypeId& id, MCreatorFunction creator,
                         MInitializeFunction init, MPxNode::Type kind = MPxNode::kDependNode,
                         const MString* classification = nullptr);
    MStatus deregisterNode(const MTypeId& id);
    // Unlike registerNode, this takes a second creator, for the shape's UI object.
    MStatus registerShape(const MString& name, const MTypeId& id, MCreatorFunction creator,
                          MInitializeFunction init, MCreatorFunction uiCreator,
                          const MString* classification = nullptr);
    MStatus registerContextCommand(const MString& name, MCreatorFunction creator);
    MStatus deregisterContextCommand(const MString& name);
    MStatus registerCommand(const MString& name, MCreatorFunction creator,
                            MCreateSyntaxFunction syntax = nullptr);
    MStatus deregisterCommand(const MString& name);
    // The batch procedures are optional; the first two are not.
    MStatus registerUI(const MString& creationProc, const MString& deletionProc,
                       const MString& creationBatchProc = "", const MString& deletionBatchProc = "");
};
