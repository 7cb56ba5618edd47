// Plug-in libraries: opening, the entry points, MFnPlugin registration and clean unloading.
#include "core/Plugins.h"
#include "core/Threads.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <cstdlib>
#include <reze/MFnPlugin.h>
#include "core/Commands.h"
#include "core/Host.h"
#include "core/Messages.h"
#include "dg/BaseTypes.h"
#include "dg/Graph.h"
#include "mel/Mel.h"

namespace reze {

// dlsym gives an untyped address, so nothing checks that a library's entry points really have this
// signature.
typedef MStatus (*EntryPoint)(MObject);

static bool isFile(const std::string& p) {
    struct stat st;
    // stat follows symbolic links, so a link to a regular file passes, while a directory does not.
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The directory goes first, so dots in it do not count, and then only the last extension:
// "/a.b/foo.bar.so" gives "foo.bar".
static std::string baseName(const std::string& path) {
    std::string b = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    auto dot = b.rfind('.');
    return dot == std::string::npos ? b : b.substr(0, dot);
}

// A bare name is looked up along REZE_PLUG_IN_PATH, with ".so" added when it has no extension.
static std::string resolve(const std::string& name) {
    // The name as given comes first, relative to the current directory, and the search path after
    // it. With "foo" and a path of "/a" the order is foo, foo.so, /a/foo, /a/foo.so.
    std::vector<std::string> candidates{name};
    if (name.find('.') == std::string::npos) candidates.push_back(name + ".so");
    if (name.find('/') == std::string::npos) {
        const char* path = std::getenv("REZE_PLUG_IN_PATH");
        std::string dirs = path ? path : "";
        size_t start = 0;
        // start may equal the size after a trailing colon; that last entry is empty and is skipped
        // like other empty ones.
        while (start <= dirs.size()) {
            size_t colon = dirs.find(':', start);
            std::string d = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            if (!d.empty())
                for (size_t i = 0, n = candidates.size(); i < n; ++i) candidates.push_back(d + "/" + candidates[i]);
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    // The first regular file wins. A result without a slash gets "./" in front, since dlopen would
    // otherwise look for it in the system's library directories and not in the current one.
    for (auto& c : candidates)
        if (isFile(c)) return c.find('/') == std::string::npos ? "./" + c : c;
    return std::string();
}

// The Host destroys the graph, commands, MEL and messages before this object, and unload needs
// them all. The list therefore has to be empty by now, which is why ~Host calls unloadAll earlier.
Plugins::~Plugins() { unloadAll(); }

// The base name alone is enough for a match, so "/x/foo.so" finds a plug-in foo loaded from
// elsewhere. Two libraries with the same base name cannot be loaded side by side.
Plugin* Plugins::find(const std::string& nameOrPath) const {
    for (auto& p : list_)
        if (p->name == nameOrPath || p->path == nameOrPath || p->name == baseName(nameOrPath)) return p.get();
    return nullptr;
}

MStatus Plugins::load(const std::string& file, std::string* err) {
    // The message goes both into the status and, when the caller passed one, into err.
    auto fail = [&](const std::string& m) {
        if (err) *err = m;
        return MStatus(MStatus::kFailure, m);
    };
    std::string path = resolve(file);
    if (path.empty()) return fail("loadPlugin: Plug-in file \"" + file + "\" was not found.");
    // Loading twice is a warning and a success; initializePlugin is not run again.
    if (Plugin* p = find(baseName(path))) {
        host_.display(JournalEntry::kWarning, "Plug-in \"" + p->name + "\" is already loaded.");
        return MStatus::kSuccess;
    }
    // RTLD_NOW makes a missing symbol fail here and not at some later call. RTLD_LOCAL keeps the
    // library's symbols out of the lookup for others, as each plug-in defines the same two entry
    // points.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* e = dlerror();
        return fail("loadPlugin: Unable to load \"" + path + "\": " + (e ? e : "unknown error"));
    }
    auto init = reinterpret_cast<EntryPoint>(dlsym(handle, "initializePlugin"));
    // uninitializePlugin is required at load already, because unload calls it without testing for
    // null.
    if (!init || !dlsym(handle, "uninitializePlugin")) {
        dlclose(handle);
        return fail("loadPlugin: \"" + path + "\" has no initializePlugin and uninitializePlugin entry points.");
    }
    auto p = std::make_shared<Plugin>();
    p->name = baseName(path);
    p->path = path;
    p->handle = handle;
    // Listed before initializePlugin runs, so that a plug-in whose start fails can still be found
    // by unload and unloadAll, which drop what it had registered.
    list_.push_back(p);
    host_.messages().fireScene(MSceneMessage::kBeforePluginLoad);
    MStatus st;
    try {
        // An exception derived from std::exception becomes a failed status with its text and is
        // reported like a returned failure.
        st = init(MObject(p));
    } catch (const std::exception& e) {
        st = MStatus(MStatus::kFailure, e.what());
    }
    // What a failing start registered stays registered (and so the library stays open).
    if (!st) return fail("loadPlugin: initializePlugin of \"" + p->name + "\" failed: " + st.errorString().str());
    p->initialized = true;
    // Fired only after a successful start, whereas kBeforePluginLoad has also gone out for one
    // that failed.
    host_.messages().fireScene(MSceneMessage::kAfterPluginLoad);
    // These strings come from registerUI, called during initializePlugin. The script's status is
    // ignored: a plug-in whose UI script fails is still loaded.
    std::string ui = host_.interactive ? p->uiCreate : p->uiCreateBatch;
    if (!ui.empty()) {
        MelValue r;
        host_.mel().execute(ui, r, false);
    }
    return MStatus::kSuccess;
}

// dladdr finds the loaded library that holds an address, and equal base addresses mean the same
// library. A null function matches none.
static bool inLibrary(void* fn, void* base) {
    Dl_info info;
    return fn && dladdr(fn, &info) && info.dli_fbase == base;
}

MStatus Plugins::unload(const std::string& name, std::string* err) {
    Plugin* p = find(name);
    if (!p) {
        std::string m = "unloadPlugin: Plug-in \"" + name + "\" is not loaded.";
        if (err) *err = m;
        return MStatus(MStatus::kFailure, m);
    }
    // The UI script runs before anything is taken down, so it can still use the plug-in's own
    // commands.
    std::string ui = host_.interactive ? p->uiDelete : p->uiDeleteBatch;
    if (!ui.empty()) {
        MelValue r;
        host_.mel().execute(ui, r, false);
    }
    // Undo entries may hold command objects of the plug-in, which need its code to be destroyed.
    host_.commands().flushUndo();
    // Nodes of the plug-in's types may be hilited; the list must not keep them past the unload.
    host_.hilite.clear();
    host_.messages().fireScene(MSceneMessage::kBeforePluginUnload);
    // Values handed aside to be dropped may be the plug-in's own: dropped while its code is there.
    waitReleased();
    auto uninit = reinterpret_cast<EntryPoint>(dlsym(p->handle, "uninitializePlugin"));
    MStatus st;
    try {
        st = uninit(MObject(p->shared_from_this()));
    } catch (const std::exception& e) {
        st = MStatus(MStatus::kFailure, e.what());
    }
    // A refusal leaves the plug-in listed, with its library open and its callbacks and
    // registrations in place. The UI script has run by then, though, and the undo queue and hilite
    // list are already empty.
    if (!st) {
        std::string m = "unloadPlugin: uninitializePlugin of \"" + p->name + "\" failed: " + st.errorString().str();
        if (err) *err = m;
        return MStatus(MStatus::kFailure, m);
    }
    // Callbacks whose code lives in the library cannot outlive it.
    Dl_info info;
    // The entry point is certain to lie in the library, so its base address identifies the library
    // in the test below.
    void* base = dladdr(reinterpret_cast<void*>(uninit), &info) ? info.dli_fbase : nullptr;
    host_.messages().removeIf([&](const Messages::Callback& c) {
        return inLibrary(reinterpret_cast<void*>(c.basic), base) || inLibrary(reinterpret_cast<void*>(c.node), base) ||
               inLibrary(reinterpret_cast<void*>(c.timer), base);
    });
    // The counts are added, not joined with ||, because || would skip the commands whenever the
    // graph had dropped something.
    bool leftovers = host_.graph().dropPlugin(p) + host_.commands().dropPlugin(p) > 0;
    if (leftovers) host_.display(JournalEntry::kWarning, "Plug-in \"" + p->name + "\" left registrations behind; they were removed.");
    host_.messages().fireScene(MSceneMessage::kAfterPluginUnload);
    void* handle = p->handle;
    // The erase below gives up the list's reference; keep holds the record until this call
    // returns.
    auto keep = p->shared_from_this();
    list_.erase(std::remove_if(list_.begin(), list_.end(), [&](const std::shared_ptr<Plugin>& x) { return x.get() == p; }),
                list_.end());
    // A library whose node types still had nodes stays open: its code is still in use.
    if (!host_.graph().usesPlugin(handle)) dlclose(handle);
    return MStatus::kSuccess;
}

void Plugins::unloadAll() {
    // Last loaded goes first, so a plug-in that builds on an earlier one is unloaded before it.
    while (!list_.empty()) {
        std::string name = list_.back()->name;
        std::string err;
        if (!unload(name, &err)) {
            // At session end a refusing plug-in is closed anyway once its leftovers are gone.
            Plugin* p = list_.back().get();
            // unload leaves a refusing plug-in in the list, so its registrations are dropped here,
            // and the pop_back is what lets the loop come to an end.
            host_.graph().dropPlugin(p);
            host_.commands().dropPlugin(p);
            void* h = p->handle;
            list_.pop_back();
            (void)h;   // kept open: objects of the plug-in may still be referenced
        }
    }
}

}  // namespace reze

// ====================================================================== MFnPlugin

using namespace reze;

// Null when the object holds no record or one of another kind; the MFnPlugin methods turn that
// into a failed status.
static Plugin* plug(const MObject& o) { return dynamic_cast<Plugin*>(o.rec()); }

MFnPlugin::MFnPlugin(MObject& plugin, const char* vendor, const char* version, const char* api, MStatus* st) {
    obj_ = plugin;
    Plugin* p = plug(plugin);
    if (p) {
        // The strings are written into the plug-in's record at each construction, so the MFnPlugin
        // made last decides what vendor, version and apiVersion report.
        p->vendor = vendor ? vendor : "";
        p->version = version ? version : "";
        p->apiVersion = api ? api : "";
    }
    if (st) *st = p ? MStatus::kSuccess : MStatus::kInvalidParameter;
}

// Forms the whole body of a getter: it expects st in scope, declares the p that expr refers to and
// evaluates expr only when p is not null.
#define PLUGIN_GET(expr)                                       \
    Plugin* p = plug(obj_);                                    \
    if (st) *st = p ? MStatus::kSuccess : MStatus::kFailure;   \
    return p ? MString(expr) : MString();
MString MFnPlugin::vendor(MStatus* st) const { PLUGIN_GET(p->vendor) }
MString MFnPlugin::version(MStatus* st) const { PLUGIN_GET(p->version) }
MString MFnPlugin::apiVersion(MStatus* st) const { PLUGIN_GET(p->apiVersion) }
MString MFnPlugin::name(MStatus* st) const { PLUGIN_GET(p->name) }
// resolve makes sure that the path has a slash, so the cut is well defined: "./foo.so" gives ".".
MString MFnPlugin::loadPath(MStatus* st) const { PLUGIN_GET(p->path.substr(0, p->path.find_last_of('/'))) }

MStatus MFnPlugin::registerData(const MString& name, const MTypeId& id, MCreatorFunction creator, MPxData::Type) {
    Plugin* p = plug(obj_);
    if (!p || !creator) return MStatus::kInvalidParameter;
    // The plug-in is passed along as owner, which is how dropPlugin can later find what it left
    // registered.
    return Host::get().graph().registerDataType(name.str(), id.id(), creator, p);
}

MStatus MFnPlugin::deregisterData(const MTypeId& id) {
    Plugin* p = plug(obj_);
    // Callers know the type by id while the graph deregisters by name, so the name is looked up
    // first.
    const DataType* d = Host::get().graph().dataType(id.id());
    if (!p || !d) return MStatus(MStatus::kFailure, "no such data type");
    return Host::get().graph().deregisterDataType(d->name, p);
}

MStatus MFnPlugin::registerNode(const MString& name, const MTypeId& id, MCreatorFunction creator,
                                MInitializeFunction init, MPxNode::Type kind, const MString* classification) {
    Plugin* p = plug(obj_);
    if (!p || !creator) return MStatus::kInvalidParameter;
    MFn::Type api;
    // One call gives both the name of the base node type and, through api, the function type that
    // goes with the kind.
    const char* base = baseTypeFor(kind, &api);
    MStatus st = Host::get().graph().registerNodeType(name.str(), id.id(), creator, init, kind, api, base, p,
                                                      classification ? classification->str() : std::string());
    // unload asks the graph about this handle before it closes the library, which stays open while
    // it is still in use.
    if (st) Host::get().graph().nodeType(name.str())->library = p->handle;
    return st;
}

MStatus MFnPlugin::deregisterNode(const MTypeId& id) {
    Plugin* p = plug(obj_);
    NodeType* t = Host::get().graph().nodeType(id.id());
    if (!p || !t) return MStatus(MStatus::kFailure, "no such node type");
    return Host::get().graph().deregisterNodeType(t->name, p);
}

MStatus MFnPlugin::registerShape(const MString& name, const MTypeId& id, MCreatorFunction creator,
                                 MInitializeFunction init, MCreatorFunction uiCreator, const MString* classification) {
    MStatus st = registerNode(name, id, creator, init, MPxNode::kSurfaceShape, classification);
    // The UI creator is kept in the type's record, which exists only once registerNode has
    // succeeded.
    if (st) Host::get().graph().nodeType(name.str())->uiCreator = uiCreator;
    return st;
}

MStatus MFnPlugin::registerContextCommand(const MString& name, MCreatorFunction creator) {
    Plugin* p = plug(obj_);
    if (!p) return MStatus::kInvalidParameter;
    // The true marks a context command, where registerCommand passes false; deregistering has to
    // pass the same flag.
    return Host::get().commands().registerCommand(name.str(), creator, nullptr, true, p);
}

MStatus MFnPlugin::deregisterContextCommand(const MString& name) {
    Plugin* p = plug(obj_);
    if (!p) return MStatus::kInvalidParameter;
    return Host::get().commands().deregisterCommand(name.str(), true, p);
}

MStatus MFnPlugin::registerCommand(const MString& name, MCreatorFunction creator, MCreateSyntaxFunction syntax) {
    Plugin* p = plug(obj_);
    if (!p) return MStatus::kInvalidParameter;
    return Host::get().commands().registerCommand(name.str(), creator, syntax, false, p);
}

MStatus MFnPlugin::deregisterCommand(const MString& name) {
    Plugin* p = plug(obj_);
    if (!p) return MStatus::kInvalidParameter;
    return Host::get().commands().deregisterCommand(name.str(), false, p);
}

// Only stores the scripts. load runs a create script once initializePlugin has returned, and
// unload runs a delete script before uninitializePlugin, so this has to be called from
// initializePlugin for the create script to run. An empty string means no script.
MStatus MFnPlugin::registerUI(const MString& create, const MString& del, const MString& createBatch,
                              const MString& delBatch) {
    Plugin* p = plug(obj_);
    if (!p) return MStatus::kInvalidParameter;
    p->uiCreate = create.str();
    p->uiDelete = del.str();
    p->uiCreateBatch = createBatch.str();
    p->uiDeleteBatch = delBatch.str();
    return MStatus::kSuccess;
}
