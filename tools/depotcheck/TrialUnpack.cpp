#include "TrialUnpack.h"

#include <windows.h>

#include "run/PackagePlace.h"
#include "sys/EnvCalls.h"
#include "sys/ExeProc.h"
#include "win/Handle.h"
#include "win/Utf.h"

namespace depotcheck {

namespace {

// Every file under a folder: how many, and their bytes.
void Measure(const std::string& folder, UnpackedTree& tree)
{
    WIN32_FIND_DATAW entry;
    win::FindHandle find(::FindFirstFileW(win::ToWide(folder + "\\*").c_str(), &entry));
    if (!find.IsValid())
        return;
    do {
        const std::string name = win::ToUtf8(entry.cFileName);
        if (name == "." || name == "..")
            continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            Measure(folder + "\\" + name, tree);
        } else {
            ++tree.files;
            tree.bytes += (static_cast<std::int64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
        }
    } while (::FindNextFileW(find.Get(), &entry));
}

void RemoveTree(const std::string& folder)
{
    {
        WIN32_FIND_DATAW entry;
        win::FindHandle find(::FindFirstFileW(win::ToWide(folder + "\\*").c_str(), &entry));
        if (find.IsValid()) {
            do {
                const std::string name = win::ToUtf8(entry.cFileName);
                if (name == "." || name == "..")
                    continue;
                const std::string path = folder + "\\" + name;
                ::SetFileAttributesW(win::ToWide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
                // A link to a folder goes alone, never what it leads to.
                if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                    !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                    RemoveTree(path);
                else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    ::RemoveDirectoryW(win::ToWide(path).c_str());
                else
                    ::DeleteFileW(win::ToWide(path).c_str());
            } while (::FindNextFileW(find.Get(), &entry));
        }
    }
    ::RemoveDirectoryW(win::ToWide(folder).c_str());
}

std::string MakeScratchRoot()
{
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH)
        return std::string();
    const std::string base =
        win::ToUtf8(std::wstring_view(temp, length)) + "depotcheck_" + std::to_string(::GetCurrentProcessId());
    for (int n = 0; n < 100; ++n) {
        const std::string candidate = base + "_" + std::to_string(n);
        if (::CreateDirectoryW(win::ToWide(candidate).c_str(), nullptr))
            return candidate;
    }
    return std::string();
}

} // namespace

TrialUnpacks::~TrialUnpacks()
{
    if (!m_root.empty())
        RemoveTree(m_root);
}

const UnpackedTree& TrialUnpacks::Unpack(const std::string& packagePath)
{
    auto known = m_trees.find(packagePath);
    if (known != m_trees.end())
        return known->second;

    UnpackedTree& tree = m_trees[packagePath];
    if (m_root.empty())
        m_root = MakeScratchRoot();
    if (m_root.empty())
        return tree;
    tree.folder = m_root + "\\" + std::to_string(m_trees.size());
    if (!EnvCalls::MakeFolderWithParents(tree.folder))
        return tree;
    ExeProc::ExeandWait(UnpackCommand(packagePath, tree.folder), tree.started);
    if (tree.started)
        Measure(tree.folder, tree);
    return tree;
}

} // namespace depotcheck
