// The runtime package's own program: the payload appended to this file is
// unpacked or sized on request (see Request.h for the command lines).
//   -z                  writes "size=<bytes>" and CRLF: the unpacked size of every file
//   -d "<folder>"       unpacks every file and folder into the folder
//   -t                  reads and checks every file, writes nothing
//   --version, --help   what it is, how to ask it
// It reads the current package format (Frames.h): the frames are decoded on
// a thread per processor (at least two, at most kMaxWorkers) while the main
// thread writes the files in order.
// Exit codes: 0 done; 1 unknown request; 2 the package is damaged or unsafe;
// 3 the package file cannot be read; 4 the target cannot be written (a full
// disk included) or memory ran out. A file that cannot be finished whole is
// removed. Reasons go to standard error.
//
// Every package carries this program, so it stays small: it is built without
// exceptions and run-time type information and uses no allocating type of the
// C++ library (that alone would triple its size); buffers come from the
// process heap and are owned by HeapBuffer. Of zstd it carries the decoder only.
#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <string_view>

#include "Format.h"
#include "Frames.h"
#include "Locate.h"
#include "Request.h"

using namespace runtimepack;

namespace {

constexpr int kExitUsage = 1;
constexpr int kExitDamaged = 2;
constexpr int kExitRead = 3;
constexpr int kExitWrite = 4;
// The longest path Windows handles (with the \\?\ prefix), in wide characters.
constexpr std::size_t kPathChars = 32768;
constexpr std::size_t kSlice = 1 << 20;

class HeapBuffer {
public:
    explicit HeapBuffer(std::size_t bytes) : m_data(::HeapAlloc(::GetProcessHeap(), 0, bytes ? bytes : 1)) {}
    ~HeapBuffer() { Free(); }
    void Reset(std::size_t bytes)
    {
        Free();
        m_data = ::HeapAlloc(::GetProcessHeap(), 0, bytes ? bytes : 1);
    }
    HeapBuffer(const HeapBuffer&) = delete;
    HeapBuffer& operator=(const HeapBuffer&) = delete;
    explicit operator bool() const { return m_data != nullptr; }
    unsigned char* Bytes() const { return static_cast<unsigned char*>(m_data); }
    wchar_t* Wide() const { return static_cast<wchar_t*>(m_data); }

private:
    void Free()
    {
        if (m_data)
            ::HeapFree(::GetProcessHeap(), 0, m_data);
        m_data = nullptr;
    }

    void* m_data;
};

class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    void Reset(HANDLE handle)
    {
        Close();
        m_handle = handle;
    }
    bool Valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return m_handle; }
    // False when the close reports a failure (the last bytes may be lost).
    bool Close()
    {
        if (!Valid())
            return true;
        const BOOL ok = ::CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
        return ok != FALSE;
    }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

// One line of output built in a fixed buffer; what does not fit is cut.
class Line {
public:
    Line& Add(std::string_view text)
    {
        for (const char c : text)
            if (m_length < sizeof m_text - 2)
                m_text[m_length++] = c;
        return *this;
    }
    // A name from the package: control characters shown as '?'.
    Line& AddName(std::string_view name)
    {
        for (const char c : name) {
            const auto u = static_cast<unsigned char>(c);
            const char shown = u < 0x20 || u == 0x7f ? '?' : c;
            Add(std::string_view(&shown, 1));
        }
        return *this;
    }
    Line& Add(std::uint64_t number)
    {
        char digits[24];
        std::size_t n = 0;
        do {
            digits[n++] = static_cast<char>('0' + number % 10);
            number /= 10;
        } while (number > 0);
        while (n > 0) {
            const char c = digits[--n];
            Add(std::string_view(&c, 1));
        }
        return *this;
    }
    void WriteTo(DWORD stream)
    {
        m_text[m_length++] = '\r';
        m_text[m_length++] = '\n';
        DWORD written = 0;
        ::WriteFile(::GetStdHandle(stream), m_text, static_cast<DWORD>(m_length), &written, nullptr);
    }

private:
    char m_text[2048];
    std::size_t m_length = 0;
};

Line Problem()
{
    Line line;
    line.Add("runtime package: ");
    return line;
}

class FileSource : public Source {
public:
    explicit FileSource(HANDLE file) : m_file(file) {}
    bool ReadAt(std::uint64_t offset, unsigned char* buffer, std::size_t length) override
    {
        while (length > 0) {
            OVERLAPPED at{};
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
            const DWORD slice = length > kSlice ? static_cast<DWORD>(kSlice) : static_cast<DWORD>(length);
            DWORD got = 0;
            if (!::ReadFile(m_file, buffer, slice, &got, &at) || got == 0)
                return false;
            offset += got;
            buffer += got;
            length -= got;
        }
        return true;
    }

private:
    HANDLE m_file;
};

// The system's ERROR_REPARSE_POINT_ENCOUNTERED: a link or junction where the
// package writes. The package runs elevated in a folder others may have
// reached before it: it follows no link it did not make.
constexpr DWORD kLinkInTheWay = 4395;

bool IsFolder(const wchar_t* path)
{
    const DWORD attributes = ::GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// What the handle shows of itself: a link (reparse point) or a file with more
// than one name counts as a link.
enum class Shape { Folder, File, Link, Unknown };
Shape ShapeOf(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info))
        return Shape::Unknown;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return Shape::Link;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return Shape::Folder;
    return info.nNumberOfLinks == 1 ? Shape::File : Shape::Link;
}

// The path the handle reaches, links resolved, into `out` (kPathChars wide
// characters); its length, 0 when the system cannot tell.
std::size_t FinalPath(HANDLE handle, wchar_t* out)
{
    const DWORD length = ::GetFinalPathNameByHandleW(handle, out, static_cast<DWORD>(kPathChars), FILE_NAME_NORMALIZED);
    return length < kPathChars ? length : 0;
}

// Checks, level by level, that the folders of a path are plain folders that
// lie where their names say: no reparse point, and each reaches its parent's
// own path and its name (where Wine shows a Linux link as a plain folder, the
// path it reaches tells). `reached` holds the last checked level's path.
class FolderCheck {
public:
    FolderCheck() : m_reached(kPathChars * sizeof(wchar_t)), m_level(kPathChars * sizeof(wchar_t)) {}
    explicit operator bool() const { return m_reached && m_level; }

    // The level path[0..end) (the buffer holds a zero at end); `start` is
    // where its name begins. False for a link.
    bool Plain(const wchar_t* path, std::size_t start)
    {
        if (m_reachedLength == 0 && !Parent(path, start))
            return false;
        FileHandle folder(::CreateFileW(path, FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!folder.Valid() || ShapeOf(folder.Get()) != Shape::Folder)
            return false;
        const std::size_t length = FinalPath(folder.Get(), m_level.Wide());
        const std::size_t name = std::wcslen(path + start);
        if (length == 0 || length != m_reachedLength + 1 + name || m_level.Wide()[m_reachedLength] != L'\\' ||
            ::CompareStringOrdinal(m_level.Wide(), static_cast<int>(m_reachedLength), m_reached.Wide(),
                                   static_cast<int>(m_reachedLength), TRUE) != CSTR_EQUAL ||
            ::CompareStringOrdinal(m_level.Wide() + m_reachedLength + 1, static_cast<int>(name), path + start,
                                   static_cast<int>(name), TRUE) != CSTR_EQUAL)
            return false;
        std::wmemcpy(m_reached.Wide(), m_level.Wide(), length);
        m_reachedLength = length;
        return true;
    }

private:
    // Where the folder above the first checked level leads: the caller's
    // business, links and all.
    bool Parent(const wchar_t* path, std::size_t start)
    {
        if (start < 2)
            return false;
        // A drive's root keeps its backslash ("X:" alone names the volume).
        const std::size_t parentLength = path[start - 2] == L':' ? start : start - 1;
        std::wmemcpy(m_level.Wide(), path, parentLength);
        m_level.Wide()[parentLength] = L'\0';
        FileHandle parent(::CreateFileW(m_level.Wide(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!parent.Valid())
            return false;
        m_reachedLength = FinalPath(parent.Get(), m_reached.Wide());
        // A drive root reaches "X:\": its children follow without a second backslash.
        if (m_reachedLength > 0 && m_reached.Wide()[m_reachedLength - 1] == L'\\')
            --m_reachedLength;
        return m_reachedLength != 0;
    }

    HeapBuffer m_reached;
    HeapBuffer m_level;
    std::size_t m_reachedLength = 0;
};

// Creates path[0..length) and its missing parents from position `from` on
// (everything before it exists). Every level that ends at `checkFrom` or
// later must be a plain folder, made now or there already: a link there
// fails with kLinkInTheWay. The buffer is changed and restored.
bool MakeFolders(wchar_t* path, std::size_t from, std::size_t length, DWORD& error, std::size_t checkFrom)
{
    FolderCheck check;
    if (!check) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    std::size_t start = from; // where the level's name begins
    while (start > 0 && path[start - 1] != L'\\')
        --start;
    for (std::size_t i = from; i <= length; ++i) {
        if (i < length && path[i] != L'\\')
            continue;
        if (i == 0 || path[i - 1] == L'\\') {
            start = i + 1;
            continue;
        }
        const wchar_t kept = path[i];
        path[i] = L'\0';
        bool ok = IsFolder(path);
        if (!ok) {
            ok = ::CreateDirectoryW(path, nullptr) != FALSE;
            error = ok ? 0 : ::GetLastError();
            if (!ok && error == ERROR_ALREADY_EXISTS)
                ok = IsFolder(path); // made meanwhile, or a file in the way
        }
        if (ok && i >= checkFrom && !check.Plain(path, start)) {
            error = kLinkInTheWay;
            ok = false;
        }
        path[i] = kept;
        start = i + 1;
        if (!ok)
            return false;
    }
    return true;
}

// Writes the entries under a folder, by wide paths with the \\?\ prefix so
// that deep trees are not cut at 260 characters.
class FolderTarget : public Target {
public:
    FolderTarget(wchar_t* path, std::size_t baseLength)
        : m_path(path), m_base(baseLength), m_checked(kPathChars * sizeof(wchar_t))
    {
    }

    bool MakeFolder(std::string_view entry) override
    {
        const std::size_t length = Compose(entry);
        if (length == 0)
            return false;
        const bool made = MakeFolders(m_path, m_base, length, m_error, m_base);
        return Record(m_error == kLinkInTheWay ? "a link or junction in the way of" : "cannot make the folder", made);
    }

    bool BeginFile(std::string_view entry) override
    {
        const std::size_t length = Compose(entry);
        if (length == 0)
            return false;
        // The file's folders, made where missing and checked: no file is
        // made through a link.
        std::size_t parent = length;
        while (parent > m_base && m_path[parent] != L'\\')
            --parent;
        // Files come folder by folder: the folder checked last needs no second look.
        if (parent != m_checkedLength || std::wmemcmp(m_path, m_checked.Wide(), parent) != 0) {
            const wchar_t kept = m_path[parent];
            m_path[parent] = L'\0';
            const bool made = MakeFolders(m_path, m_base, parent, m_error, m_base);
            m_path[parent] = kept;
            if (!made) {
                m_checkedLength = 0;
                return Record(m_error == kLinkInTheWay ? "a link or junction in the way of" : "cannot make the folder",
                              false);
            }
            if (m_checked) {
                std::wmemcpy(m_checked.Wide(), m_path, parent);
                m_checkedLength = parent;
            }
        }
        m_file.Reset(Create());
        return Record(m_error == kLinkInTheWay ? "a link or a second name in the way of" : "cannot create the file",
                      m_file.Valid());
    }

    bool Write(const unsigned char* data, std::size_t length) override
    {
        while (length > 0) {
            const DWORD slice = length > kSlice ? static_cast<DWORD>(kSlice) : static_cast<DWORD>(length);
            DWORD written = 0;
            const BOOL ok = ::WriteFile(m_file.Get(), data, slice, &written, nullptr);
            m_error = ok ? 0 : ::GetLastError();
            if (!ok || written == 0)
                return Record("cannot write", false);
            data += written;
            length -= written;
        }
        return true;
    }

    bool EndFile() override
    {
        const bool ok = m_file.Close();
        m_error = ok ? 0 : ::GetLastError();
        return Record("cannot close", ok);
    }

    void AbandonFile() override
    {
        m_file.Close();
        ::DeleteFileW(m_path);
    }

    const char* What() const { return m_what; }
    DWORD Error() const { return m_error; }
    bool LinkInTheWay() const { return m_error == kLinkInTheWay; }

private:
    // A new file, or one of this name that is there already and is a plain
    // file of one name, emptied: never one reached through a link at its name.
    HANDLE Create()
    {
        constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT;
        HANDLE file = ::CreateFileW(m_path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, kFlags, nullptr);
        m_error = file == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
        if (file != INVALID_HANDLE_VALUE || (m_error != ERROR_FILE_EXISTS && m_error != ERROR_ALREADY_EXISTS))
            return file;
        file = ::CreateFileW(m_path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, kFlags, nullptr);
        m_error = file == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
        if (file == INVALID_HANDLE_VALUE)
            return file;
        if (ShapeOf(file) != Shape::File) {
            ::CloseHandle(file);
            m_error = kLinkInTheWay;
            return INVALID_HANDLE_VALUE;
        }
        if (!::SetEndOfFile(file)) {
            m_error = ::GetLastError();
            ::CloseHandle(file);
            return INVALID_HANDLE_VALUE;
        }
        return file;
    }

    // The base, a backslash and the entry (UTF-8, '/' turned into '\');
    // 0 when it does not convert or does not fit.
    std::size_t Compose(std::string_view entry)
    {
        m_path[m_base] = L'\\';
        const std::size_t room = kPathChars - m_base - 2;
        const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, entry.data(), static_cast<int>(entry.size()),
                                            m_path + m_base + 1, static_cast<int>(room));
        if (n <= 0) {
            m_error = ::GetLastError();
            m_path[m_base] = L'\0';
            Record("the name does not convert or is too long for", false);
            return 0;
        }
        const std::size_t length = m_base + 1 + static_cast<std::size_t>(n);
        for (std::size_t i = m_base + 1; i < length; ++i)
            if (m_path[i] == L'/')
                m_path[i] = L'\\';
        m_path[length] = L'\0';
        return length;
    }

    bool Record(const char* what, bool ok)
    {
        if (!ok)
            m_what = what;
        return ok;
    }

    wchar_t* m_path;
    std::size_t m_base;
    HeapBuffer m_checked;            // the folder whose files were made last, checked
    std::size_t m_checkedLength = 0; // 0: none
    FileHandle m_file;
    DWORD m_error = 0;
    const char* m_what = "";
};

int ExitFor(Fault fault)
{
    if (fault == Fault::ReadFailed)
        return kExitRead;
    return fault == Fault::WriteFailed || fault == Fault::NoMemory ? kExitWrite : kExitDamaged;
}

// The decoding workers: threads that wait for a batch, run their job and
// report done. With no thread to be had the jobs run on the calling thread.
class ThreadWorkers : public Workers {
public:
    explicit ThreadWorkers(unsigned wanted)
    {
        for (unsigned i = 0; i < wanted && i < kMaxWorkers; ++i) {
            m_seats[i] = Seat{this, i};
            m_go[i] = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
            m_done[i] = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
            m_threads[i] = m_go[i] && m_done[i] ? ::CreateThread(nullptr, 0, Main, &m_seats[i], 0, nullptr) : nullptr;
            if (!m_threads[i]) {
                Close(i);
                break;
            }
            m_count = i + 1;
        }
    }
    ~ThreadWorkers() override
    {
        m_quit = true;
        for (unsigned i = 0; i < m_count; ++i)
            ::SetEvent(m_go[i]);
        if (m_count > 0)
            ::WaitForMultipleObjects(m_count, m_threads, TRUE, INFINITE);
        for (unsigned i = 0; i < m_count; ++i)
            Close(i);
    }
    ThreadWorkers(const ThreadWorkers&) = delete;
    ThreadWorkers& operator=(const ThreadWorkers&) = delete;

    unsigned Count() const override { return m_count > 0 ? m_count : 1; }
    void Start(Job job, void* context) override
    {
        m_job = job;
        m_context = context;
        if (m_count == 0)
            job(context, 0);
        for (unsigned i = 0; i < m_count; ++i)
            ::SetEvent(m_go[i]);
    }
    void Wait() override
    {
        if (m_count > 0)
            ::WaitForMultipleObjects(m_count, m_done, TRUE, INFINITE);
    }

private:
    struct Seat {
        ThreadWorkers* workers;
        unsigned index;
    };

    static DWORD WINAPI Main(void* parameter)
    {
        const Seat& seat = *static_cast<Seat*>(parameter);
        ThreadWorkers& workers = *seat.workers;
        while (::WaitForSingleObject(workers.m_go[seat.index], INFINITE) == WAIT_OBJECT_0 && !workers.m_quit) {
            workers.m_job(workers.m_context, seat.index);
            ::SetEvent(workers.m_done[seat.index]);
        }
        return 0;
    }

    void Close(unsigned i)
    {
        for (HANDLE* handle : {&m_threads[i], &m_go[i], &m_done[i]})
            if (*handle) {
                ::CloseHandle(*handle);
                *handle = nullptr;
            }
    }

    Seat m_seats[kMaxWorkers] = {};
    HANDLE m_threads[kMaxWorkers] = {};
    HANDLE m_go[kMaxWorkers] = {};
    HANDLE m_done[kMaxWorkers] = {};
    unsigned m_count = 0;
    Job m_job = nullptr;
    void* m_context = nullptr;
    volatile bool m_quit = false;
};

// As many decoding threads as processors, at least two (decoding overlaps
// the writes even on one), at most kMaxWorkers, and no more than frames.
unsigned WorkersFor(std::uint32_t frames)
{
    SYSTEM_INFO system{};
    ::GetSystemInfo(&system);
    unsigned count = system.dwNumberOfProcessors < 2 ? 2 : system.dwNumberOfProcessors;
    count = count > kMaxWorkers ? kMaxWorkers : count;
    return frames < count ? (frames == 0 ? 1 : frames) : count;
}

// The fault, and the entry it was found at when there is one.
int Fail(Fault fault, std::string_view at = {})
{
    Line line = Problem();
    line.Add(Describe(fault));
    if (!at.empty())
        line.Add(" at ").AddName(at);
    line.WriteTo(STD_ERROR_HANDLE);
    return ExitFor(fault);
}

int OutOfMemory()
{
    Problem().Add("not enough memory").WriteTo(STD_ERROR_HANDLE);
    return kExitWrite;
}

struct FullPath {
    std::size_t length = 0;  // 0 on failure
    std::size_t rootEnd = 0; // where the names below the drive or share begin
};

// The target folder in full, with the \\?\ prefix and no trailing backslash.
FullPath FullTarget(std::string_view folder, wchar_t* out)
{
    FullPath result;
    HeapBuffer given((folder.size() + 1) * sizeof(wchar_t));
    HeapBuffer full(kPathChars * sizeof(wchar_t));
    if (!given || !full || folder.size() >= kPathChars)
        return result;
    // The request is UTF-8 of the wide command line (main): back to UTF-16 exactly.
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, folder.data(), static_cast<int>(folder.size()),
                                        given.Wide(), static_cast<int>(folder.size()));
    if (n <= 0)
        return result;
    given.Wide()[n] = L'\0';
    const DWORD length = ::GetFullPathNameW(given.Wide(), kPathChars, full.Wide(), nullptr);
    if (length == 0 || length >= kPathChars - 8)
        return result;
    std::wstring_view path(full.Wide(), length);
    while (path.size() > 1 && path.back() == L'\\')
        path.remove_suffix(1);

    std::wstring_view prefix = L"\\\\?\\";
    if (path.size() >= 4 && path[0] == L'\\' && path[1] == L'\\' && (path[2] == L'?' || path[2] == L'.') &&
        path[3] == L'\\') {
        prefix = L""; // already a device path
    } else if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
        prefix = L"\\\\?\\UNC"; // \\server\share: the prefix takes the first backslash's place
        path.remove_prefix(1);
    }
    std::size_t at = 0;
    for (const wchar_t c : prefix)
        out[at++] = c;
    for (const wchar_t c : path)
        out[at++] = c;
    out[at] = L'\0';
    result.length = at;
    // Below a drive (\\?\C:\) or a share (\\?\UNC\server\share\): count the
    // separators that belong to the root.
    const bool unc = at >= 8 && std::wstring_view(out, 8) == L"\\\\?\\UNC\\";
    std::size_t separators = unc ? 6 : 4;
    for (std::size_t i = 0; i < at; ++i)
        if (out[i] == L'\\' && --separators == 0) {
            result.rootEnd = i + 1;
            break;
        }
    if (result.rootEnd == 0)
        result.rootEnd = at; // the root itself
    return result;
}

int Run(const Request& request)
{
    HeapBuffer self(kPathChars * sizeof(wchar_t));
    if (!self)
        return OutOfMemory();
    const DWORD selfLength = ::GetModuleFileNameW(nullptr, self.Wide(), kPathChars);
    if (selfLength == 0 || selfLength >= kPathChars)
        return Fail(Fault::ReadFailed);
    FileHandle package(::CreateFileW(self.Wide(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER size{};
    if (!package.Valid() || !::GetFileSizeEx(package.Get(), &size))
        return Fail(Fault::ReadFailed);
    const auto fileSize = static_cast<std::uint64_t>(size.QuadPart);
    FileSource source(package.Get());

    Layout layout;
    if (const Fault fault = LocateLayout(source, fileSize, layout); fault != Fault::None)
        return Fail(fault);
    // The index length is bounded by the file's own size and kMaxIndexBytes (ReadLayout).
    HeapBuffer index(static_cast<std::size_t>(layout.indexLength));
    if (!index)
        return OutOfMemory();
    if (!source.ReadAt(layout.indexOffset, index.Bytes(), static_cast<std::size_t>(layout.indexLength)))
        return Fail(Fault::ReadFailed);

    FrameIndex frames;
    IndexSummary summary;
    if (const Fault fault =
            CheckFrameIndex(index.Bytes(), static_cast<std::size_t>(layout.indexLength), layout, frames, summary);
        fault != Fault::None)
        return Fail(fault, summary.at);
    if (request.kind == RequestKind::Size) {
        Line().Add("size=").Add(summary.totalSize).WriteTo(STD_OUTPUT_HANDLE);
        return 0;
    }

    // Two batches of frames in flight, a frame's buffers per worker in each:
    // fewer workers when the memory is not there.
    const std::size_t perSlot = std::size_t{frames.largestCompressed} + frames.largestContent;
    unsigned workerCount = WorkersFor(frames.frames);
    HeapBuffer memory(0);
    while (true) {
        memory.Reset(2 * workerCount * perSlot);
        if (memory || workerCount == 1)
            break;
        workerCount /= 2;
    }
    if (!memory)
        return OutOfMemory();
    FrameSlot slots[2 * kMaxWorkers];
    for (unsigned i = 0; i < 2 * workerCount; ++i)
        slots[i] = FrameSlot{memory.Bytes() + i * perSlot, memory.Bytes() + i * perSlot + frames.largestCompressed};
    ThreadWorkers workers(workerCount);

    if (request.kind == RequestKind::Verify) {
        NullTarget none;
        const UnpackResult result = UnpackFrames(source, layout, frames, summary, none, workers, slots);
        if (result.fault != Fault::None)
            return Fail(result.fault, result.path);
        Line()
            .Add("ok: ")
            .Add(result.summary.files)
            .Add(" files, ")
            .Add(result.summary.folders)
            .Add(" folders, ")
            .Add(result.summary.totalSize)
            .Add(" bytes")
            .WriteTo(STD_OUTPUT_HANDLE);
        return 0;
    }

    HeapBuffer target(kPathChars * sizeof(wchar_t));
    if (!target)
        return OutOfMemory();
    const FullPath full = FullTarget(request.folder, target.Wide());
    const std::size_t base = full.length;
    if (base == 0) {
        Problem().Add("cannot use the folder ").Add(request.folder).WriteTo(STD_ERROR_HANDLE);
        return kExitWrite;
    }
    DWORD error = 0;
    // The folders above the target are the caller's; the target itself and
    // everything below it must be no link.
    if (!MakeFolders(target.Wide(), full.rootEnd, base, error, base)) {
        if (error == kLinkInTheWay) {
            Problem().Add("a link or junction is in the way: ").Add(request.folder).WriteTo(STD_ERROR_HANDLE);
            return kExitDamaged;
        }
        Problem()
            .Add("cannot make the folder ")
            .Add(request.folder)
            .Add(" (error ")
            .Add(error)
            .Add(")")
            .WriteTo(STD_ERROR_HANDLE);
        return kExitWrite;
    }
    FolderTarget folder(target.Wide(), base);
    const UnpackResult result = UnpackFrames(source, layout, frames, summary, folder, workers, slots);
    if (result.fault == Fault::WriteFailed && folder.LinkInTheWay()) {
        Problem()
            .Add(folder.What())
            .Add(" ")
            .Add(request.folder)
            .Add("\\")
            .AddName(result.path)
            .WriteTo(STD_ERROR_HANDLE);
        return kExitDamaged; // unsafe: nothing is written through it
    }
    if (result.fault == Fault::WriteFailed) {
        Line line = Problem();
        line.Add(folder.What())
            .Add(" ")
            .Add(request.folder)
            .Add("\\")
            .AddName(result.path)
            .Add(" (error ")
            .Add(folder.Error())
            .Add(folder.Error() == ERROR_DISK_FULL ? ": the disk is full)" : ")");
        line.WriteTo(STD_ERROR_HANDLE);
        return kExitWrite;
    }
    return result.fault == Fault::None ? 0 : Fail(result.fault, result.path);
}

} // namespace

int main()
{
    // The command line as it was given (the wide one), read as UTF-8: a folder
    // named outside the ANSI code page reaches the file system unchanged.
    const wchar_t* wide = ::GetCommandLineW();
    const int wideLength = static_cast<int>(std::wcslen(wide));
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, wideLength, nullptr, 0, nullptr, nullptr);
    HeapBuffer line(size > 0 ? static_cast<std::size_t>(size) : 0);
    if (!line)
        return OutOfMemory();
    const int length = size > 0 ? ::WideCharToMultiByte(CP_UTF8, 0, wide, wideLength,
                                                        reinterpret_cast<char*>(line.Bytes()), size, nullptr, nullptr)
                                : 0;
    const Request request = ParseRequest(std::string_view(reinterpret_cast<const char*>(line.Bytes()),
                                                          length > 0 ? static_cast<std::size_t>(length) : 0));
    if (request.kind == RequestKind::Invalid) {
        Problem()
            .Add("usage: <package> -z | \"<package>\" -d \"<folder>\" | <package> -t | --help")
            .WriteTo(STD_ERROR_HANDLE);
        return kExitUsage;
    }
    if (request.kind == RequestKind::Version) {
        Line()
            .Add("runtime package (runtimestub " BOOT_VERSION ", package format ")
            .Add(kVersion)
            .Add(")")
            .WriteTo(STD_OUTPUT_HANDLE);
        return 0;
    }
    if (request.kind == RequestKind::Help) {
        Line()
            .Add("A runtime package: a Java runtime that unpacks itself.\r\n"
                 "  <package> -z                     writes size=<bytes>, the unpacked size\r\n"
                 "  \"<package>\" -d \"<folder>\"       unpacks into the folder (made with its parents)\r\n"
                 "  <package> -t                     checks every file, writes nothing\r\n"
                 "  <package> --version | --help\r\n"
                 "Exit codes: 0 done; 1 unknown request; 2 the package is damaged or unsafe;\r\n"
                 "3 the package cannot be read; 4 the target cannot be written or memory ran out.")
            .WriteTo(STD_OUTPUT_HANDLE);
        return 0;
    }
    return Run(request);
}
