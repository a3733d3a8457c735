// A UserInterface for tests: records what the core shows and answers from a script.
#pragma once

#include "primitives/KeyRing.h"
#include "transform/UserInterface.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace quillock::test {

class ScriptedUi : public UserInterface
{
public:
    struct Event
    {
        std::string kind; // "started", "advance", "finished", "status0".."status2", "question", "info", "error",
                          // "password", "busy", "idle", "results", "wipe-finishing"
        std::string text;
        int value = 0;
    };

    void FileWorkStarted(std::int64_t bytes) override
    {
        gauge = 0;
        events.push_back({ "started", "", int(std::min<std::int64_t>(bytes, INT32_MAX)) });
    }
    void FileWorkAdvanced(int percent) override
    {
        gauge = std::min(100, gauge + percent);
        events.push_back({ "advance", "", percent });
    }
    void FileWorkFinished() override
    {
        gauge = 0;
        events.push_back({ "finished", "", 0 });
    }
    void ShowStatus(StatusField field, const std::string& text) override
    {
        const int panel = int(field);
        status[panel] = text;
        events.push_back({ "status" + std::to_string(panel), text, panel });
    }
    int AskQuestion(const std::string& question) override
    {
        questions.push_back(question);
        events.push_back({ "question", question, 0 });
        if (stopWhenAsked)
            stopAfterEvents = 0; // the user presses Stop while the question is open

        if (answers.empty())
            return AnswerCancel;
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    void ShowInformation(const std::string& text, int helpContext) override
    {
        infos.push_back(text);
        events.push_back({ "info", text, helpContext });
    }
    void ShowFileError(const FileProblem& problem) override
    {
        errors.push_back(ErrorBoxText(problem));
        problems.push_back(problem);
        events.push_back({ "error", ErrorBoxText(problem), 0 });
    }
    // Giving up the file in hand stops the run as well, as the Stop button does.
    bool StopRequested() const override
    {
        return (stopAfterEvents >= 0 && int(events.size()) >= stopAfterEvents) || AbandonRequested();
    }
    bool AbandonRequested() const override
    {
        return abandonAfterAdvances >= 0 && Count("advance") >= abandonAfterAdvances;
    }
    void WipeFinishing(const std::string& name) override { events.push_back({ "wipe-finishing", name, 0 }); }
    void ShowPasswordDialog(PasswordDialog kind, KeyRing& keys, bool& keepOriginals) override
    {
        events.push_back({ "password", "", int(kind) });
        if (password.empty())
            return;
        keys.SetPassword(password);
        if (kind == PasswordDialog::Encryption)
            keepOriginals = keepOriginalsAnswer;
    }
    std::optional<format::Kind> FormatChosen() const override { return formatAnswer; }
    void RunStarted() override { events.push_back({ "busy", "", 0 }); }
    void RunEnded() override { events.push_back({ "idle", "", 0 }); }
    void RunResultsDue() override { events.push_back({ "results", "", 0 }); }

    int Count(const std::string& kind) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.kind == kind;
        return n;
    }

    // Script
    std::deque<int> answers;
    std::string password; // empty: the dialog is cancelled
    bool keepOriginalsAnswer = false;
    std::optional<format::Kind> formatAnswer; // the encryption box's choice of format; none: it offers none
    int stopAfterEvents = -1; // a stop request once this many events were recorded (-1: never)
    bool stopWhenAsked = false; // a stop request from the first question on
    int abandonAfterAdvances = -1; // the file in hand given up once the gauge advanced this often (-1: never)

    // Record
    int gauge = 0;
    std::string status[5];
    std::vector<Event> events;
    std::vector<std::string> questions, infos, errors;
    std::vector<FileProblem> problems;
};

} // namespace quillock::test
