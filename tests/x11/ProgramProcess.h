#pragma once

// The built program, launched as a user would, with an environment of the test's choosing.

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "XProbe.h"

extern char** environ;

// The program runs once per machine (JUCE's lock file), and tests from other build trees may
// launch it too. A test that launches it first waits for its turn among all of them, then for
// any other running instance to end.
class ProgramTurn
{
public:
    ProgramTurn()
    {
        m_turn = open("/var/tmp/vlx-program-tests.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);

        if (m_turn < 0 || flock(m_turn, LOCK_EX) != 0)
            return;

        m_taken = XProbe::waitFor([] { return !instanceRunning(); });
    }

    ~ProgramTurn()
    {
        if (m_turn >= 0)
            close(m_turn); // also gives the turn back
    }

    ProgramTurn(const ProgramTurn&) = delete;
    ProgramTurn& operator=(const ProgramTurn&) = delete;

    // False when no other instance of the program ended in time.
    bool taken() const { return m_taken; }

    // Waits again for other instances to end (one may have started outside the turn).
    bool waitForOthers() { return m_taken = XProbe::waitFor([] { return !instanceRunning(); }); }

    static bool instanceRunning()
    {
        const int fd = open("/var/tmp/juceAppLock_VLXUpdateProgram", O_RDWR | O_CLOEXEC);

        if (fd < 0)
            return false;

        struct flock query = {};
        query.l_type = F_WRLCK;
        query.l_whence = SEEK_SET;
        const bool held = fcntl(fd, F_GETLK, &query) == 0 && query.l_type != F_UNLCK;
        close(fd);
        return held;
    }

private:
    int m_turn = -1;
    bool m_taken = false;
};

class ProgramProcess
{
public:
    // displayValue: nullptr keeps the test's DISPLAY; anything else replaces it.
    explicit ProgramProcess(const char* displayValue = nullptr)
    {
        std::vector<std::string> environment;

        for (char** entry = environ; *entry != nullptr; ++entry)
            if (displayValue == nullptr || std::strncmp(*entry, "DISPLAY=", 8) != 0)
                environment.emplace_back(*entry);

        if (displayValue != nullptr)
            environment.emplace_back(std::string("DISPLAY=") + displayValue);

        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        int errorPipe[2] = {-1, -1};
        if (pipe2(errorPipe, O_CLOEXEC) != 0)
            return;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);

        std::string path = VLX_PROGRAM_PATH;
        char* argv[] = {path.data(), nullptr};

        if (posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            m_pid = -1;

        posix_spawn_file_actions_destroy(&actions);
        close(errorPipe[1]);
        m_errorOutput = errorPipe[0];
    }

    ~ProgramProcess()
    {
        if (m_pid > 0 && !m_ended)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }

        if (m_errorOutput >= 0)
            close(m_errorOutput);
    }

    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    pid_t pid() const { return m_pid; }
    bool started() const { return m_pid > 0; }

    void signal(int number) { kill(m_pid, number); }

    // Waits for the process to end; false when it did not.
    bool waitForEnd()
    {
        if (m_ended)
            return true;

        return XProbe::waitFor(
            [this]
            {
                if (waitpid(m_pid, &m_status, WNOHANG) != m_pid)
                    return false;

                m_ended = true;
                return true;
            });
    }

    // Whether the process has ended already, without waiting.
    bool waitForEndNow()
    {
        if (!m_ended && waitpid(m_pid, &m_status, WNOHANG) == m_pid)
            m_ended = true;

        return m_ended;
    }

    bool exitedWith(int code) const { return m_ended && WIFEXITED(m_status) && WEXITSTATUS(m_status) == code; }
    bool exitedWithFailure() const { return m_ended && WIFEXITED(m_status) && WEXITSTATUS(m_status) != 0; }
    int rawStatus() const { return m_status; }

    // What the program wrote on stderr; read after it ended.
    std::string errorOutput()
    {
        std::string text;
        char buffer[512];
        ssize_t got;

        while ((got = read(m_errorOutput, buffer, sizeof(buffer))) > 0)
            text.append(buffer, static_cast<std::size_t>(got));

        return text;
    }

private:
    pid_t m_pid = -1;
    int m_errorOutput = -1;
    int m_status = 0;
    bool m_ended = false;
};
