// The node's brush-pattern list: made, loaded and written here, beside the pattern classes, so
// that the binding does not reach up into the maps.
#include "maps/reze/MKPatternCollection.h"
#include "reze/binding/MKNode.h"

using namespace DorvantaSDK;

KPatternCollection* MKNode::NewPatternCollection() { return new MKPatternCollection(this); }

bool MKNode::LoadPatterns()
{
    if (!patterns) patterns = NewPatternCollection();
    static_cast<MKPatternCollection*>(patterns)->LoadDefaultLists();
    return true;
}

void MKNode::WriteUserPatterns()
{
    // The pattern list lives beside the chunk; its outcome is its own.
    if (auto* list = dynamic_cast<MKPatternCollection*>(patterns)) list->WriteConfig("userpatterns.cfg");
}

int MKNode::ReadObsoletePatterns(KChunkStream& stream)
{
    MKPatternCollection old(this);
    return old.Read(stream);
}
