// songmerge: moves songs between song collections and the song table of the
// presentation program HymnDeck 2.0.
#include "copy_table_form.h"
#include "form1.h"

#include "platform/paths.h"
#include "widgets/program_main.h"

int main(int argc, char** argv)
{
    return dbfui::RunWindowProgram(argc, argv, "songmerge", [] {
        const std::string programFolder = dbf::ProgramDirectory();
        auto form = std::make_unique<songmerge::Form1>(programFolder);
        // Made at start-up and never shown.
        form->SetCopyTableForm(std::make_unique<songmerge::CopyTableForm>(programFolder));
        return form;
    });
}
