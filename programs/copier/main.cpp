// copier: resets the song merger's blank collection and song table from the
// template.
#include "form1.h"

#include "widgets/program_main.h"

int main(int argc, char** argv)
{
    return dbfui::RunWindowProgram(argc, argv, "copier", [] { return std::make_unique<copier::Form1>(); });
}
