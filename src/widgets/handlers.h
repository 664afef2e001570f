// Event handlers of the windows: an error escaping a handler ends it, is
// shown in the error box, and the program goes on.
#pragma once

#include <utility>

namespace dbfui {

// Shows the exception being handled (call it inside a catch block) in the
// error box; the silent abort (dbf::AbortError) shows nothing.
void ShowCurrentException();

// The handler wrapped so that an error escaping it is shown here, before it
// could unwind through Qt's own code (built without exception support, it
// would leak or worse); the program goes on. Connect window handlers through
// it: connect(button, &QPushButton::clicked, this, Guarded([this] { Button1Click(); })).
template <typename Handler>
auto Guarded(Handler handler)
{
    return [handler = std::move(handler)]() mutable {
        try {
            handler();
        } catch (...) {
            ShowCurrentException();
        }
    };
}

}  // namespace dbfui
