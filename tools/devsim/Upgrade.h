#pragma once
// The firmware uploads as the device takes them, and their record in the request
// log. Every unit delivered is logged as one line with path "#unit" and these
// params: method (chunked / stream), type, filesize (announced), received, sha256
// (of the bytes received), reboot (0/1), finished (chunked: "Upgrade=Finished" seen)
// or complete (stream: all announced bytes arrived), pieces (chunked). The side
// connection ("/Getvideo.cgi" with "Fake=1") is held open without sending anything
// and logged as "#side-open" and "#side-close".
//
// - chunked ("/UpgradeFW.cgi", one piece per request): "Upgrade=Start" opens a unit
//   with its FileSize; the pieces without "Upgrade" and the "Upgrade=Finished" piece
//   add to it; the unit is logged at Finished, or as soon as FileSize bytes arrived
//   when it went in one piece. A new Start or a Cancel logs an open unit as it stands.
// - streaming ("/UpgradeFW2.cgi", one connection per unit): the header, then
//   FILESIZE raw bytes; answered with an empty 200 once they arrived.
//
// Faults on "/UpgradeFW2.cgi": "upload-drop" (`after` bytes, default half, at most
// the whole unit) resets the connection after that many bytes of the unit, as a
// device does that closes it with bytes unread; "upload-close" reads the whole unit
// and closes the connection cleanly without an answer, as a device does that
// restarts at once; "stall-reply" (`ms`, 0 = until the client closes) reads the
// whole unit and says nothing for a while before it answers; "upload-stall" (`after`,
// `ms`) stops reading after `after` bytes for a while, and with `ms` 0 reads nothing
// more and says nothing until the client closes, the rest left unread.
// On "/UpgradeFW.cgi" "upload-drop" resets the piece's connection once its request
// was read (the server does that).

#include "tools/devsim/Faults.h"
#include "tools/devsim/Http.h"
#include "tools/devsim/Sha256.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace devsim {

class Upgrades {
public:
    // Writes one event line to the log: connection, path ("#unit", ...), fields.
    using Emit = std::function<void(uint64_t, const std::string&, const NameValueList&)>;
    explicit Upgrades(Emit emit);

    // A chunked piece the device accepted (status 200).
    void chunkedPiece(uint64_t connection, const Request& request);
    // Reads a streaming unit's bytes from fd (after those that came with the header)
    // and answers it.
    void streamUnit(int fd, int stopFd, uint64_t connection, const Request& request, const std::optional<Fault>& fault);
    // Holds the side connection open until the client closes it or the simulator stops.
    void holdSide(int fd, int stopFd, uint64_t connection);

    static bool isSideRequest(const Request& request);

private:
    struct ChunkedUnit {
        std::string type;
        long long fileSize = 0;
        uint64_t received = 0;
        int pieces = 0;
        bool reboot = false;
        bool finished = false;
        Sha256 sha;
    };
    void emitChunkedLocked(uint64_t connection);

    Emit emit_;
    std::mutex mutex_;
    std::unique_ptr<ChunkedUnit> unit_;
};

} // namespace devsim
