/*
 * Carries a later launch's command line to a running process as one datagram on an abstract Unix
 * socket. Both sides build the same address from the application name and the user id: the
 * listener binds it, and the sender aims at it without binding anything itself. An arriving
 * datagram wakes the JUCE event loop, which drains the socket and hands on the text after the name
 * and slash.
 */
#include "InstanceChannel.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// The longest message taken: the application name, a slash and the command line.
const int largestMessage = 4096;

// An abstract socket address: it lives in no file system and vanishes with its owner, so a
// crashed instance leaves nothing behind.
socklen_t makeAddress(const juce::String& appName, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;

    const juce::String name = "juceAppChannel_" + appName + "_" + juce::String(static_cast<int>(getuid()));
    // Byte 0 of sun_path stays zero, which marks the address as abstract, so the name may fill one
    // byte less than the array.
    const size_t length = std::min(std::strlen(name.toRawUTF8()), sizeof(address.sun_path) - 1);
    std::memcpy(address.sun_path + 1, name.toRawUTF8(), length);
    // Counts the leading zero byte and the name but no terminator: in an abstract address every
    // counted byte is part of the name, so both sides must pass the same length.
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}
} // namespace

InstanceChannel::InstanceChannel() : m_socket(-1)
{
}

InstanceChannel::~InstanceChannel()
{
    if (m_socket >= 0)
    {
        // Unregistered before the close, so that the loop does not watch a descriptor number the
        // system may hand out again.
        juce::LinuxEventLoop::unregisterFdCallback(m_socket);
        close(m_socket);
    }
}

bool InstanceChannel::listen(const juce::String& appName, std::function<void(const juce::String&)> onLaunch)
{
    if (m_socket >= 0)
        return false;

    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);

    if (fd < 0)
        return false;

    sockaddr_un address;
    const socklen_t addressLength = makeAddress(appName, address);

    // Fails when another process of this user already holds the name.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), addressLength) != 0)
    {
        close(fd);
        return false;
    }

    m_socket = fd;
    m_appName = appName;
    m_onLaunch = std::move(onLaunch);
    juce::LinuxEventLoop::registerFdCallback(m_socket, [this](int) { receivePending(); });
    return true;
}

void InstanceChannel::receivePending()
{
    char buffer[largestMessage];

    for (;;)
    {
        // Each call takes one whole datagram, and the non-blocking socket ends the loop once none
        // is left.
        const ssize_t length = recv(m_socket, buffer, sizeof(buffer), 0);

        if (length < 0)
            return; // drained (EAGAIN) or nothing to read

        const juce::String message = juce::String::fromUTF8(buffer, static_cast<int>(length));
        const juce::String prefix = m_appName + "/";

        // Anything else on the socket is no launch of ours.
        if (message.startsWith(prefix) && m_onLaunch)
            m_onLaunch(message.substring(prefix.length()));
    }
}

bool InstanceChannel::notifyRunningInstance(const juce::String& appName, const juce::String& commandLine)
{
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);

    if (fd < 0)
        return false;

    sockaddr_un address;
    const socklen_t addressLength = makeAddress(appName, address);

    const juce::String message = appName + "/" + commandLine;
    const size_t length = std::min(std::strlen(message.toRawUTF8()), static_cast<size_t>(largestMessage));
    // With MSG_DONTWAIT a full queue at the listener counts as a failure instead of holding up
    // this launch.
    const ssize_t sent = sendto(fd, message.toRawUTF8(), length, MSG_DONTWAIT,
                                reinterpret_cast<const sockaddr*>(&address), addressLength);
    close(fd);
    return sent == static_cast<ssize_t>(length);
}
