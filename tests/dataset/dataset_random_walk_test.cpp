// Filter, index order and key range together against a brute-force reading
// of the file: a table of a few thousand records is edited at random (by a
// second dataset on the same table, as another program would) between and
// during walks of a filtered dataset in index order within a key range,
// walked both ways and moved at random. The seed is fixed and printed with
// any failure (DBF_RANDOM_SEED picks another).
#include "dataset_test_support.h"

#include "index/index_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <map>
#include <random>
#include <set>

using namespace dbf;
using namespace dbftest;

namespace {

struct Row {
    int id = 0;
    std::string name;
    int age = 0;
    bool deleted = false;
};

// Every record of the file, by ID.
std::map<int, Row> ReadFile(const std::string& path)
{
    DbfFile table;
    table.SetPathName(path);
    table.SetAccessMode(FileAccessMode::amSharedReadOnly);
    table.OpenTable();
    std::map<int, Row> rows;
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordLength()));
    const int32_t count = table.CountRecords();
    for (int32_t n = 1; n <= count; ++n) {
        table.FetchRecord(n, record.data());
        Row row;
        row.deleted = record[0] == '*';
        char name[16] = {};
        table.ReadFieldByIndex(0, FieldType::ftString, name, record.data());
        row.name = name;
        while (!row.name.empty() && row.name.back() == ' ') row.name.pop_back();
        int32_t value = 0;
        table.ReadFieldByIndex(1, FieldType::ftInteger, &value, record.data());
        row.age = value;
        value = 0;
        table.ReadFieldByIndex(2, FieldType::ftInteger, &value, record.data());
        row.id = value;
        rows[row.id] = row;
    }
    return rows;
}

// What one walk asks for: a tag, a filter (as text and as a predicate), a range.
struct View {
    std::string tag;  // NAME, AGE or ID
    std::string filter;
    int ageFrom = 0, ageTo = 1000;
    std::string namePrefix;
    bool lowOpen = false, highOpen = false;
    std::string lowName, highName;
    int low = 0, high = 0;

    // The key a row has in the tag, comparable across rows (names are
    // capitals only: the collation orders them as bytes).
    std::pair<std::string, int> Key(const Row& row) const
    {
        if (tag == "NAME") {
            std::string padded = row.name;
            padded.resize(6, ' ');
            return {padded, 0};
        }
        return {"", tag == "AGE" ? row.age : row.id};
    }
    bool InRange(const Row& row) const
    {
        if (tag == "NAME") {
            std::string key = Key(row).first, lo = lowName, hi = highName;
            lo.resize(6, ' ');
            hi.resize(6, ' ');
            return (lowOpen || key >= lo) && (highOpen || key <= hi);
        }
        const int key = Key(row).second;
        return (lowOpen || key >= low) && (highOpen || key <= high);
    }
    bool Passes(const Row& row) const
    {
        return !row.deleted && row.age >= ageFrom && row.age < ageTo &&
               row.name.compare(0, namePrefix.size(), namePrefix) == 0 && InRange(row);
    }
    std::string Describe() const
    {
        return "tag " + tag + ", filter \"" + filter + "\", range " +
               (lowOpen ? std::string("open") : tag == "NAME" ? lowName : std::to_string(low)) + ".." +
               (highOpen ? std::string("open") : tag == "NAME" ? highName : std::to_string(high));
    }
};

class RandomWalk {
public:
    RandomWalk(unsigned seed, const std::string& path) : random_(seed), path_(path) {}

    std::string Name()
    {
        static const char letters[] = "ABCDE";
        std::string name;
        const int length = 1 + static_cast<int>(random_() % 3);
        for (int i = 0; i < length; ++i) name += letters[random_() % 5];
        return name;
    }
    int Below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

    View RandomView()
    {
        View v;
        const char* tags[] = {"NAME", "AGE", "ID"};
        v.tag = tags[Below(3)];
        switch (Below(4)) {
        case 0: break;
        case 1:
            v.ageFrom = Below(60);
            v.ageTo = v.ageFrom + 1 + Below(50);
            v.filter = "AGE >= " + std::to_string(v.ageFrom) + " AND AGE < " + std::to_string(v.ageTo);
            break;
        case 2:
            v.namePrefix = Name().substr(0, 1);
            v.filter = "NAME = '" + v.namePrefix + "*'";
            break;
        default:
            v.namePrefix = Name().substr(0, 1);
            v.ageFrom = Below(50);
            v.filter = "NAME = '" + v.namePrefix + "*' AND AGE >= " + std::to_string(v.ageFrom);
            break;
        }
        v.lowOpen = Below(5) == 0;
        v.highOpen = Below(5) == 0;
        if (v.tag == "NAME") {
            v.lowName = Name();
            v.highName = Name();
            if (v.lowName > v.highName && Below(4) != 0) std::swap(v.lowName, v.highName);
        } else {
            const int top = v.tag == "AGE" ? 100 : nextId_;
            v.low = Below(top);
            v.high = v.low + Below(top / 2 + 1);
        }
        return v;
    }

    void Apply(DbfDataset& dataSet, const View& v)
    {
        dataSet.SetIndexName(v.tag);
        dataSet.SetFilterText(v.filter);
        dataSet.SetFiltered(true);
        if (v.tag == "NAME")
            dataSet.SetRange(v.lowOpen ? Variant() : Variant(v.lowName), v.highOpen ? Variant() : Variant(v.highName));
        else
            dataSet.SetRange(v.lowOpen ? Variant() : Variant(int32_t{v.low}),
                             v.highOpen ? Variant() : Variant(int32_t{v.high}));
    }

    // One random change through the editor: an append, a deletion, or a new
    // name or age (of the record given, or of any).
    int Edit(DbfDataset& editor, int32_t recNo = 0)
    {
        const int what = Below(4);
        if (what == 0 || editor.IsEmpty()) {
            editor.Append();
            editor.FieldByName("NAME").SetAsString(Name());
            editor.FieldByName("AGE").SetAsInteger(Below(100));
            editor.FieldByName("ID").SetAsInteger(nextId_);
            editor.Post();
            return nextId_++;
        }
        editor.SetRecNo(recNo > 0 ? recNo : 1 + Below(editor.RecordCount()));
        const int id = editor.FieldByName("ID").AsInteger();
        if (what == 1) {
            editor.Delete();
        } else {
            editor.Edit();
            if (what == 2) editor.FieldByName("NAME").SetAsString(Name());
            else editor.FieldByName("AGE").SetAsInteger(Below(100));
            editor.Post();
        }
        return id;
    }

    void Fill(int count)
    {
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back({Name(), std::to_string(Below(100)), std::to_string(nextId_++)});
        AppendRows(path_, rows);
    }

private:
    std::mt19937 random_;
    std::string path_;
    int nextId_ = 1;
};

std::vector<int> Ids(DbfDataset& dataSet, bool forward)
{
    std::vector<int> ids;
    if (forward) {
        for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) ids.push_back(dataSet.FieldByName("ID").AsInteger());
    } else {
        for (dataSet.Last(); !dataSet.Bof(); dataSet.Prior()) ids.push_back(dataSet.FieldByName("ID").AsInteger());
        std::reverse(ids.begin(), ids.end());
    }
    return ids;
}

}  // namespace

TEST(RandomWalk, FilterIndexOrderAndRangeShowWhatTheFileHolds)
{
    unsigned seed = 20240611;
    if (const char* text = std::getenv("DBF_RANDOM_SEED")) seed = static_cast<unsigned>(std::strtoul(text, nullptr, 10));
    SCOPED_TRACE("seed " + std::to_string(seed) + " (DBF_RANDOM_SEED)");

    TempDir dir;
    const std::string path = dir.File("walk.dbf");
    CreateTable(path, 4, {{"NAME", 'C', 6, 0}, {"AGE", 'N', 3, 0}, {"ID", 'N', 7, 0}});
    RandomWalk random(seed, path);
    random.Fill(2500);
    {
        DbfDataset maker;
        maker.SetTableName(path);
        maker.AddIndex("NAME", "NAME");
        maker.AddIndex("AGE", "AGE");
        maker.AddIndex("ID", "ID", {IndexOption::ixPrimary});
    }
    auto view = OpenDbf(path);
    auto editor = OpenDbf(path);
    // A grid's worth of buffers, so that moves go through the buffer ring too.
    DataSource source;
    source.SetDataSet(view.get());
    RecordingLink link;
    link.SetBufferCount(12);
    link.SetDataSource(&source);

    for (int round = 0; round < 24; ++round) {
        const View v = random.RandomView();
        SCOPED_TRACE("round " + std::to_string(round) + ": " + v.Describe());
        for (int i = random.Below(25); i > 0; --i) random.Edit(*editor);
        random.Apply(*view, v);

        // Brute force: the records that pass, in key order (equal keys in any order).
        const std::map<int, Row> rows = ReadFile(path);
        std::vector<int> expected;
        for (const auto& [id, row] : rows)
            if (v.Passes(row)) expected.push_back(id);
        const std::vector<int> forward = Ids(*view, true);
        ASSERT_EQ(std::multiset<int>(forward.begin(), forward.end()), std::multiset<int>(expected.begin(), expected.end()));
        for (size_t i = 1; i < forward.size(); ++i)
            ASSERT_LE(v.Key(rows.at(forward[i - 1])), v.Key(rows.at(forward[i]))) << "at " << i;
        ASSERT_EQ(Ids(*view, false), forward);

        // Random moves both ways land where the walk says.
        view->First();
        int at = 0;
        for (int step = 0; step < 40 && !forward.empty(); ++step) {
            const int distance = random.Below(13) - 6;
            view->MoveBy(distance);
            at = std::clamp(at + distance, 0, static_cast<int>(forward.size()) - 1);
            ASSERT_EQ(view->FieldByName("ID").AsInteger(), forward[static_cast<size_t>(at)]) << "move " << step;
        }

        // A walk with edits between its steps: no record twice (but one whose
        // key an edit moved ahead of the walk), and every record that passes
        // before and after and was not touched is seen.
        std::set<int> touched;
        std::vector<int> seen;
        int steps = 0;
        for (view->First(); !view->Eof(); view->Next()) {
            seen.push_back(view->FieldByName("ID").AsInteger());
            if (++steps % 7 != 0) continue;
            // Half the time the record the walk stands on: its entry leaves the tag.
            int32_t current = 0;
            const Bookmark mark = view->GetBookmark();
            if (random.Below(2) == 0 && mark.size() == 4) std::memcpy(&current, mark.data(), 4);
            touched.insert(random.Edit(*editor, current));
        }
        const std::map<int, Row> after = ReadFile(path);
        std::set<int> once;
        for (int id : seen) ASSERT_TRUE(once.insert(id).second || touched.count(id)) << "record ID " << id << " twice";
        for (int id : expected) {
            const auto later = after.find(id);
            if (touched.count(id) || later == after.end() || !v.Passes(later->second)) continue;
            ASSERT_NE(std::find(seen.begin(), seen.end(), id), seen.end()) << "record ID " << id << " missed";
        }
    }
}
