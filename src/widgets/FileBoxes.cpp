#include "widgets/FileBoxes.h"

#include "widgets/FileListAccessible.h"

#include "platform/Files.h"
#include "platform/qt/NativePath.h"

#include <QDir>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QStorageInfo>
#include <QStyledItemDelegate>
#include <algorithm>
#include <vector>

namespace quillock::widgets {

namespace {

// What can change the names listed: an entry made, renamed in or away, or removed; the folder itself gone or
// its own mode changed (an entry's times or mode never change its name).
constexpr unsigned kListChanges = platform::FileWatch::Created | platform::FileWatch::MovedIn
    | platform::FileWatch::MovedOut | platform::FileWatch::Deleted | platform::FileWatch::AttributesChanged;

// Links are followed, so a link to a folder counts as one. A path that cannot be inspected, such
// as a dangling link, does not.
bool IsFolder(const std::string& nativePath)
{
    const platform::Result<platform::FileState> st = platform::Inspect(nativePath, platform::Links::Followed);
    return st && st->kind == platform::EntryKind::Folder;
}

// The entries of a folder; an unreadable folder has none to show.
std::vector<platform::FolderEntry> EntriesOf(const std::string& nativePath)
{
    const platform::Result<platform::Folder> folder = platform::Folder::TryOpen(nativePath);
    return folder ? folder->List().entries : std::vector<platform::FolderEntry>();
}

QString CurrentFolder()
{
    const std::string current = platform::CurrentFolderPath();
    // Falls back to the root so that the folder list starts with a path that is not empty.
    return current.empty() ? QStringLiteral("/") : FromNativePath(current);
}

// Orders without regard to letter case, then lets case decide between names that differ in nothing
// else, so "A.txt" comes before "a.txt". Two different names are therefore never equal in order,
// which the merge in RefreshKeepingPlace depends on.
bool NameLess(const QString& a, const QString& b)
{
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}

// A mask's pattern ("*.JPG", "photo?.png") against a name, letter case ignored, as the file boxes always
// compared. Compiled once per pattern: the list matches every name of a folder against the same few.
bool WildcardMatch(const QString& pattern, const QString& name)
{
    // One cache for each thread needs no lock. It is emptied once it has grown past 64 patterns,
    // so masks that keep changing cannot make it grow without end.
    static thread_local QHash<QString, QRegularExpression> compiled;
    auto it = compiled.constFind(pattern);
    if (it == compiled.constEnd()) {
        if (compiled.size() > 64)
            compiled.clear();
        it = compiled.insert(pattern,
                             QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                                QRegularExpression::CaseInsensitiveOption));
    }
    return it->match(name).hasMatch();
}

// A small folder picture, closed or opened, in the manner of the old folder list boxes.
QIcon FolderIcon(bool open)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor outline(128, 96, 0);
    painter.setPen(outline);
    painter.setBrush(QColor(232, 192, 64));
    QPainterPath back;
    back.moveTo(1, 3);
    back.lineTo(6, 3);
    back.lineTo(7, 4);
    back.lineTo(14, 4);
    back.lineTo(14, 13);
    back.lineTo(1, 13);
    back.closeSubpath();
    painter.drawPath(back);
    // The opened folder is the closed one's body with a lighter slanted flap over its front.
    if (open) {
        painter.setBrush(QColor(255, 232, 128));
        QPainterPath flap;
        flap.moveTo(3, 7);
        flap.lineTo(15, 7);
        flap.lineTo(13, 13);
        flap.lineTo(1, 13);
        flap.closeSubpath();
        painter.drawPath(flap);
    } else {
        painter.setPen(QColor(255, 240, 176));
        painter.drawLine(2, 6, 13, 6);
    }
    return QIcon(pixmap);
}

// Indents each folder by its depth, as the old folder list drew its tree.
class FolderDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Pixels for each level: a folder at level 3 is drawn 24 pixels to the right.
    static constexpr int Step = 8;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem shifted(option);
        shifted.rect.adjust(Step * index.data(DirectoryListBox::LevelRole).toInt(), 0, 0, 0);
        QStyledItemDelegate::paint(painter, shifted, index);
    }

    // The width grows by the same indent that paint() applies; otherwise deep entries would be cut
    // off and the list would not know to scroll sideways.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rwidth() += Step * index.data(DirectoryListBox::LevelRole).toInt();
        return size;
    }
};

} // namespace

// ---- DriveComboBox ----

DriveComboBox::DriveComboBox(QWidget* parent)
    : QComboBox(parent)
{
    RefreshVolumes();
    // The activated signal comes from the user's choice only, not from setCurrentIndex, so
    // ShowVolumeOf can change the shown volume without sending the folder list back to its root.
    connect(this, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        if (m_dirList && index >= 0)
            m_dirList->SetDirectory(itemData(index).toString());
    });
}

void DriveComboBox::RefreshVolumes()
{
    // Read before clear(), which loses the current item.
    const QString shown = Drive();
    clear();
    QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    std::sort(volumes.begin(), volumes.end(),
              [](const QStorageInfo& a, const QStorageInfo& b) { return a.rootPath() < b.rootPath(); });
    for (const QStorageInfo& volume : volumes) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        const QString root = volume.rootPath();
        const QString name = volume.name();
        // The text may carry the volume's name, as in "/media/disk  [Backup]"; the item's data is
        // the bare root, which the other methods work with.
        addItem(name.isEmpty() ? root : root + QStringLiteral("  [") + name + QLatin1Char(']'), root);
    }
    // Keeps the box usable when no volume is reported as ready.
    if (count() == 0)
        addItem(QStringLiteral("/"), QStringLiteral("/"));
    // With a folder list the volume follows its folder, otherwise the one shown before is chosen
    // again. If neither matches, the box stays on its first item.
    ShowVolumeOf(m_dirList ? m_dirList->Directory() : shown);
}

QString DriveComboBox::Drive() const
{
    return currentIndex() >= 0 ? itemData(currentIndex()).toString() : QString();
}

void DriveComboBox::SetDirListBox(DirectoryListBox* dirList)
{
    // Without this the former folder list would go on changing the volume shown here.
    if (m_dirList)
        disconnect(m_dirList, nullptr, this, nullptr);
    m_dirList = dirList;
    if (!m_dirList)
        return;
    connect(m_dirList, &DirectoryListBox::directoryChanged, this, &DriveComboBox::ShowVolumeOf);
    ShowVolumeOf(m_dirList->Directory());
}

// The volume holding a folder is the one with the longest root that the folder lies under.
void DriveComboBox::ShowVolumeOf(const QString& folder)
{
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < count(); ++i) {
        const QString root = itemData(i).toString();
        // The root must end at a path separator: with roots "/", "/media" and "/media/usb", the
        // folder "/media/usb2/x" starts with the last one but is followed by "2", so "/media" is
        // taken. The equality test comes first, which keeps at(root.size()) inside the string.
        const bool under = folder == root
            || (folder.startsWith(root) && (root.endsWith(QLatin1Char('/')) || folder.at(root.size()) == '/'));
        if (under && root.size() > bestLength) {
            best = i;
            bestLength = root.size();
        }
    }
    if (best >= 0)
        setCurrentIndex(best);
}

// ---- DirectoryListBox ----

DirectoryListBox::DirectoryListBox(QWidget* parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setItemDelegate(new FolderDelegate(this));
    connect(this, &QListWidget::itemDoubleClicked, this, &DirectoryListBox::OpenItem);
    m_directory = CurrentFolder();
    Read();
}

// Takes an absolute path or one relative to the present folder; cleanPath resolves the dots, so
// ".." from "/home/docs" gives "/home". A path that is not a folder leaves everything as it was.
void DirectoryListBox::SetDirectory(const QString& path)
{
    QString folder = path.startsWith(QLatin1Char('/')) ? path : m_directory + QLatin1Char('/') + path;
    folder = QDir::cleanPath(folder);
    if (folder.isEmpty() || !IsFolder(ToNativePath(folder)))
        return;
    const bool changed = folder != m_directory;
    m_directory = folder;
    // Read even when the folder is the same, so opening it again shows new sub-folders. The file
    // list is set before the signal goes out, so receivers find both lists on the new folder.
    Read();
    if (m_fileList)
        m_fileList->SetDirectory(m_directory);
    if (changed)
        emit directoryChanged(m_directory);
}

void DirectoryListBox::SetFileList(FileListBox* fileList)
{
    m_fileList = fileList;
    if (m_fileList)
        m_fileList->SetDirectory(m_directory);
}

void DirectoryListBox::Update()
{
    Read();
    if (m_fileList)
        m_fileList->Update();
}

// Rebuilds the list as an indented path: the root, each folder down to the current one, then its
// sub-folders one level deeper. For "/home/docs" the levels are 0, 1 and 2, and the sub-folders
// have 3.
void DirectoryListBox::Read()
{
    // Made at the first call and then shared; pixmaps need the application object, so they cannot
    // be made during static initialization.
    static const QIcon openIcon = FolderIcon(true);
    static const QIcon closedIcon = FolderIcon(false);

    clear();
    auto addEntry = [this](const QString& text, const QString& path, int level, const QIcon& icon) {
        auto* item = new QListWidgetItem(icon, text, this);
        item->setData(PathRole, path);
        item->setData(LevelRole, level);
        return item;
    };

    QListWidgetItem* current = addEntry(QStringLiteral("/"), QStringLiteral("/"), 0, openIcon);
    QString path;
    int level = 0;
    for (const QString& part : m_directory.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        current = addEntry(part, path, ++level, openIcon);
    }

    // An unreadable folder simply shows no sub-folders.
    const std::string native = ToNativePath(m_directory);
    // The call to back() needs a path that is not empty; CurrentFolder and SetDirectory see to
    // that. The root already ends in a slash and gets no second one.
    const std::string prefix = native.back() == '/' ? native : native + '/';
    QStringList names;
    for (const platform::FolderEntry& entry : EntriesOf(native)) {
        if (entry.name.empty() || entry.name[0] == '.')
            continue;
        // The listing reports a link as a link, so its target has to be looked up by full path to
        // tell whether it leads to a folder.
        if (entry.kind == platform::EntryKind::Folder
            || (entry.kind == platform::EntryKind::Link && IsFolder(prefix + entry.name)))
            names.append(FromNativePath(entry.name));
    }
    std::sort(names.begin(), names.end(), NameLess);
    const QString childPrefix = m_directory.endsWith(QLatin1Char('/')) ? m_directory : m_directory + QLatin1Char('/');
    for (const QString& name : names)
        addEntry(name, childPrefix + name, level + 1, closedIcon);

    // The current folder is selected, not its first sub-folder, so Return on a fresh list only
    // rereads it.
    setCurrentItem(current);
}

void DirectoryListBox::OpenItem(QListWidgetItem* item)
{
    // The path is taken out as a string of its own because SetDirectory rebuilds the list, which
    // deletes the item.
    if (item)
        SetDirectory(item->data(PathRole).toString());
}

void DirectoryListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OpenItem(currentItem());
        // The event stays accepted, so Return opens the folder without also pressing a dialog's
        // default button.
        return;
    }
    QListWidget::keyPressEvent(event);
}

// ---- FileListBox ----

FileListBox::FileListBox(QWidget* parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(RefreshDelayMs);
    m_pollTimer.setInterval(PollIntervalMs);
    try {
        m_watch.emplace();
        m_notifier = new QSocketNotifier(m_watch->Descriptor(), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &FileListBox::ReadWatchEvents);
    } catch (const platform::FileError&) {
        // No watch to be had: the list is still read, and brought up to date by Update.
        m_watch.reset();
    }
    connect(&m_refreshTimer, &QTimer::timeout, this, &FileListBox::RefreshKeepingPlace);
    connect(&m_pollTimer, &QTimer::timeout, this, &FileListBox::RefreshKeepingPlace);
    connect(this, &QListWidget::itemClicked, this, &FileListBox::fileChosen);
    InstallFileListAccessibility();
}

void FileListBox::ChooseRow(int row)
{
    QListWidgetItem* chosen = item(row);
    if (!chosen)
        return;
    setCurrentItem(chosen, QItemSelectionModel::ClearAndSelect);
    scrollToItem(chosen);
    emit fileChosen();
}

void FileListBox::ChooseCurrent(QListWidgetItem* item)
{
    if (!item)
        return;
    if (!item->isSelected())
        item->setSelected(true);
    emit fileChosen();
}

void FileListBox::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool activation = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    // A key held down opens its file once, as a click does.
    if (activation && event->isAutoRepeat()) {
        event->accept();
        return;
    }
    // Return and Enter choose as the view's own activation would, and are then left to the window, as the view
    // leaves them; the view's activation is not used, since a click or a double click activates too and the click
    // itself already chose the file. Space with a modifier keeps its work of selecting.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && currentItem()) {
        ChooseCurrent(currentItem());
        event->ignore();
        return;
    }
    const Qt::KeyboardModifiers held
        = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (key == Qt::Key_Space && !held && currentItem()) {
        event->accept();
        ChooseCurrent(currentItem());
        return;
    }
    QListWidget::keyPressEvent(event);
}

void FileListBox::Watch()
{
    WatchFolder();
    // Unwatched, the list is read again now and then, so that it still follows the folder.
    const bool poll = m_watchId < 0 && !m_directory.isEmpty();
    if (poll && !m_pollTimer.isActive())
        m_pollTimer.start();
    else if (!poll)
        m_pollTimer.stop();
}

void FileListBox::WatchFolder()
{
    if (!m_watch || (m_watchId >= 0 && m_watched == m_directory))
        return;
    if (m_watchId >= 0)
        m_watch->Remove(m_watchId); // its last events and its end are left unread: they carry its number
    m_watchId = -1;
    m_watched.clear();
    if (m_directory.isEmpty())
        return;
    // A folder that cannot be watched is still listed; it is tried again at the next refresh.
    if (const platform::Result<int> wd = m_watch->Add(ToNativePath(m_directory), kListChanges)) {
        m_watchId = *wd;
        m_watched = m_directory;
    }
}

void FileListBox::ReadWatchEvents()
{
    bool changed = false;
    for (const platform::FileWatch::Event& event : m_watch->Read()) {
        if (event.changes & platform::FileWatch::Overflow) {
            changed = true;
            continue;
        }
        if (event.watch != m_watchId)
            continue; // a folder shown before
        if (event.changes & platform::FileWatch::Ended) {
            m_watchId = -1; // the folder went: watched anew at the refresh if it is made again
            m_watched.clear();
        }
        // An entry's own mode or times leave the names as they are.
        if (event.changes != platform::FileWatch::AttributesChanged || event.name.empty())
            changed = true;
    }
    // A burst of changes (a thousand files copied in) starts the timer once; the rest arrive while it runs.
    if (changed && !m_refreshTimer.isActive())
        m_refreshTimer.start();
}

void FileListBox::RefreshKeepingPlace()
{
    // A folder that was removed and made again is watched anew.
    Watch();
    const QStringList names = ReadNames();
    QListWidgetItem* top = itemAt(viewport()->rect().topLeft() + QPoint(1, 1));
    const QString topName = top ? top->text() : QString();
    const int scrolled = verticalScrollBar()->value();

    // Both lists are sorted alike: walk them together, removing the names that went and inserting the
    // new ones in place, so that the remaining items (and their selection) are left untouched.
    int row = 0;
    qsizetype next = 0;
    while (row < count() || next < names.size()) {
        const QString present = row < count() ? item(row)->text() : QString();
        if (row < count() && (next == names.size() || NameLess(present, names.at(next)))) {
            delete takeItem(row);
        } else if (row < count() && present == names.at(next)) {
            ++row;
            ++next;
        } else {
            insertItem(row++, names.at(next++));
        }
    }

    const QList<QListWidgetItem*> still
        = topName.isEmpty() ? QList<QListWidgetItem*>() : findItems(topName, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!still.isEmpty())
        scrollToItem(still.first(), QAbstractItemView::PositionAtTop);
    else
        verticalScrollBar()->setValue(scrolled);
    emit refreshedFromFolder();
}

void FileListBox::SetDirectory(const QString& directory)
{
    if (directory == m_directory)
        return;
    m_directory = directory;
    m_refreshTimer.stop();
    Watch();
    Read();
}

void FileListBox::SetMask(const QString& mask)
{
    if (mask == m_mask)
        return;
    m_mask = mask;
    // The folder is unchanged, so the watcher stays as it is and only the names are filtered anew.
    Read();
}

void FileListBox::Update()
{
    Read();
}

QStringList FileListBox::SelectedNames() const
{
    QStringList names;
    for (int i = 0; i < count(); ++i) {
        if (item(i)->isSelected())
            names.append(item(i)->text());
    }
    return names;
}

// A name needs to fit just one of the patterns between semicolons: "photo.PNG" passes "*.jpg;
// *.png". A mask without any pattern, such as "" or " ; ", lets every name through.
bool FileListBox::MatchesMask(const QString& name, const QString& mask)
{
    bool anyPattern = false;
    for (const QString& piece : mask.split(QLatin1Char(';'))) {
        const QString pattern = piece.trimmed();
        if (pattern.isEmpty())
            continue;
        anyPattern = true;
        // "*.*" stands for all files, also those without a dot, which the wildcard itself would
        // refuse.
        if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*") || WildcardMatch(pattern, name))
            return true;
    }
    return !anyPattern;
}

// Starts the list afresh, which drops the selection.
void FileListBox::Read()
{
    clear();
    addItems(ReadNames());
}

QStringList FileListBox::ReadNames() const
{
    QStringList names;
    if (m_directory.isEmpty())
        return names;
    for (const platform::FolderEntry& entry : EntriesOf(ToNativePath(m_directory))) {
        // Regular files only: links are never followed by the work list, and hidden files are not listed.
        if (entry.kind != platform::EntryKind::File || entry.name.empty() || entry.name[0] == '.')
            continue;
        const QString name = FromNativePath(entry.name);
        if (MatchesMask(name, m_mask))
            names.append(name);
    }
    // The same order as in the shown list, which RefreshKeepingPlace needs for its merge.
    std::sort(names.begin(), names.end(), NameLess);
    return names;
}

// ---- FilterComboBox ----

FilterComboBox::FilterComboBox(QWidget* parent)
    : QComboBox(parent)
{
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &FilterComboBox::GiveMask);
}

// Takes captions and masks in turn, separated by bars: "Images|*.jpg;*.png|All files|*.*" gives
// two items. A last caption without a mask gets an empty one, which matches every file.
void FilterComboBox::SetFilter(const QString& filterText)
{
    if (filterText.compare(m_filter, Qt::CaseInsensitive) == 0)
        return;
    m_filter = filterText;
    {
        // Filling the box changes its index several times; with signals blocked the file list gets
        // no passing masks, only the final one from GiveMask below.
        const QSignalBlocker blocker(this);
        clear();
        const QStringList parts = filterText.split(QLatin1Char('|'));
        for (qsizetype i = 0; i < parts.size(); i += 2)
            addItem(parts.at(i), i + 1 < parts.size() ? parts.at(i + 1) : QString());
        setCurrentIndex(count() > 0 ? 0 : -1);
    }
    GiveMask();
}

QString FilterComboBox::Mask() const
{
    return currentIndex() >= 0 ? itemData(currentIndex()).toString() : QString();
}

void FilterComboBox::SetFileList(FileListBox* fileList)
{
    m_fileList = fileList;
    // The list takes on the present mask at once and does not wait for the next choice.
    GiveMask();
}

void FilterComboBox::GiveMask()
{
    // With no item chosen the file list keeps the mask it has.
    if (m_fileList && currentIndex() >= 0)
        m_fileList->SetMask(Mask());
}

} // namespace quillock::widgets
