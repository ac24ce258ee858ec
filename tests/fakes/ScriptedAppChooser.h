#pragma once

#include "shell/AppChooser.h"

namespace pellora::test {

// Answers the chooser as the test says, and notes that it was asked.
class ScriptedAppChooser : public AppChooser {
public:
    void choose(QWidget*, Completion completion) override {
        ++asked;
        pending = std::move(completion);
    }
    int asked = 0;
    Completion pending;
};

}  // namespace pellora::test
