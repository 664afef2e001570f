#include "widgets/handlers.h"

#include "widgets/modal.h"

#include <exception>

namespace dbfui {

void ShowCurrentException()
{
    try {
        throw;
    } catch (const std::exception& e) {
        ShowErrorBox(ErrorText(e));
    } catch (...) {
        ShowErrorBox(QStringLiteral("Unknown exception."));
    }
}

}  // namespace dbfui
