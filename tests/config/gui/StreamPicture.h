/*
 * Fetches one picture over a blocking TCP connection: it sends a GET and gathers bytes until a
 * whole JPEG can be cut out. The reply's headers are not parsed, since the search for the JPEG
 * markers passes over them. A failed connection, or a stream that ends or falls silent first,
 * gives an empty string.
 */
#pragma once
// The simulator's live picture for the screenshots of the motion-area editor.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace configtest {

// The first JPEG picture of the simulator's live stream (loopback), or nothing.
inline std::string firstStreamJpeg(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string bytes;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET /Getvideo.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        ::send(fd, request.data(), request.size(), 0);
        char buffer[65536];
        while (bytes.size() < 4 * 1024 * 1024) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            bytes.append(buffer, size_t(n));
            // Searching everything gathered so far, not just the new piece, finds a marker split
            // across two reads.
            const size_t start = bytes.find("\xFF\xD8");
            if (start != std::string::npos) {
                const size_t end = bytes.find("\xFF\xD9", start + 2);
                if (end != std::string::npos) {
                    ::close(fd);
                    // The + 2 keeps the end marker.
                    return bytes.substr(start, end + 2 - start);
                }
            }
        }
    }
    ::close(fd);
    return {};
}

} // namespace configtest
