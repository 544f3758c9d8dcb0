// The built program under a real X server and window manager: its window as the window manager
// sees it, the single instance, and the ways the session asks it to quit.
// gtest first: Xlib's macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>

#include "ProgramProcess.h"
#include "XProbe.h"

#include <algorithm>
#include <csignal>
#include <memory>

namespace
{
bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

class RunningProgram : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_x.connected());

        // A launch that meets an instance started outside the turn (another build tree's tests)
        // quietly ends as a second instance: wait for that one and launch again.
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            ASSERT_TRUE(m_turn.waitForOthers()) << "another VLXUpdateProgram keeps running on this machine";
            m_program = std::make_unique<ProgramProcess>();
            ASSERT_TRUE(m_program->started());

            if (XProbe::waitFor([this] { return settled() || m_program->waitForEndNow(); }) && settled())
                return;

            if (!(m_program->waitForEndNow() && m_program->exitedWith(0) && ProgramTurn::instanceRunning()))
                break;
        }

        FAIL() << "the program showed no window; "
               << (m_program->waitForEndNow()
                       ? "it ended with status " + std::to_string(m_program->rawStatus()) + ": " +
                             m_program->errorOutput()
                       : "it still runs; " + windowState());
    }

    // What the window manager shows of the program, for a failure's message.
    std::string windowState()
    {
        const auto windows = m_x.windowsOf(m_program->pid());
        std::string text = std::to_string(windows.size()) + " managed window(s) of " +
                           std::to_string(m_x.cardinals(m_x.root(), "_NET_CLIENT_LIST", XA_WINDOW).size());
        for (const Window window : windows)
            text += "; viewable " + std::to_string(m_x.isViewable(window)) + ", Motif hints " +
                    std::to_string(m_x.cardinals(window, "_MOTIF_WM_HINTS", AnyPropertyType).size()) +
                    " values, " + std::to_string(m_x.atomNames(window, "_NET_WM_ALLOWED_ACTIONS").size()) +
                    " allowed actions";
        // A window the window manager never took in is a direct child of the root.
        for (const Window window : m_x.topLevelWindowsOf(m_program->pid()))
        {
            unsigned int width = 0, height = 0;
            m_x.size(window, width, height);
            text += "; outside the window manager: " + std::to_string(width) + " x " +
                    std::to_string(height) + (m_x.isMapped(window) ? ", mapped" : ", unmapped");
        }
        return text;
    }

    // JUCE makes the X window anew when it switches to the native title bar, so the window to look
    // at is the one that stays: the program's only window, viewable, taken in by the window
    // manager, and asking for a title bar (the first one asked for no frame at all).
    bool settled()
    {
        const auto windows = m_x.windowsOf(m_program->pid());

        if (windows.size() != 1 || !m_x.isViewable(windows[0]))
            return false;

        const auto hints = m_x.cardinals(windows[0], "_MOTIF_WM_HINTS", AnyPropertyType);
        const unsigned long titleDecoration = 8;

        if (hints.size() < 3 || (hints[2] & titleDecoration) == 0 ||
            m_x.atomNames(windows[0], "_NET_WM_ALLOWED_ACTIONS").empty())
            return false;

        m_window = windows[0];
        return true;
    }

    ProgramTurn m_turn; // first taken, last given back
    XProbe m_x;
    std::unique_ptr<ProgramProcess> m_program;
    Window m_window = None;
};

TEST_F(RunningProgram, ShowsOneWindowWhoseContentIsThePanel)
{
    unsigned int width = 0, height = 0;

    // The window manager may apply the final size a moment after it shows the window.
    EXPECT_TRUE(
        XProbe::waitFor([&] { return m_x.size(m_window, width, height) && width == 420 && height == 170; }))
        << "the window is " << width << " x " << height;
    EXPECT_EQ(m_x.windowsOf(m_program->pid()).size(), 1u);
}

TEST_F(RunningProgram, StaysAboveOtherWindows)
{
    EXPECT_TRUE(XProbe::waitFor(
        [this] { return contains(m_x.atomNames(m_window, "_NET_WM_STATE"), "_NET_WM_STATE_ABOVE"); }));
}

TEST_F(RunningProgram, CannotBeResizedOrMaximised)
{
    const auto allowed = m_x.atomNames(m_window, "_NET_WM_ALLOWED_ACTIONS");
    ASSERT_FALSE(allowed.empty()) << "the window manager published no allowed actions";

    EXPECT_FALSE(contains(allowed, "_NET_WM_ACTION_RESIZE"));
    EXPECT_FALSE(contains(allowed, "_NET_WM_ACTION_MAXIMIZE_HORZ"));
    EXPECT_FALSE(contains(allowed, "_NET_WM_ACTION_MAXIMIZE_VERT"));
}

// Motif hints are how a window asks for its frame's controls: moving only, a title and a border
// (which settled() waits for), no buttons. (Some window managers keep a close entry of their own all the
// same.)
TEST_F(RunningProgram, AsksForATitleBarWithoutButtons)
{
    const auto hints = m_x.cardinals(m_window, "_MOTIF_WM_HINTS", AnyPropertyType);
    ASSERT_GE(hints.size(), 3u);

    const unsigned long functions = hints[1], decorations = hints[2];
    const unsigned long resize = 2, minimise = 8, maximise = 16, close = 32;
    const unsigned long minimiseButton = 32, maximiseButton = 64;

    EXPECT_EQ(functions & (resize | minimise | maximise | close), 0u);
    EXPECT_EQ(decorations & (minimiseButton | maximiseButton), 0u);
}

TEST_F(RunningProgram, ASecondLaunchBringsTheFirstToTheFrontAndEnds)
{
    const Window other = m_x.createWindow("another application");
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
    EXPECT_EQ(m_x.windowsOf(m_program->pid()).size(), 1u);
    EXPECT_TRUE(XProbe::waitFor([&] { return m_x.activeWindow() == m_window; }))
        << "the running window did not come to the front";
}

// Out of the user's sight, the running window still comes to the front on a second launch:
// minimised with the button that some window managers (openbox among them) add although the
// window asks for none, left on a desktop the user has since gone away from, or both.
struct OutOfSightCase
{
    const char* name;
    bool minimised;
    bool userOnAnotherDesktop;
};

std::ostream& operator<<(std::ostream& out, const OutOfSightCase& c)
{
    return out << c.name;
}

class OutOfSight : public RunningProgram, public testing::WithParamInterface<OutOfSightCase>
{
protected:
    // The tests after this one in the same X server start on the desktop this one found.
    void TearDown() override
    {
        if (m_firstDesktop >= 0 && m_x.currentDesktop() != m_firstDesktop)
        {
            m_x.showDesktop(m_firstDesktop);
            EXPECT_TRUE(XProbe::waitFor([this] { return m_x.currentDesktop() == m_firstDesktop; }));
        }
    }

    long m_firstDesktop = -1;
};

TEST_P(OutOfSight, ASecondLaunchBringsTheWindowBackToTheFront)
{
    const bool minimise = GetParam().minimised, leave = GetParam().userOnAnotherDesktop;
    long other = -1;

    if (leave)
    {
        ASSERT_GE(m_x.desktopCount(), 2u) << "the window manager keeps a single desktop";
        m_firstDesktop = m_x.currentDesktop();
        other = m_firstDesktop == 0 ? 1 : 0;
    }

    // The requests are asked again until they hold: the window's own bring-to-front at start-up
    // may reach the window manager after the first minimise request and undo it.
    ASSERT_TRUE(XProbe::waitFor(
        [&]
        {
            if (minimise && m_x.wmState(m_window) != IconicState)
                m_x.iconify(m_window); // as the window manager's own minimise button does
            else if (leave && m_x.currentDesktop() != other)
                m_x.showDesktop(other);

            return (!minimise || m_x.wmState(m_window) == IconicState) &&
                   (!leave || m_x.currentDesktop() == other) && !m_x.isViewable(m_window);
        }))
        << "the window is still in sight: state " << m_x.wmState(m_window) << ", desktop "
        << m_x.currentDesktop();

    ProgramProcess second;
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(second.waitForEnd());
    EXPECT_TRUE(second.exitedWith(0)) << "status " << second.rawStatus();

    EXPECT_TRUE(XProbe::waitFor(
        [this]
        {
            return m_x.wmState(m_window) == NormalState && m_x.isViewable(m_window) &&
                   m_x.activeWindow() == m_window;
        }))
        << "the running window did not come back to the front: state " << m_x.wmState(m_window)
        << (m_x.isViewable(m_window) ? ", viewable" : ", not viewable") << ", active window "
        << m_x.activeWindow() << " (the program's is " << m_window << ")";
}

INSTANTIATE_TEST_SUITE_P(SecondLaunch, OutOfSight,
                         testing::Values(OutOfSightCase{"Minimised", true, false},
                                         OutOfSightCase{"OnAnotherDesktop", false, true},
                                         OutOfSightCase{"MinimisedOnAnotherDesktop", true, true}),
                         [](const testing::TestParamInfo<OutOfSightCase>& info)
                         { return std::string(info.param.name); });

// Every way the session asks the program to end takes JUCE's quit road: the window, the panel
// and the device link are torn down and the process ends with status 0, not killed by a signal.
struct QuitCase
{
    const char* name;
    std::function<void(ProgramProcess&, XProbe&, Window)> ask;
    bool throughX; // the request reaches the program as an X event
};

std::ostream& operator<<(std::ostream& out, const QuitCase& c)
{
    return out << c.name;
}

class QuitRequest : public RunningProgram, public testing::WithParamInterface<QuitCase>
{
};

TEST_P(QuitRequest, EndsTheProgramCleanly)
{
    GetParam().ask(*m_program, m_x, m_window);

    // A request that comes as an X event is waited for with a hand on the mouse (XProbe::restHandOn);
    // a signal is not, so nothing but the signal can end the program.
    int polls = 0;
    ASSERT_TRUE(XProbe::waitFor(
        [&]
        {
            if (GetParam().throughX && ++polls % 10 == 0)
                m_x.restHandOn(m_window);
            return m_program->waitForEndNow();
        }))
        << "the program did not end";
    EXPECT_TRUE(m_program->exitedWith(0)) << "status " << m_program->rawStatus();
    EXPECT_TRUE(m_program->errorOutput().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Session, QuitRequest,
    testing::Values(QuitCase{"Sigterm", [](ProgramProcess& p, XProbe&, Window) { p.signal(SIGTERM); }, false},
                    QuitCase{"Sigint", [](ProgramProcess& p, XProbe&, Window) { p.signal(SIGINT); }, false},
                    QuitCase{"WindowManagerClose",
                             [](ProgramProcess&, XProbe& x, Window w) { x.requestClose(w); }, true}),
    [](const testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

// With no X server to talk to, the program says so in one line and fails at once.
class WithoutDisplay : public testing::TestWithParam<const char*>
{
};

TEST_P(WithoutDisplay, SaysSoAndFails)
{
    ProgramTurn turn;
    std::unique_ptr<ProgramProcess> program;

    // As in RunningProgram: an instance from outside the turn makes this launch a quiet second one.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        ASSERT_TRUE(turn.waitForOthers()) << "another VLXUpdateProgram keeps running on this machine";
        program = std::make_unique<ProgramProcess>(GetParam());
        ASSERT_TRUE(program->started());
        ASSERT_TRUE(program->waitForEnd());

        if (!(program->exitedWith(0) && ProgramTurn::instanceRunning()))
            break;
    }

    EXPECT_TRUE(program->exitedWithFailure()) << "status " << program->rawStatus();
    const std::string output = program->errorOutput();
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_NE(output.find("display"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Displays, WithoutDisplay, testing::Values(":65531", "no-such-display", ":65531.7"),
                         [](const testing::TestParamInfo<const char*>& info)
                         { return "Case" + std::to_string(info.index); });
} // namespace
