// Walking and searching one tag of a FoxPro compact index.
#include "index/cdx_cursor.h"

#include "platform/exception.h"

#include <algorithm>
#include <cstring>

namespace dbf {

CdxCursor::CdxCursor(const CdxFile& file, const CdxTagInfo& tag) : file_(file), tag_(tag) {}

namespace {

// Kept pages at most (a little over 2 MB of keys): past it they are dropped and read again.
constexpr size_t kMaxKeptPages = 4096;

}  // namespace

void CdxCursor::KeepPages(bool keep)
{
    // Switching modes empties the page cache and makes the next positioning probe for changes
    // again.
    keepPages_ = keep;
    probed_ = false;
    kept_.clear();
}

void CdxCursor::ForgetPath()
{
    // The tree may have changed since the last positioning (grown, split,
    // a new root), written by another process or by this one's upkeep.
    if (keepPages_ && probe_) {
        // Taken before the file is read: a write after it moves the mark.
        const ChangeMark mark = probe_();
        // A probe matching the last mark means the kept pages still serve. The first probe after
        // KeepPages always goes to Refresh.
        if (!probed_ || !(mark == mark_)) {
            if (file_.Refresh(tag_)) DropKeptPages();
            mark_ = mark;
            probed_ = true;
        }
        return;
    }
    if (file_.Refresh(tag_, keepPages_)) DropKeptPages();
    if (keepPages_) return;
    // Without kept pages, the remembered path is dropped at every positioning, so each descent
    // reads its pages again.
    path_.clear();
}

const CdxNode& CdxCursor::KeptPage(int64_t offset)
{
    if (const auto found = kept_.find(offset); found != kept_.end()) return found->second;
    // A full cache is emptied at once rather than page by page.
    if (kept_.size() >= kMaxKeptPages) kept_.clear();
    CdxNode node;
    file_.ReadNode(tag_, offset, node);
    return kept_.emplace(offset, std::move(node)).first->second;
}

const CdxNode& CdxCursor::Visit(int64_t offset, int depth, bool intoLeaf)
{
    // This depth is deeper than any sound tree can be; without the check, a loop of child links
    // would descend forever.
    if (depth >= CdxFile::kMaxDepth)
        file_.RaiseDamaged(Format("tag %s has a tree deeper than %d levels (its pages link in a loop)",
                                  tag_.name.c_str(), CdxFile::kMaxDepth));
    if (keepPages_) {
        const CdxNode& node = KeptPage(offset);
        if (!node.IsLeaf()) {
            if (node.Count() == 0)
                file_.RaiseDamaged(Format("in tag %s the interior page at offset %lld holds no entries",
                                          tag_.name.c_str(), static_cast<long long>(offset)));
            return node;
        }
        // With intoLeaf false, as LeafShare passes it, the leaf is returned without replacing the
        // cursor's current leaf.
        if (!intoLeaf) return node;
        // The current leaf is a copy, so it survives the cache being emptied later.
        if (leaf_.offset != offset) leaf_ = node;
        return leaf_;
    }
    const auto d = static_cast<size_t>(depth);
    // Only interior pages are reused from the path; a leaf read at this depth is swapped out into
    // leaf_ below.
    if (d < path_.size() && path_[d].offset == offset && !path_[d].IsLeaf()) return path_[d];
    if (path_.size() <= d) path_.resize(d + 1);
    CdxNode& node = path_[d];
    node.offset = -1;  // half read is not kept
    file_.ReadNode(tag_, offset, node);
    if (!node.IsLeaf()) {
        if (node.Count() == 0)
            file_.RaiseDamaged(Format("in tag %s the interior page at offset %lld holds no entries", tag_.name.c_str(),
                                      static_cast<long long>(offset)));
        return node;
    }
    if (!intoLeaf) return node;
    // Swapping hands the freshly read leaf to leaf_ without a copy, and the slot is then marked
    // unused so it never matches an offset.
    std::swap(leaf_, node);
    node.offset = -1;
    return leaf_;
}

void CdxCursor::DescendToEdge(Edge edge)
{
    // hops_ counts sibling steps since this positioning, for StepToSibling's loop check.
    hops_ = 0;
    ForgetPath();
    int64_t offset = tag_.root;
    for (int depth = 0;; ++depth) {
        const CdxNode& node = Visit(offset, depth);
        if (node.IsLeaf()) return;
        offset = edge == Edge::Left ? node.children.front() : node.children.back();
    }
}

namespace {

// The first entry of node at or above (key, recNo) (strict: above key);
// Count() when none is. Entries are in order, so a halving search.
int FirstWanted(const CdxNode& node, const uint8_t* key, size_t length, bool strict, const uint32_t* recNo)
{
    // Keys A,B,B,C searched for B give 1, and strict gives 3. With B entries for records 5 and 9
    // and *recNo 8, the result is 2.
    int low = 0, high = node.Count();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        const int c = std::memcmp(node.KeyAt(mid), key, length);
        bool wanted;
        if (recNo && c == 0) wanted = node.recNos[static_cast<size_t>(mid)] >= *recNo;
        else wanted = strict ? c > 0 : c >= 0;
        if (wanted) high = mid;
        else low = mid + 1;
    }
    return low;
}

}  // namespace

bool CdxCursor::DescendTo(const uint8_t* key, bool strict, const uint32_t* recNo)
{
    hops_ = 0;
    ForgetPath();
    const size_t length = static_cast<size_t>(tag_.keyLength);
    int64_t offset = tag_.root;
    for (int depth = 0;; ++depth) {
        const CdxNode& node = Visit(offset, depth);
        const int i = FirstWanted(node, key, length, strict, recNo);
        if (node.IsLeaf()) {
            position_ = i;
            // i may equal Count, and settling then moves to the right sibling's first entry.
            return SettleForward();
        }
        // Each entry holds the last key of its subtree: none wanted, no
        // key of the tree is.
        if (i == node.Count()) {
            on_ = false;
            return false;
        }
        // Entry i is the first whose last key is at or above the key, so child i holds the first
        // wanted entry if any does.
        offset = node.children[static_cast<size_t>(i)];
    }
}

void CdxCursor::StepToSibling(int64_t next, bool rightwards)
{
    // More sibling steps than the file has pages can only be a cycle.
    if (++hops_ > file_.PageLimit())
        file_.RaiseDamaged("the leaves of tag " + tag_.name + " link in a loop");
    const int64_t from = leaf_.offset;
    if (keepPages_) leaf_ = KeptPage(next);
    else file_.ReadNode(tag_, next, leaf_);
    // Stepping right, the new leaf's left link must name the leaf left behind; stepping left, its
    // right link must.
    const int64_t back = rightwards ? leaf_.left : leaf_.right;
    if (!leaf_.IsLeaf() || back != from)
        file_.RaiseDamaged(Format("in tag %s the leaf at offset %lld links to offset %lld, which does not link back",
                                  tag_.name.c_str(), static_cast<long long>(from), static_cast<long long>(next)));
}

bool CdxCursor::SettleForward()
{
    // This is a loop because a leaf may be empty; running off the rightmost leaf leaves the cursor
    // off.
    while (position_ >= leaf_.Count()) {
        if (leaf_.right < 0) {
            on_ = false;
            return false;
        }
        StepToSibling(leaf_.right, true);
        position_ = 0;
    }
    on_ = true;
    return true;
}

bool CdxCursor::SettleBackward()
{
    while (position_ < 0) {
        if (leaf_.left < 0) {
            on_ = false;
            return false;
        }
        StepToSibling(leaf_.left, false);
        position_ = leaf_.Count() - 1;
    }
    on_ = true;
    return true;
}

bool CdxCursor::First()
{
    DescendToEdge(Edge::Left);
    position_ = 0;
    return SettleForward();
}

bool CdxCursor::Last()
{
    DescendToEdge(Edge::Right);
    // An empty leaf gives -1, and SettleBackward moves left.
    position_ = leaf_.Count() - 1;
    return SettleBackward();
}

bool CdxCursor::Next()
{
    if (!on_) return false;
    ++position_;
    return SettleForward();
}

bool CdxCursor::Prior()
{
    if (!on_) return false;
    --position_;
    return SettleBackward();
}

bool CdxCursor::SeekNearest(const uint8_t* key) { return DescendTo(key, false); }

bool CdxCursor::Seek(const uint8_t* key)
{
    // The nearest entry at or above the key must also equal it.
    return DescendTo(key, false) && std::memcmp(Key(), key, static_cast<size_t>(tag_.keyLength)) == 0;
}

bool CdxCursor::SeekLastNotAbove(const uint8_t* key)
{
    // With keys A, B, C, key B finds C strictly above it and Prior gives B. Key Z finds none, so
    // the last entry C is taken. A key below A finds A, and Prior fails.
    if (DescendTo(key, true)) return Prior();
    return Last();
}

bool CdxCursor::SeekAfter(const uint8_t* key) { return DescendTo(key, true); }

bool CdxCursor::SeekEntry(const uint8_t* key, uint32_t recNo)
{
    return DescendTo(key, false, &recNo) && RecNo() == recNo &&
           std::memcmp(Key(), key, static_cast<size_t>(tag_.keyLength)) == 0;
}

bool CdxCursor::SeekFraction(double fraction)
{
    hops_ = 0;
    ForgetPath();
    double f = std::clamp(fraction, 0.0, 1.0);
    int64_t offset = tag_.root;
    for (int depth = 0;; ++depth) {
        const CdxNode& node = Visit(offset, depth);
        const int n = node.Count();
        // With fraction 0.3 at a page of 4 entries, i is 1, and the 0.2 left over (1.2 less 1) is
        // the fraction within child 1.
        const int i = std::clamp(static_cast<int>(f * n), 0, std::max(n - 1, 0));
        if (node.IsLeaf()) {
            position_ = i;
            // If settling forward runs off the end, the last entry is taken instead.
            return SettleForward() || Last();
        }
        f = std::clamp(f * n - i, 0.0, 1.0);
        offset = node.children[static_cast<size_t>(i)];
    }
}

void CdxCursor::LeafShare(double& start, double& width)
{
    start = 0;
    width = 1;
    // A leaf that is the root, or that holds nothing, covers the whole share.
    if (leaf_.offset == tag_.root || leaf_.Count() == 0) return;
    // Down to the leaf by its last entry, which the entries above repeat.
    const int last = leaf_.Count() - 1;
    const std::vector<uint8_t> key(leaf_.KeyAt(last), leaf_.KeyAt(last) + tag_.keyLength);
    const uint32_t recNo = leaf_.recNos[static_cast<size_t>(last)];
    const size_t length = static_cast<size_t>(tag_.keyLength);
    int64_t offset = tag_.root;
    for (int depth = 0; offset != leaf_.offset; ++depth) {
        const CdxNode& node = Visit(offset, depth, false);
        if (node.IsLeaf()) return;  // the tree changed under the walk: an estimate anyway
        const int n = node.Count();
        // Each level narrows the share to one of n children: child 2 of 4 adds half the width to
        // start and quarters the width.
        const int i = std::min(FirstWanted(node, key.data(), length, false, &recNo), n - 1);
        start += width * i / n;
        width /= n;
        offset = node.children[static_cast<size_t>(i)];
    }
}

}  // namespace dbf
