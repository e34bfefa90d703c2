#pragma once
// The four firmware upload methods and the thread that runs one of them. No window
// is touched here: the thread reports through UploadEvents, which the upgrade dialog
// implements with posted messages.
//
// - chunked: every piece of at most 900 bytes is the body of its own "/UpgradeFW.cgi"
//   request ("Upgrade=Start" with "FileSize" on a unit's first piece, "Upgrade=Finished"
//   on its last, "Reboot=1" on the last unit's last piece);
// - streaming: every unit goes over a connection of its own as a "/UpgradeFW2.cgi"
//   header ("FILESIZE", "Type", "&REBOOT=1" on the last unit) followed by the raw
//   bytes in writes of at most 1,300 bytes, without a Content-Length.
//
// A unit or piece counts as delivered once the device took it (status 200). Only the
// request that carries the reboot key may go unanswered, as the device may restart
// before it answers, and only when every byte of it was written and the device then
// closed the connection cleanly or said nothing until the time-out; a reset or a
// failed write fails it as any other. A streaming unit must also have been taken
// whole: bytes the device still has not acknowledged a short while after it fell
// silent (it stopped reading, and the rest lies in the sockets' buffers) fail it.
// Any other piece or unit that is refused, goes unanswered or is answered without a
// status line fails the upgrade.
//
// Each runs over the units of a folder (467E family: the loaded rows, type = row) or
// of an image (the parts). Before the first request a side connection asks for a
// video stream with "Fake=1" and stays open, unread, until the thread ends.
//
// Stopping: stop() raises the stop flag, shuts down the side connection, the unit
// connection and the request in flight, and joins the thread; every wait of the
// thread (pauses, the operator's acknowledgement of a message) also ends on it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "connect/model/FirmwareImage.h"
#include "core/RequestResult.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

namespace core {
class CBlockingSocket;
class RequestCancel;
} // namespace core

namespace connection {

enum class UploadMethod {
    None,          // the model takes no network upgrade
    ChunkedFolder, // ChunkedFolderUploadThread
    StreamFolder,  // StreamFolderUploadThread
    ChunkedImage,  // ChunkedUploadThread
    StreamImage,   // StreamUploadThread
};

// The method by model family and firmware version: 467E family folder, chunked
// before "1070"; 412E image, chunked before "1013"; 427W family and 650C image,
// chunked.
UploadMethod ChooseUploadMethod(std::string_view productCode, std::string_view firmwareVersion);
bool IsFolderMethod(UploadMethod method);
bool IsStreamMethod(UploadMethod method);
const char* UploadThreadName(UploadMethod method);

// The cancel request of the method: "/CancelUPFW.cgi" (streaming) or "/UpgradeFW.cgi"
// with "Upgrade=Cancel" (chunked), the cookie first when there is one. Sent through
// the device request sender; the caller tells a cancel the device did not take.
core::RequestResult SendUpgradeCancel(UploadMethod method, const std::string& cookie);

// What the device's answer to a streaming unit came to, from the bytes it sent until
// it closed, went quiet, the connection failed or its status line ended: a whole
// "HTTP/" status line of 200 takes the unit and another status refuses it; no byte
// at all is no answer, which ended as `ending` tells; bytes without a whole status
// line are an answer without what the unit needs.
core::RequestResult UnitReplyResult(std::string_view reply, core::Unanswered ending);

// Chunked piece and streaming write sizes.
inline constexpr uint32_t kChunkedPieceSize = 900;
inline constexpr uint32_t kStreamWriteSize = 1300;
// The side connection's request and a unit's header are built in 512 bytes.
inline constexpr size_t kUploadHeaderBuffer = 512;

// Pauses, in milliseconds (scaled by core::timing).
inline constexpr uint32_t kStreamSidePauseMs = 2000; // StreamUploadThread, after the side connection
inline constexpr uint32_t kUploadEndPauseMs = 1000;  // after WM_UPGRADE_END

// One unit of upload: a folder row or an image part. The bytes are shared with the
// job, never copied.
struct UploadUnit {
    uint32_t folderType = 0; // folder: the row number (0-18)
    uint8_t partType = 0;    // image: the part type (0, 1 or 4)
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

// Everything a thread needs, copied at its start.
struct FirmwareUploadJob {
    UploadMethod method = UploadMethod::None;
    std::vector<UploadUnit> units;
    // Owns the bytes the units point into (the image read once, or the folder's files).
    std::vector<std::shared_ptr<const std::vector<uint8_t>>> storage;
    uint64_t total = 0; // progress denominator: the files' sizes, or the image's size
    std::string server; // dotted IPv4 address; empty: this computer's own address
    uint16_t port = 80;
    std::string cookie;
    std::string hostHeader;
};

// Builds the job of an image from its bytes and parts (the bytes are kept, not copied).
FirmwareUploadJob MakeImageJob(UploadMethod method, std::shared_ptr<const std::vector<uint8_t>> image,
                               const std::vector<FirmwareImagePart>& parts);

// What the thread reports; called on the upload thread.
class UploadEvents {
public:
    virtual ~UploadEvents() = default;
    // WM_UPGRADE_ENABLE, WM_UPGRADE_DISABLE, WM_UPGRADE_END.
    virtual void post(uint32_t message) = 0;
    // The progress bar: position in percent and whether it is shown.
    virtual void progress(int percent, bool visible) = 0;
    // Shows a message box text by string id and returns once the operator closed it
    // or `stop` was set.
    virtual void showMessage(uint32_t stringId, platform::Event& stop) = 0;
};

class FirmwareUploader {
public:
    FirmwareUploader() = default;
    ~FirmwareUploader(); // stop()
    FirmwareUploader(const FirmwareUploader&) = delete;
    FirmwareUploader& operator=(const FirmwareUploader&) = delete;

    // Stops a running upload first. False when the thread could not start.
    bool start(FirmwareUploadJob job, std::shared_ptr<UploadEvents> events);
    // Raises the stop flag, shuts down every socket of the thread and joins it.
    void stop();
    bool isRunning() const;
    // Waits up to timeoutMs for the thread's body to return.
    bool waitFinished(uint32_t timeoutMs) const;

    // What stop() reaches inside the thread: the stop flag, the request in flight
    // and the open connections.
    struct Control;
    // The thread body.
    static void Run(const FirmwareUploadJob& job, UploadEvents& events, Control& control);

private:
    platform::Thread thread_;
    std::shared_ptr<Control> control_;
};

} // namespace connection
