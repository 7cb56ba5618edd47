#pragma once
// Loaded plug-in libraries and what each registered.
#include <memory>
#include <string>
#include <vector>
#include <reze/MStatus.h>
#include "dg/Records.h"

namespace reze {

class Host;

class Plugin : public ObjectRec {
public:
    std::string name;       // file name without directory and extension
    std::string path;
    void* handle = nullptr;
    std::string vendor, version, apiVersion;
    std::string uiCreate, uiDelete, uiCreateBatch, uiDeleteBatch;
    bool initialized = false;
    MFn::Type apiType() const override { return MFn::kBase; }
};

class Plugins {
public:
    explicit Plugins(Host& host) : host_(host) {}
    ~Plugins();

    // Opens the library and runs its initializePlugin. A failing initializePlugin leaves what it
    // registered in place (the library stays open) and reports the failure.
    MStatus load(const std::string& path, std::string* err);
    // Runs uninitializePlugin and closes the library; a failure leaves it loaded.
    MStatus unload(const std::string& name, std::string* err);
    Plugin* find(const std::string& nameOrPath) const;
    const std::vector<std::shared_ptr<Plugin>>& loaded() const { return list_; }
    // Closes every library (session end).
    void unloadAll();

private:
    Host& host_;
    std::vector<std::shared_ptr<Plugin>> list_;
};

}  // namespace reze
