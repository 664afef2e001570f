// Walking and searching one tag of a FoxPro compact index.
#include "index/cdx_cursor.h"

#include "platform/exception.h"

#include <cstring>

namespace dbf {

CdxCursor::CdxCursor(const CdxFile& file, const CdxTagInfo& tag) : file_(file), tag_(tag) {}

void CdxCursor::ReadChild(int64_t offset, int depth)
{
    if (depth >= CdxFile::kMaxDepth)
        file_.RaiseDamaged(Format("tag %s has a tree deeper than %d levels (its pages link in a loop)",
                                  tag_.name.c_str(), CdxFile::kMaxDepth));
    file_.ReadNode(tag_, offset, leaf_);
}

void CdxCursor::DescendToEdge(Edge edge)
{
    hops_ = 0;
    int64_t offset = tag_.root;
    for (int depth = 0;; ++depth) {
        ReadChild(offset, depth);
        if (leaf_.IsLeaf()) return;
        offset = edge == Edge::Left ? leaf_.children.front() : leaf_.children.back();
    }
}

bool CdxCursor::DescendTo(const uint8_t* key, bool strict)
{
    hops_ = 0;
    const size_t length = static_cast<size_t>(tag_.keyLength);
    auto wanted = [&](int i) {
        const int c = std::memcmp(leaf_.KeyAt(i), key, length);
        return strict ? c > 0 : c >= 0;
    };
    int64_t offset = tag_.root;
    for (int depth = 0;; ++depth) {
        ReadChild(offset, depth);
        int i = 0;
        while (i < leaf_.Count() && !wanted(i)) ++i;
        if (leaf_.IsLeaf()) {
            position_ = i;
            return SettleForward();
        }
        // Each entry holds the last key of its subtree: none wanted, no
        // key of the tree is.
        if (i == leaf_.Count()) {
            on_ = false;
            return false;
        }
        offset = leaf_.children[static_cast<size_t>(i)];
    }
}

void CdxCursor::StepToSibling(int64_t next, bool rightwards)
{
    if (++hops_ > file_.PageLimit())
        file_.RaiseDamaged("the leaves of tag " + tag_.name + " link in a loop");
    const int64_t from = leaf_.offset;
    file_.ReadNode(tag_, next, leaf_);
    const int64_t back = rightwards ? leaf_.left : leaf_.right;
    if (!leaf_.IsLeaf() || back != from)
        file_.RaiseDamaged(Format("in tag %s the leaf at offset %lld links to offset %lld, which does not link back",
                                  tag_.name.c_str(), static_cast<long long>(from), static_cast<long long>(next)));
}

bool CdxCursor::SettleForward()
{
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
    return DescendTo(key, false) && std::memcmp(Key(), key, static_cast<size_t>(tag_.keyLength)) == 0;
}

bool CdxCursor::SeekLastNotAbove(const uint8_t* key)
{
    if (DescendTo(key, true)) return Prior();
    return Last();
}

}  // namespace dbf
