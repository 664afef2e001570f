// Opens arbitrary bytes as a memo file of each kind and loads memos from it:
// damaged input must load what the file holds, never crash, hang or
// allocate more than the file's size.
#include "platform/exception.h"
#include "platform/stream.h"
#include "storage/disk_memo_file.h"

#include <algorithm>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (dbf::TableFormat format : {dbf::TableFormat::tfDbase3, dbf::TableFormat::tfDbase4, dbf::TableFormat::tfFoxPro}) {
        dbf::MemoryStream stream;
        stream.Data().assign(data, data + size);
        dbf::MemoFileSettings settings;
        settings.tableFormat = format;
        settings.accessMode = dbf::FileAccessMode::amMemoryExisting;
        settings.memoryStream = &stream;
        std::unique_ptr<dbf::MemoFile> memo;
        memo = std::make_unique<dbf::DiskMemoFile>(settings);
        try {
            memo->OpenMemo();
            dbf::MemoryStream value;
            const int32_t lastBlock = static_cast<int32_t>(std::max<int64_t>(INT32_MIN, int64_t{memo->NextFreeBlock()} - 1));
            for (int32_t block : {1, 2, 3, 8, 9, lastBlock, INT32_MAX}) {
                memo->LoadMemo(block, value);
                if (value.Size() > static_cast<int64_t>(size)) __builtin_trap();
            }
            dbf::MemoryStream text;
            text.WriteAt(0, "fuzz", 4);
            int32_t block = 1;
            memo->SaveMemo(block, 4, text);
            memo->LoadMemo(block, value);
        } catch (const dbf::Exception&) {
        }
    }
    return 0;
}
