// The address book: the "IPRecord.dat" layout, reading and the safe rewrite, and
// the window's add, edit, delete, select and linked columns.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>

#include <filesystem>
#include <sys/stat.h>

#include "connect/AddressBookDialog.h"
#include "connect/model/AddressBook.h"
#include "fakes/CoreTestEnvironment.h"
#include "fakes/FileTraps.h"
#include "fakes/QtTestApp.h"
#include "platform/Bytes.h"

using namespace connection;
using namespace connection::addressbook;
namespace bytes = platform::bytes;

namespace {

// The program's one QApplication comes from DiscoveryTest.cpp's environment.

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

TEST_F(AddressBookTest, MissingFileOpensEmptyAndLeavesAnEmptyFile)
{
    {
        auto d = open();
        EXPECT_EQ(d->entryCount(), 0);
        EXPECT_FALSE(d->loadFailed());
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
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

TEST_F(AddressBookTest, WrongMarkerLeavesTheFileUntouchedAndIsReported)
{
    auto content = encodeBook({{"a", "10.0.0.1", "", 80}, {"b", "10.0.0.2", "", 81}});
    bytes::putU32(content.data() + 400 + 264, 0x8A8A8A8B);
    writeBytes(path, content);
    {
        auto d = open();
        EXPECT_TRUE(d->loadFailed());
        EXPECT_EQ(d->exec(), kAddressBookFailed);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("cannot be read"), std::string::npos);
    }
    EXPECT_EQ(fileBytes(path), content);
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

// A book that cannot be written whole (the disk fills) keeps its old content, and the
// operator is told which file and why: the entries typed in the window are lost.
TEST_F(AddressBookTest, FailedWriteKeepsTheOldBookAndSaysWhy)
{
    const auto content = encodeBook({{"a", "10.0.0.1", "", 80}});
    writeBytes(path, content);
    {
        auto d = open();
        add(*d, "b", "10.0.0.2", "81");
        const testfakes::FileSizeLimit full(600); // one record fits, two do not
        EXPECT_FALSE(d->rewrite());
        d.reset(); // the window's end tries once more
    }
    EXPECT_EQ(fileBytes(path), content);
    const std::string told =
        "The address book \"" + path + "\" could not be saved (File too large); it is left as it was.";
    EXPECT_EQ(messages, (std::vector<std::string>{told, told}));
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
