// Views over one entry of an MDX file's tag table, held in the file header:
// the dBase IV layout (32-byte entries, 10-character names) and the dBase 7
// layout (33-byte name field). A view is pointed at an entry before use.
#pragma once

#include <cstdint>
#include <string>

namespace dbf {

class IndexTag {
public:
    virtual ~IndexTag() = default;

    void PointAt(uint8_t* entry) { entry_ = entry; }
    uint8_t* Entry() const { return entry_; }

    virtual int32_t GetHeaderPage() const = 0;
    virtual std::string GetName() const = 0;
    virtual void SetHeaderPage(int32_t page) = 0;
    virtual void SetName(const std::string& name) = 0;
    virtual void SetKeyFormatByte(uint8_t value) = 0;
    virtual void SetLinkByte1(uint8_t value) = 0;
    virtual void SetLinkByte2(uint8_t value) = 0;
    virtual void SetLinkByte3(uint8_t value) = 0;
    virtual void SetFixedByte(uint8_t value) = 0;
    virtual void SetKeyTypeByte(uint8_t value) = 0;
    // Bytes of the entry this layout reads and writes.
    virtual int32_t MinimumEntrySize() const = 0;

protected:
    uint8_t* entry_ = nullptr;
};

// The two layouts differ only in where the fields after the name lie.
class MdxTagLayout : public IndexTag {
public:
    explicit MdxTagLayout(int32_t nameField) : nameField_(nameField) {}

    int32_t GetHeaderPage() const override;
    std::string GetName() const override;
    void SetHeaderPage(int32_t page) override;
    void SetName(const std::string& name) override;
    void SetKeyFormatByte(uint8_t value) override { entry_[4 + nameField_] = value; }
    void SetLinkByte1(uint8_t value) override { entry_[5 + nameField_] = value; }
    void SetLinkByte2(uint8_t value) override { entry_[6 + nameField_] = value; }
    void SetLinkByte3(uint8_t value) override { entry_[7 + nameField_] = value; }
    void SetFixedByte(uint8_t value) override { entry_[8 + nameField_] = value; }
    void SetKeyTypeByte(uint8_t value) override { entry_[9 + nameField_] = value; }
    int32_t MinimumEntrySize() const override { return 10 + nameField_; }
    // Characters a name keeps.
    int32_t NameCapacity() const { return nameField_ - 1; }

private:
    int32_t nameField_;  // 11 or 33 bytes
};

class Mdx4Tag : public MdxTagLayout {
public:
    Mdx4Tag() : MdxTagLayout(11) {}
};

class Mdx7Tag : public MdxTagLayout {
public:
    Mdx7Tag() : MdxTagLayout(33) {}
};

}  // namespace dbf
