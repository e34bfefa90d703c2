// The address book: the "IPRecord.dat" layout, reading and the safe rewrite, and
// the window's add, edit, delete, select and linked columns.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

#include "connect/AddressBookDialog.h"
#include "connect/model/AddressBook.h"
#include "fakes/AnotherRun.h"
#include "fakes/CoreTestEnvironment.h"
#include "fakes/FileTraps.h"
#include "fakes/ForkedRuns.h"
#include "fakes/OrdinaryUser.h"
#include "fakes/QtTestApp.h"
#include "fakes/WindowTicks.h"
#include "platform/Bytes.h"
#include "platform/FileLock.h"

using namespace connection;
using namespace connection::addressbook;
namespace bytes = platform::bytes;

namespace {

const auto* const kQtEnvironment = testfakes::useQtApp();

std::vector<uint8_t> fileBytes(const std::string& path)
{
    const std::string s = CoreTestEnvironment::readFile(path);
    return {s.begin(), s.end()};
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& b)
{
    CoreTestEnvironment::writeFile(path, std::string(b.begin(), b.end()));
}

class AddressBookTest : public ::testing::Test {
protected:
    AddressBookTest() : env(1.0), path(env.path(kFileName)) {}

    std::unique_ptr<CAddressBookDialog> open()
    {
        auto d = std::make_unique<CAddressBookDialog>(nullptr, path);
        d->showMessage = [this](const QString& t) { messages.push_back(t.toStdString()); };
        return d;
    }
    void add(CAddressBookDialog& d, const QString& user, const QString& address, const QString& port,
             const QString& comment = {})
    {
        d.OnAdd();
        d.edit(IDC_BOOK_USER_EDIT)->setText(user);
        d.edit(IDC_BOOK_ADDRESS_EDIT)->setText(address);
        d.edit(IDC_BOOK_PORT_EDIT)->setText(port);
        d.edit(IDC_BOOK_COMMENT_EDIT)->setText(comment);
        d.OnCommitButton();
    }

    CoreTestEnvironment env;
    std::string path;
    std::vector<std::string> messages;
};

TEST_F(AddressBookTest, TwoAddsGiveTheRecordLayout)
{
    {
        auto d = open();
        EXPECT_EQ(d->entryCount(), 0);
        add(*d, "admin", "192.168.1.10", "80", "front door");
        add(*d, "guest", "cam.example", "8080");
        EXPECT_EQ(d->entryCount(), 2);
        EXPECT_EQ(d->selectedRow(), 1);
    } // the window's end writes the book
    const auto b = fileBytes(path);
    ASSERT_EQ(b.size(), 800u);
    for (size_t r = 0; r < 2; ++r) {
        const std::span<const uint8_t> rec(b.data() + r * 400, 400);
        EXPECT_EQ(bytes::getU32(rec, 0), 0x12121212u);
        EXPECT_EQ(bytes::getU32(rec, 132), 0x4C4C4C4Cu);
        EXPECT_EQ(bytes::getU32(rec, 264), 0x8A8A8A8Au);
    }
    EXPECT_EQ(bytes::readFixedText(b.data() + 4, 128), "admin");
    EXPECT_EQ(bytes::readFixedText(b.data() + 136, 128), "192.168.1.10");
    EXPECT_EQ(bytes::readFixedText(b.data() + 268, 128), "front door");
    EXPECT_EQ(bytes::getU32(b.data() + 396), 80u);
    EXPECT_EQ(bytes::getU32(b.data() + 400 + 396), 8080u);
    // Bytes after a text's NUL are 0.
    EXPECT_TRUE(std::all_of(b.begin() + 4 + 5, b.begin() + 132, [](uint8_t c) { return c == 0; }));
}

// A book that is not there yet is an empty book: the window opens without making
// the file, and only a save of entries creates it. That needs no right to write the
// folder until then.
TEST_F(AddressBookTest, AMissingBookIsAnEmptyOneAndIsNotCreated)
{
    {
        auto d = open();
        EXPECT_EQ(d->entryCount(), 0);
        EXPECT_FALSE(d->loadFailed());
        d->show();
        d->button(IDC_BOOK_CANCEL)->click();
        EXPECT_EQ(d->result(), 1);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(messages.empty());
    {
        auto d = open();
        add(*d, "admin", "10.0.0.1", "80");
        d->show();
        d->close(); // the window's own close button
        EXPECT_FALSE(d->isVisible());
    }
    EXPECT_EQ(fileBytes(path), encodeBook({{"admin", "10.0.0.1", "", 80}}));
}

// An operator who may not write the program folder reads a missing book as an empty
// one, and a save tells why it fails.
TEST_F(AddressBookTest, AMissingBookNeedsNoRightToWriteTheFolder)
{
    // Open to every user, written by none (its owner too: a run of the tests as an
    // ordinary user owns it).
    std::filesystem::permissions(env.programFolder(), std::filesystem::perms(0555));
    const auto run = testfakes::asOrdinaryUser([&] {
        std::vector<Entry> entries{{"stale", "", "", 0}};
        std::string error;
        if (loadFile(path, entries, &error) != LoadResult::Ok || !entries.empty() || std::filesystem::exists(path))
            return false;
        return !saveFile(path, {{"admin", "10.0.0.1", "", 80}}, &error) && error == "Permission denied";
    });
    std::filesystem::permissions(env.programFolder(), std::filesystem::perms(0755)); // for its removal
    if (run == testfakes::OrdinaryUserRun::NotPossible)
        GTEST_SKIP() << "the superuser's rights cannot be given up here";
    EXPECT_EQ(run, testfakes::OrdinaryUserRun::Passed);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(AddressBookTest, EnsureFileCreatesAMissingBookAndKeepsAnExistingOne)
{
    ASSERT_EQ(defaultPath(), path);
    EXPECT_EQ(EnsureIPRecordFile(), 1);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);

    std::vector<uint8_t> book(400, 0x5A); // not even a valid record: still left alone
    writeBytes(path, book);
    EXPECT_EQ(EnsureIPRecordFile(), 1);
    EXPECT_EQ(fileBytes(path), book);

    EXPECT_EQ(EnsureIPRecordFile(env.path("missing/") + kFileName), 0);
}

TEST_F(AddressBookTest, PartialTrailingRecordIsDroppedAtTheRewrite)
{
    auto content = encodeBook({{"a", "10.0.0.1", "", 80}, {"b", "10.0.0.2", "x", 81}});
    content.resize(850, 0x55);
    writeBytes(path, content);
    {
        auto d = open();
        EXPECT_EQ(d->entryCount(), 2);
        EXPECT_EQ(d->selectedRow(), 1); // the last entry is selected
    }
    EXPECT_EQ(std::filesystem::file_size(path), 800u);
}

// A book that is there but cannot be read is named to the operator with the reason,
// the window does not open, and the file is left exactly as it stands.
TEST_F(AddressBookTest, ABookThatCannotBeReadSaysWhyAndIsLeftAsItIs)
{
    namespace fs = std::filesystem;
    auto damaged = encodeBook({{"a", "10.0.0.1", "", 80}, {"b", "10.0.0.2", "", 81}});
    bytes::putU32(damaged.data() + 400 + 264, 0x8A8A8A8B);
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> make; // gives the book's path
        const char* reason;
    };
    const Case cases[] = {
        {"a wrong check word",
         [&](const std::string& p) {
             writeBytes(p, damaged);
             return p;
         },
         "a record's check word is wrong"},
        {"a link to itself",
         [](const std::string& p) {
             fs::create_symlink(kFileName, p);
             return p;
         },
         "Too many levels of symbolic links"},
        {"a folder of that name",
         [](const std::string& p) {
             fs::create_directory(p);
             return p;
         },
         "Is a directory"},
        {"a FIFO of that name",
         [](const std::string& p) {
             ::mkfifo(p.c_str(), 0600);
             return p;
         },
         "not a regular file"},
        {"a program folder that is a file",
         [](const std::string& p) {
             writeBytes(p, {});
             return p + "/" + kFileName;
         },
         "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string book = c.make(path);
        const fs::file_type type = fs::symlink_status(path).type();
        const std::string content = type == fs::file_type::regular ? CoreTestEnvironment::readFile(path) : "";
        messages.clear();
        {
            auto d = std::make_unique<CAddressBookDialog>(nullptr, book);
            d->showMessage = [this](const QString& t) { messages.push_back(t.toStdString()); };
            EXPECT_TRUE(d->loadFailed());
            EXPECT_EQ(d->exec(), kAddressBookFailed);
        }
        EXPECT_EQ(messages,
                  std::vector<std::string>{"The address book \"" + book + "\" cannot be read (" + c.reason
                                           + "); it is left as it is."});
        EXPECT_EQ(fs::symlink_status(path).type(), type);
        if (type == fs::file_type::regular) {
            EXPECT_EQ(CoreTestEnvironment::readFile(path), content);
        }
        fs::remove(path);
    }
}

// A book the operator may not read is not taken for a missing one.
TEST_F(AddressBookTest, ABookTheOperatorMayNotReadSaysSo)
{
    namespace fs = std::filesystem;
    writeBytes(path, encodeBook({{"a", "10.0.0.1", "", 80}}));
    fs::permissions(path, fs::perms::owner_write);
    fs::permissions(env.programFolder(), fs::perms::all);
    const auto run = testfakes::asOrdinaryUser([&] {
        std::vector<Entry> entries;
        std::string error;
        return loadFile(path, entries, &error) == LoadResult::OpenFailed && error == "Permission denied";
    });
    if (run == testfakes::OrdinaryUserRun::NotPossible)
        GTEST_SKIP() << "the superuser's rights cannot be given up here";
    EXPECT_EQ(run, testfakes::OrdinaryUserRun::Passed);
}

// A FIFO in the book's place is refused at once (no wait for a writer) and left there.
TEST_F(AddressBookTest, AFifoInItsPlaceIsRefusedAndLeftAlone)
{
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::vector<Entry> entries;
    EXPECT_EQ(loadFile(path, entries), LoadResult::OpenFailed);
    {
        auto d = open();
        EXPECT_TRUE(d->loadFailed());
    }
    EXPECT_TRUE(std::filesystem::is_fifo(path));
}

// The book is saved when the operator closes the window, while it is still open. A
// save that fails (here the disk fills) keeps the old file, tells which file and why,
// and leaves the window open with the entries for another try, unless the operator
// chooses to close it without them.
TEST_F(AddressBookTest, AFailedSaveOnCloseKeepsTheWindowOpenWithItsEntries)
{
    const auto content = encodeBook({{"a", "10.0.0.1", "", 80}});
    writeBytes(path, content);
    const std::string told = "The address book \"" + path
        + "\" could not be saved (File too large); the file is left as it was.\n\nClose the address book anyway and "
          "lose the changes made in it?";
    std::vector<std::string> asked;
    bool giveUp = false;
    auto openShown = [&] {
        auto d = open();
        d->askCloseWithoutSaving = [&](const QString& t) {
            asked.push_back(t.toStdString());
            return giveUp;
        };
        add(*d, "b", "10.0.0.2", "81");
        d->show();
        return d;
    };
    {
        auto d = openShown();
        {
            const testfakes::FileSizeLimit full(600); // one record fits, two do not
            d->button(IDC_BOOK_CANCEL)->click();
        }
        EXPECT_EQ(asked, std::vector<std::string>{told});
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->entryCount(), 2);
        EXPECT_EQ(fileBytes(path), content);
        d->button(IDC_BOOK_CANCEL)->click(); // room again
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(d->result(), 1);
    }
    const auto both = encodeBook({{"a", "10.0.0.1", "", 80}, {"b", "10.0.0.2", "", 81}});
    EXPECT_EQ(fileBytes(path), both);

    writeBytes(path, content);
    asked.clear();
    giveUp = true;
    {
        auto d = openShown();
        const testfakes::FileSizeLimit full(600);
        static_cast<QDialog&>(*d).reject(); // Escape
        EXPECT_EQ(asked, std::vector<std::string>{told});
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(d->result(), 2);
    } // given up: the window's end writes nothing either
    EXPECT_EQ(fileBytes(path), content);
    EXPECT_TRUE(messages.empty());
}

// Another run of the program holds the book's lock when the window saves: the save
// waits for it as long as the lock's wait while the window goes on painting, and
// then asks, naming the lock; the book stays as it was.
TEST_F(AddressBookTest, ASaveWaitingForAnotherRunsLockKeepsTheWindowPainting)
{
    const auto content = encodeBook({{"a", "10.0.0.1", "", 80}});
    writeBytes(path, content);
    auto d = open();
    std::vector<std::string> asked;
    d->askCloseWithoutSaving = [&](const QString& t) {
        asked.push_back(t.toStdString());
        return false;
    };
    add(*d, "b", "10.0.0.2", "81");
    d->show();
    const std::string lockFile = path + ".lock";
    const auto otherRun = testfakes::anotherRunHoldingTheLockOf(path);
    ASSERT_TRUE(otherRun);
    platform::setFileLockWaitForTests(std::chrono::milliseconds(1500));
    testfakes::WindowTicks ticks;
    d->button(IDC_BOOK_CANCEL)->click();
    const int ticked = ticks.stop();
    platform::setFileLockWaitForTests(std::chrono::milliseconds(0));
    otherRun->release();

    EXPECT_GT(ticked, 0) << "the window handled no event while the wait lasted";
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(lockFile), std::string::npos) << asked[0];
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(fileBytes(path), content);
}

// Two runs of the program with the book open at once: each window's save makes its
// own changes to the book as the other left it, so no entry added, edited or kept by
// one is lost by the other's save; the window then shows the book as saved.
TEST_F(AddressBookTest, TwoWindowsOpenAtOnceKeepEachOthersChanges)
{
    const Entry a{"a", "10.0.0.1", "", 80}, b{"b", "10.0.0.2", "", 81};
    writeBytes(path, encodeBook({a, b}));
    auto first = open();
    auto second = open();
    add(*second, "c", "10.0.0.3", "82");
    second->button(IDC_BOOK_CANCEL)->click();
    const Entry c{"c", "10.0.0.3", "", 82};
    EXPECT_EQ(fileBytes(path), encodeBook({a, b, c}));

    first->selectRow(0);
    first->OnDeleteButton(); // a
    first->selectRow(0);
    first->OnEditButton(); // b
    first->edit(IDC_BOOK_PORT_EDIT)->setText("8081");
    first->OnCommitButton();
    add(*first, "d", "10.0.0.4", "83");
    first->button(IDC_BOOK_CANCEL)->click();
    const Entry b2{"b", "10.0.0.2", "", 8081}, d{"d", "10.0.0.4", "", 83};
    EXPECT_EQ(fileBytes(path), encodeBook({b2, c, d}));
    EXPECT_EQ(first->entryCount(), 3);
    EXPECT_EQ(first->column(0)->item(1)->text().toStdString(), "c");
    EXPECT_TRUE(messages.empty());
}

// Two runs of the program add to the book at the same moments, each change read,
// merged and renamed into place: every entry of both is in the book.
TEST_F(AddressBookTest, TwoRunsChangingTheBookAtOnceKeepEveryEntry)
{
    constexpr int kEach = 150;
    ASSERT_TRUE(testfakes::runTogether(2, [&](int run) {
        for (int i = 0; i < kEach; ++i) {
            const Entry added{"run" + std::to_string(run), "10.0.0." + std::to_string(i), "", 80};
            const auto change = [&](std::vector<Entry> current, const std::vector<uint8_t>&) {
                return applyChanges(std::move(current), {Change{Change::Kind::Add, {}, added}});
            };
            if (!updateFile(path, change))
                return false;
        }
        return true;
    }));
    std::vector<Entry> book;
    ASSERT_EQ(loadFile(path, book), LoadResult::Ok);
    ASSERT_EQ(book.size(), size_t(2 * kEach));
    for (int run = 0; run < 2; ++run)
        EXPECT_EQ(std::count_if(book.begin(), book.end(),
                                [&](const Entry& e) { return e.user == "run" + std::to_string(run); }),
                  kEach);
}

// Changes made in a window onto a book another program changed: an edit of an entry
// that has gone meanwhile keeps the operator's entry, a delete of one removes nothing
// else, and of equal entries the first goes.
TEST_F(AddressBookTest, ChangesOnAnotherProgramsBook)
{
    const Entry a{"a", "10.0.0.1", "", 80}, b{"b", "10.0.0.2", "", 81}, x{"x", "10.0.0.9", "", 90};
    using K = Change::Kind;
    const struct {
        const char* name;
        std::vector<Entry> book;
        std::vector<Change> changes;
        std::vector<Entry> result;
    } rows[] = {
        {"add", {a}, {{K::Add, {}, b}}, {a, b}},
        {"edit in place", {a, b}, {{K::Edit, a, x}}, {x, b}},
        {"edit of a gone entry", {b}, {{K::Edit, a, x}}, {b, x}},
        {"delete", {a, b}, {{K::Delete, a, {}}}, {b}},
        {"delete of a gone entry", {b}, {{K::Delete, a, {}}}, {b}},
        {"delete of one of two equal", {a, b, a}, {{K::Delete, a, {}}}, {b, a}},
        {"in order", {a}, {{K::Add, {}, b}, {K::Edit, b, x}, {K::Delete, a, {}}}, {x}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(applyChanges(r.book, r.changes), r.result) << r.name;
}

// A book that cannot be read any more when the window saves (another program left a
// damaged file) is not written over: the window says why and stays open, unless the
// operator gives its changes up.
TEST_F(AddressBookTest, ABookDamagedMeanwhileIsNotWrittenOver)
{
    writeBytes(path, encodeBook({{"a", "10.0.0.1", "", 80}}));
    auto d = open();
    add(*d, "b", "10.0.0.2", "81");
    auto damaged = encodeBook({{"z", "10.0.0.26", "", 80}});
    damaged[132] = 0;
    writeBytes(path, damaged);
    std::vector<std::string> asked;
    bool giveUp = false;
    d->askCloseWithoutSaving = [&](const QString& t) {
        asked.push_back(t.toStdString());
        return giveUp;
    };
    d->show();
    d->button(IDC_BOOK_CANCEL)->click();
    const std::string told = "The address book \"" + path
        + "\" could not be saved (it cannot be read: a record's check word is wrong); the file is left as it was.\n\n"
          "Close the address book anyway and lose the changes made in it?";
    EXPECT_EQ(asked, std::vector<std::string>{told});
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(fileBytes(path), damaged);
    giveUp = true;
    d->button(IDC_BOOK_CANCEL)->click();
    EXPECT_FALSE(d->isVisible());
    d.reset();
    EXPECT_EQ(fileBytes(path), damaged);
}

// The book reached through a link is written where the link points, and nothing that
// stands beside it is written through.
TEST_F(AddressBookTest, TheBookIsWrittenThroughItsOwnLinkOnly)
{
    const std::string shared = env.path("shared.dat");
    writeBytes(shared, encodeBook({{"a", "10.0.0.1", "", 80}}));
    std::filesystem::create_symlink(shared, path);
    const testfakes::PlantedLinks planted(path, env.path("victim"));
    {
        auto d = open();
        add(*d, "b", "10.0.0.2", "81");
    }
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(fileBytes(shared), encodeBook({{"a", "10.0.0.1", "", 80}, {"b", "10.0.0.2", "", 81}}));
    EXPECT_TRUE(planted.untouched());
    EXPECT_TRUE(messages.empty());
}

// A book with a second name (a hard link from another program folder) is written
// into the file itself: both names hold the new book. Where that cannot be done (no
// room for the new book), both names keep the old one and the window says which file
// and why.
TEST_F(AddressBookTest, ABookWithTwoNamesIsSavedUnderBoth)
{
    namespace fs = std::filesystem;
    const std::string other = env.path("other/IPRecord.dat");
    const auto content = encodeBook({{"a", "10.0.0.1", "", 80}});
    writeBytes(path, content);
    fs::create_directory(env.path("other"));
    fs::create_hard_link(path, other);
    std::vector<std::string> asked;
    {
        auto d = open();
        d->askCloseWithoutSaving = [&](const QString& t) {
            asked.push_back(t.toStdString());
            return true;
        };
        add(*d, "b", "10.0.0.2", "81");
        d->show();
        const testfakes::FileSizeLimit full(600); // one record fits, two do not
        d->button(IDC_BOOK_CANCEL)->click();
    }
    EXPECT_EQ(asked,
              std::vector<std::string>{"The address book \"" + path
                                       + "\" could not be saved (it has 2 names (hard links) and could not be "
                                         "written in place (File too large)); the file is left as it was.\n\n"
                                         "Close the address book anyway and lose the changes made in it?"});
    EXPECT_TRUE(fs::equivalent(path, other));
    EXPECT_EQ(fileBytes(other), content);

    {
        auto d = open();
        add(*d, "b", "10.0.0.2", "81");
    }
    EXPECT_TRUE(fs::equivalent(path, other));
    EXPECT_EQ(fs::hard_link_count(path), 2u);
    EXPECT_EQ(fileBytes(other), encodeBook({{"a", "10.0.0.1", "", 80}, {"b", "10.0.0.2", "", 81}}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(AddressBookTest, TextsAreCutTo127AndUnterminatedFieldsReadSafely)
{
    const std::string longComment(200, 'c');
    writeBytes(path, encodeBook({{"u", "10.0.0.1", longComment, 80}}));
    auto b = fileBytes(path);
    EXPECT_EQ(bytes::readFixedText(b.data() + 268, 128), std::string(127, 'c'));
    EXPECT_EQ(b[268 + 127], 0);
    // Another writer filled the user field to its width, without a NUL.
    std::fill(b.begin() + 4, b.begin() + 132, uint8_t('x'));
    std::vector<Entry> entries;
    ASSERT_EQ(decodeBook(b, entries), LoadResult::Ok);
    EXPECT_EQ(entries[0].user, std::string(127, 'x'));
    EXPECT_EQ(entries[0].comment, std::string(127, 'c'));
}

TEST_F(AddressBookTest, AddRefusesWhatEditAccepts)
{
    auto d = open();
    add(*d, "", "10.0.0.1", "80");
    add(*d, "u", "10.0.0.1", "0");
    add(*d, "u", "10.0.0.1", "70000");
    EXPECT_EQ(d->entryCount(), 0);
    EXPECT_EQ(messages,
              (std::vector<std::string>{"User name & ip address cant be empty,try again",
                                        "Port number can't be out of range 1 ~ 65535,try again",
                                        "Port number can't be out of range 1 ~ 65535,try again"}));
    add(*d, "u", "10.0.0.1", "80");
    d->OnEditButton();
    EXPECT_TRUE(d->isEditRowShown());
    EXPECT_FALSE(d->column(0)->isEnabled());
    d->edit(IDC_BOOK_USER_EDIT)->setText("");
    d->edit(IDC_BOOK_PORT_EDIT)->setText("0");
    d->OnCommitButton();
    EXPECT_EQ(d->column(0)->item(0)->text(), "");
    EXPECT_EQ(d->column(2)->item(0)->text(), "0");
    EXPECT_TRUE(d->column(0)->isEnabled());
    EXPECT_FALSE(d->isEditRowShown());
}

TEST_F(AddressBookTest, SelectInAnEmptyBook)
{
    auto d = open();
    d->OnSelect();
    EXPECT_EQ(d->result(), kAddressBookFailed);
    EXPECT_EQ(messages, std::vector<std::string>{"It couldn't select any data"});
}

TEST_F(AddressBookTest, EditDeleteSelectAndTheLinkedColumns)
{
    std::vector<Entry> entries;
    for (int i = 0; i < 11; ++i)
        entries.push_back({"user" + std::to_string(i), "10.0.0." + std::to_string(i), "c" + std::to_string(i), 80 + i});
    writeBytes(path, encodeBook(entries));
    {
        auto d = open();
        EXPECT_EQ(d->entryCount(), 11);
        EXPECT_TRUE(d->isScrollEnabled()); // 11 entries
        d->column(1)->setCurrentRow(3);    // a click in the address column
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(d->column(c)->currentRow(), 3);
        d->OnDeleteButton();
        EXPECT_EQ(d->entryCount(), 10);
        EXPECT_FALSE(d->isScrollEnabled()); // 10 entries
        EXPECT_EQ(d->selectedRow(), 9);
        d->selectRow(2);
        d->OnEditButton();
        d->edit(IDC_BOOK_ADDRESS_EDIT)->setText("cam.local");
        d->OnCommitButton();
        d->selectRow(2);
        d->OnSelect();
        EXPECT_EQ(d->result(), kAddressBookSelected);
        EXPECT_EQ(d->m_strUserName, "user2");
        EXPECT_EQ(d->m_strAddress, "cam.local");
        EXPECT_EQ(d->m_iMajorPort, 82);
        EXPECT_EQ(d->m_strComment, "c2");
    }
    std::vector<Entry> back;
    ASSERT_EQ(loadFile(path, back), LoadResult::Ok);
    ASSERT_EQ(back.size(), 10u);
    EXPECT_EQ(back[2].address, "cam.local");
    EXPECT_EQ(back[3].user, "user4");
}

} // namespace
