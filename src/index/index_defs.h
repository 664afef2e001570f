// The published description of one index (a tag of an MDX file, or an NDX
// file), its options, and the collection of them a dataset keeps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dbf {

enum class IndexOption : uint8_t {
    ixPrimary,          // distinct: a second equal key is refused
    ixUnique,           // only the first record with a key gets an entry
    ixDescending,
    ixCaseInsensitive,  // no effect on the file
    ixExpression,       // key format 0x00 in the MDX tag entry
    ixNonMaintained,    // no effect on the file
};

class IndexOptions {
public:
    IndexOptions() = default;
    IndexOptions(std::initializer_list<IndexOption> options)
    {
        for (IndexOption o : options) Include(o);
    }
    bool Has(IndexOption option) const { return (bits_ & Bit(option)) != 0; }
    IndexOptions& Include(IndexOption option)
    {
        bits_ = static_cast<uint8_t>(bits_ | Bit(option));
        return *this;
    }
    IndexOptions& Exclude(IndexOption option)
    {
        bits_ = static_cast<uint8_t>(bits_ & ~Bit(option));
        return *this;
    }
    bool operator==(const IndexOptions& other) const = default;

private:
    static uint8_t Bit(IndexOption option) { return static_cast<uint8_t>(1u << static_cast<unsigned>(option)); }
    uint8_t bits_ = 0;
};

class DbfIndexDef {
public:
    DbfIndexDef() = default;

    // Written values are stored without blanks around them, in upper case.
    const std::string& IndexFile() const { return indexFile_; }
    void SetIndexFile(const std::string& value);
    const std::string& SortField() const { return sortField_; }
    void SetSortField(const std::string& value);
    IndexOptions Options() const { return options_; }
    void SetOptions(IndexOptions options) { options_ = options; }
    // True when filled from a tag of an open index file.
    bool FilledFromFile() const { return filledFromFile_; }
    void SetFilledFromFile(bool flag) { filledFromFile_ = flag; }

    // Copies the three published values as stored; FilledFromFile stays.
    void Assign(const DbfIndexDef& source);

private:
    std::string indexFile_;
    std::string sortField_;
    IndexOptions options_;
    bool filledFromFile_ = false;
};

class DbfIndexDefs {
public:
    DbfIndexDef& Add();
    int Count() const { return static_cast<int>(items_.size()); }
    DbfIndexDef& At(int index) { return *items_[static_cast<size_t>(index)]; }
    const DbfIndexDef& At(int index) const { return *items_[static_cast<size_t>(index)]; }
    // The definition whose IndexFile equals the name without regard to case, or null.
    DbfIndexDef* Find(const std::string& name);
    // The first definition whose IndexFile equals the name exactly, or null.
    DbfIndexDef* FindByIndexFile(const std::string& name);
    // Null for a blank text; otherwise the first definition whose SortField,
    // trimmed and in upper case, equals the text trimmed and in upper case.
    DbfIndexDef* FindBySortField(const std::string& text);
    void Delete(int index);
    void Clear() { items_.clear(); }
    // Makes this collection a copy of another (each item assigned).
    void Assign(const DbfIndexDefs& source);

private:
    std::vector<std::unique_ptr<DbfIndexDef>> items_;
};

}  // namespace dbf
