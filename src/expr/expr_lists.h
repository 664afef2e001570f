// The lists that hold expression words: an owning list, a list that owns
// nothing, and sorted lists whose equal keys keep a fixed order (an item is
// inserted before the items with an equal key).
#pragma once

#include <memory>
#include <string_view>
#include <vector>

namespace dbf {

class ExprWord;

// Owns its items: releasing an item frees it.
class OCollection {
public:
    OCollection() = default;
    virtual ~OCollection();
    OCollection(const OCollection&) = delete;
    OCollection& operator=(const OCollection&) = delete;

    int Count() const { return static_cast<int>(items_.size()); }
    ExprWord* At(int index) const { return items_[static_cast<size_t>(index)]; }
    void Add(ExprWord* item) { items_.push_back(item); }
    void InsertAt(int index, ExprWord* item) { items_.insert(items_.begin() + index, item); }
    // Takes the item out of the list without releasing it.
    void RemoveAt(int index) { items_.erase(items_.begin() + index); }

    // Releases one item (frees it here; subclasses decide otherwise).
    virtual void FreeItem(ExprWord* item);
    void DeleteAndFree(int index);
    // Releases every item in list order, then empties the list (also when a
    // release fails).
    void FreeAll();

protected:
    std::vector<ExprWord*> items_;
};

// Lists words it does not own.
class NoOwnerCollection : public OCollection {
public:
    ~NoOwnerCollection() override { FreeAll(); }
    void FreeItem(ExprWord*) override {}
};

// The token list of one compilation.
class ExprCollection : public NoOwnerCollection {};

// Kept in key order; an item goes in front of the items with an equal key.
class SortedCollection : public OCollection {
public:
    virtual int CompareKeys(std::string_view a, std::string_view b) const = 0;
    virtual int IndexOfItem(const ExprWord* item) const;
    virtual void InsertItem(ExprWord* item);
    virtual std::string_view KeyOfItem(const ExprWord* item) const = 0;
    // Whether an item with an equal key exists; index = the first position
    // whose key is not smaller (the insertion point).
    virtual bool SearchKey(std::string_view key, int& index) const { return LowerBound(key, index); }
    // Inserts items first..last of another list, in their order there.
    void InsertRange(const OCollection& source, int first, int last);

protected:
    // The binary search itself, on the list's own keys only.
    bool LowerBound(std::string_view key, int& index) const;
};

// Byte-wise comparison with ASCII case folding.
int CompareIgnoringAsciiCase(std::string_view a, std::string_view b);

// Alias index of a word list: the same words keyed by alias, owning nothing.
class ExpressShortList : public SortedCollection {
public:
    ~ExpressShortList() override { FreeAll(); }
    int CompareKeys(std::string_view a, std::string_view b) const override { return CompareIgnoringAsciiCase(a, b); }
    std::string_view KeyOfItem(const ExprWord* item) const override;
    void FreeItem(ExprWord*) override {}
};

// A parser's (or the start-up) word list, keyed by word name ignoring case.
// Each list holding a word counts in its HolderCount.
class ExpressList : public SortedCollection {
public:
    ExpressList();
    ~ExpressList() override;

    int CompareKeys(std::string_view a, std::string_view b) const override { return CompareIgnoringAsciiCase(a, b); }
    std::string_view KeyOfItem(const ExprWord* item) const override;
    void InsertItem(ExprWord* item) override;
    void FreeItem(ExprWord* item) override;
    // By name; failing that by alias (index then is the aliased word's position).
    bool SearchKey(std::string_view key, int& index) const override;

    // Inserts a newly made word (the list becomes its first holder).
    void InsertNew(std::unique_ptr<ExprWord> word);

    const ExpressShortList& AliasIndex() const { return *aliasIndex_; }

private:
    std::unique_ptr<ExpressShortList> aliasIndex_;
};

}  // namespace dbf
