// Attribute aliases kept in a node's "aliasList".
#include "dg/Aliases.h"

#include "dg/Graph.h"
#include "dg/Values.h"

namespace reze {

// Stores aliases as a flat list of alias and path pairs on the node. plugAliases() decodes that
// list, and both aliasOf() and setAlias() work from its result. Paths are compared as text, so the
// lookup and the edit build them with the same plugName() flags. setAlias() rebuilds the whole
// list and writes it back through Graph::write().
std::vector<std::pair<std::string, std::string>> plugAliases(const Graph& g, const std::shared_ptr<NodeRec>& n) {
    std::vector<std::pair<std::string, std::string>> out;
    Attribute* a = n ? n->findAttr("aliasList") : nullptr;
    if (!a) return out;
    Slot* s = const_cast<Graph&>(g).slot(PlugRef{n, a, {}}, false);
    auto* list = s ? dynamic_cast<StringArrayDataRec*>(s->data.get()) : nullptr;
    if (!list) return out;
    // Testing i + 1 copes with an empty list and skips a last string without a partner: five
    // strings give the pairs (0,1) and (2,3).
    for (unsigned int i = 0; i + 1 < list->value.length(); i += 2)
        out.push_back({list->value[i].asChar(), list->value[i + 1].asChar()});
    return out;
}

std::string aliasOf(const Graph& g, const PlugRef& r) {
    if (!r.node || !r.node->findAttr("aliasList")) return std::string();
    const std::string path = g.plugName(r, false, true, false);
    for (auto& a : plugAliases(g, r.node))
        if (a.second == path) return a.first;
    return std::string();
}

MStatus setAlias(Graph& g, const PlugRef& r, const std::string& alias, std::string* err) {
    auto fail = [&](const std::string& why) {
        if (err) *err = why;
        return MStatus(MStatus::kFailure);
    };
    Attribute* listAttr = r.node ? r.node->findAttr("aliasList") : nullptr;
    if (!listAttr) return fail("The node '" + (r.node ? r.node->name : std::string()) + "' takes no aliases.");
    const std::string path = g.plugName(r, false, true, false);
    // Dots, brackets and spaces are refused along with existing attribute names; an empty alias
    // skips this test because it means removal.
    if (!alias.empty() && (r.node->findAttr(alias) || alias.find_first_of(".[] ") != std::string::npos))
        return fail("'" + alias + "' is not free for an alias on '" + r.node->name + "'.");
    auto list = plugAliases(g, r.node);
    for (auto& a : list)
        if (a.first == alias && a.second != path)
            return fail("'" + alias + "' already names '" + r.node->name + "." + a.second + "'.");
    MStringArray value;
    // The plug's old pair is left out here, so renaming replaces it and an empty alias just drops
    // it.
    for (auto& a : list)
        if (a.second != path) value.append(MString(a.first.c_str())), value.append(MString(a.second.c_str()));
    if (!alias.empty()) value.append(MString(alias.c_str())), value.append(MString(path.c_str()));
    // The element is there to be named: an alias names an existing plug.
    g.slot(r, true);
    MStatus st = g.write(PlugRef{r.node, listAttr, {}}, [&](Slot& s, Attribute*) {
        auto rec = std::make_shared<StringArrayDataRec>();
        rec->value = value;
        s.data = rec;
        return true;
    });
    (void)st;
    return MStatus::kSuccess;
}

}  // namespace reze
