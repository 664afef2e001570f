// ICU converters for Windows code pages, shared by the code-page and locale
// services of the platform layer (not for use above it).
#pragma once

#include <unicode/ucnv.h>

#include <memory>

namespace dbf {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// ICU's converter for a Windows code page under its name "windows-N", "ibm-N"
// or "cpN"; null when there is none (620 and 895 never have one), with
// ICU's default settings.
ConverterPtr OpenCodePageConverter(int codePage);

}  // namespace dbf
