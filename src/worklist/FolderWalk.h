// Gathering files for the work list: the folder walk, its acceptance rule and the duplicate test.
#pragma once

#include <functional>
#include <string>
#include <unordered_set>

namespace quillock {

enum class WorkMode { Encrypt, Decrypt, Wipe };

// The filter box's text as loaded; its pairs are "shown text|mask".
constexpr const char* DefaultFilterText =
    "All Files (*.*)|*.*|All Picture Files|*.JPG;*.GIF;*.TIF;*.PNG;*.PCX;*.BMP;*.ICO;*.WMF|JPEG (*.jpg)|*.JPG|"
    "Windows (*.bmp)|*.BMP|GIF (*.gif)|*.GIF|PCX (*.pcx)|*.PCX|TIFF (*.tif)|*.TIF|PNG (*.png)|*.PNG";

// Whether a walked file may join the work list. shownFilter is the description shown in the filter box
// (for example "All Files (*.*)").
bool FileIterator1AddFileQuery(WorkMode mode, const std::string& shownFilter, const std::string& path);

// Walks root (one trailing "/" removed), offering every file, hidden ones included, in the system's
// order; enters sub-folders depth first when recurse is set, never one whose name begins with ".",
// and never follows a symbolic link.
void WalkFolder(const std::string& root, bool recurse,
                const std::function<bool(const std::string& path)>& addFileQuery,
                const std::function<void(const std::string& path)>& addFile);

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
