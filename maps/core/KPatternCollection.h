#pragma once

#include <memory>
#include <vector>

namespace DorvantaSDK {

class KChunkStream;
class KNode;
class KPattern;

// The brush patterns of a node. At most one pattern is selected at a time;
// the brush passes, the stampings and the display read the selected one.
class KPatternCollection {
public:
    // Optional observer of the collection.
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual bool PatternSelected(KPattern* pattern) = 0;
        virtual bool ListenerA() = 0;
        virtual bool ListenerB() = 0;
    };

    explicit KPatternCollection(KNode* owner);
    virtual ~KPatternCollection();

    // -1 deselects every pattern. Selecting pattern i deselects all others;
    // a pattern that cannot be selected leaves every selection as it was.
    virtual bool Select(int index);
    virtual KPattern* AddPattern() = 0;
    virtual bool RemovePattern(int index) = 0;
    virtual bool ReloadAll();
    virtual bool NotifySelected();
    virtual bool NotifyListenerA();
    virtual bool NotifyListenerB();
    // The projection background of a sculpt session: the selected pattern
    // goes to the listener to be shown (false without a listener or a
    // selected pattern); hiding asks the listener's second operation.
    bool ShowBackground() { return NotifySelected(); }
    bool HideBackground() { return NotifyListenerA(); }
    virtual int Write(KChunkStream& stream);
    virtual int Read(KChunkStream& stream);
    // A new empty pattern of the host class, not yet in the list.
    virtual KPattern* CreatePattern() = 0;

    int GetCount() const { return static_cast<int>(patterns.size()); }
    // Null for an index at or beyond the count.
    KPattern* GetPattern(unsigned index) const;
    // The caller guarantees 0 <= index < count.
    KPattern* GetItem(int index) const { return patterns[index].get(); }
    KPattern* GetSelected() const;
    int GetSelectedIndex() const;

    // The list as it stands: the patterns themselves, in order, shared with whoever keeps them (an
    // undo that gives a deleted pattern back keeps it whole, not its file's name).
    using List = std::vector<std::shared_ptr<KPattern>>;
    const List& GetList() const { return patterns; }

    KNode* GetOwner() const { return owner; }
    bool GetStoredFlag() const { return storedFlag; }
    void SetListener(Listener* l) { listener = l; }

protected:
    // Appends a pattern that the collection owns from then on.
    void Append(KPattern* pattern);
    // Takes entry i out and closes up the list (the pattern goes with the
    // list's last share of it); false for a null entry or an index outside
    // the list.
    bool EraseAt(int index);
    // Entry i becomes `pattern` (the old one goes with the list's share).
    void ReplaceAt(int index, std::shared_ptr<KPattern> pattern);
    // The whole list becomes `list`.
    void PutList(List list);

    KNode* owner;
    bool storedFlag = false;
    List patterns;
    Listener* listener = nullptr;

private:
    KPatternCollection(const KPatternCollection&) = delete;
    KPatternCollection& operator=(const KPatternCollection&) = delete;
};

}  // namespace DorvantaSDK
