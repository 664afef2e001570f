/*
 * Walks each tag's tree from its root to check it against the table, and to count its entries.
 * CheckIndexFile holds the index's operation lock for the whole pass, selects each tag in turn and
 * hands it to a TagChecker, then selects the tag that was current before. TagChecker descends
 * depth first through fresh page objects and carries its state across the walk: the pages visited,
 * the previous leaf key, the greatest key of the subtree just left and which records have an
 * entry. Damage raised while reading stops that tag's walk as one problem; mismatches found along
 * the way are listed and the walk goes on.
 */
#include "index/index_check.h"

#include "index/index_file.h"
#include "index/index_page.h"
#include "platform/exception.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_file.h"

#include <cstring>
#include <unordered_set>

namespace dbf {

namespace {

class TagChecker {
public:
    TagChecker(DbfFile& table, IndexFile& index, IndexCheckResult& result, size_t maxProblems)
        : table_(table), index_(index), result_(result), maxProblems_(maxProblems),
          keyLength_(static_cast<size_t>(index.KeyLength())), records_(table.CountRecords()),
          seen_(static_cast<size_t>(records_) + 1, false), record_(static_cast<size_t>(table.RecordLength()) + 1)
    {
    }

    // Damage raised while descending ends the walk as a single problem. Records without entries
    // are looked for only when the tree produced no problem at all.
    void Run()
    {
        try {
            Visit(index_.RootPageNo(), 0);
        } catch (const Exception& e) {
            Problem(e.what());
            return;
        }
        if (!result_.problems.empty()) return;
        CheckRecordsPresent();
    }

private:
    // Lists at most maxProblems_ texts and then one closing marker. With 20, the 21st problem
    // becomes the marker; the list is then 21 long and takes nothing more.
    void Problem(const std::string& text)
    {
        if (result_.problems.size() < maxProblems_) result_.problems.push_back(text);
        else if (result_.problems.size() == maxProblems_) result_.problems.push_back("(more problems not listed)");
    }

    std::string KeyText(const uint8_t* key) const
    {
        const std::string text = index_.KeyDisplayText(key);
        return index_.CharacterKeys() ? "'" + text + "'" : text;
    }

    // False for numbers outside 1..records_ and for records the table returns short, so seen_ is
    // only ever indexed after this has passed.
    bool ReadRecord(int32_t number)
    {
        return number >= 1 && number <= records_ &&
               table_.FetchRecord(number, record_.data()) >= table_.RecordLength();
    }

    // Returns the greatest key of the subtree in `greatest`.
    void Visit(int32_t pageNo, int depth)
    {
        // The depth limit and the visited set keep a tree whose links loop or cross from being
        // walked forever or counted twice.
        if (depth >= TagTree::kMaxDepth) throw DbfError("the tree is deeper than " + std::to_string(depth) + " levels", ErrorKind::Damaged);
        if (!visited_.insert(pageNo).second)
            throw DbfError("page " + std::to_string(pageNo) + " is linked into the tree more than once",
                           ErrorKind::Damaged);
        const std::unique_ptr<IndexPage> loose = index_.NewPageObject();
        IndexPage& page = *loose;
        page.LoadPage(pageNo);
        const int32_t n = page.EntryCount();
        if (!page.Inner()) {
            // The first leaf reached fixes the depth; every other leaf must lie at that same
            // depth.
            if (leafDepth_ < 0) leafDepth_ = depth;
            else if (leafDepth_ != depth)
                Problem("leaf page " + std::to_string(pageNo) + " lies at depth " + std::to_string(depth) +
                        ", other leaves at " + std::to_string(leafDepth_));
            for (int32_t i = 0; i < n; ++i) LeafEntry(page, i);
            if (n > 0) {
                greatest_.assign(page.KeyAt(n - 1), page.KeyAt(n - 1) + keyLength_);
                // Padded by 16 bytes because key comparisons may read past the stated key length.
                greatest_.resize(keyLength_ + 16);
            }
            return;
        }
        // An inner page holds n keys and n+1 children. Its bytes are copied before descending, and
        // both children and keys are read from that copy.
        const std::vector<uint8_t> pageCopy(page.Buffer(), page.Buffer() + index_.BlockLength() + 16);
        for (int32_t i = 0; i <= n; ++i) {
            const int32_t child = ChildAt(pageCopy, i);
            // Cleared so that an empty leaf below leaves it empty and the key check is skipped.
            // After the last child it keeps that child's greatest key, which becomes this page's
            // greatest for the caller.
            greatest_.clear();
            Visit(child, depth + 1);
            if (i < n && !greatest_.empty()) {
                const uint8_t* key = KeyAt(pageCopy, i);
                if (index_.Order().CompareEntryKeys(key, greatest_.data()) != 0)
                    Problem("inner page " + std::to_string(pageNo) + " holds key " + KeyText(key) + " for page " +
                            std::to_string(child) + ", whose greatest key is " + KeyText(greatest_.data()));
            }
        }
    }

    int32_t ChildAt(const std::vector<uint8_t>& page, int32_t i) const
    {
        const uint8_t* entry = page.data() + index_.PageLayout().pageHeader + static_cast<size_t>(i) * index_.PageLayout().entrySize;
        // The child number is the entry's first four bytes, little-endian: bytes 05 01 00 00 give
        // page 261.
        return static_cast<int32_t>(entry[0] | (entry[1] << 8) | (entry[2] << 16) | (static_cast<uint32_t>(entry[3]) << 24));
    }

    const uint8_t* KeyAt(const std::vector<uint8_t>& page, int32_t i) const
    {
        return page.data() + index_.PageLayout().pageHeader + static_cast<size_t>(i) * index_.PageLayout().entrySize +
               index_.PageLayout().entryPrefix;
    }

    void LeafEntry(const IndexPage& page, int32_t i)
    {
        // Counted before any check, so entries that fail a check are still counted.
        ++result_.entries;
        const uint8_t* key = page.KeyAt(i);
        const int32_t recNo = page.RecNoAt(i);
        if (!previous_.empty()) {
            const int c = index_.Order().CompareEntryKeys(previous_.data(), key);
            if (c > 0) Problem("key " + KeyText(key) + " of record " + std::to_string(recNo) + " is out of order");
            else if (c == 0 && index_.UniquenessMode() != 0)
                Problem("key " + KeyText(key) + " appears more than once in a " +
                        (index_.UniquenessMode() == 2 ? "distinct" : "unique") + " tag");
        }
        // Every key is kept, misplaced ones included, so the key after a misplaced one is compared
        // with it.
        previous_.assign(key, key + keyLength_);
        previous_.resize(keyLength_ + 16);
        // An entry pointing outside the table is neither marked seen nor checked against a
        // computed key.
        if (!ReadRecord(recNo)) {
            Problem("an entry with key " + KeyText(key) + " points at record " + std::to_string(recNo) +
                    ", which does not exist");
            return;
        }
        if (seen_[static_cast<size_t>(recNo)]) Problem("record " + std::to_string(recNo) + " has more than one entry");
        seen_[static_cast<size_t>(recNo)] = true;
        const uint8_t* computed = index_.ComputeRecordKey(record_.data());
        if (index_.Order().CompareEntryKeys(computed, key) != 0)
            Problem("the entry of record " + std::to_string(recNo) + " holds key " + KeyText(key) +
                    ", the record's key is " + KeyText(computed));
    }

    void CheckRecordsPresent()
    {
        // A unique tag gives a key to the first record that had it, and to
        // no other record later, not even when that first record's key
        // changes: any live record may lack its entry.
        if (index_.UniquenessMode() == 1) return;
        // Records read short, and deleted records marked by '*' in their first byte, need no
        // entry.
        for (int32_t n = 1; n <= records_; ++n) {
            if (seen_[static_cast<size_t>(n)]) continue;
            if (!ReadRecord(n) || record_[0] == '*') continue;
            const uint8_t* key = index_.ComputeRecordKey(record_.data());
            Problem("record " + std::to_string(n) + " (key " + KeyText(key) + ") is missing");
        }
    }

    DbfFile& table_;
    IndexFile& index_;
    IndexCheckResult& result_;
    size_t maxProblems_;
    size_t keyLength_;
    int32_t records_;
    std::vector<bool> seen_;
    std::vector<uint8_t> record_;
    std::unordered_set<int32_t> visited_;
    std::vector<uint8_t> previous_;
    std::vector<uint8_t> greatest_;
    int leafDepth_ = -1;
};

// Returns the number of leaf entries below pageNo. It uses the same depth limit and visited set as
// the checker, but damage raises through RaiseDamaged instead of being listed.
long long CountBelow(IndexFile& index, int32_t pageNo, int depth, std::unordered_set<int32_t>& visited)
{
    if (depth >= TagTree::kMaxDepth || !visited.insert(pageNo).second)
        index.RaiseDamaged("its tree links pages more than once");
    const std::unique_ptr<IndexPage> loose = index.NewPageObject();
    IndexPage& page = *loose;
    page.LoadPage(pageNo);
    const int32_t n = page.EntryCount();
    if (!page.Inner()) return n;
    std::vector<int32_t> children;
    for (int32_t i = 0; i <= n; ++i) children.push_back(page.ChildPageAt(i));
    long long count = 0;
    for (const int32_t child : children) count += CountBelow(index, child, depth + 1, visited);
    return count;
}

}  // namespace

long long CountTagEntries(IndexFile& index)
{
    // A tag without a key length or a current leaf counts as empty.
    if (index.KeyLength() <= 0 || !index.CurrentLeaf()) return 0;
    IndexFile::OperationLock lock(index);
    // The root is read again under the lock, and pending page-chain work reaches the file before
    // any page is read.
    index.Cursor().ReloadRoot();
    index.FinishPendingWork();
    std::unordered_set<int32_t> visited;
    return CountBelow(index, index.RootPageNo(), 0, visited);
}

std::vector<IndexCheckResult> CheckIndexFile(DbfFile& table, IndexFile& index, size_t maxProblems)
{
    std::vector<IndexCheckResult> results;
    // Each tag is selected in turn, so the tag selected on entry is restored after the loop.
    const int kept = index.CurrentTagNo();
    // A single lock spans every tag, so in the shared modes no other process changes pages while
    // they are being read.
    IndexFile::OperationLock lock(index);
    // The pages are read as the file holds them: what the page chains hold
    // goes there first.
    index.FinishPendingWork();
    for (int i = 0; i < index.TagCount(); ++i) {
        IndexCheckResult result;
        index.SelectTagNo(i);
        // MDX tags are named by tag name, and other files by the file's display name.
        result.tag = index.IsMdx() ? index.CurrentTagName() : index.DisplayName();
        if (index.KeyLength() <= 0 || !index.CurrentLeaf()) {
            result.problems.push_back("the tag holds no index");
            results.push_back(std::move(result));
            continue;
        }
        TagChecker checker(table, index, result, maxProblems);
        checker.Run();
        results.push_back(std::move(result));
    }
    index.SelectTagNo(kept);
    return results;
}

}  // namespace dbf
