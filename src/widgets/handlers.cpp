#include "widgets/handlers.h"

#include "dataset/db_errors.h"
#include "widgets/modal.h"

#include <exception>

namespace dbfui {

void ShowCurrentException()
{
    try {
        throw;
    } catch (const dbf::AbortError&) {
        // The silent abort: whoever raised it has said what there is to say.
    } catch (const std::exception& e) {
        ShowErrorBox(ErrorText(e));
    } catch (...) {
        ShowErrorBox(QStringLiteral("Unknown exception."));
    }
}

}  // namespace dbfui
