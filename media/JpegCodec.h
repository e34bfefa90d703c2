#pragma once
// JPEG coding for the live view, over libjpeg-turbo's TurboJPEG interface:
// decoding a stream frame into the packed bottom-up BGR picture of the show ring,
// and writing snapshots named YYMMDDThhmmss in the snapshot folder (a later one of
// the same second YYMMDDThhmmss_2, _3, ...).

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace media {

// Bytes of the show-ring slot: the largest picture the pipeline holds.
inline constexpr size_t kShowSlotBytes = 1572864;

// Decodes one JPEG into destination as packed 3-byte pixels blue, green, red,
// rows bottom-up, width x 3 bytes per row. Returns 1 on success, 0 on failure.
// A greyscale picture is decoded with its grey in all three channels. A CMYK
// picture, or one whose width x height x 3 exceeds
// destinationCapacity is a failure and writes nothing (neither pixels nor size).
// The size outputs are set as soon as the picture's parameters are known to fit.
// Keeps one decoder per calling thread.
int DecodeJpegToBgr(const uint8_t* jpeg, uint32_t length, uint8_t* destination, size_t destinationCapacity,
                    uint16_t* width, uint16_t* height);

// Encodes a bottom-up BGR picture as JPEG into out; false on failure, with the
// encoder's words for it in why when given. Used by the snapshot writer, the tests
// and the simulator-side fixtures.
bool EncodeBgrToJpeg(const uint8_t* pixels, int width, int height, std::string& out, int quality = 75,
                     std::string* why = nullptr);

// "<folder>/YYMMDDThhmmss.jpg" (".bmp" when jpeg is false) for the local time t;
// a '/' is put between folder and name only when the folder does not end with one.
std::string SnapshotFileName(const std::string& folder, const std::tm& localTime, bool jpeg);

// Writes the picture (bottom-up BGR rows of width x 3 bytes) to a new file named by
// the local time now in folder: a JPEG when jpegFlag is nonzero, else a 24-bit BMP.
// 1 on success, 0 when the file cannot be written (for example a missing folder).
// The written name is stored in writtenPath when given.
int SaveSnapshot(const std::string& folder, const uint8_t* pixels, int width, int height, int jpegFlag,
                 std::string* writtenPath = nullptr);
// The same picture to a new file named path or, where a file or a link of that name
// stands (a snapshot of the same second), the first free of "<name>_2.jpg",
// "<name>_3.jpg", ... Nothing that stands under a name is opened, followed or
// replaced. The file is written whole or not at all: a failure (a full disk, a
// missing folder) leaves nothing of it, with the reason's errno in *error when given.
// Its temporary files are named "Snapshot.tmp-XXXXXX" in the folder; those a killed
// program left there are removed by the first snapshot into the folder of a later
// run: the folder, which grows to tens of thousands of pictures, is read once a run,
// not at every snapshot (platform::StaleTemporaries::FirstWriteOfTheRun).
int WriteSnapshotFile(const std::string& path, const uint8_t* pixels, int width, int height, int jpegFlag,
                      std::string* writtenPath = nullptr, int* error = nullptr);

// A snapshot file is written in pieces of this many bytes, so that its writer can
// give it up between two; the whole file is flushed to the disk once, before it is
// put in place.
inline constexpr size_t kSnapshotPieceBytes = 64 * 1024;

// Why a snapshot file was not written.
struct SnapshotFileFailure {
    enum class Step { None, Encode, Create, Write, GivenUp };
    Step step = Step::None;
    int error = 0;      // errno of a failed create or write; 0 when there is none
    std::string reason; // the words for it: the system's for error, the encoder's for an encode
};

// WriteSnapshotFile in pieces of kSnapshotPieceBytes: goOn is asked before every
// piece, the first one's included (once the temporary file is created) and, when it
// answers false, the file is given up (step GivenUp) and nothing of it is left,
// neither under its name nor as a temporary. placed (when given) is called with the
// name the picture stands whole under, before its folder is flushed to the disk.
// 1 on success; 0 with failure set.
int writeSnapshotFileInPieces(const std::string& path, const uint8_t* pixels, int width, int height, int jpegFlag,
                              const std::function<bool()>& goOn, SnapshotFileFailure& failure,
                              std::string* writtenPath = nullptr,
                              const std::function<void(const std::string& name)>& placed = {});

} // namespace media
