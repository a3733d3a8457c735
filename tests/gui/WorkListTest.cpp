// The work list's page logic against real files, with a scripted stand-in for the main window,
// and the folder, file and filter boxes it reads from.
#include "QuietShell.h"
#include "platform/qt/NativePath.h"
#include "support/TempDir.h"
#include "widgets/FileBoxes.h"
#include "batchpage/Formatters.h"
#include "batchpage/WorkListModel.h"
#include "batchpage/WorkListPage.h"

#include <QDir>
#include <QLocale>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillock;
using quillock::test::TempDir;
using quillock::test::WriteFile;

namespace {

// Paths as the window hands them to the page: the file system's bytes.
std::vector<std::string> Native(const QStringList& paths)
{
    // Order and repeats are kept, since the tests compare rows in the order dropped or given and
    // pass one path twice on purpose.
    std::vector<std::string> native;
    for (const QString& path : paths)
        native.push_back(ToNativePath(path));
    return native;
}

// The window and the work list's page, scripted.
class ScriptedHost : public test::QuietShell, public WorkListHost
{
public:
    // The page asks for these through the overrides below during each call, so a test sets them
    // before it presses anything.
    WorkMode mode = WorkMode::Encrypt;
    QString base;
    QStringList selected;
    QString filter = QStringLiteral("All Files (*.*)");
    // What AskQuestion returns: 1 walks the sub-folders too, 2 takes this folder only, 0 cancels.
    int answer = 1;
    // Plain indexes go stale once rows are removed, so a test builds new ones with Rows() before
    // each removal.
    QModelIndexList selectedRows;

    // The last text per panel: 0 holds the row count, 1 the total size, 2 a path or nothing.
    // SetStatusText does not check its index, so it must be 0 to 2.
    QString panel[3];
    // Only the latest state. A test that must prove the buttons were not shown even for a moment
    // searches the log for "buttons:1" instead.
    bool buttonsVisible = false;
    QStringList log; // every call that changes the window, in order

    WorkMode Mode() const override { return mode; }
    QString BaseFolder() const override { return base; }
    QStringList SelectedFileNames() const override { return selected; }
    QString ShownFilter() const override { return filter; }
    void SetStatusText(int p, const QString& text) override
    {
        panel[p] = text;
        // The panel number goes in first and the text last, so a "%1" inside a file name is not
        // taken for a placeholder. Panel 0 with "2 File(s)" is logged as "status0:2 File(s)".
        log << QStringLiteral("status%1:%2").arg(p).arg(text);
    }
    void SetWorkButtonsVisible(bool visible) override
    {
        buttonsVisible = visible;
        // The bool is written as a digit, so the tests look for "buttons:1" and "buttons:0".
        log << QStringLiteral("buttons:%1").arg(visible);
    }
    void SetListUpdatesEnabled(bool enabled) override { log << (enabled ? "thaw" : "freeze"); }
    void SetBusy(bool busy) override { log << QStringLiteral("busy:%1").arg(busy); }
    void RepaintWindow() override { log << "repaint"; }
    void FocusFileList() override { log << "focus"; }
    int AskQuestion(const QString& question) override
    {
        // Logged before the answer is returned, so the question stands ahead of all that the page
        // does because of the answer.
        log << "ask:" + question;
        return answer;
    }
    void ShowInformation(const QString& text, int helpContext) override
    {
        // The help context is part of the prefix, so a box with context 0 begins "info0:";
        // BoxLines relies on that.
        log << QStringLiteral("info%1:%2").arg(helpContext).arg(text);
    }
    QModelIndexList SelectedRows() const override { return selectedRows; }
};

// The fixture gives each test a fresh folder, model, host and page. Tests set the host's fields,
// call the page as a click would, then read the model and the host's panels and log.
class WorkListTest : public ::testing::Test
{
protected:
    TempDir dir;
    WorkListModel model;
    ScriptedHost host;
    // Declared last because it is built from model and host: members are destroyed in reverse
    // order, so both outlive the page. The host is passed twice as it fills both of the roles it
    // derives from.
    WorkListPage page { model, host, host };

    // The folder without its trailing "/", as the folder list gives it.
    QString Folder() const { return FromNativePath(dir.path().substr(0, dir.path().size() - 1)); }

    // The size is in bytes, so the tests can work out totals exactly; only the length of the
    // content matters.
    void Make(const std::string& relative, std::size_t size = 10) { WriteFile(dir / relative, std::string(size, 'x')); }
    // A failed ASSERT leaves only this helper. The test is marked as failed but runs on without
    // the folder.
    void MakeFolder(const std::string& relative) { ASSERT_EQ(::mkdir((dir / relative).c_str(), 0755), 0); }

    QStringList RowNames() const
    {
        // Names come in model order, so comparing this list also checks the order of the rows.
        QStringList names;
        for (int i = 0; i < model.Count(); ++i)
            names << model.DisplayNameAt(i);
        return names;
    }
    // Rows as paths relative to the temporary folder, sorted (a walk follows the system's order).
    std::set<std::string> RelativeRows() const
    {
        // dir.path() ends in "/", so cutting its length turns "<folder>/sub/g.tif" into
        // "sub/g.tif". A set hides a path listed twice; tests that care about duplicates also
        // check the count.
        std::set<std::string> rows;
        for (const std::string& path : model.NativePaths())
            rows.insert(path.substr(dir.path().size()));
        return rows;
    }
    void Select(const QStringList& names)
    {
        // Sets only what the host will report; nothing is added until the test calls
        // OnAddFilePressed. Names are bare, and the page joins them to the base folder.
        host.base = Folder();
        host.selected = names;
    }
    QModelIndexList Rows(std::initializer_list<int> rows) const
    {
        // The order given is kept, so a test can hand the page a selection that is not sorted by
        // row.
        QModelIndexList indexes;
        for (int r : rows)
            indexes << model.index(r, 0);
        return indexes;
    }
};

QString Decimal(const char* whole, const char* fraction)
{
    // Sizes are shown with the system's decimal sign, so Decimal("1", "56") is "1.56" on one
    // machine and "1,56" on another.
    return QString::fromLatin1(whole) + QLocale::system().decimalPoint() + QString::fromLatin1(fraction);
}

// ---- adding the file list's selection ----

struct SelectionCase
{
    WorkMode mode;
    // In the order selected, since it is compared with RowNames().
    QStringList expected;
};

TEST_F(WorkListTest, AddSelectedAppliesTheModeRules)
{
    const QStringList all { "a.txt", "B.AS1", "c.as1", "d.QLP", "e.qld", "f.AS2", "g.As2" };
    for (const QString& name : all)
        Make(name.toStdString());
    const SelectionCase cases[] = {
        // Enciphered kinds are skipped in any case; ".AS1"/".AS2" refused only in exactly these letters.
        { WorkMode::Encrypt, { "a.txt", "c.as1", "g.As2" } },
        { WorkMode::Wipe, all },
        { WorkMode::Decrypt, all },
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(int(c.mode));
        // Without this the rows of the case before would still be listed, the new ones would be
        // skipped as duplicates, and the order would no longer match.
        page.ClearWorkList();
        host.mode = c.mode;
        Select(all);
        page.OnAddFilePressed();
        EXPECT_EQ(RowNames(), c.expected);
        EXPECT_EQ(host.panel[0], QString::number(c.expected.size()) + " File(s)");
        EXPECT_TRUE(host.buttonsVisible);
        // The focus goes back to the file list as the last step of the click.
        EXPECT_EQ(host.log.last(), "focus");
    }
}

TEST_F(WorkListTest, AddSelectedSkipsDuplicates)
{
    for (const char* name : { "one.txt", "two.txt", "three.txt" })
        Make(name, 100);
    Select({ "one.txt" });
    page.OnAddFilePressed();
    page.OnAddFilePressed();
    ASSERT_EQ(model.Count(), 1);

    Select({ "one.txt", "two.txt", "three.txt" });
    page.OnAddFilePressed();
    EXPECT_EQ(RowNames(), (QStringList { "one.txt", "two.txt", "three.txt" }));
    // Three files of 100 bytes: one.txt is counted once although it was offered three times.
    EXPECT_EQ(model.WorkListTotal(), 300);

    // A base folder given with its trailing "/" builds the same path text.
    host.base = Folder() + "/";
    // If the base were simply joined with another "/", the path would read "//two.txt" at its end,
    // pass as new and make a fourth row.
    host.selected = QStringList { "two.txt" };
    page.OnAddFilePressed();
    EXPECT_EQ(model.Count(), 3);
}

TEST_F(WorkListTest, AddSelectedWritesTheTotals)
{
    Make("first.bin", 1000);
    Make("second.bin", 600);
    Select({ "first.bin", "second.bin" });
    page.OnAddFilePressed();
    EXPECT_EQ(host.panel[0], "2 File(s)");
    // 1000 + 600 = 1600 bytes, and 1600 / 1024 = 1.5625, shown with two decimals as 1.56.
    EXPECT_EQ(host.panel[1], Decimal("1", "56") + " KByte");
    // Adding a selection leaves panel 2 empty, whereas AddWorkEntry leaves the path it added
    // there.
    EXPECT_EQ(host.panel[2], "");
    // The list is frozen before anything else changes and must be thawed again, or the view would
    // stay without updates.
    EXPECT_EQ(host.log.first(), "freeze");
    EXPECT_TRUE(host.log.contains("thaw"));
}

// A press with nothing selected still writes the totals. The log is searched rather than the flag,
// so showing the buttons and hiding them again would fail too.
TEST_F(WorkListTest, AddingNothingToAnEmptyListKeepsTheButtonsHidden)
{
    Select({});
    page.OnAddFilePressed();
    EXPECT_EQ(host.panel[0], "0 File(s)");
    EXPECT_EQ(host.panel[1], "0 Byte(s)");
    EXPECT_FALSE(host.log.contains("buttons:1"));
}

// ---- one row ----

TEST_F(WorkListTest, AddWorkEntryFillsTheRow)
{
    Make("small.txt", 1);
    Make("big.dat", 2048);
    MakeFolder("folder");
    // The file's own time is read from the system, so the expected text for the Modified column
    // does not depend on when the test runs.
    struct stat st;
    ASSERT_EQ(::stat((dir / "big.dat").c_str(), &st), 0);

    // Takes a whole path, not a name with a base folder, and leaves that path in panel 2.
    page.AddWorkEntry(Folder() + "/small.txt");
    EXPECT_EQ(host.panel[2], Folder() + "/small.txt");
    page.AddWorkEntry(Folder() + "/big.dat");
    page.AddWorkEntry(Folder() + "/folder");
    page.AddWorkEntry(Folder() + "/missing.txt");

    // The shown size and the real one are kept apart: one byte reads "1 KB" in its column, while
    // SizeRole still gives 1. A folder has no size text at all.
    struct Expected
    {
        const char* name;
        const char* sizeText;
        const char* kind;
        qint64 size;
    };
    // A path that does not exist still gets a row, as a file of size 0; it is neither refused nor
    // reported here.
    const Expected rows[] = {
        { "small.txt", "1 KB", "file", 1 },
        { "big.dat", "2 KB", "file", 2048 },
        { "folder", "", "dir", 0 },
        { "missing.txt", "0 KB", "file", 0 },
    };
    // Stops the test if rows are lacking, since the loop below reads rows 0 to 3 by index.
    ASSERT_EQ(model.rowCount(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(model.DisplayNameAt(i), rows[i].name);
        EXPECT_EQ(model.data(model.index(i, WorkListModel::SizeColumn)).toString(), rows[i].sizeText);
        EXPECT_EQ(model.data(model.index(i, 0), WorkListModel::KindRole).toString(), rows[i].kind);
        EXPECT_EQ(model.data(model.index(i, WorkListModel::PathColumn)).toString(), Folder() + "/" + rows[i].name);
        EXPECT_EQ(model.data(model.index(i, 0), WorkListModel::SizeRole).toLongLong(), rows[i].size);
    }
    // The nanoseconds are passed on as well, so the formatter gets the same time as the file
    // system holds.
    EXPECT_EQ(model.data(model.index(1, WorkListModel::ModifiedColumn)).toString().toStdString(),
              FormatFileTime({ st.st_mtim.tv_sec, st.st_mtim.tv_nsec }));
    // No time could be read for missing.txt, so its column stays empty instead of showing a date
    // made from zero.
    EXPECT_EQ(model.data(model.index(3, WorkListModel::ModifiedColumn)).toString(), "");
    EXPECT_EQ(model.WorkListTotal(), 1 + 2048);
    EXPECT_EQ(host.panel[0], "4 File(s)");
    // The total is 2049 bytes, a little over 2 * 1024; to two decimals that is 2.00, written
    // without the zeros.
    EXPECT_EQ(host.panel[1], "2 KByte");
    EXPECT_EQ(host.panel[2], Folder() + "/missing.txt");
    // AddWorkEntry itself never shows buttons nor tests for duplicates.
    EXPECT_FALSE(host.log.contains("buttons:1"));
    page.AddWorkEntry(Folder() + "/small.txt");
    // small.txt was listed already and is now there twice, so callers that want single rows must
    // check before they call this.
    EXPECT_EQ(model.Count(), 5);
}

// FileTimeText must give the same text as FormatFileTime although it may reuse earlier work. The
// times are picked so that a text kept for one minute or one offset would be wrong for the next.
TEST_F(WorkListTest, TimeTextsAgreeWithTheFormatterAcrossZones)
{
    // A null array means the variable was not set, an empty one that it was set to nothing; the
    // end of the test needs the difference.
    const QByteArray oldZone = qgetenv("TZ");
    // Kolkata and St. John's are not a whole number of hours from UTC, so there the minutes shift
    // as well as the hours.
    for (const char* zone : { "UTC", "Europe/Berlin", "Asia/Kolkata", "America/St_Johns" }) {
        SCOPED_TRACE(zone);
        // Changing the variable is not enough by itself; tzset, called next, makes the C library
        // take up the new zone.
        qputenv("TZ", zone);
        ::tzset();
        page.ClearWorkList(); // the page keeps texts only while the zone stays as it is
        // Same minute with other seconds, the next minute, both sides of a daylight saving change in
        // Berlin (31 March 2024, 01:00 UTC) and of the repeated autumn hour (27 October 2024), and the same
        // UTC minute in January and in July, under winter and summer offsets.
        const std::int64_t times[] = { 1711846740, 1711846799, 1711846800, 1711846860,   1729990740, 1729990800,
                                       1729994340, 1729994400, 0,          -86400 * 365, 1705322040, 1721046840 };
        // In Berlin 1711846799 is 01:59:59 and 1711846800, one second later, is 03:00. In autumn
        // 1729990740 and 1729994340 both read 02:59, an hour apart. Zero and the negative value
        // cover 1970 and the year before.
        for (std::int64_t t : times) {
            SCOPED_TRACE(t);
            EXPECT_EQ(page.FileTimeText({ t, 0 }).toStdString(), FormatFileTime({ t, 0 }));
        }
    }
    // The variable belongs to the whole process, so it is put back for the tests that run later:
    // removed if it was not set, else given its old value.
    if (oldZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    ::tzset();
}

TEST_F(WorkListTest, ColumnCaptions)
{
    // The padding spaces are part of the captions and are compared exactly.
    const QString captions[] = { "Name          ", "      Size", "Modified      ", "Full Path Name" };
    ASSERT_EQ(model.columnCount(), 4);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), captions[c]);
    Make("x.txt");
    page.AddWorkEntry(Folder() + "/x.txt");
    // The role also carries vertical alignment bits; the mask leaves only the horizontal ones to
    // compare.
    EXPECT_EQ(model.data(model.index(0, 1), Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
              int(Qt::AlignRight));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
              int(Qt::AlignRight));
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
}

// ---- adding a whole folder ----

struct WalkCase
{
    const char* name;
    WorkMode mode;
    // The filter's shown text, not its mask; the page works out from it which files the walk
    // takes.
    const char* filter;
    int answer;
    // Relative paths in a set, since the order of a walk is not fixed.
    std::set<std::string> expected;
};

// Each case clears the list, sets mode, filter and answer, and presses the folder button on the
// same tree. It then checks the rows and the order in which the window was changed.
TEST_F(WorkListTest, AddAllWalksAsAsked)
{
    // Endings appear in both cases, so the cases show that "*.tif" also takes c.TIF and that e.qld
    // counts as enciphered just as d.QLP does.
    for (const char* name : { "a.JPG", "b.tif", "c.TIF", ".hidden.txt", "d.QLP", "e.qld", "f.txt" })
        Make(name);
    MakeFolder("sub");
    Make("sub/g.tif");
    Make("sub/h.txt");
    MakeFolder("sub/deeper");
    // Two levels down, so finding it in the Decrypt case proves that the walk goes deeper than the
    // first sub-folder.
    Make("sub/deeper/i.QLP");
    // A hidden file is taken but a hidden folder is not entered: .hidden.txt is expected in
    // several cases, .secret/j.tif in none.
    MakeFolder(".secret");
    Make(".secret/j.tif");

    // The filter narrows Encrypt and Wipe but not Decrypt, which goes by the enciphered endings
    // alone. A filter text the page does not know matches no file, rather than all of them.
    const WalkCase cases[] = {
        { "this folder",
          WorkMode::Encrypt,
          "All Files (*.*)",
          2,
          { "a.JPG", "b.tif", "c.TIF", ".hidden.txt", "f.txt" } },
        { "with sub-folders",
          WorkMode::Encrypt,
          "All Files (*.*)",
          1,
          { "a.JPG", "b.tif", "c.TIF", ".hidden.txt", "f.txt", "sub/g.tif", "sub/h.txt" } },
        { "tiff filter", WorkMode::Encrypt, "TIFF (*.tif)", 1, { "b.tif", "c.TIF", "sub/g.tif" } },
        { "decrypt ignores the filter",
          WorkMode::Decrypt,
          "TIFF (*.tif)",
          1,
          { "d.QLP", "e.qld", "sub/deeper/i.QLP" } },
        { "wipe takes enciphered files",
          WorkMode::Wipe,
          "All Files (*.*)",
          2,
          { "a.JPG", "b.tif", "c.TIF", ".hidden.txt", "d.QLP", "e.qld", "f.txt" } },
        { "wipe with an unknown filter takes nothing", WorkMode::Wipe, "Something else", 1, {} },
        { "cancel", WorkMode::Encrypt, "All Files (*.*)", 0, {} },
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        page.ClearWorkList();
        // Emptied after the list is cleared, so that the question is the first entry and the
        // positions below count from it.
        host.log.clear();
        // Marker texts: after a cancel they must still stand, which shows that the panels were not
        // written at all.
        host.panel[0] = host.panel[1] = "untouched";
        host.mode = c.mode;
        host.filter = c.filter;
        host.answer = c.answer;
        host.base = Folder();
        page.OnAddFolderPressed();
        EXPECT_EQ(RelativeRows(), c.expected);
        ASSERT_FALSE(host.log.isEmpty());
        EXPECT_EQ(host.log.first(), "ask:Include Sub-Directories ?");
        if (c.answer == 0) {
            // On cancel the question is the only entry: no freeze, no status text, no focus
            // change.
            EXPECT_EQ(host.log.size(), 1);
            EXPECT_EQ(host.panel[0], "untouched");
            continue;
        }
        // Entry 0 is the question. The list is frozen and the window repainted before the busy
        // state starts, so the user sees the message while the walk runs.
        EXPECT_EQ(host.log.mid(1, 4),
                  (QStringList { "freeze", "repaint", "status0:Browsing Directories...", "busy:1" }));
        // The log's tail is built up and compared as a whole. For "this folder" it holds
        // "buttons:1" and "status0:5 File(s)"; with no rows found, the buttons entry must be
        // absent.
        QStringList ending { "busy:0" };
        if (!c.expected.empty())
            ending << "buttons:1";
        // The count comes from the expected set, so a file listed twice, which RelativeRows()
        // would hide, fails here.
        ending << "thaw" << QStringLiteral("status0:%1 File(s)").arg(c.expected.size())
               << "status1:" + QString::fromStdString(FormatSize(model.WorkListTotal())) << "status2:"
               << "focus";
        EXPECT_EQ(host.log.mid(host.log.size() - ending.size()), ending);
    }
}

// The two ways of adding must build the same path text, or the walk would not recognise p.txt as
// listed.
TEST_F(WorkListTest, SelectionAndWalkOfTheSameFolderGiveOneRowEach)
{
    Make("p.txt");
    Make("q.txt");
    Select({ "p.txt" });
    page.OnAddFilePressed();
    host.answer = 2;
    page.OnAddFolderPressed();
    EXPECT_EQ(RelativeRows(), (std::set<std::string> { "p.txt", "q.txt" }));
    // The set above cannot show a repeated p.txt; the count can.
    EXPECT_EQ(model.Count(), 2);
}

// A folder that cannot be read must not end the click early: the totals are still written and the
// focus still returns.
TEST_F(WorkListTest, UnreadableOrMissingBaseFolderStillEndsTheClick)
{
    host.base = Folder() + "/does-not-exist";
    host.answer = 1;
    page.OnAddFolderPressed();
    EXPECT_EQ(model.Count(), 0);
    EXPECT_EQ(host.panel[0], "0 File(s)");
    EXPECT_EQ(host.log.last(), "focus");
    EXPECT_FALSE(host.log.contains("buttons:1"));
}

// ---- what a walk or a drop leaves out ----

// The boxes the host was asked to show.
QStringList InfoBoxes(const QStringList& log)
{
    // Picks the entries ShowInformation wrote, in the order shown, with their "infoN:" prefix left
    // on.
    QStringList boxes;
    for (const QString& entry : log)
        if (entry.startsWith("info"))
            boxes << entry;
    return boxes;
}

// A box's lines after its heading, in any order (a walk follows the system's order).
std::set<QString> BoxLines(const QString& box)
{
    // The split always yields at least one part, so takeFirst has something to take. The checks
    // are EXPECT because ASSERT cannot be used in a function that returns a value.
    QStringList lines = box.split('\n');
    EXPECT_EQ(lines.takeFirst(), "info0:Not added to the work list:");
    const std::set<QString> distinct(lines.begin(), lines.end());
    // Building the set drops repeated lines without notice, so its size is compared with the
    // list's.
    EXPECT_EQ(distinct.size(), std::size_t(lines.size())) << "an entry was named twice";
    return distinct;
}

// The mode stays at Encrypt throughout. Pipes, links and unreadable folders are named in the box;
// what the mode or the walk's own rules leave out, such as b.QLD and the folder .dot, is not.
TEST_F(WorkListTest, AddAllShowsOneBoxOfWhatItSkipped)
{
    Make("a.txt");
    Make("b.QLD");
    MakeFolder("sub");
    Make("sub/c.txt");
    MakeFolder(".dot");
    MakeFolder("sub/clean");
    Make("sub/clean/x.txt");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // A walk names this pipe although Encrypt would refuse its ending. A drop differs: there the
    // mode's rule comes first and such a pipe goes unmentioned.
    ASSERT_EQ(::mkfifo((dir / "sub/pipe.QLD").c_str(), 0600), 0);
    // The target is relative to the link's own folder, so the link leads to a.txt, a regular file,
    // and is still skipped.
    ASSERT_EQ(::symlink("a.txt", (dir / "link").c_str()), 0);
    const QString f = Folder();
    const struct
    {
        const char* name;
        const char* base; // below the test folder
        int answer; // 1 with sub-folders, 2 without
        std::set<QString> lines; // empty: no box at all
    } cases[] = {
        { "this folder",
          "",
          2,
          { f + "/pipe: not a regular file (named pipe)", f + "/link: symbolic link, not followed" } },
        { "with sub-folders",
          "",
          1,
          { f + "/pipe: not a regular file (named pipe)", f + "/link: symbolic link, not followed",
            f + "/sub/pipe.QLD: not a regular file (named pipe)" } },
        { "missing folder", "/absent", 1, { f + "/absent: cannot read the folder: No such file or directory" } },
        { "nothing skipped", "/sub/clean", 1, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page.ClearWorkList();
        host.log.clear();
        host.answer = c.answer;
        host.base = f + c.base;
        page.OnAddFolderPressed();
        const QStringList boxes = InfoBoxes(host.log);
        // Only x.txt lies in sub/clean, so one row and no box.
        if (c.lines.empty()) {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
            EXPECT_EQ(model.Count(), 1);
            continue;
        }
        // Also guards the use of boxes[0] below.
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(BoxLines(boxes[0]), c.lines);
        // Shown once the list and its panels are complete, before the focus goes back to the file list.
        EXPECT_EQ(host.log.mid(host.log.size() - 2), (QStringList { boxes[0], "focus" }));
    }
}

// At most twenty entries are named. With 20 there is no closing line; with 21 the last line is
// "and 1 more", and with 57 it is "and 37 more".
TEST_F(WorkListTest, SkippedSummaryNamesTheFirstTwentyAndCountsTheRest)
{
    const struct
    {
        int entries;
        int linesShown;
        const char* more; // the last line when some are not shown
    } cases[] = { { 1, 1, nullptr }, { 20, 20, nullptr }, { 21, 20, "and 1 more" }, { 57, 20, "and 37 more" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        std::vector<SkippedEntry> skipped;
        for (int i = 0; i < c.entries; ++i)
            skipped.push_back({ "/d/f" + std::to_string(i), "reason " + std::to_string(i) });
        QStringList lines = WorkListPage::SkippedSummary(skipped).split('\n');
        // The heading, the named entries and perhaps the closing line: 1 + 20 + 1 = 22 lines for
        // 21 entries.
        ASSERT_EQ(lines.size(), 1 + c.linesShown + (c.more ? 1 : 0));
        EXPECT_EQ(lines.first(), "Not added to the work list:");
        // Both "%1" in the pattern are filled by the one arg call, so entry 3 reads "/d/f3: reason
        // 3".
        for (int i = 0; i < c.linesShown; ++i)
            EXPECT_EQ(lines[1 + i], QStringLiteral("/d/f%1: reason %1").arg(i));
        if (c.more)
            EXPECT_EQ(lines.last(), c.more);
    }
    // A name that is not UTF-8 is shown as the file list shows it.
    const std::string odd = "/d/caf\xe9";
    EXPECT_EQ(WorkListPage::SkippedSummary({ { odd, "r" } }).split('\n').at(1), FromNativePath(odd) + ": r");
}

// The same ten paths are dropped in each mode. The mode's rule is applied to the name first; only
// what passes it and is a link, pipe or device is then named in the box.
TEST_F(WorkListTest, DropAddsTheModesFilesAndNamesPipesSocketsAndDevicesInOneBox)
{
    Make("plain.txt");
    Make("sealed.QLD");
    MakeFolder("folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe.QLD").c_str(), 0600), 0);
    ASSERT_EQ(::symlink((dir / "plain.txt").c_str(), (dir / "link.txt").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "sealed.QLD").c_str(), (dir / "link.QLD").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "folder").c_str(), (dir / "linkdir").c_str()), 0);
    const QString f = Folder();
    // The order matters for the rows: they must come out as dropped, with the refused paths simply
    // left out.
    const QStringList dropped { f + "/plain.txt",   f + "/pipe", f + "/sealed.QLD", f + "/pipe.QLD", f + "/folder",
                                f + "/missing.txt", "/dev/null", f + "/link.txt",   f + "/link.QLD", f + "/linkdir" };
    const QString linkLine = f + "/link.txt: symbolic link, not followed";
    const QString linkQldLine = f + "/link.QLD: symbolic link, not followed";
    const QString linkDirLine = f + "/linkdir: symbolic link, not followed";
    const QString pipeLine = f + "/pipe: not a regular file (named pipe)";
    const QString pipeQldLine = f + "/pipe.QLD: not a regular file (named pipe)";
    const QString deviceLine = "/dev/null: not a regular file (device)";
    const struct
    {
        WorkMode mode;
        // A dropped folder becomes one row and is not walked. missing.txt also becomes a row in
        // Encrypt and Wipe, unlike in AddGivenPaths, which reports it as not found.
        QStringList rows; // names, in the order dropped
        std::set<QString> lines;
    } cases[] = {
        // A pipe refused by the mode's rule anyway is not named.
        { WorkMode::Encrypt,
          { "plain.txt", "folder", "missing.txt" },
          { pipeLine, deviceLine, linkLine, linkDirLine } },
        { WorkMode::Decrypt, { "sealed.QLD" }, { pipeQldLine, linkQldLine } },
        { WorkMode::Wipe,
          { "plain.txt", "sealed.QLD", "folder", "missing.txt" },
          { pipeLine, pipeQldLine, deviceLine, linkLine, linkQldLine, linkDirLine } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        page.ClearWorkList();
        host.log.clear();
        host.mode = c.mode;
        // The page takes native bytes here, not QStrings, hence the conversion.
        page.AddDroppedFiles(Native(dropped));
        EXPECT_EQ(RowNames(), c.rows);
        const QStringList boxes = InfoBoxes(host.log);
        ASSERT_EQ(boxes.size(), 1) << "one box for the whole drop";
        EXPECT_EQ(BoxLines(boxes[0]), c.lines);
        EXPECT_TRUE(host.buttonsVisible);
        EXPECT_EQ(host.log.last(), "focus");
        // npos means that no chosen folder goes with the row, which holds for dropped paths.
        for (const WorkItem& item : model.WorkItems())
            EXPECT_EQ(item.trusted, std::string::npos) << item.path;
    }
    page.ClearWorkList();
    host.log.clear();
    // A drop with nothing to report must not open an empty box.
    page.AddDroppedFiles(Native({ f + "/plain.txt" }));
    EXPECT_TRUE(InfoBoxes(host.log).isEmpty());
}

// AddGivenPaths differs from a drop: folders are walked after one question, and a file given by
// name but refused by the mode is named in the box with the reason.
TEST_F(WorkListTest, GivenPathsJoinAsTheModeTakesThemFoldersWalkedAndTheRestNamed)
{
    Make("a.jpg");
    Make("notes.txt");
    Make("sealed.QLP");
    MakeFolder("album");
    Make("album/b.jpg");
    Make("album/c.qld");
    MakeFolder("album/sub");
    Make("album/sub/d.txt");
    MakeFolder("album/.hidden");
    Make("album/.hidden/e.jpg");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(::symlink((dir / "a.jpg").c_str(), (dir / "link.jpg").c_str()), 0);
    const QString f = Folder();
    // a.jpg stands first and last. It must give one row, and in Decrypt, where it is refused, one
    // line and not two.
    const QStringList given { f + "/a.jpg",       f + "/notes.txt", f + "/sealed.QLP", f + "/album",
                              f + "/missing.txt", f + "/link.jpg",  f + "/pipe",       f + "/a.jpg" };
    // Only files given by name get such a line. In Encrypt album/c.qld, met on the walk, is passed
    // over silently.
    const QString sealedLine = f + "/sealed.QLP: enciphered already";
    const QString plainLines[] = { f + "/a.jpg: not an enciphered file (.QLP or .QLD)",
                                   f + "/notes.txt: not an enciphered file (.QLP or .QLD)" };
    // These lines do not depend on the mode, the answer or the filter, so each case expects them.
    const std::set<QString> always { f + "/missing.txt: not found", f + "/link.jpg: symbolic link, not followed",
                                     f + "/pipe: not a regular file (named pipe)" };
    // Takes the set by value and returns the copy with the lines added, so "always" itself stays
    // as it is for the next case.
    auto with = [&](std::set<QString> lines, std::initializer_list<QString> more) {
        lines.insert(more);
        return lines;
    };
    const struct
    {
        WorkMode mode;
        int answer; // to "Include Sub-Directories ?"
        const char* filter;
        // A vector, not a set: files given ahead of the folder must also be listed ahead of its
        // contents.
        std::vector<std::string> rows; // relative to the folder, in the order added
        std::set<QString> lines;
    } cases[] = {
        { WorkMode::Encrypt,
          1,
          "All Files (*.*)",
          { "a.jpg", "notes.txt", "album/b.jpg", "album/sub/d.txt" },
          with(always, { sealedLine }) },
        { WorkMode::Encrypt,
          2,
          "All Files (*.*)",
          { "a.jpg", "notes.txt", "album/b.jpg" },
          with(always, { sealedLine }) },
        // Cancel: the folder is left out as the user chose; the files still join.
        { WorkMode::Encrypt, 0, "All Files (*.*)", { "a.jpg", "notes.txt" }, with(always, { sealedLine }) },
        // The walk takes what the filter shows, as the folder's button does; a file given by name is taken.
        { WorkMode::Encrypt, 1, "JPEG (*.jpg)", { "a.jpg", "notes.txt", "album/b.jpg" }, with(always, { sealedLine }) },
        { WorkMode::Decrypt,
          1,
          "EnCrypted Files(*.QLP,*.QLD)",
          { "sealed.QLP", "album/c.qld" },
          with(always, { plainLines[0], plainLines[1] }) },
        { WorkMode::Wipe,
          1,
          "All Files (*.*)",
          { "a.jpg", "notes.txt", "sealed.QLP", "album/b.jpg", "album/c.qld", "album/sub/d.txt" },
          always },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.mode)) + " answer " + std::to_string(c.answer) + " " + c.filter);
        page.ClearWorkList();
        host.log.clear();
        // Reset so that the check below proves this case showed the buttons, not the one before.
        host.buttonsVisible = false;
        host.mode = c.mode;
        host.answer = c.answer;
        host.filter = QString::fromLatin1(c.filter);
        // A new spy for each case, so the count belongs to this one call.
        QSignalSpy idle(&page, &WorkListPage::becameIdle);
        page.AddGivenPaths(Native(given));
        std::vector<std::string> rows;
        for (const std::string& path : model.NativePaths())
            rows.push_back(path.substr(dir.path().size()));
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(host.log.count("ask:Include Sub-Directories ?"), 1) << "one question for all the folders";
        // indexOf gives -1 for an absent entry, which would pass as "earlier"; the count checked
        // just before rules that out.
        EXPECT_LT(host.log.indexOf("ask:Include Sub-Directories ?"), host.log.indexOf("freeze"))
            << "asked before any row is added";
        const QStringList boxes = InfoBoxes(host.log);
        ASSERT_EQ(boxes.size(), 1) << "one box for all that was left out";
        EXPECT_EQ(BoxLines(boxes[0]), c.lines);
        EXPECT_TRUE(host.buttonsVisible);
        EXPECT_EQ(host.panel[0], QString::number(c.rows.size()) + " File(s)");
        // Unlike after AddWorkEntry, no path is left in panel 2.
        EXPECT_EQ(host.panel[2], QString());
        EXPECT_EQ(host.log.last(), "focus");
        // The signal comes exactly once per call, also when the user cancels the walk.
        EXPECT_EQ(idle.count(), 1);
        // A walked file trusts the folder given; a file given by name only its own folder.
        for (const WorkItem& item : model.WorkItems()) {
            const bool walked = item.path.find("/album/") != std::string::npos;
            // For walked files the value is the length of the path up to and including "album/".
            // That holds for album/sub/d.txt too: the folder given counts, not the sub-folder the
            // file lies in.
            EXPECT_EQ(item.trusted, walked ? (dir / "album/").size() : std::string::npos) << item.path;
        }
    }

    // Files only: no question; what is listed already stays one row; nothing left out, no box.
    page.ClearWorkList();
    host.mode = WorkMode::Encrypt;
    host.filter = QStringLiteral("All Files (*.*)");
    page.AddGivenPaths(Native({ f + "/a.jpg" }));
    // Emptied after the first call, so the checks below concern only the second, in which a.jpg is
    // already listed.
    host.log.clear();
    page.AddGivenPaths(Native({ f + "/a.jpg", f + "/notes.txt" }));
    EXPECT_EQ(RowNames(), (QStringList { "a.jpg", "notes.txt" }));
    EXPECT_EQ(host.log.filter("ask:").size(), 0);
    // A path skipped because it is listed already is not reported.
    EXPECT_TRUE(InfoBoxes(host.log).isEmpty());
}

// Item.trusted is a prefix length into the item's path. A folder walk sets it to the chosen
// folder's length, and the other ways of adding leave it at npos.
TEST_F(WorkListTest, WalkedRowsTrustTheFolderTheUserChoseAndOthersTheirOwn)
{
    Make("a.txt");
    MakeFolder("sub");
    Make("sub/b.txt");
    Make("c.txt");
    host.answer = 1;
    // Both spellings of the base must give the same prefix, with exactly one "/" at its end.
    for (const QString& base : { Folder(), Folder() + "/" }) {
        SCOPED_TRACE(base.toStdString());
        page.ClearWorkList();
        host.base = base;
        page.OnAddFolderPressed();
        const std::vector<WorkItem> items = model.WorkItems();
        ASSERT_EQ(items.size(), 3u);
        for (const WorkItem& item : items) {
            EXPECT_EQ(item.trusted, dir.path().size()) << item.path;
            // For sub/b.txt too the prefix ends at the chosen folder, before "sub/".
            EXPECT_EQ(item.path.substr(0, item.trusted), dir.path());
        }
    }
    page.ClearWorkList();
    Select({ "a.txt" });
    page.OnAddFilePressed();
    page.AddWorkEntry(Folder() + "/c.txt");
    // host.base is set for the selection, yet a file picked by name still does not take that
    // folder as its prefix.
    for (const WorkItem& item : model.WorkItems())
        EXPECT_EQ(item.trusted, std::string::npos) << item.path;
    EXPECT_EQ(model.WorkItems().size(), 2u);
}

// Three folders of 1500 files with 3 bytes each give 4500 rows and 13500 bytes. The signals must
// be few and yet describe every row exactly once.
TEST_F(WorkListTest, LargeWalkKeepsViewAndModelInStep)
{
    // More rows than one batch, with a view attached that counts what it is told.
    for (int f = 0; f < 3; ++f) {
        MakeFolder("d" + std::to_string(f));
        for (int i = 0; i < 1500; ++i)
            Make("d" + std::to_string(f) + "/file" + std::to_string(i) + ".txt", 3);
    }
    // Local to the test, so the view is gone before the fixture destroys the model it shows.
    QTreeView view;
    view.setModel(&model);
    // Attached before the walk, as a spy records only signals sent after it was made.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    host.base = Folder();
    host.answer = 1;
    page.OnAddFolderPressed();
    EXPECT_EQ(model.Count(), 4500);
    EXPECT_EQ(model.rowCount(), 4500);
    EXPECT_EQ(view.model()->rowCount(), 4500);
    EXPECT_EQ(model.WorkListTotal(), 4500 * 3);
    EXPECT_LT(inserted.count(), 4500 / 10); // told in batches, not once a row
    int told = 0;
    // The arguments are parent, first and last row. The range includes both ends, so rows 0 to 9
    // count as 9 - 0 + 1 = 10.
    for (const QList<QVariant>& call : inserted)
        told += call.at(2).toInt() - call.at(1).toInt() + 1;
    EXPECT_EQ(told, 4500);
}

// ---- names that are not UTF-8 ----

TEST_F(WorkListTest, NamesThatAreNotUtf8KeepTheirBytes)
{
    // A hex escape takes in every hex digit that follows, so "-" and "." after the two escapes
    // also serve to end them.
    const std::string odd = "caf\xe9-\xff.txt"; // Latin-1 bytes, not UTF-8
    WriteFile(dir / odd, "12345");
    widgets::FileListBox list;
    list.SetDirectory(Folder());
    ASSERT_EQ(list.count(), 1);
    list.item(0)->setSelected(true);
    host.base = Folder();
    host.selected = list.SelectedNames();
    page.OnAddFilePressed();
    ASSERT_EQ(model.Count(), 1);
    EXPECT_EQ(model.NativePaths().at(0), dir / odd);
    EXPECT_EQ(model.WorkListTotal(), 5); // the file was found under its real name
    EXPECT_EQ(ToNativePath(model.PathAt(0)), dir / odd);
    // Looking up by the QString form must find the row whose path is kept as bytes.
    EXPECT_TRUE(model.ContainsPath(model.PathAt(0)));
}

// ---- removing and clearing ----

TEST_F(WorkListTest, RemoveKeepsOrderAndRecomputesTheTotal)
{
    const int sizes[] = { 100, 200, 300, 400, 500 };
    QStringList names;
    for (int i = 0; i < 5; ++i) {
        names << QStringLiteral("f%1.txt").arg(i);
        Make(names.last().toStdString(), std::size_t(sizes[i]));
    }
    Select(names);
    page.OnAddFilePressed();
    host.log.clear();

    // Deliberately unsorted. Removing one row at a time in this order without care would shift the
    // later rows and take the wrong ones; f1 and f4 must remain, 200 + 500 = 700 bytes.
    host.selectedRows = Rows({ 3, 0, 2 });
    page.OnRemovePressed();
    EXPECT_EQ(RowNames(), (QStringList { "f1.txt", "f4.txt" }));
    EXPECT_EQ(model.WorkListTotal(), 700);
    // After a removal the panel says "Object(s)", while after adding it says "File(s)".
    EXPECT_EQ(host.panel[0], "2 Object(s)");
    EXPECT_EQ(host.panel[1], "700 Byte(s)");
    // Some rows remain, so the buttons must not be hidden, even briefly.
    EXPECT_FALSE(host.log.contains("buttons:0"));
    EXPECT_EQ(host.log.last(), "focus");

    // With nothing selected a press changes neither the rows nor the count.
    host.selectedRows = {};
    page.OnRemovePressed();
    EXPECT_EQ(model.Count(), 2);
    EXPECT_EQ(host.panel[0], "2 Object(s)");

    // The rows left have moved up, so f1 and f4 are now rows 0 and 1.
    host.selectedRows = Rows({ 0, 1 });
    page.OnRemovePressed();
    EXPECT_EQ(model.Count(), 0);
    EXPECT_EQ(host.panel[0], "0 Object(s)");
    EXPECT_EQ(host.panel[1], "0 Byte(s)");
    EXPECT_FALSE(host.buttonsVisible);
    // Removed paths may be added again.
    Select({ "f0.txt" });
    page.OnAddFilePressed();
    // The removed path must also be gone from the duplicate check, or f0.txt would be refused as
    // listed.
    EXPECT_EQ(model.Count(), 1);
}

// Every second row goes, so no two removed rows touch. Row i holds i + 1 bytes, which makes a
// wrongly kept row show in the total; the even rows add up to 1 + 3 + ... + 199 = 10000.
TEST_F(WorkListTest, RemovingManyScatteredRows)
{
    QStringList names;
    for (int i = 0; i < 200; ++i) {
        // Padded to three digits with zeros, as in n007.txt.
        names << QStringLiteral("n%1.txt").arg(i, 3, 10, QLatin1Char('0'));
        Make(names.last().toStdString(), std::size_t(i + 1));
    }
    Select(names);
    page.OnAddFilePressed();
    QModelIndexList odd;
    qint64 evenTotal = 0;
    for (int i = 0; i < 200; ++i) {
        if (i % 2)
            odd << model.index(i, 0);
        else
            evenTotal += i + 1;
    }
    host.selectedRows = odd;
    page.OnRemovePressed();
    ASSERT_EQ(model.Count(), 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(model.DisplayNameAt(i), names[2 * i]);
    EXPECT_EQ(model.WorkListTotal(), evenTotal);
    // The path lookup must follow the removal as well as the rows do.
    EXPECT_FALSE(model.ContainsPath(Folder() + "/n001.txt"));
    EXPECT_TRUE(model.ContainsPath(Folder() + "/n002.txt"));
}

// The steps give x, y, y: the selection adds only y, since x is listed, and the last AddWorkEntry
// adds y again unchecked. That makes 5000 bytes.
TEST_F(WorkListTest, ClearThenAddAgainGivesTheSameRows)
{
    Make("x.txt", 1000);
    Make("y.txt", 2000);
    page.AddWorkEntry(Folder() + "/x.txt");
    Select({ "x.txt", "y.txt" });
    page.OnAddFilePressed();
    page.AddWorkEntry(Folder() + "/y.txt"); // as a drop leaves panel 2
    const std::vector<std::string> rows = model.NativePaths();
    const qint64 total = model.WorkListTotal();

    page.OnClearPressed();
    EXPECT_EQ(model.Count(), 0);
    EXPECT_EQ(model.WorkListTotal(), 0);
    // Clearing blanks panels 0 and 1 entirely, not to "0 File(s)", and leaves the last path in
    // panel 2.
    EXPECT_EQ(host.panel[0], "");
    EXPECT_EQ(host.panel[1], "");
    EXPECT_EQ(host.panel[2], Folder() + "/y.txt");
    EXPECT_FALSE(host.buttonsVisible);
    EXPECT_EQ(host.log.last(), "focus");

    page.AddWorkEntry(Folder() + "/x.txt");
    // If clearing left y.txt in the duplicate check, it would be skipped here and only two rows
    // would result.
    page.OnAddFilePressed();
    page.AddWorkEntry(Folder() + "/y.txt");
    EXPECT_EQ(model.NativePaths(), rows);
    EXPECT_EQ(model.WorkListTotal(), total);
}

// ---- the boxes ----

struct MaskCase
{
    const char* name;
    const char* mask;
    bool matches;
};

// The whole name must match one of the patterns parted by ";". "*.*" and an empty mask also take
// names without a dot, "?" stands for exactly one character, and letter case is ignored beyond
// ASCII too.
TEST(FileListBoxMask, MatchesLikeTheOldFileBoxes)
{
    const MaskCase cases[] = {
        { "photo.jpg", "*.JPG", true },
        { "PHOTO.JPG", "*.jpg", true },
        { "photo.jpeg", "*.JPG", false },
        { "photo.jpg.txt", "*.JPG", false },
        { "README", "*.*", true },
        { "README", "*", true },
        { "README", "", true },
        { "README", "*.TXT", false },
        { "a.qld", "*.QLP;*.QLD", true },
        { "a.QLP", "*.QLP;*.QLD", true },
        { "a.QLX", "*.QLP;*.QLD", false },
        { "x.ico", "*.JPG;*.GIF;*.TIF;*.PNG;*.PCX;*.BMP;*.ICO;*.WMF", true },
        { "ab.txt", "?b.TXT", true },
        { "abc.txt", "?b.TXT", false },
        { "aXbXc", "a*b*c", true },
        { "aXbX", "a*b*c", false },
        { "\xc3\x89t\xc3\xa9.TXT", "\xc3\xa9*.txt", true },
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.mask);
        EXPECT_EQ(widgets::FileListBox::MatchesMask(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)), c.matches);
    }
}

TEST(FileListBoxRead, ListsVisibleMatchingFilesByName)
{
    TempDir dir;
    for (const char* name : { "b.jpg", "A.JPG", "c.txt", ".hidden.jpg", "noext" })
        WriteFile(dir / name, "x");
    // The folder's name fits the mask, and so does the link's below, yet neither is listed: the
    // box shows only regular files.
    ASSERT_EQ(::mkdir((dir / "folder.jpg").c_str(), 0755), 0);
    ASSERT_EQ(::symlink((dir / "b.jpg").c_str(), (dir / "link.jpg").c_str()), 0);
    const QString folder = FromNativePath(dir.path());

    widgets::FileListBox list;
    EXPECT_EQ(list.selectionMode(), QAbstractItemView::ExtendedSelection);
    list.SetDirectory(folder);
    // Captures the list by reference, so each call reads what the box holds at that moment.
    auto shown = [&list] {
        QStringList names;
        for (int i = 0; i < list.count(); ++i)
            names << list.item(i)->text();
        return names;
    };
    EXPECT_EQ(shown(), (QStringList { "A.JPG", "b.jpg", "c.txt", "noext" }));
    list.SetMask("*.JPG");
    EXPECT_EQ(shown(), (QStringList { "A.JPG", "b.jpg" }));

    // Selected from the bottom up; SelectedNames still gives the names in the order of the list.
    list.item(1)->setSelected(true);
    list.item(0)->setSelected(true);
    EXPECT_EQ(list.SelectedNames(), (QStringList { "A.JPG", "b.jpg" }));

    WriteFile(dir / "d.jpg", "x");
    list.SetMask("*.JPG"); // the same mask does not read again
    EXPECT_EQ(list.count(), 2);
    // Needed to see d.jpg, as the box does not watch the folder.
    list.Update();
    EXPECT_EQ(shown(), (QStringList { "A.JPG", "b.jpg", "d.jpg" }));
}

// Setting a filter text picks its first entry and passes the mask to the file list, but only if
// the text is new. The same text again must not undo the user's choice.
TEST(FilterComboBoxTest, SameTextKeepsTheChosenEntry)
{
    TempDir dir;
    for (const char* name : { "a.jpg", "b.txt", "c.QLP" })
        WriteFile(dir / name, "x");
    widgets::FileListBox list;
    list.SetDirectory(FromNativePath(dir.path()));
    widgets::FilterComboBox filter;
    filter.SetFileList(&list);

    filter.SetFilter(DefaultFilterText);
    ASSERT_EQ(filter.count(), 8);
    EXPECT_EQ(filter.currentText(), "All Files (*.*)");
    EXPECT_EQ(list.Mask(), "*.*");
    EXPECT_EQ(list.count(), 3);

    // Choosing an entry is enough for the list to read again with the new mask; of the three files
    // only a.jpg remains.
    filter.setCurrentIndex(2); // the user picks "JPEG (*.jpg)"
    EXPECT_EQ(filter.currentText(), "JPEG (*.jpg)");
    EXPECT_EQ(list.Mask(), "*.JPG");
    EXPECT_EQ(list.count(), 1);

    filter.SetFilter(QString::fromLatin1(DefaultFilterText).toLower()); // the same text in other letters
    EXPECT_EQ(filter.currentText(), "JPEG (*.jpg)");
    EXPECT_EQ(list.Mask(), "*.JPG");

    // In front of "|" is the text shown, after it the mask. The entries before are replaced, and
    // of the three files only c.QLP fits.
    filter.SetFilter("EnCrypted Files(*.QLP,*.QLD)|*.QLP;*.QLD");
    ASSERT_EQ(filter.count(), 1);
    EXPECT_EQ(filter.currentText(), "EnCrypted Files(*.QLP,*.QLD)");
    EXPECT_EQ(filter.Mask(), "*.QLP;*.QLD");
    EXPECT_EQ(list.Mask(), "*.QLP;*.QLD");
    EXPECT_EQ(list.count(), 1);

    // The text differs from the one now set, so the entries are built anew and the first is
    // chosen, not the JPEG entry picked earlier.
    filter.SetFilter(DefaultFilterText);
    EXPECT_EQ(filter.currentText(), "All Files (*.*)");
    EXPECT_EQ(list.count(), 3);
}

TEST(DirectoryListBoxTest, ShowsAncestorsAndVisibleSubFolders)
{
    TempDir dir;
    for (const char* name : { "beta", "Alpha", ".hidden" })
        ASSERT_EQ(::mkdir((dir / name).c_str(), 0755), 0);
    WriteFile(dir / "file.txt", "x");
    WriteFile(dir / "beta/inner.txt", "x");
    const QString folder = FromNativePath(dir.path().substr(0, dir.path().size() - 1));

    widgets::DirectoryListBox dirs;
    widgets::FileListBox files;
    dirs.SetFileList(&files);
    // Attached before the folder is set, so it counts that change, which must be announced once
    // only.
    QSignalSpy changed(&dirs, &widgets::DirectoryListBox::directoryChanged);
    dirs.SetDirectory(folder + "/"); // a trailing "/" names the same folder
    EXPECT_EQ(dirs.Directory(), folder);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(files.Directory(), folder);
    // Only file.txt: the file list leaves out the sub-folders.
    ASSERT_EQ(files.count(), 1);

    const QStringList parts = folder.split('/', Qt::SkipEmptyParts);
    // The root, one row for each part of the path, and the two visible sub-folders. For "/tmp/x"
    // that is 1 + 2 + 2 = 5; .hidden is left out.
    ASSERT_EQ(dirs.count(), 1 + parts.size() + 2);
    EXPECT_EQ(dirs.item(0)->text(), "/");
    // "/" takes row 0, so the row at parts.size() is the open folder itself, and its sub-folders
    // follow.
    EXPECT_EQ(dirs.item(parts.size())->text(), parts.last());
    EXPECT_EQ(dirs.currentItem(), dirs.item(parts.size()));
    EXPECT_EQ(dirs.item(parts.size() + 1)->text(), "Alpha");
    QListWidgetItem* beta = dirs.item(parts.size() + 2);
    EXPECT_EQ(beta->text(), "beta");
    // One level below the open folder: for "/tmp/x" the value is 3.
    EXPECT_EQ(beta->data(widgets::DirectoryListBox::LevelRole).toInt(), parts.size() + 1);

    // A double-click opens the folder; the file list follows.
    dirs.resize(300, 600);
    // The widget must be on screen before item positions are asked for and mouse events sent.
    dirs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dirs));
    // Brings the row into view, as a click outside the visible part would not reach it.
    dirs.scrollToItem(beta);
    const QPoint betaPoint = dirs.visualItemRect(beta).center();
    // Item views take their mouse events on the viewport, and visualItemRect gives positions in
    // it.
    QTest::mouseClick(dirs.viewport(), Qt::LeftButton, {}, betaPoint);
    EXPECT_EQ(dirs.Directory(), folder); // one click only selects
    QTest::mouseDClick(dirs.viewport(), Qt::LeftButton, {}, betaPoint);
    EXPECT_EQ(dirs.Directory(), folder + "/beta");
    EXPECT_EQ(files.Directory(), folder + "/beta");
    ASSERT_EQ(files.count(), 1);
    EXPECT_EQ(files.item(0)->text(), "inner.txt");

    // An ancestor takes the list back up; a path that is no folder is ignored.
    dirs.SetDirectory(folder + "/file.txt");
    // The path names a file, so the box stays where the double-click left it.
    EXPECT_EQ(dirs.Directory(), folder + "/beta");
    dirs.SetDirectory("/");
    EXPECT_EQ(dirs.Directory(), "/");
    EXPECT_EQ(dirs.item(0)->text(), "/");
    EXPECT_EQ(dirs.currentItem(), dirs.item(0));
}

TEST(DriveComboBoxTest, ChoosingAVolumeShowsItsRoot)
{
    widgets::DriveComboBox drives;
    widgets::DirectoryListBox dirs;
    drives.SetDirListBox(&dirs);
    ASSERT_GT(drives.count(), 0);
    int rootEntry = -1;
    for (int i = 0; i < drives.count(); ++i) {
        // The entry's data holds the volume's root path, so the search does not depend on the text
        // shown.
        if (drives.itemData(i).toString() == "/")
            rootEntry = i;
    }
    // Still -1 if no entry stands for "/", and then the rest could not run.
    ASSERT_GE(rootEntry, 0);
    drives.show();
    dirs.SetDirectory("/");
    EXPECT_EQ(drives.Drive(), "/");
    // Leaves the root first, so the last check can only pass if choosing the volume moved the
    // folder list.
    dirs.SetDirectory(QDir::tempPath());
    drives.setCurrentIndex(rootEntry);
    // setCurrentIndex does not send activated, which Qt keeps for choices by the user, so the test
    // sends it itself.
    emit drives.activated(rootEntry);
    EXPECT_EQ(dirs.Directory(), "/");
}

} // namespace
