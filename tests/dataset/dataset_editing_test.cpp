// Editing through DbfDataset: values of every field kind, the record locks
// between two processes, what other programs see after a post, and failures
// that must leave the file and the user's values as they were.
#include "dataset_test_support.h"
#include "process.h"
#include "tool_run.h"

#include "dataset/blob_fields.h"
#include "dataset/db_errors.h"
#include "storage/dbf_errors.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cctype>
#include <functional>
#include <filesystem>
#include <sys/resource.h>

using namespace dbf;
using namespace dbftest;

namespace {

// The path is built from the one __FILE__ gives for this source, two directories up and then into
// programs/readers. It does not depend on the working directory.
std::string ReaderScript(const std::string& name)
{
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "programs" / "readers" / name).string();
}

// This sets the first field of the current record. The dataset must already be in edit or insert
// mode, otherwise the setter throws, as RefusalsWithTheirMessages shows.
void SetText(DbfDataset& d, const std::string& text)
{
    d.Fields()[0].SetAsString(text);
}

std::string Text(DbfDataset& d) { return d.Fields()[0].AsString(); }

TEST(Editing, ValuesOfEveryKindRoundTrip)
{
    // written is passed to SetAsString. read is what AsString must give both straight after Post
    // and after reopening. variant is the type AsVariant reports.
    struct Case {
        int level;
        Column column;
        std::string written;  // through SetAsString
        std::string read;     // AsString after closing and opening again
        VariantType variant;
    };
    // Some cases show rules rather than plain round trips. "too long text" in a C 5 field is cut
    // to "too l", not refused. N 12,0 reports varInt64 while N 5 and N 3 report varInteger. "t"
    // reads back as "True". The compact date 17790101 reads back with dashes. The B value is built
    // with an explicit length of 3, so its zero byte survives.
    const std::vector<Case> cases = {
        {3, {"C", 'C', 12, 0}, "Amazing", "Amazing", VariantType::varString},
        {3, {"C", 'C', 5, 0}, "too long text", "too l", VariantType::varString},
        {4, {"N", 'N', 5, 0}, "-1234", "-1234", VariantType::varInteger},
        {4, {"N", 'N', 12, 0}, "1234567890", "1234567890", VariantType::varInt64},
        {4, {"N", 'N', 10, 2}, "1234.5", "1234.5", VariantType::varDouble},
        {4, {"N", 'N', 3, 0}, "12", "12", VariantType::varInteger},
        {4, {"F", 'F', 12, 3}, "-0.125", "-0.125", VariantType::varDouble},
        {4, {"L", 'L', 1, 0}, "t", "True", VariantType::varBoolean},
        {4, {"L", 'L', 1, 0}, "False", "False", VariantType::varBoolean},
        {4, {"D", 'D', 8, 0}, "2024-02-29", "2024-02-29", VariantType::varDate},
        {4, {"D", 'D', 8, 0}, "17790101", "1779-01-01", VariantType::varDate},
        {4, {"M", 'M', 10, 0}, "How sweet\r\nthe sound", "How sweet\r\nthe sound", VariantType::varString},
        {7, {"I", 'I', 4, 0}, "-2147483647", "-2147483647", VariantType::varInteger},
        {7, {"O", 'O', 8, 0}, "1.5E20", "1.5E20", VariantType::varDouble},
        {7, {"T", '@', 8, 0}, "2024-03-01 13:05:07", "2024-03-01 13:05:07", VariantType::varDate},
        {25, {"Y", 'Y', 8, 0}, "-12.3456", "-12.3456", VariantType::varCurrency},
        {25, {"T", 'T', 8, 0}, "1899-12-29 06:00:00", "1899-12-29 06:00:00", VariantType::varDate},
        {25, {"B", 'B', 10, 0}, std::string("\0\x01\xff", 3), std::string("\0\x01\xff", 3), VariantType::varBytes},
    };
    // Each case gets its own directory and table. A four-character key field comes first, so the
    // column under test is always field 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " " + c.column.letter + " " + c.written);
        TempDir dir;
        const std::string path = dir.File("t.dbf");
        CreateTable(path, c.level, {{"K", 'C', 4, 0}, c.column});
        {
            auto d = OpenDbf(path);
            d->Append();
            d->Fields()[0].SetAsString("k");
            d->Fields()[1].SetAsString(c.written);
            d->Post();
            // This first read comes from the still-open writing dataset. The reopened read below
            // must give the same text from the file.
            EXPECT_EQ(d->Fields()[1].AsString(), c.read);
        }
        // The table is reopened read-only, so values come from disk. IsNull must be false for
        // every written value, including the empty-looking binary one.
        auto d = OpenDbf(path, true);
        Field& f = d->Fields()[1];
        EXPECT_EQ(f.AsString(), c.read);
        EXPECT_FALSE(f.IsNull());
        EXPECT_EQ(f.AsVariant().Type(), c.variant);
        EXPECT_EQ(f.AsVariant().AsString(), c.read);
    }
}

// Programs run under the user's locale; the texts of values do not follow it.
TEST(Editing, TextsOfValuesAreTheSameUnderAnyLocale)
{
    std::string why;
    if (!EnsureLocale("de_DE.UTF-8", why)) GTEST_SKIP() << why;
    // The current locale name is copied into a std::string, because setlocale's returned text may
    // be overwritten. Restore's destructor puts it back even when an ASSERT returns early.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    struct Restore {
        std::string name;
        ~Restore() { std::setlocale(LC_ALL, name.c_str()); }
    } restore{saved};

    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path, 4, {{"PRICE", 'N', 10, 2}, {"RATE", 'F', 12, 4}, {"BORN", 'D', 8, 0}});
    auto d = OpenDbf(path);
    d->Append();
    // The decimal is written with a point, which de_DE would write as a comma. Both AsString and
    // AsVariant must still give point forms.
    d->Fields()[0].SetAsString("1234.5");
    d->Fields()[1].SetAsFloat(-0.125);
    d->Fields()[2].SetAsString("2024-02-29");
    d->Post();
    EXPECT_EQ(d->Fields()[0].AsString(), "1234.5");
    EXPECT_EQ(d->Fields()[1].AsString(), "-0.125");
    EXPECT_EQ(d->Fields()[1].AsVariant().AsString(), "-0.125");
    EXPECT_EQ(d->Fields()[2].AsString(), "2024-02-29");
    // The comma form is refused under the German locale, so parsing ignores LC_NUMERIC in both
    // directions.
    EXPECT_EQ(ErrorOf([&] {
                  d->Edit();
                  d->Fields()[0].SetAsString("1234,5");
              }),
              "'1234,5' is not a valid floating point value");
    // This drops the edit that the lambda began, so the dataset leaves edit mode before it is
    // destroyed.
    d->Cancel();
}

TEST(Editing, NullsAndClearing)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path, 4, {{"C", 'C', 8, 0}, {"N", 'N', 6, 0}, {"D", 'D', 8, 0}, {"L", 'L', 1, 0}, {"M", 'M', 10, 0}});
    auto d = OpenDbf(path);
    d->Append();
    // A freshly appended record has every field null, the memo included, both as a field and as a
    // variant.
    for (int i = 0; i < d->FieldCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(d->Fields()[i].IsNull());
        EXPECT_TRUE(d->Fields()[i].AsVariant().IsNull());
    }
    d->Fields()[0].SetAsString("x");
    d->Fields()[1].SetAsInteger(5);
    d->Fields()[2].SetAsString("2000-01-01");
    d->Fields()[3].SetAsBoolean(true);
    d->Fields()[4].SetAsString("memo");
    d->Post();
    d->Edit();
    // Every field is cleared, posted, then closed and reopened. Nulls survive the trip through the
    // file, and a null reads as an empty string.
    for (int i = 0; i < d->FieldCount(); ++i) d->Fields()[i].Clear();
    d->Post();
    d->Close();
    d->Open();
    for (int i = 0; i < d->FieldCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(d->Fields()[i].IsNull());
        EXPECT_EQ(d->Fields()[i].AsString(), "");
    }
    // Even a null memo displays the "(Memo)" placeholder.
    EXPECT_EQ(d->Fields()[4].DisplayText(), "(Memo)");
}

TEST(Editing, RefusalsWithTheirMessages)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path, 4, {{"C", 'C', 8, 0}, {"N", 'N', 4, 0}, {"L", 'L', 1, 0}});
    AppendTexts(path, {"a"});
    auto d = OpenDbf(path);
    // The dataset is browsing after open, so both a field write and Post are refused until Edit or
    // Append.
    EXPECT_EQ(ErrorOf([&] { d->Fields()[0].SetAsString("x"); }), "Dataset not in edit or insert mode");
    EXPECT_EQ(ErrorOf([&] { d->Post(); }), "Dataset not in edit or insert mode");
    d->Edit();
    EXPECT_EQ(ErrorOf([&] { d->Fields()[1].SetAsString("12x"); }), "'12x' is not a valid integer value");
    // This is the range check's message for the N 4,0 field, reported before any width check.
    EXPECT_EQ(ErrorOf([&] { d->Fields()[1].SetAsInteger(40000); }),
              "40000 is not a valid value for field 'N'. The allowed range is -32768 to 32767");
    EXPECT_EQ(ErrorOf([&] { d->Fields()[2].SetAsString("maybe"); }),
              "'maybe' is not a valid boolean value for field 'L'");
    EXPECT_EQ(ErrorOf([&] { (void)d->Fields()[2].AsDateTime(); }), "Cannot access field 'L' as type DateTime");
    EXPECT_EQ(ErrorOf([&] { d->FieldByName("NOPE"); }), "Field 'NOPE' not found");
    // The table has three fields, so index 3 is out of bounds, and the message carries that index.
    EXPECT_EQ(ErrorOf([&] { d->Fields()[3]; }), "List index out of bounds (3)");
    d->Cancel();
    EXPECT_EQ(ErrorOf([&] { d->SetFilePath("/tmp"); }), "Cannot perform this operation on an open dataset");
    // This deletes the only record. The second Delete then finds an empty dataset.
    d->Delete();
    EXPECT_EQ(ErrorOf([&] { d->Delete(); }), "Cannot perform this operation on an empty dataset");
    d->Close();
    EXPECT_EQ(ErrorOf([&] { (void)d->Fields(); d->First(); }), "Cannot perform this operation on a closed dataset");

    auto readOnly = OpenDbf(path, true);
    EXPECT_FALSE(readOnly->CanModify());
    EXPECT_EQ(ErrorOf([&] { readOnly->Append(); }), "Cannot modify a read-only dataset");
    // After SetName, error messages carry the dataset's name as a prefix.
    readOnly->SetName("Dbf1");
    EXPECT_EQ(ErrorOf([&] { readOnly->Edit(); }), "Dbf1: Cannot modify a read-only dataset");
}

// Values the table cannot hold as given are refused when they are set, with
// the field and the value or character, and nothing reaches the file.
TEST(Editing, ValuesTheTableCannotHoldAreRefused)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    // Code page 437: no euro sign, no OE ligature.
    CreateTable(path, 4, {{"TITLE", 'C', 12, 0}, {"AGE", 'N', 3, 0}, {"PRICE", 'N', 5, 2}, {"WORDS", 'M', 10, 0}}, 0x01);
    // The single record "old" and the byte snapshot let every refusal prove that nothing reached
    // the file.
    AppendTexts(path, {"old"});
    const std::vector<uint8_t> before = ReadFileBytes(path);
    auto d = OpenDbf(path);
    struct Case {
        const char* field;
        std::function<void(Field&)> set;
        const char* message;
    };
    const Case cases[] = {
        {"AGE", [](Field& f) { f.SetAsInteger(1000); }, "Value 1000 is too wide for field 'AGE' (N 3,0)"},
        {"AGE", [](Field& f) { f.SetAsInteger(-100); }, "Value -100 is too wide for field 'AGE' (N 3,0)"},
        {"PRICE", [](Field& f) { f.SetAsFloat(123456.7); }, "Value 123456.7 is too wide for field 'PRICE' (N 5,2)"},
        {"PRICE", [](Field& f) { f.SetAsString("123456"); }, "Value 123456 is too wide for field 'PRICE' (N 5,2)"},
        {"TITLE", [](Field& f) { f.SetAsString("5 \x80 a song"); },
         "The character \"\x80\" (U+20AC) cannot be stored in field 'TITLE': code page 437 does not have it"},
    };
    // Each case opens an edit, makes the refused set, then posts. TITLE staying "old" shows the
    // refused value never entered the record buffer. Widths are counted with the sign: 1000 needs
    // four characters and -100 needs four in N 3,0. 123456 exceeds N 5,2 whether it is given as a
    // float or as a string.
    for (const Case& c : cases) {
        d->Edit();
        EXPECT_EQ(ErrorOf([&] { c.set(d->FieldByName(c.field)); }), c.message);
        d->Post();
        EXPECT_EQ(d->FieldByName("TITLE").AsString(), "old");
    }
    // A memo is refused when it is posted; the edit stays for the user to mend.
    d->Edit();
    // A memo text is not checked when it is set; the refusal comes only at Post.
    d->FieldByName("WORDS").SetAsString("\x8cuvre");
    EXPECT_EQ(ErrorOf([&] { d->Post(); }),
              "The character \"\x8c\" (U+0152) cannot be stored in field 'WORDS': code page 437 does not have it");
    // The dataset stays in dsEdit after the refused post, so the user's values remain to be
    // corrected or cancelled.
    EXPECT_EQ(d->State(), DataSetState::dsEdit);
    d->Cancel();
    d->Close();
    std::vector<uint8_t> after = ReadFileBytes(path);
    ASSERT_EQ(after.size(), before.size());
    // Closing stamps the date of last update in bytes 1 to 3. Those bytes are copied over before
    // comparing, so any other change would show.
    std::copy(before.begin() + 1, before.begin() + 4, after.begin() + 1);  // date of last update
    EXPECT_EQ(after, before);

    // What the code page holds goes in, translated.
    d->Open();
    d->Edit();
    // What the code page holds is accepted. The byte written to the file is checked as translated
    // below, not as given.
    d->FieldByName("TITLE").SetAsString("Caf\xe9");
    d->FieldByName("AGE").SetAsInteger(-99);
    // 99.994 rounds to 99.99 at two decimals and fits width 5. -99 fits N 3,0 because the sign
    // takes the third character.
    d->FieldByName("PRICE").SetAsFloat(99.994);
    d->FieldByName("WORDS").SetAsString("na\xefve");
    d->Post();
    EXPECT_EQ(FileRecords(path)[0].text, "Caf\x82");
    EXPECT_EQ(d->FieldByName("AGE").AsInteger(), -99);
    EXPECT_DOUBLE_EQ(d->FieldByName("PRICE").AsFloat(), 99.99);
    d->Close();
    d->Open();
    // The memo is read after reopening and comes back as it was given, so it was translated both
    // on the way in and on the way out.
    EXPECT_EQ(d->FieldByName("WORDS").AsString(), "na\xefve");
}

// After a post a memo field shows what the memo file holds, as it reads back.
TEST(Editing, AMemoShowsWhatWasStoredAfterPost)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path, 4, {{"TITLE", 'C', 12, 0}, {"WORDS", 'M', 10, 0}});
    AppendTexts(path, {"a"});
    auto d = OpenDbf(path);
    // A translation that upper-cases on the way in only.
    d->OnTranslate = [](DbfDataset&, const char* src, char* dest, bool toOem) {
        size_t i = 0;
        for (; src[i]; ++i) dest[i] = toOem ? static_cast<char>(std::toupper(static_cast<unsigned char>(src[i]))) : src[i];
        dest[i] = 0;
        return static_cast<int>(i);
    };
    d->Edit();
    d->FieldByName("WORDS").SetAsString("amazing grace");
    d->Post();
    EXPECT_EQ(d->FieldByName("WORDS").AsString(), "AMAZING GRACE");
    // Append is checked as well as Edit, so both paths reread the memo after posting.
    d->Append();
    d->FieldByName("WORDS").SetAsString("be thou my vision");
    d->Post();
    EXPECT_EQ(d->FieldByName("WORDS").AsString(), "BE THOU MY VISION");
}

TEST(Editing, EventsInTheirOrder)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path, 4, {{"C", 'C', 8, 0}});
    AppendTexts(path, {"a"});
    DbfDataset d;
    d.SetTableName(path);
    std::vector<std::string> seen;
    // Each handler captures seen by reference and the literal name by value, so every event
    // records its own name.
    auto note = [&](const char* name) { return [&seen, name](DataSet&) { seen.push_back(name); }; };
    d.BeforeOpen = note("BeforeOpen");
    d.AfterOpen = note("AfterOpen");
    d.BeforeInsert = note("BeforeInsert");
    // OnNewRecord may fill fields. The value it sets is posted, as the last check reads back from
    // the file.
    d.OnNewRecord = [&](DataSet& ds) {
        seen.push_back("OnNewRecord");
        ds.Fields()[0].SetAsString("new");
    };
    d.AfterInsert = note("AfterInsert");
    d.BeforePost = note("BeforePost");
    d.AfterPost = note("AfterPost");
    d.BeforeScroll = note("BeforeScroll");
    d.AfterScroll = note("AfterScroll");
    d.BeforeClose = note("BeforeClose");
    d.AfterClose = note("AfterClose");
    d.Open();
    d.Append();
    d.Post();
    d.Close();
    // Open scrolls to the first record, so AfterScroll follows AfterOpen. Append brings
    // BeforeInsert, BeforeScroll, OnNewRecord, AfterInsert and AfterScroll, in that order. Post
    // and Close fire only their own pairs.
    EXPECT_EQ(seen, (std::vector<std::string>{"BeforeOpen", "AfterOpen", "AfterScroll", "BeforeInsert", "BeforeScroll",
                                              "OnNewRecord", "AfterInsert", "AfterScroll", "BeforePost", "AfterPost",
                                              "BeforeClose", "AfterClose"}));
    EXPECT_EQ(FileRecords(path).back().text, "new");
}

TEST(TwoProcesses, ARecordEditedInOneCannotBeEditedInTheOther)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path, 3, {{"C", 'C', 8, 0}});
    AppendTexts(path, {"a", "b", "c"});
    const std::vector<uint8_t> before = ReadFileBytes(path);

    // The parent moves to record 2 ("b") and holds an edit there while the child runs. Its pending
    // text "mine" is never posted.
    auto d = OpenDbf(path);
    d->Next();
    d->Edit();
    SetText(*d, "mine");
    ChildProcess child([&](const ChildProcess::Channel&) {
        auto other = OpenDbf(path);
        other->Next();
        // Each non-zero return names the check that failed: Edit refused with a lock error, the
        // dataset still browsing with "b", and Delete refused too.
        if (KindOf([&] { other->Edit(); }) != ErrorKind::Locked) return 2;
        if (other->State() != DataSetState::dsBrowse || Text(*other) != "b") return 3;
        if (KindOf([&] { other->Delete(); }) != ErrorKind::Locked) return 4;
        // The edit error handler sees the error and may abort quietly.
        int offered = 0;
        // The handler counts only engine exceptions of the Locked kind and answers daAbort. Edit
        // then throws AbortError instead of the lock error, and the try below expects exactly
        // that.
        other->OnEditError = [&](DataSet&, const std::exception& e, DataAction& action) {
            const auto* engine = dynamic_cast<const dbf::Exception*>(&e);
            if (engine && engine->Kind() == ErrorKind::Locked) ++offered;
            action = DataAction::daAbort;
        };
        try {
            other->Edit();
            return 5;
        } catch (const AbortError&) {
        }
        if (offered != 1 || other->State() != DataSetState::dsBrowse) return 6;
        // Other records stay editable.
        other->Next();
        other->Edit();
        other->Cancel();
        other->Close();
        return 0;
    });
    EXPECT_EQ(child.Wait(), 0);
    // Cancelling restores "b" and leaves EditRecNo at -1, which shows no record is held for
    // editing.
    d->Cancel();
    EXPECT_EQ(Text(*d), "b");
    EXPECT_EQ(d->EditRecNo(), -1);
    d->Close();
    std::vector<uint8_t> after = ReadFileBytes(path);
    // Closing stamps the date of last update (bytes 1 to 3); nothing else changes.
    ASSERT_EQ(after.size(), before.size());
    std::copy(before.begin() + 1, before.begin() + 4, after.begin() + 1);
    EXPECT_EQ(after, before);

    // Cancelled, the record is free again for the other process.
    ChildProcess again([&](const ChildProcess::Channel&) {
        auto other = OpenDbf(path);
        other->Next();
        other->Edit();
        SetText(*other, "theirs");
        other->Post();
        return 0;
    });
    EXPECT_EQ(again.Wait(), 0);
    EXPECT_EQ(FileRecords(path)[1].text, "theirs");
}

// A record another process deleted after it was shown is not edited or
// deleted again: nothing of it changes.
TEST(TwoProcesses, ARecordDeletedByAnotherCannotBeEdited)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    // The table carries a _DBASELOCK field beside the text field.
    CreateTable(path, 4, {{"C", 'C', 8, 0}, {"_DBASELOCK", 'C', 16, 0}});
    AppendTexts(path, {"a", "b", "c"});
    auto d = OpenDbf(path);
    d->Next();
    ASSERT_EQ(Text(*d), "b");
    // The child deletes record 2 while the parent still shows it as undeleted.
    ChildProcess child([&](const ChildProcess::Channel&) {
        auto other = OpenDbf(path);
        other->Next();
        other->Delete();
        return 0;
    });
    ASSERT_EQ(child.Wait(), 0);
    // This snapshot is taken after the child's delete, so it holds that state.
    const std::vector<uint8_t> before = ReadFileBytes(path);
    // Both Edit and Delete meet the deletion made elsewhere. Each is refused with the same
    // message, leaves the dataset browsing, and writes nothing.
    for (const std::function<void()>& change : std::initializer_list<std::function<void()>>{
             [&] { d->Edit(); }, [&] { d->Delete(); }}) {
        EXPECT_EQ(ErrorOf(change), "Record was deleted by another user.");
        EXPECT_EQ(d->State(), DataSetState::dsBrowse);
        EXPECT_EQ(ReadFileBytes(path), before);
    }
    // The record is free: another edit elsewhere goes on.
    d->First();
    d->Edit();
    SetText(*d, "A");
    d->Post();
    const std::vector<FileRecord> records = FileRecords(path);
    EXPECT_EQ(records[0].text, "A");
    EXPECT_TRUE(records[1].deleted);
    EXPECT_EQ(records[1].text, "b");
}

TEST(TwoProcesses, APostAfterTheOtherChangedOtherRecordsLosesNothing)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path, 4, {{"C", 'C', 8, 0}, {"M", 'M', 10, 0}});
    AppendTexts(path, {"a", "b"});
    auto d = OpenDbf(path);
    // The parent's edit of record 1, memo included, stays pending while the child changes record
    // 2's memo and appends record 3.
    d->Edit();
    SetText(*d, "a-mine");
    d->Fields()[1].SetAsString("my memo");
    ChildProcess child([&](const ChildProcess::Channel&) {
        auto other = OpenDbf(path);
        other->Last();
        other->Edit();
        SetText(*other, "b-theirs");
        other->Fields()[1].SetAsString("their memo");
        other->Post();
        other->Append();
        SetText(*other, "c-theirs");
        other->Post();
        return 0;
    });
    ASSERT_EQ(child.Wait(), 0);
    // The late post writes only the parent's record and memo. The child's record, its memo and its
    // appended record all survive, and the two memos do not overwrite each other.
    d->Post();
    EXPECT_EQ(Text(*d), "a-mine");
    const std::vector<FileRecord> file = FileRecords(path);
    ASSERT_EQ(file.size(), 3u);
    EXPECT_EQ(file[0].text, "a-mine");
    EXPECT_EQ(file[1].text, "b-theirs");
    EXPECT_EQ(file[2].text, "c-theirs");
    // Refresh rereads the record, so the memo check reads the file rather than the edit buffer.
    d->Refresh();
    EXPECT_EQ(d->Fields()[1].AsString(), "my memo");
    d->Next();
    EXPECT_EQ(d->Fields()[1].AsString(), "their memo");
}

TEST(TwoProcesses, AppendsOfBothLand)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path, 4, {{"C", 'C', 8, 0}, {"M", 'M', 10, 0}});
    constexpr int kEach = 150;
    // Memo lengths follow i * 7 % 600, between 0 and 599 characters. Both processes therefore ask
    // for memo space of many sizes at once. The one-letter prefix ends each memo and tells whose
    // it is.
    auto appendAll = [&](const char* prefix) {
        auto d = OpenDbf(path);
        for (int i = 0; i < kEach; ++i) {
            d->Append();
            SetText(*d, prefix + std::to_string(i));
            d->Fields()[1].SetAsString(std::string(static_cast<size_t>(i * 7 % 600), 'm') + prefix);
            d->Post();
        }
        d->Close();
        return 0;
    };
    // The child blocks in Receive until the parent sends a byte, so both loops of appends start at
    // about the same moment.
    ChildProcess child([&](const ChildProcess::Channel& channel) {
        channel.Receive();
        return appendAll("c");
    });
    child.Send('g');
    appendAll("p");
    ASSERT_EQ(child.Wait(), 0);

    auto d = OpenDbf(path, true);
    EXPECT_EQ(d->RecordCount(), 2 * kEach);
    std::vector<std::string> seen;
    for (d->First(); !d->Eof(); d->Next()) {
        const std::string text = Text(*d);
        const std::string memo = d->Fields()[1].AsString();
        // The number after the one-letter prefix recovers i, which lets each record's memo be
        // recomputed and checked against its own record.
        const int i = std::stoi(text.substr(1));
        EXPECT_EQ(memo, std::string(static_cast<size_t>(i * 7 % 600), 'm') + text.substr(0, 1)) << text;
        seen.push_back(text);
    }
    std::sort(seen.begin(), seen.end());
    // unique returning end means no text was written twice. With the count this shows all 300
    // appends landed, each once.
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen.size(), static_cast<size_t>(2 * kEach));
}

TEST(TwoProcesses, OtherProgramsSeeEachPostAtOnce)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path, 3, {{"TITLE", 'C', 20, 0}, {"WORDS", 'M', 10, 0}});
    // Two outside readers, one in Python and one in Perl, print each record as a line of JSON.
    // Each runs against the file while d is still open.
    const std::string readers[] = {"/usr/bin/python3 " + Quote(ReaderScript("python_dbf_to_json.py")),
                                   "/usr/bin/perl " + Quote(ReaderScript("xbase_to_json.pl"))};
    auto d = OpenDbf(path);
    std::string expected;
    auto check = [&] {
        for (const std::string& reader : readers) {
            SCOPED_TRACE(reader);
            const ToolRun run = Shell(reader + " " + Quote(path));
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out, expected);
        }
    };
    d->Append();
    SetText(*d, "Amazing grace");
    d->Fields()[1].SetAsString("How sweet the sound");
    d->Post();
    // The edit replaces the only record, so expected is reset. The next append adds a line, so
    // expected is extended.
    expected = "{\"TITLE\":\"Amazing grace\",\"WORDS\":\"How sweet the sound\"}\n";
    check();
    d->Edit();
    SetText(*d, "Be thou my vision");
    d->Fields()[1].SetAsString("O Lord of my heart");
    d->Post();
    expected = "{\"TITLE\":\"Be thou my vision\",\"WORDS\":\"O Lord of my heart\"}\n";
    check();
    d->Append();
    SetText(*d, "Abide with me");
    d->Fields()[1].SetAsString("Fast falls the eventide");
    d->Post();
    expected += "{\"TITLE\":\"Abide with me\",\"WORDS\":\"Fast falls the eventide\"}\n";
    check();
}

// In a child process whose files may not grow past their size: a post that
// needs more room fails with the engine's write error, the dataset keeps the
// user's values in its edit state, and the table holds what it held.
TEST(Failures, AFailedWriteKeepsTheEditAndTheFile)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    const std::string memoPath = dir.File("t.dbt");
    CreateTable(path, 4, {{"C", 'C', 8, 0}, {"M", 'M', 10, 0}});
    AppendTexts(path, {"a"});
    const std::vector<uint8_t> table = ReadFileBytes(path);
    // The memo file is longer than the table. A limit equal to the table's size therefore keeps
    // either file from growing.
    ASSERT_GT(ReadFileBytes(memoPath).size(), table.size());

    ChildProcess child([&](const ChildProcess::Channel&) {
        rlimit rl{};
        getrlimit(RLIMIT_FSIZE, &rl);
        // The hard limit is kept so the soft limit can be raised back to it later in the same
        // child.
        const rlim_t hard = rl.rlim_max;
        // The memo file is longer than the table: neither may grow.
        rl.rlim_cur = static_cast<rlim_t>(table.size());
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 2;
        auto d = OpenDbf(path);
        // An insert whose record cannot be written.
        d->Append();
        SetText(*d, "new");
        // Each numbered return marks a failed check. The insert must fail with WriteFailed, stay
        // in dsInsert with "new", and leave the table's bytes unchanged.
        if (KindOf([&] { d->Post(); }) != ErrorKind::WriteFailed) return 3;
        if (d->State() != DataSetState::dsInsert || Text(*d) != "new") return 4;
        if (ReadFileBytes(path) != table) return 5;
        d->Cancel();
        // An edit whose memo cannot be written.
        d->First();
        d->Edit();
        SetText(*d, "changed");
        // 2000 characters need memo space past the file's current end, so this post must fail on
        // the memo write.
        d->Fields()[1].SetAsString(std::string(2000, 'x'));
        if (KindOf([&] { d->Post(); }) != ErrorKind::WriteFailed) return 6;
        if (d->State() != DataSetState::dsEdit || Text(*d) != "changed") return 7;
        if (d->Fields()[1].AsString() != std::string(2000, 'x')) return 8;
        // The record in the file still reads "a", so the failed memo write stopped the record from
        // being written too.
        if (FileRecords(path)[0].text != "a") return 9;
        // Room again: the same post goes through.
        rl.rlim_cur = hard;
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 10;
        d->Post();
        if (FileRecords(path)[0].text != "changed") return 11;
        d->Close();
        d->Open();
        if (d->Fields()[1].AsString() != std::string(2000, 'x')) return 12;
        return 0;
    });
    EXPECT_EQ(child.Wait(), 0);
}

// A memory stream whose writes can be made to fail.
class FailingStream : public MemoryStream {
public:
    bool failWrites = false;
    // When failWrites is set, WriteAt reports 0 bytes written instead of storing anything. The
    // engine must treat this as a failed write.
    int64_t WriteAt(int64_t offset, const void* buffer, int64_t count) override
    {
        return failWrites ? 0 : MemoryStream::WriteAt(offset, buffer, count);
    }
};

TEST(Failures, AFailedRecordWriteKeepsTheEdit)
{
    FailingStream stream;
    DbfDataset d;
    // The table is created in the dataset's own memory stream first.
    d.SetStorage(DbfStorage::stoMemory);
    d.FieldDefs().Add("C", FieldType::ftString, 8);
    d.CreateEmptyTable();
    ASSERT_NE(d.StorageStream(), nullptr);
    // The table made in memory moves into the failing stream.
    stream.Data() = static_cast<MemoryStream*>(d.StorageStream())->Data();
    d.SetStorageStream(&stream);
    d.Open();
    d.Append();
    SetText(d, "old");
    d.Post();
    const std::vector<uint8_t> before = stream.Data();

    d.Edit();
    SetText(d, "new");
    stream.failWrites = true;
    // The failed post keeps dsEdit and the value "new", and leaves the stream's bytes as they
    // were. Once writes work again, the same post succeeds and survives a reopen.
    EXPECT_EQ(KindOf([&] { d.Post(); }), ErrorKind::WriteFailed);
    EXPECT_EQ(d.State(), DataSetState::dsEdit);
    EXPECT_EQ(Text(d), "new");
    EXPECT_EQ(stream.Data(), before);
    stream.failWrites = false;
    d.Post();
    EXPECT_EQ(Text(d), "new");
    d.Close();
    d.Open();
    EXPECT_EQ(Text(d), "new");
}

TEST(Failures, MissingAndDamagedTablesLeaveTheDatasetClosed)
{
    TempDir dir;
    DbfDataset d;
    d.SetTableName(dir.File("missing.dbf"));
    // The message quotes the full missing path, and the dataset stays inactive.
    EXPECT_EQ(ErrorOf([&] { d.Open(); }), "Open: file not found: \"" + dir.File("missing.dbf") + "\".");
    EXPECT_FALSE(d.Active());
    d.SetTableName("");
    // An empty table name also fails as not found; only the message's start is compared.
    EXPECT_NE(ErrorOf([&] { d.Open(); }).find("Open: file not found"), std::string::npos);

    const std::string path = dir.File("bad.dbf");
    CreateTable(path, 4, {{"C", 'C', 8, 0}});
    AppendTexts(path, {"a"});
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    // A version byte the engine does not accept makes Open fail with "Invalid DBF file.".
    bytes[0] = 0x07;  // no such version
    WriteFileBytes(path, bytes);
    d.SetTableName(path);
    EXPECT_EQ(ErrorOf([&] { d.Open(); }), "Invalid DBF file.");
    EXPECT_FALSE(d.Active());
    // A failed open leaves no table file object and no fields, and writes nothing to the file it
    // rejected.
    EXPECT_EQ(d.TableFile(), nullptr);
    EXPECT_EQ(d.FieldCount(), 0);
    EXPECT_EQ(ReadFileBytes(path), bytes);
}

}  // namespace
