// DbfMasterLink: the data link by which a detail DbfDataset follows its
// master. It compiles the MasterFields expression over the master's table
// whenever the master opens or changes its layout, evaluates it on the
// master's active record, and tells the detail when the master moved,
// changed or closed.
#pragma once

#include "dataset/data_link.h"

#include <functional>
#include <memory>
#include <string>

namespace dbf {

class DbfDataset;
class DbfParser;

class DbfMasterLink : public DataLink {
public:
    explicit DbfMasterLink(DbfDataset* detail);
    ~DbfMasterLink() override;

    const std::string& FieldsText() const { return fieldsText_; }
    // Stores a changed text and compiles it (when the master is open).
    void SetFieldsText(const std::string& text);
    bool ParserReady() const { return parserReady_; }
    DbfParser& KeyParser() const { return *keyParser_; }
    // The master's table, whose fields the expression reads.
    DbfDataset* MasterDataSet() const;
    // The expression's value over the master's active record (null when the
    // master shows no record).
    const uint8_t* EvaluateMasterKey();

    std::function<void()> OnMasterChanged;
    std::function<void()> OnMasterDisabled;

protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void LayoutChanged() override;
    void RecordChanged(Field* field) override;

private:
    DbfDataset* detailDataSet_;  // not owned: it owns the link
    std::unique_ptr<DbfParser> keyParser_;
    bool parserReady_ = false;
    std::string fieldsText_;
};

}  // namespace dbf
