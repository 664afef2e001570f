// What the table file asks of the index files it keeps up to date. The index
// layer implements it; the table informs every index file in use of each
// record it appends, changes or marks deleted, and of the temporary exclusive
// reopen around structural changes. Storage knows nothing else of indexes.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dbf {

class DbfFile;
class PagedFile;

// Why an index file's collation cannot be honoured as its header states.
enum class LocaleError : uint8_t {
    LocaleUnknown = 1,       // the language driver maps to no locale
    LocaleMismatch = 2,      // the index names another language driver than the table
    LocaleNotInstalled = 3,  // the system does not offer the locale
};

// The answer to a LocaleError: DoNotOpen (the default), OpenUnmaintained, or
// any other value, which is taken as the locale to collate with.
enum class LocaleSolution : uint32_t {
    DoNotOpen = 0,
    OpenUnmaintained = 1,
};

using LocaleErrorHandler = std::function<void(LocaleError& error, LocaleSolution& solution)>;
// Asked when the header names a production index that is missing; clearing
// deleteLink makes the open give up quietly instead of dropping the link.
using IndexMissingHandler = std::function<void(bool& deleteLink)>;

class TableIndex {
public:
    virtual ~TableIndex() = default;

    // The names the table registers the file under: the tag names of an
    // MDX file, the file name of an NDX file.
    virtual std::vector<std::string> IndexNames() = 0;

    // Whether the record's keys would repeat a key of a distinct tag.
    virtual bool HasKeyViolation(const uint8_t* record) = 0;
    // Raises the key-violation error found by the last HasKeyViolation.
    [[noreturn]] virtual void RaiseKeyViolation() = 0;
    // Around the keys of one append (one record or a batch), the record
    // writes included: a file shared with other processes may keep them out
    // meanwhile and write its changed pages once, at the end.
    virtual void BeginAppends() {}
    virtual void EndAppends() {}
    virtual void AddRecordKeys(int32_t number, const uint8_t* record) = 0;
    virtual void RemoveRecordKeys(int32_t number, const uint8_t* record) = 0;
    virtual void ChangeRecordKeys(int32_t number, const uint8_t* before, const uint8_t* after) = 0;
    // A record is being marked deleted: only distinct tags lose its keys.
    virtual void RemoveDistinctKeys(int32_t number, const uint8_t* record) = 0;
    // The keys of a record marked deleted, which distinct tags do not hold.
    virtual void AddDeletedRecordKeys(int32_t number, const uint8_t* record) = 0;

    virtual void OpenIndexFile() = 0;
    virtual void CloseIndexFile() = 0;
    // The paged file underneath: its write-failure flag and exclusive access.
    virtual PagedFile& IndexStorage() = 0;
    // A lock the file could not give back after a change it made whole
    // (the unlock error), given once; the table raises it when its own
    // record is in place. None when every lock went.
    virtual std::exception_ptr TakeUnlockFailure() { return nullptr; }
};

// Opens the production index file at path for the table, with the table's
// access mode; returns null when the file is not to be used (its collation
// refused). Registered once by the index engine when it starts.
using ProductionIndexOpener = std::unique_ptr<TableIndex> (*)(DbfFile& table, const std::string& path);
void SetProductionIndexOpener(ProductionIndexOpener opener);
ProductionIndexOpener RegisteredProductionIndexOpener();
// Opens a FoxPro table's structural compound index (path native) to keep it
// up to date in the writing modes; raises when it cannot be kept.
void SetStructuralCdxOpener(ProductionIndexOpener opener);
ProductionIndexOpener RegisteredStructuralCdxOpener();

}  // namespace dbf
