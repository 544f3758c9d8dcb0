#include "HidrawDevice.h"

#include <libudev.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <tuple>
#include <unistd.h>

bool PortPosition::operator<(const PortPosition& other) const
{
    // Devices on USB come first; the others cannot be the controller.
    return std::make_tuple(!onUsb, bus, ports) < std::make_tuple(!other.onUsb, other.bus, other.ports);
}

namespace
{
long hexAttribute(udev_device* device, const char* name)
{
    const char* text = udev_device_get_sysattr_value(device, name);
    if (text == nullptr)
        return 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 16);
    return end != text && value >= 0 ? value : 0;
}

std::vector<int> portChain(const char* devpath)
{
    std::vector<int> ports;
    if (devpath == nullptr)
        return ports;
    for (const char* p = devpath; *p != '\0';)
    {
        char* end = nullptr;
        const long port = std::strtol(p, &end, 10);
        if (end == p)
            break;
        ports.push_back(static_cast<int>(port));
        if (*end != '.')
            break;
        p = end + 1;
    }
    return ports;
}
} // namespace

void readUsbProperties(udev_device* hidraw, PlatformHidDevice& device)
{
    // The parent is owned by the hidraw device and goes with it.
    udev_device* usb = udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_device");
    if (usb == nullptr)
        return;

    device.vendorId = hexAttribute(usb, "idVendor");
    device.productId = hexAttribute(usb, "idProduct");
    device.versionNumber = hexAttribute(usb, "bcdDevice");

    const char* busnum = udev_device_get_sysattr_value(usb, "busnum");
    device.port.onUsb = true;
    device.port.bus = busnum != nullptr ? std::atoi(busnum) : 0;
    device.port.ports = portChain(udev_device_get_sysattr_value(usb, "devpath"));
}

bool writeOutputReport(int fd, const uint8_t* report, size_t length)
{
    std::vector<uint8_t> message(length + 1);
    message[0] = 0; // the controller has no numbered reports
    std::memcpy(message.data() + 1, report, length);

    // A node that is busy for a moment gets a few chances; anything short of the whole
    // report is a failed send.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const ssize_t written = ::write(fd, message.data(), message.size());
        if (written == static_cast<ssize_t>(message.size()))
            return true;
        if (written >= 0)
            return false;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return false;

        pollfd writable{fd, POLLOUT, 0};
        if (::poll(&writable, 1, 100) < 0 && errno != EINTR)
            return false;
    }
    return false;
}
