#include "config/model/AlarmListModel.h"

#include "core/StringTable.h"
#include "media/RecordContext.h"

#include <cstdio>
#include <sys/stat.h>

namespace config {

namespace {
constexpr const char* kNotFound = " (File not found)";
constexpr const char* kReadFailed = "Read alarm database file is failed";

bool regularFileExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
} // namespace

AlarmListModel::AlarmListModel(media::SystemConfig& database, FileCheck canOpen)
    : db_(database), canOpen_(canOpen ? std::move(canOpen) : FileCheck(regularFileExists))
{}

bool AlarmListModel::canOpen(const std::string& path) const { return canOpen_(path); }

std::optional<std::string> AlarmListModel::load()
{
    records_.clear();
    rows_.clear();
    held_ = false;
    selected_ = -1;
    path_.clear();
    headerCount_ = 0;
    std::string why;
    switch (db_.AlarmDB_Load(&why)) {
    case media::SystemConfig::LoadResult::Missing:
        db_.AlarmDB_CreateEmpty(); // a fresh, empty database
        return std::nullopt;
    case media::SystemConfig::LoadResult::WrongMagic:
    case media::SystemConfig::LoadResult::ReadFailed:
    case media::SystemConfig::LoadResult::OpenFailed:
    case media::SystemConfig::LoadResult::Damaged:
        // Not a database the page can read (another program's file, one whose first
        // bytes were damaged, a count no database holds, a FIFO, a file it may not
        // read): said with the reason,
        // and left as it is. The list stays empty, so Delete and Clear All have
        // nothing to rewrite it with.
        db_.AlarmDB_FreeBuffer();
        return media::failureText(kReadFailed, db_.databasePath() + ": " + why);
    case media::SystemConfig::LoadResult::Loaded: break;
    }
    const auto loaded = db_.loadedRecords();
    headerCount_ = uint16_t(loaded.size());
    if (loaded.empty()) {
        db_.AlarmDB_FreeBuffer();
        return std::nullopt;
    }
    for (size_t i = 0; i < loaded.size(); ++i) {
        Held h{i, loaded[i]};
        h.record.flags = canOpen(h.record.path) ? 0 : 1;
        db_.setLoadedFlags(i, h.record.flags);
        records_.push_back(std::move(h));
    }
    held_ = true;
    rebuildRows();
    selected_ = 0;
    showPathOf(0);
    return std::nullopt;
}

void AlarmListModel::rebuildRows()
{
    rows_.clear();
    char text[64];
    for (const Held& h : records_) {
        const auto& r = h.record;
        Row row;
        row.number = std::to_string(rows_.size() + 1);
        row.address = r.source;
        std::snprintf(text, sizeof text, "%.4d.%.2d.%.2d %.2d:%.2d:%.2d", r.alarmTime.year, r.alarmTime.month,
                      r.alarmTime.day, r.alarmTime.hour, r.alarmTime.minute, r.alarmTime.second);
        row.time = text;
        row.frames = std::to_string(r.frames);
        rows_.push_back(std::move(row));
    }
}

void AlarmListModel::showPathOf(int row)
{
    if (row < 0 || size_t(row) >= records_.size()) {
        path_.clear();
        return;
    }
    const auto& r = records_[size_t(row)].record;
    path_ = r.path + ((r.flags & 1) ? kNotFound : "");
}

void AlarmListModel::click(int row)
{
    if (headerCount_ == 0 || !held_ || row < 0 || size_t(row) >= records_.size())
        return;
    selected_ = row;
    auto& r = records_[size_t(row)].record;
    path_ = r.path + (canOpen(r.path) ? "" : kNotFound);
}

std::optional<std::string> AlarmListModel::doubleClick(int row)
{
    if (headerCount_ == 0 || !held_ || row < 0 || size_t(row) >= records_.size())
        return std::nullopt;
    const std::string& p = records_[size_t(row)].record.path;
    if (!canOpen(p))
        return std::nullopt;
    selected_ = row;
    path_ = p;
    return p;
}

std::optional<std::string> AlarmListModel::playPath() const
{
    if (headerCount_ == 0 || path_.empty() || !canOpen(path_))
        return std::nullopt;
    return path_;
}

std::optional<std::string> AlarmListModel::deleteRow(int row)
{
    if (headerCount_ == 0)
        return std::string(core::LoadResourceString(core::IDS_NOTHING_TO_DELETE));
    db_.setRewritePending(true);
    if (row < 0 || size_t(row) >= rows_.size())
        return std::string(core::LoadResourceString(core::IDS_SELECT_ITEM));
    const Shown before = shown();
    rows_.clear();
    if (held_ && size_t(row) < records_.size()) {
        db_.markForDeletion(records_[size_t(row)].index);
        records_.erase(records_.begin() + row);
        for (Held& h : records_)
            h.record.flags = canOpen(h.record.path) ? 0 : 1;
        rebuildRows();
    } else {
        records_.clear();
    }
    const int left = int(rows_.size());
    selected_ = (left == 0 || row >= left - 1) ? 0 : row;
    if (selected_ < left)
        showPathOf(selected_);
    else {
        selected_ = -1;
        path_.clear();
    }
    return rewrite(before);
}

std::optional<std::string> AlarmListModel::clearAll()
{
    if (headerCount_ == 0)
        return std::nullopt;
    db_.setRewritePending(true);
    const Shown before = shown();
    rows_.clear();
    const bool held = held_;
    if (held) {
        for (const Held& h : records_)
            db_.markForDeletion(h.index);
        path_.clear();
    }
    records_.clear();
    selected_ = -1;
    return held ? rewrite(before) : std::nullopt;
}

AlarmListModel::Shown AlarmListModel::shown() const { return {records_, rows_, held_, selected_, path_}; }

std::optional<std::string> AlarmListModel::rewrite(const Shown& before)
{
    std::string why;
    if (db_.AlarmDB_SaveSelection(&why)) {
        // The rewrite let the loaded records go: the page reads the file again and
        // shows what it holds now (the recorder's appends since among it), so a
        // further Delete or Clear All works on the file, not on an emptied list. The
        // selection stays at its row.
        const int selected = selected_;
        auto message = load();
        if (!message && selected >= 0 && size_t(selected) < records_.size()) {
            selected_ = selected;
            showPathOf(selected);
        }
        return message;
    }
    // Nothing was deleted from the file: the page shows what it showed before.
    records_ = before.records;
    rows_ = before.rows;
    held_ = before.held;
    selected_ = before.selected;
    path_ = before.path;
    return "The alarm database \"" + db_.databasePath() + "\" could not be rewritten (" + why
        + "); nothing was deleted from it.";
}

} // namespace config
