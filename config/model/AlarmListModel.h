#pragma once
// The alarm list page's model: the rows of the local alarm database, the selected
// record's path, delete, clear all and the path to play. The database object does
// the file work under its lock, so the recorder's appends and the page's loads and
// rewrites never interleave.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "media/AlarmDatabase.h"

namespace config {

class AlarmListModel {
public:
    struct Row {
        std::string number, address, time, frames;
        bool operator==(const Row&) const = default;
    };
    using FileCheck = std::function<bool(const std::string&)>;

    // canOpen: whether a recording file can be opened now (default: it exists as a file).
    explicit AlarmListModel(media::SystemConfig& database, FileCheck canOpen = {});

    // Re-reads the database. Returns a text to show in a message box, or nothing.
    // A missing file is created empty. A file that is not an alarm database, is
    // damaged (a count no database holds) or cannot be read is left as it is: the
    // text says which file and why, and the list stays empty.
    std::optional<std::string> load();

    const std::vector<Row>& rows() const { return rows_; }
    int selectedRow() const { return selected_; }
    // The path edit: the selected record's path, with " (File not found)" when its
    // file cannot be opened.
    const std::string& pathText() const { return path_; }
    bool recordsHeld() const { return held_; }

    void click(int row);
    // The path to play on a double-click, when the row's file can be opened.
    std::optional<std::string> doubleClick(int row);
    // The path to play for "Play", when one is shown and its file can be opened.
    std::optional<std::string> playPath() const;
    // Deletes the record of a row (that one record, whatever other records share its
    // path) and rewrites the database; the rows are then read again from the file.
    // Returns a text to show in a message box (string 4045 nothing to delete, 4050 no
    // row selected, or a database that cannot be rewritten: its path and the reason;
    // the page then shows what it showed before), or nothing.
    std::optional<std::string> deleteRow(int row);
    // Deletes every record shown; the text of a failed rewrite as for deleteRow.
    std::optional<std::string> clearAll();

    // The player's command line for a record: its path alone.
    static std::vector<std::string> playArguments(const std::string& path) { return {path}; }

private:
    struct Held {
        size_t index; // in the database's loaded records
        media::AlarmDataRecord record;
    };
    // What the page shows, kept across a rewrite that fails.
    struct Shown {
        std::vector<Held> records;
        std::vector<Row> rows;
        bool held;
        int selected;
        std::string path;
    };
    Shown shown() const;
    std::optional<std::string> rewrite(const Shown& before);
    void rebuildRows();
    void showPathOf(int row);
    bool canOpen(const std::string& path) const;

    media::SystemConfig& db_;
    FileCheck canOpen_;
    std::vector<Held> records_; // the unmarked records, in file order
    std::vector<Row> rows_;
    uint16_t headerCount_ = 0;
    bool held_ = false;
    int selected_ = -1;
    std::string path_;
};

} // namespace config
