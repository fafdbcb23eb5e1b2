#pragma once
// What the walk-throughs of the real program share: the program started on a medium with its main
// window attached, the way from the language view to the program list, test media of fixture
// setups, and texts for a failure's message.
#include "KGuiDriver.h"
#include "KHandle.h"
#include "KStartupMedia.h"
#include "KTestProgram.h"
#include "KWizardMedia.h"
#include <chrono>
#include <string>
#include <vector>

namespace ktest::walk
{
using namespace std::chrono;
const auto kWait = seconds(30);
const auto kRun = seconds(120);

// The demo skin's English texts that the walk-throughs meet.
extern const std::wstring kNext, kContinue, kNo, kInstall, kFinish, kRemove, kCancel, kYes, kMediaPlayer;

std::string Joined(const std::vector<std::wstring>& texts);

// A program whose setup is the fixture installing into installs\id.
Prog Fixture(const TempDir& installs, const std::wstring& id, const std::wstring& how = L"0 0",
             const std::wstring& attrs = L"", const std::wstring& body = L"");
// The same, its setup recording the installed version as a real setup does.
Prog RecordingFixture(const TempDir& installs, const std::wstring& id, const std::wstring& how = L"0 0",
                      const std::wstring& attrs = L"", const std::wstring& body = L"");
bool Installed(const TempDir& installs, const std::wstring& id);

// A medium's configuration: two languages (three with Arabic), the medium's licence, then the rest.
std::string MediumXml(const std::vector<Prog>& programs, const std::wstring& top, bool arabic = false);

// A named event that a waiting setup fixture ends on; set also when the test fails, so that no
// setup is left waiting.
struct GoEvent
{
    GoEvent();
    ~GoEvent() { Set(); }
    void Set() { SetEvent(handle.get()); }

    std::wstring name;
    KHandle handle;
};

// The program started on the medium, its main window attached. Its run's log (information level)
// goes to a file of the medium's, shown when the test has failed; ownLog false leaves the log to
// the user's logging settings.
struct Started
{
    explicit Started(const StartupMedia& media, const std::wstring& arguments = L"", bool ownLog = true);
    ~Started();
    bool Attach();
    // Attach, then WalkToTheSelection; false when either failed.
    bool AttachAndWalk(bool declineOnce, bool nwa);

    std::wstring log;
    TestProgram program;
    GuiDriver gui;
};

// From the language view (English chosen) through the licence and, when there is one, the network
// agreement.
void WalkToTheSelection(GuiDriver& gui, bool declineOnce, bool nwa);

// What the program still shows, for a failure's message.
std::string Showing(const GuiDriver& gui);
} // namespace ktest::walk
