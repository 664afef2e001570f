// Inserting and removing the entries of one tag of a FoxPro compound index.
#include "index/cdx_tag_writer.h"

#include "index/cdx_file.h"
#include "platform/byte_order.h"
#include "platform/exception.h"

#include <cstring>

namespace dbf {

namespace {

// Orders (key, record number) against entry i of a node.
int CompareEntry(const uint8_t* key, uint32_t recNo, const CdxNode& node, int i)
{
    // Keys are compared byte by byte over the full key length, and only equal keys fall back to
    // the record number, so entries of one key lie in ascending record order. Only the sign of the
    // result is used.
    const int c = std::memcmp(key, node.KeyAt(i), static_cast<size_t>(node.keyLength));
    if (c != 0) return c;
    const uint32_t other = node.recNos[static_cast<size_t>(i)];
    return recNo < other ? -1 : recNo > other ? 1 : 0;
}

// The first entry of the node not below (key, recNo); Count() when none.
int LowerBound(const CdxNode& node, const uint8_t* key, uint32_t recNo)
{
    // Binary search: low moves past middle whenever the sought entry is above it, so it ends at
    // the first entry not below. Example: equal keys with records 3, 5, 9; seeking record 5 gives
    // 1, record 6 gives 2, record 10 gives 3, which is Count().
    int low = 0, high = node.Count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (CompareEntry(key, recNo, node, middle) > 0) low = middle + 1;
        else high = middle;
    }
    return low;
}

// Keys are one flat byte array, entry i at bytes i*keyLength onwards, kept in step with recNos;
// child links exist only in interior nodes, so the child argument is ignored for a leaf.
void InsertEntry(CdxNode& node, int at, const uint8_t* key, uint32_t recNo, int64_t child = -1)
{
    const auto length = static_cast<size_t>(node.keyLength);
    node.keys.insert(node.keys.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(at) * length), key, key + length);
    node.recNos.insert(node.recNos.begin() + at, recNo);
    if (!node.IsLeaf()) node.children.insert(node.children.begin() + at, child);
}

// Removes the same three parallel slots that InsertEntry fills, so keys, recNos and children stay
// the same length.
void EraseEntry(CdxNode& node, int at)
{
    const auto length = static_cast<ptrdiff_t>(node.keyLength);
    node.keys.erase(node.keys.begin() + at * length, node.keys.begin() + (at + 1) * length);
    node.recNos.erase(node.recNos.begin() + at);
    if (!node.IsLeaf()) node.children.erase(node.children.begin() + at);
}

// Entries [from, to) of node, as a node of the same kind.
CdxNode Slice(const CdxNode& node, int from, int to)
{
    CdxNode part;
    part.keyLength = node.keyLength;
    // Only the leaf bit is kept, so both halves of a split root come out as non-root nodes; offset
    // and sibling links stay at their defaults for Split to set.
    part.attributes = static_cast<uint16_t>(node.attributes & CdxNode::kLeaf);
    const auto length = static_cast<ptrdiff_t>(node.keyLength);
    part.keys.assign(node.keys.begin() + from * length, node.keys.begin() + to * length);
    part.recNos.assign(node.recNos.begin() + from, node.recNos.begin() + to);
    if (!node.IsLeaf()) part.children.assign(node.children.begin() + from, node.children.begin() + to);
    return part;
}

}  // namespace

CdxTagWriter::CdxTagWriter(CdxPageStore& pages, CdxTagShape shape) : pages_(pages), shape_(std::move(shape)) {}

void CdxTagWriter::RaiseDamaged(const std::string& detail) const
{
    // An empty tag name marks the tag directory in the message.
    pages_.RaiseDamaged(detail + (shape_.name.empty() ? " (tag directory)" : " (tag " + shape_.name + ")"));
}

int64_t CdxTagWriter::Root()
{
    // The tag header's first word is the root link; a negative result from CdxLink means the
    // header names no page.
    const int64_t root = CdxLink(pages_.ReadWord(shape_.headerOffset));
    if (root < 0) RaiseDamaged("the tag's header names no root page");
    return root;
}

void CdxTagWriter::ReadNode(int64_t offset, CdxNode& node)
{
    uint8_t page[kCdxPageSize];
    pages_.Read(offset, page);
    // A non-empty problem string is DecodeCdxNode's report that the page does not hold a sound
    // node.
    const std::string problem = DecodeCdxNode(page, offset, shape_.keyLength, shape_.fill, node);
    if (!problem.empty())
        RaiseDamaged(Format("in the page at offset %lld, %s", static_cast<long long>(offset), problem.c_str()));
}

void CdxTagWriter::Descend(const uint8_t* key, uint32_t recNo, std::vector<Step>& path)
{
    path.clear();
    int64_t offset = Root();
    // An interior entry holds the last entry of its child, so the first entry not below (key,
    // recNo) leads to the child where it belongs. The depth bound stops the walk on looping links.
    for (int depth = 0; depth < CdxFile::kMaxDepth; ++depth) {
        Step step;
        ReadNode(offset, step.node);
        step.index = LowerBound(step.node, key, recNo);
        if (step.node.IsLeaf()) {
            path.push_back(std::move(step));
            return;
        }
        // Past every entry: the last child takes it (and its last key grows).
        if (step.index == step.node.Count()) step.index = step.node.Count() - 1;
        offset = step.node.children[static_cast<size_t>(step.index)];
        path.push_back(std::move(step));
    }
    // Reached only when kMaxDepth levels passed without meeting a leaf.
    RaiseDamaged("its tree is deeper than any sound tree");
}

bool CdxTagWriter::Encode(const CdxNode& node, uint8_t* page) const
{
    // The leaf encoder returns a negative value when the compressed entries do not fit; the
    // interior encoder reports that as false.
    if (node.IsLeaf()) return EncodeCdxLeaf(node, shape_.fill, page) >= 0;
    return EncodeCdxInterior(node, page);
}

void CdxTagWriter::WriteNode(const CdxNode& node)
{
    uint8_t page[kCdxPageSize];
    if (!Encode(node, page)) RaiseDamaged("a node cannot be laid out in a page");  // not reached: split before
    pages_.Write(node.offset, page);
}

void CdxTagWriter::Store(std::vector<Step>& path, size_t depth)
{
    const CdxNode& node = path[depth].node;
    uint8_t page[kCdxPageSize];
    // Split writes both halves itself and carries the change up, so Store returns without writing.
    if (!Encode(node, page)) {
        Split(path, depth);
        return;
    }
    pages_.Write(node.offset, page);
    RaiseLastKey(path, depth);
}

void CdxTagWriter::RaiseLastKey(std::vector<Step>& path, size_t depth)
{
    const CdxNode& node = path[depth].node;
    // The root has no parent to update, and an emptied node has no last entry to copy.
    if (depth == 0 || node.Count() == 0) return;
    Step& parent = path[depth - 1];
    const int last = node.Count() - 1;
    // The climb stops at the first level whose entry already matches, so an insertion into the
    // middle of a leaf writes only the leaf.
    if (CompareEntry(node.KeyAt(last), node.recNos[static_cast<size_t>(last)], parent.node, parent.index) == 0) return;
    std::memcpy(parent.node.keys.data() + static_cast<size_t>(parent.index) * static_cast<size_t>(shape_.keyLength),
                node.KeyAt(last), static_cast<size_t>(shape_.keyLength));
    parent.node.recNos[static_cast<size_t>(parent.index)] = node.recNos[static_cast<size_t>(last)];
    Store(path, depth - 1);
}

void CdxTagWriter::Split(std::vector<Step>& path, size_t depth)
{
    const CdxNode& node = path[depth].node;
    const int count = node.Count();
    if (count < 2) RaiseDamaged("a node of one entry cannot be laid out in a page");
    // Halves by entries; a leaf moves the cut until both halves fit (keys
    // share more bytes in one half than in the other).
    int cut = count / 2;
    uint8_t page[kCdxPageSize];
    for (int tries = 0; node.IsLeaf() && tries < count; ++tries) {
        if (!Encode(Slice(node, 0, cut), page) && cut > 1) --cut;
        else if (!Encode(Slice(node, cut, count), page) && cut < count - 1) ++cut;
        else break;
    }
    CdxNode left = Slice(node, 0, cut);
    CdxNode right = Slice(node, cut, count);
    // Both halves must encode after the loop; otherwise the node cannot be split at all.
    if (!Encode(left, page) || !Encode(right, page)) RaiseDamaged("a node's entries cannot be laid out in two pages");
    // The left half keeps the node's page, so the parent's existing child link stays valid; only
    // the right half gets a new page.
    left.offset = node.offset;
    right.offset = pages_.TakePage();
    left.left = node.left;
    left.right = right.offset;
    right.left = left.offset;
    right.right = node.right;
    WriteNode(right);
    // The old right neighbour's left link must now name the new right half, or a backward walk
    // would skip it.
    if (node.right >= 0) SetSiblingLink(node.right, true, right.offset);
    WriteNode(left);
    const int32_t keyLength = shape_.keyLength;
    // At the root, the two halves get a new interior root holding one entry each, their last
    // entries, and the header word is pointed at it.
    if (depth == 0) {
        // A new root above both halves.
        CdxNode root;
        root.keyLength = keyLength;
        root.attributes = CdxNode::kRoot;
        root.offset = pages_.TakePage();
        InsertEntry(root, 0, left.KeyAt(left.Count() - 1), left.recNos.back(), left.offset);
        InsertEntry(root, 1, right.KeyAt(right.Count() - 1), right.recNos.back(), right.offset);
        WriteNode(root);
        pages_.WriteWord(shape_.headerOffset, static_cast<uint32_t>(root.offset));
        return;
    }
    Step& parent = path[depth - 1];
    const int at = parent.index;
    // The parent's entry for the node now describes the left half, and a new entry after it leads
    // to the right half. The right half ends with the node's old last entry, so that entry's key
    // is unchanged.
    std::memcpy(parent.node.keys.data() + static_cast<size_t>(at) * static_cast<size_t>(keyLength),
                left.KeyAt(left.Count() - 1), static_cast<size_t>(keyLength));
    parent.node.recNos[static_cast<size_t>(at)] = left.recNos.back();
    InsertEntry(parent.node, at + 1, right.KeyAt(right.Count() - 1), right.recNos.back(), right.offset);
    // The path goes on through the half that ends where the node ended.
    parent.index = at + 1;
    // The path must go on through the right half, whose parent entry is now at+1, for the next
    // step up to see a consistent descent.
    path[depth].node = std::move(right);
    Store(path, depth - 1);
}

void CdxTagWriter::SetSiblingLink(int64_t offset, bool leftLink, int64_t value)
{
    uint8_t page[kCdxPageSize];
    pages_.Read(offset, page);
    // Sibling links are patched in place at bytes 4 (left) and 8 (right) of the raw page, without
    // decoding the neighbour.
    WriteLE32(page + (leftLink ? 4 : 8), CdxStoredLink(value));
    pages_.Write(offset, page);
}

void CdxTagWriter::Unlink(std::vector<Step>& path, size_t depth)
{
    // Called only for a node below the root (depth > 0): Remove unlinks only when the path is
    // longer than the leaf.
    const CdxNode& node = path[depth].node;
    if (node.left >= 0) SetSiblingLink(node.left, false, node.right);
    if (node.right >= 0) SetSiblingLink(node.right, true, node.left);
    pages_.FreePage(node.offset);
    Step& parent = path[depth - 1];
    EraseEntry(parent.node, parent.index);
    if (parent.node.Count() > 0) {
        // When the root is left with one child, that child becomes the root: its attribute word
        // gets the root bit in place, the header names it and the old root page is freed.
        if (depth - 1 == 0 && parent.node.Count() == 1) {
            // A root over one node gives way to it.
            const int64_t only = parent.node.children.front();
            uint8_t page[kCdxPageSize];
            pages_.Read(only, page);
            WriteLE16(page, static_cast<uint16_t>(ReadLE16(page) | CdxNode::kRoot));
            pages_.Write(only, page);
            pages_.WriteWord(shape_.headerOffset, static_cast<uint32_t>(only));
            pages_.FreePage(parent.node.offset);
            return;
        }
        // Storing the parent also raises its last key into the levels above when the erased entry
        // was its last.
        Store(path, depth - 1);
        return;
    }
    // An emptied parent below the root is unlinked in turn, so emptiness climbs the path.
    if (depth - 1 > 0) {
        Unlink(path, depth - 1);
        return;
    }
    // The root lost its last entry: the tag is empty, a root leaf of none.
    CdxNode empty;
    // The old root page is reused, so the header word keeps naming it.
    empty.offset = parent.node.offset;
    empty.keyLength = shape_.keyLength;
    empty.attributes = CdxNode::kRoot | CdxNode::kLeaf;
    WriteNode(empty);
}

void CdxTagWriter::Insert(const uint8_t* key, uint32_t recNo)
{
    CdxOperation operation(pages_);
    std::vector<Step> path;
    Descend(key, recNo, path);
    Step& leaf = path.back();
    // Only an identical (key, record) entry is refused; equal keys of different records are all
    // kept.
    if (leaf.index < leaf.node.Count() && CompareEntry(key, recNo, leaf.node, leaf.index) == 0) return;
    InsertEntry(leaf.node, leaf.index, key, recNo);
    Store(path, path.size() - 1);
    // Finish is reached only when the entry was added; a duplicate returns before it, and so does
    // any exception.
    operation.Finish();
}

bool CdxTagWriter::Remove(const uint8_t* key, uint32_t recNo)
{
    CdxOperation operation(pages_);
    std::vector<Step> path;
    Descend(key, recNo, path);
    Step& leaf = path.back();
    if (leaf.index >= leaf.node.Count() || CompareEntry(key, recNo, leaf.node, leaf.index) != 0) return false;
    EraseEntry(leaf.node, leaf.index);
    // An emptied root leaf is kept and stored empty; any other emptied leaf is unlinked.
    if (leaf.node.Count() == 0 && path.size() > 1) Unlink(path, path.size() - 1);
    else Store(path, path.size() - 1);
    operation.Finish();
    return true;
}

uint32_t CdxTagWriter::FindKey(const uint8_t* key)
{
    const CdxOperation operation(pages_);
    std::vector<Step> path;
    // Record number 0 sorts below every entry of the key, so the descent lands on the key's entry
    // with the lowest record number.
    Descend(key, 0, path);
    CdxNode node = std::move(path.back().node);
    int at = path.back().index;
    // Past the leaf's end the next leaf holds what follows.
    for (int hops = 0; at >= node.Count(); ++hops) {
        if (node.right < 0 || hops > 2) return 0;
        ReadNode(node.right, node);
        at = 0;
    }
    // Only the key is compared; the record number found is whatever entry comes first.
    if (std::memcmp(node.KeyAt(at), key, static_cast<size_t>(shape_.keyLength)) != 0) return 0;
    return node.recNos[static_cast<size_t>(at)];
}

bool CdxTagWriter::Contains(const uint8_t* key, uint32_t recNo)
{
    const CdxOperation operation(pages_);
    std::vector<Step> path;
    Descend(key, recNo, path);
    const Step& leaf = path.back();
    // Exact match of key and record number at the lower bound, with no walk into the next leaf.
    return leaf.index < leaf.node.Count() && CompareEntry(key, recNo, leaf.node, leaf.index) == 0;
}

}  // namespace dbf
