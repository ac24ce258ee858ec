#pragma once

#include "shell/Alerts.h"

#include <deque>
#include <vector>

namespace pellora::test {

// Records every alert and answers from a script; with the script used up it answers the
// cancel button (-1 when there is none), as a user closing the alert would.
class FakeAlerts : public Alerts {
public:
    void answer(int button) { answers_.push_back(button); }

    int run(const Alert& alert) override {
        shown_.push_back(alert);
        if (answers_.empty()) {
            return alert.cancelButton;
        }
        const int button = answers_.front();
        answers_.pop_front();
        return button;
    }

    const std::vector<Alert>& shown() const { return shown_; }

private:
    std::deque<int> answers_;
    std::vector<Alert> shown_;
};

}  // namespace pellora::test
