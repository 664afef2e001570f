/*
 * Keeps a detail dataset's master-key expression compiled against the master's table and passes
 * master events on to the detail through OnMasterChanged and OnMasterDisabled. ActiveChanged does
 * the central work: opening, layout changes and new field text all recompile there, and
 * parserReady_ decides whether EvaluateMasterKey can return a value.
 */
#include "dataset/dbf_master_link.h"

#include "dataset/data_source.h"
#include "dataset/db_errors.h"
#include "dataset/dbf_dataset.h"
#include "expr/dbf_parser.h"

namespace dbf {

// The parser starts with no table; ActiveChanged binds it to the master's table before it compiles
// the expression.
DbfMasterLink::DbfMasterLink(DbfDataset* detail)
    : detailDataSet_(detail), keyParser_(std::make_unique<DbfParser>(nullptr))
{
}

DbfMasterLink::~DbfMasterLink() = default;

DbfDataset* DbfMasterLink::MasterDataSet() const { return dynamic_cast<DbfDataset*>(DataSet()); }

void DbfMasterLink::SetFieldsText(const std::string& text)
{
    if (text == fieldsText_) return;
    fieldsText_ = text;
    ActiveChanged();
}

void DbfMasterLink::ActiveChanged()
{
    DbfDataset* master = MasterDataSet();
    if (Active() && !fieldsText_.empty()) {
        // Cleared first so that a compile that throws leaves the link marked not ready.
        parserReady_ = false;
        if (!master || !master->TableFile())
            DatabaseErrorIn(detailDataSet_, dbmsg::kMasterNotOpen);
        keyParser_->SetBoundTable(master->TableFile());
        keyParser_->SetExpression(fieldsText_);
        parserReady_ = true;
    } else {
        keyParser_->DropCompiled();
        parserReady_ = false;
    }
    // Notifications go only to a detail that is open and is not being torn down.
    if (!detailDataSet_->Active() || detailDataSet_->destroying_) return;
    if (Active()) {
        if (OnMasterChanged) OnMasterChanged();
    } else if (OnMasterDisabled) {
        OnMasterDisabled();
    }
}

void DbfMasterLink::CheckBrowseMode()
{
    if (detailDataSet_->Active()) detailDataSet_->CheckBrowseMode();
}

void DbfMasterLink::LayoutChanged() { ActiveChanged(); }

void DbfMasterLink::RecordChanged(Field*)
{
    const dbf::DataSource* source = DataSource();
    // Moves made while the master's source is in dsSetKey do not reach the detail.
    if (source && source->State() != DataSetState::dsSetKey && detailDataSet_->Active() && OnMasterChanged)
        OnMasterChanged();
}

const uint8_t* DbfMasterLink::EvaluateMasterKey()
{
    DbfDataset* master = MasterDataSet();
    const uint8_t* record = master ? master->ActiveRecordData() : nullptr;
    if (!record || !parserReady_) return nullptr;
    return keyParser_->EvaluateRecord(record);
}

}  // namespace dbf
