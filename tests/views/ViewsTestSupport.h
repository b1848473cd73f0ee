#pragma once

#include "../app/AppTestSupport.h"

#include "App/FolderChooser.h"

#include <QTest>

#include <deque>

namespace ViewsTest {

// Answers folder requests from a list, and remembers what was asked.
class ScriptedChooser : public FolderChooser {
public:
    std::deque<std::optional<QString>> answers;
    QList<Request> requests;

    std::optional<QString> chooseFolder(const Request& request) override {
        requests.append(request);
        if (answers.empty()) {
            return std::nullopt;
        }
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

} // namespace ViewsTest
