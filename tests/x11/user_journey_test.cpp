// The demo program as a user meets it: launched as its own process under a real X server and
// window manager, clicked through with the pointer, and watched screen by screen from the
// window's pixels. Its simulated controller (firmware 1.04) plugs itself in a moment after start.
// gtest first: Xlib's macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>

#include "PanelView.h"
#include "ProgramProcess.h"
#include "UpdateFileBuilder.h"
#include "XProbe.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace PanelPlaces;

std::string folderOf(const std::string& path)
{
    return path.substr(0, path.find_last_of('/'));
}

// A private copy of the demo (a hard link) in a folder of its own, with the given update file
// beside it, or none; removed with everything in it at the end.
class PrivateCopy
{
public:
    explicit PrivateCopy(const char* name, const UpdateFileBuilder::Bytes* updateFile)
        : m_folder(folderOf(VLX_PROGRAM_PATH) + "/journey." + name + "." + std::to_string(getpid()))
    {
        if (mkdir(m_folder.c_str(), 0700) != 0)
            return;
        m_program = m_folder + "/VLXUpdateDemo";
        if (link(VLX_PROGRAM_PATH, m_program.c_str()) != 0)
            return;
        m_ready = updateFile == nullptr || UpdateFileBuilder::write(m_folder + "/VLX-KT40_UP.upd", *updateFile);
    }
    ~PrivateCopy()
    {
        unlink((m_folder + "/VLX-KT40_UP.upd").c_str());
        unlink(m_program.c_str());
        rmdir(m_folder.c_str());
    }

    PrivateCopy(const PrivateCopy&) = delete;
    PrivateCopy& operator=(const PrivateCopy&) = delete;

    bool ready() const { return m_ready; }
    const std::string& program() const { return m_program; }

private:
    std::string m_folder;
    std::string m_program;
    bool m_ready = false;
};

class DemoJourney : public testing::Test
{
protected:
    void launch(const std::string& path = VLX_PROGRAM_PATH)
    {
        ASSERT_TRUE(m_x.connected() && m_view.connected());

        // A launch that meets an instance started outside the turn quietly ends as a second
        // instance: wait for that one and launch again.
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            ASSERT_TRUE(m_turn.waitForOthers()) << "another VLXUpdateProgram keeps running on this machine";
            m_program = std::make_unique<ProgramProcess>(nullptr, path);
            ASSERT_TRUE(m_program->started());

            if (XProbe::waitFor([this] { return settled() || m_program->waitForEndNow(); }) && settled())
                return;

            if (!(m_program->waitForEndNow() && m_program->exitedWith(0) && ProgramTurn::instanceRunning()))
                break;
        }

        FAIL() << "the program showed no window; "
               << (m_program->waitForEndNow() ? "it ended with status " + std::to_string(m_program->rawStatus()) +
                                                    ": " + m_program->errorOutput()
                                              : std::string("it still runs"));
    }

    // The window that stays once JUCE has switched to the native title bar: the process's only
    // managed window, viewable, with the title the panel gives it, and focused by the window
    // manager, as a user sees it before the first click.
    bool settled()
    {
        const auto windows = m_x.windowsOf(m_program->pid());

        if (windows.size() != 1 || !m_x.isViewable(windows[0]) ||
            m_x.atomNames(windows[0], "_NET_WM_ALLOWED_ACTIONS").empty() || m_view.title(windows[0]) != "Updater Program" ||
            m_x.activeWindow() != windows[0])
            return false;

        m_window = windows[0];
        return true;
    }

    // Waits until the window shows `screen`, noting every screen it shows on the way. A screen
    // counts once two pictures in a row show it, so a frame caught while the window was being
    // repainted is not taken for a screen of its own.
    bool waitForScreen(PanelScreen screen)
    {
        return XProbe::waitFor(
            [&]
            {
                m_view.stir(m_window);
                const PanelScreen now = m_view.screenOf(m_window);
                const bool steady = now == m_lastReading;
                m_lastReading = now;
                if (!steady || now == PanelScreen::unreadable)
                    return false;
                if (m_seen.empty() || m_seen.back() != now)
                    m_seen.push_back(now);
                return now == screen;
            });
    }

    std::string seen() const
    {
        std::string text;
        for (PanelScreen screen : m_seen)
            text += std::string(text.empty() ? "" : " > ") + nameOf(screen);
        return text;
    }

    // What became of the program and its windows, for a failure's message.
    std::string state()
    {
        if (m_program->waitForEndNow())
            return "the program ended with status " + std::to_string(m_program->rawStatus()) + ": " +
                   m_program->errorOutput();
        return "the program runs with " + std::to_string(m_x.windowsOf(m_program->pid()).size()) + " window(s)";
    }

    std::string lastPicture() const { return m_view.picture(m_window).describe(); }

    // The waits below keep the hand on the mouse after it (PanelView::stir).
    void click(const PanelRect& place) { ASSERT_TRUE(m_view.click(m_window, place)) << state(); }

    void expectCleanEnd()
    {
        ASSERT_TRUE(XProbe::waitFor(
            [&]
            {
                m_view.stir(m_window);
                return m_program->waitForEndNow();
            }))
            << "the program did not end";
        EXPECT_TRUE(m_program->exitedWith(0)) << "status " << m_program->rawStatus();
        EXPECT_EQ(m_program->errorOutput(), "");
    }

    // Language screen, OK, then the ready screen once the controller is in (a not-recognized
    // screen may come first when OK was quicker than the controller), Start, updating screen.
    void startTransfer()
    {
        ASSERT_TRUE(waitForScreen(PanelScreen::language)) << seen() << "; now: " << lastPicture();
        ASSERT_NO_FATAL_FAILURE(click(rightButton));
        ASSERT_TRUE(waitForScreen(PanelScreen::ready)) << seen() << "; now: " << lastPicture();
        ASSERT_NO_FATAL_FAILURE(click(rightButton));
        ASSERT_TRUE(waitForScreen(PanelScreen::updating)) << seen() << "; now: " << lastPicture();
    }

    ProgramTurn m_turn; // first taken, last given back
    XProbe m_x;
    PanelView m_view;
    std::unique_ptr<ProgramProcess> m_program;
    Window m_window = None;
    std::vector<PanelScreen> m_seen;
    PanelScreen m_lastReading = PanelScreen::unreadable;
};

TEST_F(DemoJourney, UpdatesTheControllerFromTheLanguageScreenToTheEnd)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(startTransfer());

    ASSERT_TRUE(waitForScreen(PanelScreen::complete)) << seen() << "; now: " << lastPicture();
    const std::vector<PanelScreen> direct{PanelScreen::language, PanelScreen::ready, PanelScreen::updating, PanelScreen::complete};
    const std::vector<PanelScreen> waitingForController{PanelScreen::language, PanelScreen::warningWithGuidance, PanelScreen::ready,
                                                   PanelScreen::updating, PanelScreen::complete};
    EXPECT_TRUE(m_seen == direct || m_seen == waitingForController) << seen();

    ASSERT_NO_FATAL_FAILURE(click(rightButton));
    expectCleanEnd();
}

TEST_F(DemoJourney, CancelOnTheLanguageScreenEndsTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(waitForScreen(PanelScreen::language)) << lastPicture();

    ASSERT_NO_FATAL_FAILURE(click(leftButton));
    expectCleanEnd();
}

TEST_F(DemoJourney, ASecondLaunchDuringTheTransferBringsTheWindowForwardAndTheTransferGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    const Window other = m_x.createWindow("another application");
    ASSERT_NO_FATAL_FAILURE(startTransfer());
    ASSERT_TRUE(XProbe::waitFor(
        [&]
        {
            m_x.activate(other);
            return m_x.activeWindow() == other;
        }));

    ProgramProcess second;
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(second.waitForEnd());
    EXPECT_TRUE(second.exitedWith(0)) << "status " << second.rawStatus();
    EXPECT_TRUE(m_x.windowsOf(second.pid()).empty());
    EXPECT_TRUE(XProbe::waitFor([&] { return m_x.activeWindow() == m_window; }))
        << "the running window did not come to the front";

    EXPECT_TRUE(waitForScreen(PanelScreen::complete)) << seen() << "; now: " << lastPicture();
    ASSERT_NO_FATAL_FAILURE(click(rightButton));
    expectCleanEnd();
}

TEST_F(DemoJourney, SigtermDuringTheTransferEndsTheProgramCleanly)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(startTransfer());

    m_program->signal(SIGTERM);
    expectCleanEnd();
}

// A damaged or missing update file: the language screen as always, then the invalid-file screen,
// whatever the controller does, and its OK ends the program.
struct DamagedFile
{
    const char* name;
    std::function<UpdateFileBuilder::Bytes()> bytes; // empty: no file at all...
    bool fifo = false;                               // ...or a FIFO without a writer in its place
};

std::ostream& operator<<(std::ostream& out, const DamagedFile& c)
{
    return out << c.name;
}

class InvalidUpdateFile : public DemoJourney, public testing::WithParamInterface<DamagedFile>
{
};

TEST_P(InvalidUpdateFile, ShowsTheInvalidFileScreenAfterTheLanguageScreen)
{
    const UpdateFileBuilder::Bytes bytes = GetParam().bytes ? GetParam().bytes() : UpdateFileBuilder::Bytes();
    PrivateCopy copy(GetParam().name, GetParam().bytes ? &bytes : nullptr);
    ASSERT_TRUE(copy.ready());
    if (GetParam().fifo)
    {
        ASSERT_EQ(mkfifo((folderOf(copy.program()) + "/VLX-KT40_UP.upd").c_str(), 0600), 0);
    }

    ASSERT_NO_FATAL_FAILURE(launch(copy.program()));
    ASSERT_TRUE(waitForScreen(PanelScreen::language)) << lastPicture();
    ASSERT_NO_FATAL_FAILURE(click(rightButton));
    ASSERT_TRUE(waitForScreen(PanelScreen::invalidFile)) << seen() << "; now: " << lastPicture();
    EXPECT_EQ(seen(), "language > invalid file");

    ASSERT_NO_FATAL_FAILURE(click(rightButton));
    expectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(
    Demo, InvalidUpdateFile,
    testing::Values(
        DamagedFile{"DamagedCrc",
                    [] { return UpdateFileBuilder().syntheticPayload(0, 1000, 7).storedCrc(0, 0x1234).bytes(); }},
        DamagedFile{"CutInTheSeventhBlock",
                    []
                    {
                        auto bytes = UpdateFileBuilder().syntheticPayload(6, 500, 3).bytes();
                        bytes.resize(bytes.size() - 300);
                        return bytes;
                    }},
        DamagedFile{"HeaderOnly",
                    []
                    {
                        auto bytes = UpdateFileBuilder().bytes();
                        bytes.resize(36);
                        return bytes;
                    }},
        DamagedFile{"Missing", nullptr}, DamagedFile{"Fifo", nullptr, true}),
    [](const testing::TestParamInfo<DamagedFile>& info) { return std::string(info.param.name); });
} // namespace
