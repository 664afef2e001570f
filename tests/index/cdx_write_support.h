// What the tests of .cdx upkeep share beyond the common .cdx test helpers:
// a file opened with its tags' key kinds, the depth of a tag's tree, and a
// check of every tree of a file that trusts nothing.
#pragma once

#include "cdx_test_support.h"
#include "index/cdx_cursor.h"
#include "index/cdx_file.h"
#include "platform/ascii.h"
#include "platform/byte_order.h"
#include "test_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace cdxwrite {

namespace fs = std::filesystem;

using cdxsupport::CompoundIndexFiles;
using cdxsupport::Entry;
using cdxsupport::HavePerlXBase;
using cdxsupport::Hex;
using cdxsupport::PerlWalk;
using cdxsupport::TableBeside;
using cdxsupport::Walk;

// Opens a file and gives its tags the key kinds known from elsewhere (the
// table): without them, the fill of binary keys is guessed from the bytes.
inline std::unique_ptr<dbf::CdxFile> OpenWithKinds(const std::string& path,
                                                   const std::map<std::string, dbf::CdxKeyKind>& kinds)
{
    auto file = dbf::CdxFile::Open(path);
    for (size_t i = 0; i < file->Tags().size(); ++i) {
        const auto found = kinds.find(file->Tags()[i].name);
        if (found != kinds.end()) file->SetTagKind(i, found->second, false);
    }
    return file;
}

// The tags of a file as PerlWalk wants them: key length and fill.
inline cdxsupport::TagShapes TagShapes(const dbf::CdxFile& file) { return cdxsupport::ShapesOf(file); }

}  // namespace cdxwrite

namespace cdxwrite {

// The levels of a tag's tree (1: a root leaf).
inline int TreeDepth(const dbf::CdxFile& file, const dbf::CdxTagInfo& tag)
{
    int depth = 1;
    dbf::CdxNode node;
    for (file.ReadNode(tag, tag.root, node); !node.IsLeaf() && depth < 32; ++depth)
        file.ReadNode(tag, node.children.front(), node);
    return depth;
}

// Checks the trees of a compound file the way a reader that trusts nothing
// would: every interior entry repeats the last entry of its child, every
// level is one chain linked both ways in key order, leaves all at one
// depth, only the root carries the root bit, and no page is used twice,
// nor by a tree and the free list at once. Returns the problems found.
inline std::vector<std::string> CheckTrees(const std::string& path,
                                           const std::map<std::string, dbf::CdxKeyKind>& kinds = {})
{
    std::vector<std::string> problems;
    const std::vector<uint8_t> bytes = dbftest::ReadFileBytes(path);
    auto file = OpenWithKinds(path, kinds);
    std::map<int64_t, std::string> used;  // page -> what uses it
    auto use = [&](int64_t offset, const std::string& what) {
        if (!used.emplace(offset, what).second) problems.push_back(what + " reuses the page of " + used[offset]);
    };
    use(0, "the file header");
    use(512, "the file header");
    std::vector<dbf::CdxTagInfo> trees;
    dbf::CdxTagInfo directory;
    directory.root = dbf::ReadLE32(bytes.data());
    directory.keyLength = 10;
    directory.name = "(directory)";
    trees.push_back(directory);
    for (const dbf::CdxTagInfo& tag : file->Tags()) {
        use(tag.headerOffset, tag.name + "'s header");
        use(tag.headerOffset + 512, tag.name + "'s header");
        trees.push_back(tag);
    }
    for (const dbf::CdxTagInfo& tag : trees) {
        std::vector<int64_t> level{tag.root};
        bool leaves = false;
        for (int depth = 0; !leaves && depth < 32; ++depth) {
            std::vector<int64_t> below;
            std::vector<dbf::CdxNode> nodes(level.size());
            for (size_t i = 0; i < level.size(); ++i) {
                const std::string where = tag.name + " page " + std::to_string(level[i]);
                use(level[i], where);
                dbf::CdxNode& node = nodes[i];
                const std::string problem = dbf::DecodeCdxNode(bytes.data() + level[i], level[i], tag.keyLength, tag.Fill(), node);
                if (!problem.empty()) {
                    problems.push_back(where + ": " + problem);
                    return problems;
                }
                if (node.IsRoot() != (depth == 0)) problems.push_back(where + ": root bit wrong");
                if (node.left != (i == 0 ? -1 : level[i - 1])) problems.push_back(where + ": left link wrong");
                if (node.right != (i + 1 == level.size() ? -1 : level[i + 1])) problems.push_back(where + ": right link wrong");
                if (i == 0) leaves = node.IsLeaf();
                else if (node.IsLeaf() != leaves) problems.push_back(where + ": leaves at different depths");
                if (node.Count() == 0 && depth > 0) problems.push_back(where + ": empty node below the root");
                for (int64_t child : node.children) below.push_back(child);
            }
            // Each interior entry names the last entry of its child.
            if (!leaves) {
                size_t k = 0;
                for (const dbf::CdxNode& node : nodes) {
                    for (int e = 0; e < node.Count(); ++e, ++k) {
                        dbf::CdxNode child;
                        if (!dbf::DecodeCdxNode(bytes.data() + below[k], below[k], tag.keyLength, tag.Fill(), child).empty() ||
                            child.Count() == 0)
                            continue;
                        if (std::memcmp(child.KeyAt(child.Count() - 1), node.KeyAt(e), static_cast<size_t>(tag.keyLength)) != 0 ||
                            child.recNos.back() != node.recNos[static_cast<size_t>(e)])
                            problems.push_back(tag.name + " page " + std::to_string(node.offset) + " entry " +
                                               std::to_string(e) + " is not its child's last entry");
                    }
                }
            }
            level = std::move(below);
        }
    }
    uint32_t free = dbf::ReadLE32(bytes.data() + 4);
    for (int n = 0; free != 0 && free != 0xFFFFFFFFu && n < 100000; ++n) {
        if (free % 512 != 0 || free + 512 > bytes.size()) {
            problems.push_back("the free list names " + std::to_string(free));
            break;
        }
        use(free, "the free list");
        free = dbf::ReadLE32(bytes.data() + free);
    }
    return problems;
}

}  // namespace cdxwrite
