// Gathering files for the work list: the folder walk, its acceptance rule and the duplicate test.
#pragma once

#include "platform/Folder.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace quillock {

enum class WorkMode { Encrypt, Decrypt, Wipe };

// The filter box's text as loaded; its pairs are "shown text|mask".
constexpr const char* DefaultFilterText
    = "All Files (*.*)|*.*|All Picture Files|*.JPG;*.GIF;*.TIF;*.PNG;*.PCX;*.BMP;*.ICO;*.WMF|JPEG (*.jpg)|*.JPG|"
      "Windows (*.bmp)|*.BMP|GIF (*.gif)|*.GIF|PCX (*.pcx)|*.PCX|TIFF (*.tif)|*.TIF|PNG (*.png)|*.PNG";

// Whether a walked file may join the work list. shownFilter is the description shown in the filter box
// (for example "All Files (*.*)").
bool FileIterator1AddFileQuery(WorkMode mode, const std::string& shownFilter, const std::string& path);

// An entry a walk or a drop did not take, with the reason in plain words.
struct SkippedEntry
{
    std::string path;
    std::string reason;
};

// Why an entry of this kind is never taken; nullptr for files and folders.
const char* SkipReason(platform::EntryKind kind);

// The order of names in a walk, as the file list shows them: letter case ignored, then by case, so that
// "a.jpg" < "B.jpg" < "b.jpg"; bytes that are not UTF-8 compare after every character, by their value.
bool NameOrderLess(std::string_view a, std::string_view b);

// Walks root (one trailing "/" removed), offering every regular file, hidden ones included, in name order
// (NameOrderLess); then, when recurse is set, walks its sub-folders in the same order, each depth first
// before the next, never one whose name begins with ".",
// and never follows a symbolic link below root (root itself is opened as named). Every sub-folder is
// opened through its parent's descriptor, so one swapped for a link while the walk runs is not entered.
// Everything else it meets and does not offer is reported to skipped: links, pipes, sockets, devices,
// folders it cannot read (root included), paths too long to name. Not reported: dot folders and, without
// recurse, sub-folders (left by design), and files the query refuses.
void WalkFolder(const std::string& root, bool recurse, const std::function<bool(const std::string& path)>& addFileQuery,
                const std::function<void(const std::string& path)>& addFile,
                const std::function<void(const SkippedEntry& entry)>& skipped);

// The length of the part of a walked path that the user named: root with one trailing "/" removed, plus
// the "/" after it.
std::size_t WalkTrustedLength(const std::string& root);

// The rows' paths, for the duplicate test: exact, case-sensitive text equality, O(1) per candidate.
// A multiset, since rows may repeat a path when added without the test.
class DuplicateIndex
{
public:
    bool Contains(const std::string& path) const { return m_paths.find(path) != m_paths.end(); }
    void Add(const std::string& path) { m_paths.insert(path); }
    void Remove(const std::string& path);
    void Clear() { m_paths.clear(); }
    std::size_t Size() const { return m_paths.size(); }

private:
    std::unordered_multiset<std::string> m_paths;
};

} // namespace quillock
