#pragma once
// A failure that lasts is reported once, and again only after a success in
// between: a file that stays unwritable, a store that stays unusable, is not
// said after every check.
#include <optional>
#include <utility>

class ReportOnce {
public:
    // A failure: true when it is to be reported (none since the last
    // success).
    bool failed() { return !std::exchange(failing_, true); }
    // A success: the next failure is reported again.
    void succeeded() { failing_ = false; }
    bool failing() const { return failing_; }

    // Either, from an outcome: the error when it is to be reported.
    template <typename Error>
    std::optional<Error> filter(std::optional<Error> error)
    {
        if (!error) {
            succeeded();
            return std::nullopt;
        }
        if (!failed())
            return std::nullopt;
        return error;
    }

private:
    bool failing_ = false;
};
