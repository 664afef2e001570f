// A dataset walking an index within a key range while another process
// appends and deletes records (fork): the walk never fails, never shows a
// record twice and never misses a record that was there before it began and
// is still there. The other process deletes the very record the walk stands
// on and the one after it, and, in a second part, works freely beside
// several walks.
#include "dataset_test_support.h"
#include "process.h"

#include "index/index_file.h"
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <set>

using namespace dbf;
using namespace dbftest;

namespace {

constexpr int kRecords = 3000;

// ID N8.1 (tag ID, distinct or not) and NAME C6 (tag NAME, 40 names repeated).
std::string PreparedTable(const TempDir& dir, const std::string& name, bool distinctId)
{
    const std::string path = dir.File(name);
    CreateTable(path, 4, {{"ID", 'N', 8, 1}, {"NAME", 'C', 6, 0}});
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= kRecords; ++i) rows.push_back({std::to_string(i) + ".0", "N" + std::to_string(i % 40)});
    AppendRows(path, rows);
    DbfDataset maker;
    maker.SetTableName(path);
    if (distinctId) maker.AddIndex("ID", "ID", {IndexOption::ixPrimary});
    else maker.AddIndex("ID", "ID");
    maker.AddIndex("NAME", "NAME");
    return path;
}

void DeleteRecord(DbfDataset& dataSet, int32_t recNo)
{
    dataSet.SetRecNo(recNo);
    if (dataSet.RecNo() == recNo) dataSet.Delete();
}

void AppendRecord(DbfDataset& dataSet, double id, const std::string& name)
{
    dataSet.Append();
    dataSet.FieldByName("ID").SetAsFloat(id);
    dataSet.FieldByName("NAME").SetAsString(name);
    dataSet.Post();
}

int32_t RecNoOf(DbfDataset& dataSet)
{
    int32_t recNo = 0;
    const Bookmark mark = dataSet.GetBookmark();
    if (mark.size() == 4) std::memcpy(&recNo, mark.data(), 4);
    return recNo;
}

void RenameRecord(DbfDataset& dataSet, int32_t recNo, const std::string& name)
{
    dataSet.SetRecNo(recNo);
    if (dataSet.RecNo() != recNo) return;
    dataSet.Edit();
    dataSet.FieldByName("NAME").SetAsString(name);
    dataSet.Post();
}

// The orders of one step: the record the walk stands on goes (deleted, or
// renamed out of the range: its entry leaves the tag), the one after it in
// the file is deleted, and two records of the same name join.
struct Orders {
    int32_t recNo = 0;
    bool rename = false;
    double newIds[2] = {};
    std::string name;
};

// The other process: on 'd' it carries out the orders in the file, then
// answers 'k'; 'q' ends it.
int Neighbour(const ChildProcess::Channel& channel, const std::string& path, const std::string& file)
{
    try {
        DbfDataset dataSet;
        dataSet.SetTableName(path);
        dataSet.Open();
        for (char c = channel.Receive(); c == 'd'; c = channel.Receive()) {
            std::ifstream in(file);
            Orders orders;
            in >> orders.recNo >> orders.rename >> orders.newIds[0] >> orders.newIds[1] >> orders.name;
            if (orders.rename) RenameRecord(dataSet, orders.recNo, "Z9");
            else DeleteRecord(dataSet, orders.recNo);
            DeleteRecord(dataSet, orders.recNo + 1);
            AppendRecord(dataSet, orders.newIds[0], orders.name);
            AppendRecord(dataSet, orders.newIds[1], orders.name);
            channel.Send('k');
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "neighbour: %s\n", e.what());
        return 1;
    }
}

}  // namespace

// ID is a distinct tag (a deleted record's entry leaves it); NAME has runs
// of 75 equal keys, where the walk must go on with the entries that follow
// in the run when the one it stands on leaves.
TEST(SharedWalk, AnotherProcessRemovingTheEntryWhereTheWalkStands)
{
    TempDir dir;
    const std::string file = dir.File("orders.txt");
    for (const char* tag : {"ID", "NAME"}) {
        SCOPED_TRACE(tag);
        const std::string path = PreparedTable(dir, std::string(tag) + ".dbf", true);
        ChildProcess neighbour([&](const ChildProcess::Channel& channel) { return Neighbour(channel, path, file); });
        DbfDataset dataSet;
        dataSet.SetTableName(path);
        dataSet.SetIndexName(tag);
        dataSet.Open();
        const bool byId = std::string(tag) == "ID";
        if (byId) dataSet.SetRange(Variant(500.0), Variant(2500.0));
        else dataSet.SetRange(Variant("N1"), Variant("N3"));
        // The records in the range before the walk, by record number.
        std::set<int32_t> before;
        for (const FileRecord& r : FileRecords(path)) {
            if (r.deleted) continue;
            std::string name = "N" + std::to_string(r.number % 40);
            name.resize(6, ' ');
            if (byId ? (r.number >= 500 && r.number <= 2500) : (name >= "N1    " && name <= "N3    "))
                before.insert(r.number);
        }
        // IDs are kept distinct: new ones go into the gaps after the current one.
        std::set<double> ids;
        for (int i = 1; i <= kRecords; ++i) ids.insert(i);
        std::set<int32_t> touched;
        std::vector<int32_t> seen;
        std::vector<std::string> keys;
        int steps = 0;
        for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
            const int32_t recNo = RecNoOf(dataSet);
            seen.push_back(recNo);
            const double id = dataSet.FieldByName("ID").AsFloat();
            keys.push_back(byId ? std::to_string(id) : dataSet.FieldByName("NAME").AsString());
            if (++steps % 5 != 0) continue;
            Orders orders;
            orders.recNo = recNo;
            orders.rename = !byId && steps % 10 == 0;
            for (double& newId : orders.newIds) {
                double next = std::round(id * 10 + 1) / 10;
                while (ids.count(next)) next = std::round(next * 10 + 1) / 10;
                ids.insert(next);
                newId = next;
            }
            std::ofstream(file) << orders.recNo << ' ' << orders.rename << ' ' << orders.newIds[0] << ' '
                                << orders.newIds[1] << ' ' << dataSet.FieldByName("NAME").AsString() << '\n';
            neighbour.Send('d');
            ASSERT_EQ(neighbour.Receive(), 'k');
            touched.insert(recNo);
            touched.insert(recNo + 1);
        }
    neighbour.Send('q');
        ASSERT_EQ(neighbour.Wait(), 0);

        std::set<int32_t> once;
        for (int32_t recNo : seen) EXPECT_TRUE(once.insert(recNo).second) << "record " << recNo << " twice";
        for (int32_t recNo : before)
            if (!touched.count(recNo)) {
                EXPECT_TRUE(once.count(recNo)) << "record " << recNo << " missed";
            }
        if (byId) {
            for (size_t i = 1; i < seen.size(); ++i)
                EXPECT_LE(std::stod(keys[i - 1]), std::stod(keys[i])) << "at " << i;
        } else {
            for (size_t i = 1; i < keys.size(); ++i) EXPECT_LE(keys[i - 1], keys[i]) << "at " << i << " record " << seen[i];
        }
        EXPECT_GT(steps, 1000);
    }
}

TEST(SharedWalk, WalksBesideAProcessAppendingAndDeletingFreely)
{
    TempDir dir;
    const std::string path = PreparedTable(dir, "shared.dbf", false);
    const std::string done = dir.File("done");
    // Records whose number is a multiple of 3 may go; the rest stay.
    ChildProcess worker([&](const ChildProcess::Channel& channel) {
        try {
            DbfDataset dataSet;
            dataSet.SetTableName(path);
            dataSet.Open();
            channel.Send('s');
            std::mt19937 random(7);
            for (int i = 0; i < 1500; ++i) {
                if (random() % 2) DeleteRecord(dataSet, static_cast<int32_t>(3 * (1 + random() % (kRecords / 3))));
                else AppendRecord(dataSet, 500 + (random() % 20000) / 10.0 + 0.05, "N" + std::to_string(random() % 40));
            }
            std::ofstream(done) << "done\n";
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "worker: %s\n", e.what());
            std::ofstream(done) << "failed\n";
            return 1;
        }
    });
    ASSERT_EQ(worker.Receive(), 's');
    DbfDataset dataSet;
    dataSet.SetTableName(path);
    dataSet.SetIndexName("ID");
    dataSet.Open();
    dataSet.SetRange(Variant(500.0), Variant(2500.0));
    int walks = 0;
    for (bool finished = false; !finished || walks < 4; ++walks) {
        finished = FileExists(done);
        const bool forward = walks % 2 == 0;
        std::vector<double> ids;
        std::set<int32_t> recNos;
        // A walk longer than the table could hold has gone round in circles.
        const size_t bound = 20000;
        const auto take = [&] {
            ids.push_back(dataSet.FieldByName("ID").AsFloat());
            EXPECT_TRUE(recNos.insert(RecNoOf(dataSet)).second) << "walk " << walks << ": record " << RecNoOf(dataSet) << " twice";
        };
        if (forward) {
            for (dataSet.First(); !dataSet.Eof() && ids.size() < bound; dataSet.Next()) take();
        } else {
            for (dataSet.Last(); !dataSet.Bof() && ids.size() < bound; dataSet.Prior()) take();
            std::reverse(ids.begin(), ids.end());
        }
        ASSERT_LT(ids.size(), bound) << "walk " << walks << (forward ? " forward" : " backward") << " goes round";
        for (size_t i = 1; i < ids.size(); ++i) ASSERT_LE(ids[i - 1], ids[i]) << "walk " << walks << " at " << i;
        const std::set<double> shown(ids.begin(), ids.end());
        for (int id = 500; id <= 2500; ++id)
            if (id % 3 != 0) {
                ASSERT_TRUE(shown.count(id)) << "walk " << walks << ": record " << id << " missed";
            }
    }
    EXPECT_EQ(worker.Wait(), 0);
    EXPECT_GE(walks, 4);
}

// Every record the walk shows is at once given a key outside the range by
// the other process, so that no record the walk knows of in the run is left
// when it takes its next step. Runs of equal keys of every length up to a
// few leaves long: some end at a leaf's first entry and some start at its
// last, where the walk knows nothing of the rest of the run.
TEST(SharedWalk, EachEntryLeavingItsRunAsTheWalkShowsIt)
{
    for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "forward" : "backward");
        TempDir dir;
        const std::string path = dir.File("runs.dbf");
        CreateTable(path, 4, {{"ID", 'N', 8, 1}, {"NAME", 'C', 6, 0}});
        std::vector<std::vector<std::string>> rows;
        for (int length = 1, run = 0; rows.size() < 1500; length = length % 150 + 7, ++run)
            for (int i = 0; i < length; ++i) rows.push_back({std::to_string(rows.size() + 1) + ".0", "R" + std::to_string(1000 + run)});
        AppendRows(path, rows);
        {
            DbfDataset maker;
            maker.SetTableName(path);
            maker.AddIndex("NAME", "NAME");
        }
        ChildProcess neighbour([&](const ChildProcess::Channel& channel) {
            try {
                DbfDataset dataSet;
                dataSet.SetTableName(path);
                dataSet.Open();
                for (char c = channel.Receive(); c != 'q' && c != 0; c = channel.Receive()) {
                    int32_t recNo = 0;
                    std::ifstream(dir.File("recno")) >> recNo;
                    RenameRecord(dataSet, recNo, "Z9");
                    channel.Send('k');
                }
                return 0;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "neighbour: %s\n", e.what());
                return 1;
            }
        });
        DbfDataset dataSet;
        dataSet.SetTableName(path);
        dataSet.SetIndexName("NAME");
        dataSet.Open();
        dataSet.SetRange(Variant("R"), Variant("S"));
        std::vector<int32_t> seen;
        const auto take = [&] {
            seen.push_back(RecNoOf(dataSet));
            std::ofstream(dir.File("recno")) << seen.back() << '\n';
            neighbour.Send('r');
            ASSERT_EQ(neighbour.Receive(), 'k');
        };
        if (forward) {
            for (dataSet.First(); !dataSet.Eof() && seen.size() <= rows.size(); dataSet.Next()) take();
        } else {
            for (dataSet.Last(); !dataSet.Bof() && seen.size() <= rows.size(); dataSet.Prior()) take();
        }
        neighbour.Send('q');
        ASSERT_EQ(neighbour.Wait(), 0);
        std::set<int32_t> once;
        for (int32_t recNo : seen) EXPECT_TRUE(once.insert(recNo).second) << "record " << recNo << " twice";
        for (int32_t recNo = 1; recNo <= static_cast<int32_t>(rows.size()); ++recNo) {
            if (!once.count(recNo)) ADD_FAILURE() << "record " << recNo << " missed";
        }
    }
}
