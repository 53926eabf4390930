/*
 * Replaces the DACL of a whole folder tree, working through handles rather than full paths.
 * SetTreeDacl parses both SDDL texts, reopens the caller's folder with the access it needs and
 * hands it to a Walker. The walker lists a folder, opens each entry relative to it, goes down into
 * plain folders and sets the folder itself last. A failure on one object is recorded with its path
 * relative to the top, and the walk goes on, so the result can hold both successes and failures.
 */
#include "win/TreeSecurity.h"

#include <winternl.h>

#include <sddl.h>

#include <memory>
#include <utility>

#include "win/Handle.h"
#include "win/Ntdll.h"
#include "win/Utf.h"

namespace win {

// Every DACL in the walk is set through this pointer, so replacing it redirects them all.
SetSecurityInfoFn g_setSecurityInfo = ::SetSecurityInfo;

namespace {

// Not in every header set.
constexpr ULONG kFileOpenReparsePoint = 0x00200000;
constexpr ULONG kFileSynchronousIoNonalert = 0x00000020;

// The SDDL conversion allocates the descriptor with LocalAlloc, so LocalFree must release it.
struct LocalFreer {
    void operator()(void* memory) const { ::LocalFree(memory); }
};
using LocalDescriptor = std::unique_ptr<void, LocalFreer>;

// acl points into the memory of descriptor and is valid only as long as that lives.
struct Dacl {
    LocalDescriptor descriptor;
    PACL acl = nullptr;
};

DWORD DaclOf(const std::string& sddl, Dacl& dacl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(ToWide(sddl).c_str(), SDDL_REVISION_1, &descriptor,
                                                                nullptr))
        return ::GetLastError();
    dacl.descriptor.reset(descriptor);
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    if (!::GetSecurityDescriptorDacl(descriptor, &present, &dacl.acl, &defaulted))
        return ::GetLastError();
    // An SDDL text with no DACL part, such as "O:BA", leaves acl null. Windows takes a null DACL
    // as full access for everyone, so this is reported as an error.
    return present ? ERROR_SUCCESS : static_cast<DWORD>(ERROR_INVALID_SECURITY_DESCR);
}

struct Child {
    std::wstring name;
    bool folder = false;
    bool link = false;
};

// Keeps references to the two DACLs, which must outlive it. Each level of the recursion holds its
// folder's handle open until its children are done.
class Walker {
public:
    Walker(const Dacl& folderDacl, const Dacl& fileDacl) : m_folderDacl(folderDacl), m_fileDacl(fileDacl) {}

    // Sets the DACL on everything inside the folder, then on the folder.
    void Folder(HANDLE folder, const std::string& path)
    {
        std::vector<Child> children;
        const DWORD listed = List(folder, children);
        // Entries read before the error are still handled, and so is the folder; it may therefore
        // appear twice in the failures.
        if (listed != ERROR_SUCCESS)
            Fail(path, listed);
        for (const Child& child : children) {
            const std::string childPath = (path.empty() ? "" : path + "\\") + ToUtf8(child.name);
            // A link is opened as itself; only a plain folder is entered.
            const bool enter = child.folder && !child.link;
            Handle opened;
            const DWORD error = Open(folder, child.name, enter, opened);
            if (error != ERROR_SUCCESS) {
                Fail(childPath, error);
                continue;
            }
            // A junction has both flags set: it is not entered, but gets the folder DACL itself.
            if (enter)
                Folder(opened.Get(), childPath);
            else
                Set(opened.Get(), child.folder ? m_folderDacl : m_fileDacl, childPath);
        }
        // Last, when the children that succeeded already have protected DACLs, which the folder's
        // inheritable entries do not change.
        Set(folder, m_folderDacl, path);
    }

    // The held folder again, with the access to list it and set its DACL.
    DWORD Reopen(HANDLE held, Handle& opened) { return Open(held, std::wstring(), true, opened); }

    TreeSecurityResult result;

private:
    void Fail(const std::string& path, DWORD error) { result.failures.push_back({path, error}); }

    void Set(HANDLE object, const Dacl& dacl, const std::string& path)
    {
        // The protected flag stops entries inherited from the parent from being added to this
        // DACL.
        const DWORD error =
            g_setSecurityInfo(object, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, dacl.acl, nullptr);
        if (error == ERROR_SUCCESS)
            ++result.objects;
        else
            Fail(path, error);
    }

    // Opens `name` relative to the held parent (an empty name: the parent
    // itself), never through a link at the name.
    DWORD Open(HANDLE parent, const std::wstring& name, bool folder, Handle& opened)
    {
        // NtCreate takes a non-const string, hence the copy.
        std::wstring text = name;
        HANDLE handle = nullptr;
        // SYNCHRONIZE is required by the synchronous option below; listing rights are asked only
        // for folders to be entered.
        const ACCESS_MASK access = WRITE_DAC | READ_CONTROL | FILE_READ_ATTRIBUTES | SYNCHRONIZE |
                                   (folder ? FILE_LIST_DIRECTORY | FILE_TRAVERSE : 0);
        const DWORD error = NtCreate(parent, text, access, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     FILE_OPEN, kFileOpenReparsePoint | kFileSynchronousIoNonalert, nullptr, handle);
        if (error != ERROR_SUCCESS)
            return error;
        opened = Handle(handle);
        return ERROR_SUCCESS;
    }

    // The folder's entries, "." and ".." left out, read through its handle.
    static DWORD List(HANDLE folder, std::vector<Child>& children)
    {
        std::vector<unsigned char> buffer(64 * 1024);
        for (;;) {
            // Each call continues where the last one on this handle stopped, until
            // ERROR_NO_MORE_FILES marks the normal end.
            if (!::GetFileInformationByHandleEx(folder, FileIdBothDirectoryInfo, buffer.data(),
                                                static_cast<DWORD>(buffer.size()))) {
                const DWORD error = ::GetLastError();
                return error == ERROR_NO_MORE_FILES ? static_cast<DWORD>(ERROR_SUCCESS) : error;
            }
            for (std::size_t at = 0;;) {
                const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
                // The length is in bytes and the name has no terminator: 6 bytes give 3
                // characters.
                std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
                // Any reparse point counts as a link, not only symbolic links.
                if (name != L"." && name != L"..")
                    children.push_back({std::move(name), (entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                                        (entry->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
                if (entry->NextEntryOffset == 0)
                    break;
                // The offset counts from the current entry, not from the start of the buffer.
                at += entry->NextEntryOffset;
            }
        }
    }

    const Dacl& m_folderDacl;
    const Dacl& m_fileDacl;
};

} // namespace

TreeSecurityResult SetTreeDacl(HANDLE top, const std::string& folderSddl, const std::string& fileSddl)
{
    Dacl folderDacl;
    Dacl fileDacl;
    TreeSecurityResult failed;
    // Both texts are parsed before anything is touched, so a bad one leaves the tree unchanged.
    for (const auto& [sddl, dacl] : {std::pair{&folderSddl, &folderDacl}, std::pair{&fileSddl, &fileDacl}}) {
        const DWORD error = DaclOf(*sddl, *dacl);
        if (error != ERROR_SUCCESS) {
            failed.failures.push_back({"", error});
            return failed;
        }
    }
    Walker walker(folderDacl, fileDacl);
    // A handle of its own also has its own listing position, whatever the caller has read through
    // top.
    Handle reopened;
    const DWORD error = walker.Reopen(top, reopened);
    if (error != ERROR_SUCCESS) {
        walker.result.failures.push_back({"", error});
        return walker.result;
    }
    walker.Folder(reopened.Get(), "");
    return walker.result;
}

} // namespace win
