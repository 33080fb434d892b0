#pragma once

// A loopback TCP port that refuses connections for as long as this object lives: the socket is
// bound but never listens, so a connection attempt is answered with a reset, and no other
// program on the machine can start listening on the port meanwhile (a port read from a listener
// that was then closed can be taken by anyone).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace test_support
{
    class refusing_port
    {
    public:
        refusing_port()
        {
            fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof(address);
            if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
                ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            {
                if (fd_ >= 0)
                    ::close(fd_);
                throw std::runtime_error("no loopback port could be bound");
            }
            port_ = ntohs(address.sin_port);
        }
        ~refusing_port() { ::close(fd_); }
        refusing_port(const refusing_port&) = delete;
        refusing_port& operator=(const refusing_port&) = delete;

        uint16_t port() const { return port_; }

    private:
        int fd_ = -1;
        uint16_t port_ = 0;
    };
}
