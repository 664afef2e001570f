// Keeping one tag's tree in order: random entries put into and taken out of
// the tags of copies of Harbour-made files (one with pages on its free
// list) until their trees grow three levels deep and shrink to nothing
// again. After each phase this engine's walk and Perl's walk both equal a
// sorted list kept on the side, and the trees hold together.
#include "cdx_write_support.h"
#include "index/cdx_keys.h"
#include "index/cdx_page_store.h"
#include "index/cdx_tag_writer.h"
#include "storage/dbf_errors.h"
#include "storage/paged_file.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace dbf;
using namespace cdxwrite;

namespace {

// A key of the tag's kind; small alphabets so that keys share leading bytes
// and repeat.
std::vector<uint8_t> RandomKey(const CdxTagInfo& tag, std::mt19937& random)
{
    std::vector<uint8_t> key(static_cast<size_t>(tag.keyLength), tag.Fill());
    if (tag.kind == CdxKeyKind::Character) {
        const size_t length = random() % (key.size() + 1);
        for (size_t i = 0; i < length; ++i) key[i] = static_cast<uint8_t>("AAB aZz"[random() % 7]);
    } else {
        EncodeCdxDouble(static_cast<double>(static_cast<int>(random() % 4000) - 2000) / 4, key.data());
    }
    return key;
}

struct Shadow {
    std::set<Entry> entries;
    std::vector<std::vector<uint8_t>> keys;  // every key handed out, to pick from
};

class TreeFile {
public:
    explicit TreeFile(const std::string& path)
    {
        file_.SetPathName(path);
        file_.SetAccessMode(FileAccessMode::amExclusiveExisting);
        file_.SetRecordLength(kCdxPageSize);
        file_.OpenStorage();
        pages_ = std::make_unique<CdxPageStore>(file_, "copy.cdx");
    }
    ~TreeFile() { file_.CloseStorage(); }
    CdxPageStore& Pages() { return *pages_; }

private:
    PagedFile file_;
    std::unique_ptr<CdxPageStore> pages_;
};

void ExpectWalksEqual(const std::string& path, const std::map<std::string, Shadow>& shadows,
                      const std::map<std::string, CdxKeyKind>& kinds, const char* phase)
{
    SCOPED_TRACE(phase);
    EXPECT_EQ(CheckTrees(path, kinds), std::vector<std::string>());
    auto file = OpenWithKinds(path, kinds);
    std::map<std::string, std::pair<int, char>> shapes;
    for (const CdxTagInfo& tag : file->Tags()) shapes[tag.name] = {tag.keyLength, static_cast<char>(tag.Fill())};
    const bool perl = HavePerlXBase();
    const auto theirs = perl ? PerlWalk(path, shapes) : std::map<std::string, std::vector<Entry>>();
    for (const auto& [name, shadow] : shadows) {
        SCOPED_TRACE(name);
        const std::vector<Entry> expected(shadow.entries.begin(), shadow.entries.end());
        const CdxTagInfo* tag = file->FindTag(name);
        ASSERT_NE(tag, nullptr);
        EXPECT_EQ(Walk(*file, *tag), expected);
        if (perl) {
            ASSERT_TRUE(theirs.count(name));
            EXPECT_EQ(theirs.at(name), expected);
        }
    }
}

}  // namespace

TEST(CdxTagWriter, RandomInsertsAndRemovesKeepEveryWalkSorted)
{
    DBF_NEEDS_REAL_TABLES();
    struct Case {
        const char* file;
        int inserts;
    };
    // small.cdx: a number and a text tag in one file, growing from one
    // leaf each; freel.cdx: pages on its free list to be taken first.
    const Case cases[] = {{"harbour/small.cdx", 2500}, {"harbour/freel.cdx", 1500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        dbftest::TempDir dir;
        const std::string path = dir.File("copy.cdx");
        dbftest::WriteFileBytes(path, dbftest::ReadFileBytes(dbftest::SharedDir() + "/testdata/cdx/" + c.file));
        // The key kinds as the tables beside the samples tell them.
        const std::map<std::string, CdxKeyKind> kinds = {{"AMOUNT", CdxKeyKind::Double}, {"NAME", CdxKeyKind::Character},
                                                         {"K2", CdxKeyKind::Character}};
        auto original = OpenWithKinds(path, kinds);
        std::vector<CdxTagInfo> tags = original->Tags();
        std::map<std::string, Shadow> shadows;
        for (const CdxTagInfo& tag : tags) {
            for (const Entry& e : Walk(*original, tag)) shadows[tag.name].entries.insert(e);
        }
        const int64_t sizeBefore = static_cast<int64_t>(dbftest::ReadFileBytes(path).size());
        const uint32_t freeHead = ReadLE32(dbftest::ReadFileBytes(path).data() + 4);
        const bool hadFreePages = freeHead != 0;
        original.reset();
        std::mt19937 random(20261215);
        auto keyOf = [](const std::vector<uint8_t>& key) { return Hex(key.data(), key.size()); };
        {
            TreeFile tree(path);
            std::vector<CdxTagWriter> writers;
            for (const CdxTagInfo& tag : tags)
                writers.emplace_back(tree.Pages(), CdxTagShape{tag.name, tag.headerOffset, tag.keyLength, tag.Fill()});
            // Phase 1: inserts, some of them repeats of an entry present.
            for (int i = 0; i < c.inserts; ++i) {
                for (size_t t = 0; t < tags.size(); ++t) {
                    Shadow& shadow = shadows[tags[t].name];
                    std::vector<uint8_t> key = RandomKey(tags[t], random);
                    const uint32_t recNo = 1 + random() % (i % 3 == 0 ? 70000 : 300);
                    writers[t].Insert(key.data(), recNo);
                    shadow.entries.insert({keyOf(key), recNo});
                    shadow.keys.push_back(std::move(key));
                }
            }
        }
        if (hadFreePages) {
            // Pages came off the free list; the file grew only once it was used up.
            const std::vector<uint8_t> bytes = dbftest::ReadFileBytes(path);
            EXPECT_NE(ReadLE32(bytes.data() + 4), freeHead);
            EXPECT_TRUE(ReadLE32(bytes.data() + 4) == 0 || static_cast<int64_t>(bytes.size()) == sizeBefore);
        }
        ExpectWalksEqual(path, shadows, kinds, "after inserts");
        {
            auto grown = OpenWithKinds(path, kinds);
            for (const CdxTagInfo& tag : grown->Tags()) EXPECT_GE(TreeDepth(*grown, tag), 3) << tag.name;
        }
        {
            TreeFile tree(path);
            for (const CdxTagInfo& tag : tags) {
                CdxTagWriter writer(tree.Pages(), CdxTagShape{tag.name, tag.headerOffset, tag.keyLength, tag.Fill()});
                Shadow& shadow = shadows[tag.name];
                // Phase 2: half the entries out at random, and some that were never in.
                std::vector<Entry> all(shadow.entries.begin(), shadow.entries.end());
                std::shuffle(all.begin(), all.end(), random);
                for (size_t i = 0; i < all.size() / 2; ++i) {
                    std::vector<uint8_t> key(all[i].key.size() / 2);
                    for (size_t b = 0; b < key.size(); ++b) key[b] = static_cast<uint8_t>(std::stoi(all[i].key.substr(2 * b, 2), nullptr, 16));
                    ASSERT_TRUE(writer.Remove(key.data(), all[i].recNo));
                    shadow.entries.erase(all[i]);
                    EXPECT_FALSE(writer.Remove(key.data(), all[i].recNo));
                }
                const std::vector<uint8_t>& some = shadow.keys.front();
                EXPECT_FALSE(writer.Remove(some.data(), 999999));
                // The first record of a key is found.
                const Entry first = *shadow.entries.begin();
                std::vector<uint8_t> firstKey(first.key.size() / 2);
                for (size_t b = 0; b < firstKey.size(); ++b) firstKey[b] = static_cast<uint8_t>(std::stoi(first.key.substr(2 * b, 2), nullptr, 16));
                EXPECT_EQ(writer.FindKey(firstKey.data()), first.recNo);
            }
        }
        ExpectWalksEqual(path, shadows, kinds, "after removing half");
        {
            TreeFile tree(path);
            for (const CdxTagInfo& tag : tags) {
                CdxTagWriter writer(tree.Pages(), CdxTagShape{tag.name, tag.headerOffset, tag.keyLength, tag.Fill()});
                Shadow& shadow = shadows[tag.name];
                // Phase 3: every entry out, in key order from the back; then a few in.
                for (auto it = shadow.entries.rbegin(); it != shadow.entries.rend(); ++it) {
                    std::vector<uint8_t> key(it->key.size() / 2);
                    for (size_t b = 0; b < key.size(); ++b) key[b] = static_cast<uint8_t>(std::stoi(it->key.substr(2 * b, 2), nullptr, 16));
                    ASSERT_TRUE(writer.Remove(key.data(), it->recNo));
                }
                shadow.entries.clear();
                EXPECT_EQ(writer.FindKey(shadow.keys.front().data()), 0u);
            }
        }
        ExpectWalksEqual(path, shadows, kinds, "emptied");
        {
            // The emptied trees gave their pages back: growing again takes
            // them and the file keeps its size.
            const int64_t size = static_cast<int64_t>(dbftest::ReadFileBytes(path).size());
            TreeFile tree(path);
            for (const CdxTagInfo& tag : tags) {
                CdxTagWriter writer(tree.Pages(), CdxTagShape{tag.name, tag.headerOffset, tag.keyLength, tag.Fill()});
                Shadow& shadow = shadows[tag.name];
                for (int i = 0; i < 300; ++i) {
                    std::vector<uint8_t> key = RandomKey(tag, random);
                    writer.Insert(key.data(), static_cast<uint32_t>(i + 1));
                    shadow.entries.insert({keyOf(key), static_cast<uint32_t>(i + 1)});
                }
            }
            tree.Pages().File().CloseStorage();
            EXPECT_EQ(static_cast<int64_t>(dbftest::ReadFileBytes(path).size()), size);
        }
        ExpectWalksEqual(path, shadows, kinds, "grown again");
    }
}

TEST(CdxTagWriter, FailedWriteRaisesTheIndexWriteError)
{
    DBF_NEEDS_REAL_TABLES();
    dbftest::TempDir dir;
    const std::string path = dir.File("copy.cdx");
    dbftest::WriteFileBytes(path, dbftest::ReadFileBytes(dbftest::SharedDir() + "/testdata/cdx/harbour/small.cdx"));
    auto file = CdxFile::Open(path);
    const CdxTagInfo tag = *file->FindTag("NAME");
    // A file opened for reading refuses every write.
    PagedFile paged;
    paged.SetPathName(path);
    paged.SetAccessMode(FileAccessMode::amReadOnly);
    paged.SetRecordLength(kCdxPageSize);
    paged.OpenStorage();
    CdxPageStore pages(paged, "copy.cdx");
    CdxTagWriter writer(pages, CdxTagShape{tag.name, tag.headerOffset, tag.keyLength, tag.Fill()});
    const std::vector<uint8_t> before = dbftest::ReadFileBytes(path);
    const std::string key = "Gamma     ";
    try {
        writer.Insert(reinterpret_cast<const uint8_t*>(key.data()), 6);
        FAIL() << "no error";
    } catch (const DbfWriteError& e) {
        EXPECT_EQ(e.Message(), msg::kWriteIndexError.text);
    }
    EXPECT_FALSE(paged.WriteFailed());
    EXPECT_EQ(dbftest::ReadFileBytes(path), before);
}
