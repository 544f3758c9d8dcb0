// The built program under a real X server and window manager: its window as the window manager
// sees it, the single instance, and the ways the session asks it to quit.
// gtest first: Xlib's macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>

#include "ProgramProcess.h"
#include "XProbe.h"

#include <algorithm>
#include <csignal>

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
        ASSERT_TRUE(m_program.started());
        ASSERT_TRUE(XProbe::waitFor([this] { return !m_x.windowsOf(m_program.pid()).empty(); }))
            << "the program showed no window";
        m_window = m_x.windowsOf(m_program.pid()).front();
    }

    XProbe m_x;
    ProgramProcess m_program;
    Window m_window = None;
};

TEST_F(RunningProgram, ShowsOneWindowWhoseContentIsThePanel)
{
    unsigned int width = 0, height = 0;
    ASSERT_TRUE(m_x.size(m_window, width, height));

    EXPECT_EQ(width, 420u);
    EXPECT_EQ(height, 170u);
    EXPECT_EQ(m_x.windowsOf(m_program.pid()).size(), 1u);
}

TEST_F(RunningProgram, StaysAboveOtherWindows)
{
    EXPECT_TRUE(contains(m_x.atomNames(m_window, "_NET_WM_STATE"), "_NET_WM_STATE_ABOVE"));
}

TEST_F(RunningProgram, CannotBeResizedOrMaximised)
{
    const auto allowed = m_x.atomNames(m_window, "_NET_WM_ALLOWED_ACTIONS");
    ASSERT_FALSE(allowed.empty()) << "the window manager published no allowed actions";

    EXPECT_FALSE(contains(allowed, "_NET_WM_ACTION_RESIZE"));
    EXPECT_FALSE(contains(allowed, "_NET_WM_ACTION_MAXIMIZE_HORZ"));
    EXPECT_FALSE(contains(allowed, "_NET_WM_ACTION_MAXIMIZE_VERT"));
}

// Motif hints are how a window asks for its frame's controls: moving only, a title and a border,
// no buttons. (Some window managers keep a close entry of their own all the same.)
TEST_F(RunningProgram, AsksForATitleBarWithoutButtons)
{
    const auto hints = m_x.cardinals(m_window, "_MOTIF_WM_HINTS", AnyPropertyType);
    ASSERT_GE(hints.size(), 3u);

    const unsigned long functions = hints[1], decorations = hints[2];
    const unsigned long resize = 2, minimise = 8, maximise = 16, close = 32;
    const unsigned long minimiseButton = 32, maximiseButton = 64, title = 8;

    EXPECT_EQ(functions & (resize | minimise | maximise | close), 0u);
    EXPECT_EQ(decorations & (minimiseButton | maximiseButton), 0u);
    EXPECT_NE(decorations & title, 0u);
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
    EXPECT_EQ(m_x.windowsOf(m_program.pid()).size(), 1u);
    EXPECT_TRUE(XProbe::waitFor([&] { return m_x.activeWindow() == m_window; }))
        << "the running window did not come to the front";
}

// Every way the session asks the program to end takes JUCE's quit road: the window, the panel
// and the device link are torn down and the process ends with status 0, not killed by a signal.
struct QuitCase
{
    const char* name;
    std::function<void(ProgramProcess&, XProbe&, Window)> ask;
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
    GetParam().ask(m_program, m_x, m_window);

    ASSERT_TRUE(m_program.waitForEnd()) << "the program did not end";
    EXPECT_TRUE(m_program.exitedWith(0)) << "status " << m_program.rawStatus();
    EXPECT_TRUE(m_program.errorOutput().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Session, QuitRequest,
    testing::Values(QuitCase{"Sigterm", [](ProgramProcess& p, XProbe&, Window) { p.signal(SIGTERM); }},
                    QuitCase{"Sigint", [](ProgramProcess& p, XProbe&, Window) { p.signal(SIGINT); }},
                    QuitCase{"WindowManagerClose", [](ProgramProcess&, XProbe& x, Window w) { x.requestClose(w); }}),
    [](const testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

// With no X server to talk to, the program says so in one line and fails at once.
class WithoutDisplay : public testing::TestWithParam<const char*>
{
};

TEST_P(WithoutDisplay, SaysSoAndFails)
{
    ProgramProcess program(GetParam());
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.waitForEnd());

    EXPECT_TRUE(program.exitedWithFailure()) << "status " << program.rawStatus();
    const std::string output = program.errorOutput();
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_NE(output.find("display"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Displays, WithoutDisplay, testing::Values(":65531", "no-such-display", ":65531.7"),
                         [](const testing::TestParamInfo<const char*>& info)
                         { return "Case" + std::to_string(info.index); });
} // namespace
