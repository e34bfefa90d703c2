#pragma once
// The simulated device: its identity, device information, configuration sections,
// the status that its stream reports, the faults a test has armed, and the answers
// to every CGI path. One instance is shared by all connection threads; every
// member is guarded by one mutex, and callers get copies.

#include "tools/devsim/CameraControl.h"
#include "tools/devsim/Faults.h"
#include "tools/devsim/Frames.h"
#include "tools/devsim/Http.h"
#include "tools/devsim/Maintenance.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace devsim {

struct Reply {
    int status = 200;
    std::string body;
    bool stream = false;                      // "/Getvideo.cgi": the connection turns into the live stream
    std::shared_ptr<const BackupPlan> backup; // "/NetworkBk.cgi": the block stream, no status line
};

// What a stream connection needs for one frame.
struct FrameSetup {
    FrameFields fields;
    int width = 640;
    int height = 480;
    int quality = 60;
    int fps = 10;
    std::shared_ptr<const std::vector<std::string>> files; // JPEG files; empty: test pattern
    bool grey = false;                                     // the test pattern as a greyscale JPEG
};

struct StreamSetup {
    bool formatA = false;
    bool lengthIncludesHeader = false; // format A of the 650C
};

class Device {
public:
    Device();

    // Resets every setting to the defaults of a model ("467E", "465E", "463E",
    // "412E", "650C", "427W", "425W", "423W").
    bool applyModel(const std::string& model, std::string& error);
    // One named setting, as on the command line or in a control "set".
    bool set(const std::string& key, const std::string& value, std::string& error);

    Reply handle(const Request& request);
    // A request on the control port; returns the reply body and sets status.
    std::string control(const Request& request, int& status);

    // The next armed request fault for this path. atAccept: only the path-less
    // "refuse" faults, which act before the request is read.
    std::optional<Fault> takeRequestFault(const std::string& path, bool atAccept);
    std::optional<Fault> takeFrameFault(uint64_t frameIndex);

    StreamSetup streamSetup();
    FrameSetup frameSetup(uint64_t frameIndex);

    void noteStreamOpened();
    void noteStreamClosed();
    void noteFrameSent();
    void noteRequest();

private:
    struct Target {
        int id = 0;
        int type = 0;
        int protocol = 0;
    };
    struct ScriptLine {
        uint64_t from = 0;
        uint64_t to = UINT64_MAX;
        NameValueList settings;
    };
    struct CannedReply {
        int status = 200;
        std::string body;
    };

    bool setLocked(const std::string& key, const std::string& value, std::string& error);
    bool loadScriptLocked(const std::string& file, std::string& error);
    void fillSectionsLocked();
    void fillPppoeLocked();
    bool usesOrderA() const;
    bool is467Family() const;
    bool is412() const;
    bool is650() const;
    bool is427Family() const;
    bool pppoeOldLayout() const;
    void frameSizeLocked(int& width, int& height) const;

    std::string loginReplyLocked(const Request& request, int& status);
    std::string deviceInfoReplyLocked(const Request& request);
    // The targets the device reports: the 412E's masters are the two devices of
    // its PERI section and a recorder's slaves the rows of its RS485 section, as
    // the sections hold them now, until a list is set by hand.
    std::vector<Target> mastersLocked() const;
    std::vector<Target> slavesLocked() const;
    std::string slaveItemsLocked() const;
    std::string allSectionsLocked() const;
    std::string stateJsonLocked() const;
    // ONLINE as the device reports it now (from the open sessions), and the note
    // of the bytes a "/SetSysCfg.cgi" changed.
    std::string onlineLocked() const;
    void noteSectionChangeLocked(const std::string& name, const std::string& before, const std::string& after);

    mutable std::mutex mutex_;

    // Identity and login.
    std::string model_;
    std::string product_;
    std::string firmware_;
    std::string mac_;
    std::string hostName_;
    std::string sessionId_;
    std::string user_;
    std::string password_;
    bool tooManyUsers_ = false;
    bool requireCookie_ = false;

    // Device information.
    std::optional<long long> lifetime_;
    std::optional<long long> multich_;
    std::optional<long long> videoMode_;
    std::optional<long long> userLevel_;
    std::optional<long long> retr_; // the RETR key, and the state the headers carry
    std::optional<long long> linkDevice_;
    std::vector<Target> masters_;
    std::vector<Target> slaves_;
    bool mastersFromPeri_ = false; // 412E
    bool slavesFromRs485_ = false; // 467E family
    std::string bootVersion_;
    std::string version2041_;
    std::string fpgaVersion_;
    std::string deviceInfoExtra_;
    uint32_t capability_ = 0;
    int channels_ = 1;

    // Configuration sections by option name, and whether PPPOE was written since
    // the defaults were filled.
    std::map<std::string, std::string> sections_;
    bool pppoeWritten_ = false;
    int onlineBytes_ = 240;
    std::vector<std::string> sectionChanges_; // one note per "/SetSysCfg.cgi"

    // Stream.
    int fps_ = 10;
    std::string jpegDir_;
    std::shared_ptr<const std::vector<std::string>> files_;
    int fixedWidth_ = 0;
    int fixedHeight_ = 0;
    std::string headerFormat_ = "auto";
    int quality_ = 60;
    int grey_ = 0; // 0 colour, 1 every frame grey, n > 1 every n-th frame grey
    int resolution_ = 0;
    bool lastNewHr_ = false;
    FrameFields fields_;
    std::vector<ScriptLine> script_;

    // Small key-value answers.
    std::map<std::string, std::string> color_;
    std::map<std::string, std::string> dvrDate_;
    std::map<std::string, std::string> recordSetting_;
    std::string versionText_;
    std::map<std::string, CannedReply> canned_;
    Maintenance maintenance_; // log, search lists, disks, network backup

    // Camera control (RS-485 commands, sensor zoom and flip, buzzer).
    CameraControlSim camera_;

    // Faults and counters.
    std::vector<Fault> faults_;
    int nextFaultId_ = 1;
    uint64_t requests_ = 0;
    uint64_t logins_ = 0;
    uint64_t reboots_ = 0;
    uint64_t framesSent_ = 0;
    int streamsOpen_ = 0;
    uint64_t streamsStarted_ = 0;
};

// Applies one frame-field setting (channel, view, motion, alarm, other, videoloss,
// retr, time, title, resolution, cmos, extra, backup, timestamp). Used for the base
// settings and for script lines.
bool setFrameField(FrameFields& fields, const std::string& key, const std::string& value, std::string& error,
                   bool& known);

} // namespace devsim
