// A cleanup that runs when its scope ends, on every path out, exceptions
// included: written once instead of in a catch block and again after it.
#pragma once

#include <exception>
#include <utility>

namespace dbf {

template <typename Cleanup>
class ScopeExit {
public:
    explicit ScopeExit(Cleanup cleanup) : cleanup_(std::move(cleanup)), unwinding_(std::uncaught_exceptions()) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

    // On the way out of an error the first error is the one reported: a
    // failing cleanup must not end the process while another is in flight.
    ~ScopeExit() noexcept(false)
    {
        if (std::uncaught_exceptions() > unwinding_) {
            try {
                cleanup_();
            } catch (...) {
            }
            return;
        }
        cleanup_();
    }

private:
    Cleanup cleanup_;
    int unwinding_;
};

}  // namespace dbf
