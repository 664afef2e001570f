// dbftool append FILE.dbf [--ndx FILE.ndx] [--ignore-cdx]: appends one record for every JSON line read from
// standard input, under the table's locking protocol, with the table open
// shared so that other programs may use it at the same time. Records go to
// the table in batches (one header lock and one count raise a batch) of the
// lines at hand. A FoxPro table's structural .cdx is kept up to date; one
// this program cannot keep is only written past with --ignore-cdx.
#include "commands.h"
#include "index_access.h"
#include "json_input.h"
#include "record_input.h"
#include "table_access.h"
#include "platform/system_info.h"
#include "storage/memo_file.h"

#include <algorithm>
#include <iostream>
#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dbftool {

namespace {

// Records held back before they are appended together.
constexpr size_t kBatchRecords = 1000;
constexpr size_t kBatchBytes = 1 << 20;

// Whether more input can be read without waiting: buffered bytes, a regular
// file behind standard input, or a pipe with bytes (or its end) ready.
bool InputAtHand(std::istream& in)
{
    if (in.rdbuf()->in_avail() > 0) return true;
    if (&in != &std::cin) return false;
    return dbf::StandardInputReady();
}

}  // namespace

int RunAppend(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out)
{
    std::vector<std::string> args = arguments;
    const std::vector<std::string> ndxFiles = TakeNdxOptions(args);
    std::string path;
    bool optionsEnded = false;
    bool ignoreCdx = false;
    for (const std::string& arg : args) {
        if (!optionsEnded && arg == "--ignore-cdx") {
            ignoreCdx = true;
            continue;
        }
        if (!IsOperand(arg, optionsEnded)) continue;
        if (!path.empty()) throw UsageError("more than one file given");
        path = arg;
    }
    if (path.empty()) throw UsageError("no table file given");

    auto table = OpenTableForWriting(path, ignoreCdx);
    OpenNdxFiles(*table, ndxFiles);
    RecordInput input(*table, TextCodePage(*table));
    // The memos of a batch go to the memo file together, just before its records.
    input.SetDeferMemos(true);
    const size_t length = static_cast<size_t>(table->RecordLength());
    std::vector<uint8_t> record;
    std::vector<uint8_t> batch;
    std::vector<int32_t> numbers;
    size_t held = 0;
    std::vector<long> heldLines;  // the input line of each record held
    struct HeldMemo {
        size_t record;  // in the batch
        int position;
        std::string bytes;
    };
    std::vector<HeldMemo> heldMemos;
    long appended = 0;
    // Stores the memos of the held records and records their blocks; the
    // number of records whose memos are all stored comes back, with the
    // error of the first memo that could not be stored.
    const auto storeHeldMemos = [&](std::string& failure) -> size_t {
        if (heldMemos.empty()) return held;
        dbf::MemoFile& memo = *table->MemoStore();
        std::vector<std::string_view> values;
        for (const HeldMemo& m : heldMemos) values.emplace_back(m.bytes);
        std::vector<int32_t> blocks;
        bool stored = false;
        try {
            memo.SaveNewMemos(values, blocks);
            stored = !memo.WriteFailed();
            if (!stored) memo.ClearWriteFailure();
        } catch (const std::exception&) {
            stored = false;
        }
        if (stored) {
            for (size_t i = 0; i < heldMemos.size(); ++i)
                table->WriteFieldValue(heldMemos[i].position, dbf::FieldType::ftInteger,
                                       batch.data() + heldMemos[i].record * length, &blocks[i]);
            return held;
        }
        // One at a time, as each line's memos were stored before: the first
        // that fails ends the batch in front of its record.
        for (const HeldMemo& m : heldMemos) {
            try {
                StoreMemo(*table, m.position, m.bytes, batch.data() + m.record * length);
            } catch (const std::exception& e) {
                failure = e.what();
                return m.record;
            }
        }
        return held;
    };
    const auto appendHeld = [&] {
        if (held == 0) return;
        std::string memoFailure;
        const size_t ready = storeHeldMemos(memoFailure);
        heldMemos.clear();
        const long failedLine = ready < heldLines.size() ? heldLines[ready] : 0;
        try {
            numbers.clear();
            if (ready > 0) table->AppendRecords(batch.data(), static_cast<int32_t>(ready), numbers);
        } catch (const std::exception& e) {
            // The records in front of the one refused went in.
            appended += static_cast<long>(numbers.size());
            const long line = heldLines[std::min(numbers.size(), heldLines.size() - 1)];
            held = 0;
            heldLines.clear();
            throw InputError("line " + std::to_string(line) + ": " + e.what() + " (" + std::to_string(appended) +
                             " records appended)");
        }
        appended += static_cast<long>(numbers.size());
        held = 0;
        heldLines.clear();
        if (!memoFailure.empty())
            throw InputError("line " + std::to_string(failedLine) + ": " + memoFailure + " (" +
                             std::to_string(appended) + " records appended)");
    };
    std::string line;
    long lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        try {
            input.Fill(ParseJsonObjectLine(line), record);
        } catch (const std::exception& e) {
            // The lines before this one are appended, as they would have
            // been one at a time.
            appendHeld();
            throw InputError("line " + std::to_string(lineNumber) + ": " + e.what() + " (" +
                             std::to_string(appended) + " records appended)");
        }
        batch.resize((held + 1) * length);
        std::copy(record.begin(), record.end(), batch.begin() + static_cast<std::ptrdiff_t>(held * length));
        for (const RecordInput::PendingMemo& m : input.PendingMemos()) heldMemos.push_back({held, m.position, m.bytes});
        ++held;
        heldLines.push_back(lineNumber);
        // Input that is not there yet may be long in coming: what has
        // arrived goes to the table before the wait.
        if (held >= kBatchRecords || held * length >= kBatchBytes || !InputAtHand(in)) appendHeld();
    }
    appendHeld();
    // Closing reports what the destructor would swallow (a table file removed meanwhile).
    table->CloseTable();
    (void)out;
    return 0;
}

}  // namespace dbftool
