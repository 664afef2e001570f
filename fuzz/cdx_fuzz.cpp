// Opens arbitrary bytes as a FoxPro compact index (.cdx or .idx) and reads
// it every way the engine can: the tags and their headers, each tag walked
// both ways with its keys shown as text, seeks for keys the walk met and for
// keys it did not. Damaged input must end in the engine's errors, never
// crash, hang or allocate without bound.
#include "index/cdx_cursor.h"
#include "index/cdx_file.h"
#include "index/cdx_keys.h"
#include "platform/exception.h"
#include "platform/stream.h"

#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        auto stream = std::make_unique<dbf::MemoryStream>();
        stream->Data().assign(data, data + size);
        dbf::CdxFile file(std::move(stream), "fuzz.cdx");
        for (const dbf::CdxTagInfo& tag : file.Tags()) {
            dbf::CdxCursor cursor(file, tag);
            std::vector<std::vector<uint8_t>> probes;
            int walked = 0;
            for (bool on = cursor.First(); on; on = cursor.Next()) {
                dbf::CdxKeyText(cursor.Key(), tag.keyLength, tag.kind, tag.Nullable(), walked % 2 == 0);
                if (walked++ % 7 == 0) probes.emplace_back(cursor.Key(), cursor.Key() + cursor.KeyLength());
            }
            for (bool on = cursor.Last(); on; on = cursor.Prior()) {
            }
            probes.emplace_back(static_cast<size_t>(tag.keyLength), uint8_t{0x41});
            for (const auto& probe : probes) {
                cursor.Seek(probe.data());
                cursor.SeekNearest(probe.data());
                if (cursor.SeekLastNotAbove(probe.data())) cursor.Next();
            }
        }
    } catch (const dbf::Exception&) {
        // Damaged input is reported through the engine's errors.
    }
    return 0;
}
