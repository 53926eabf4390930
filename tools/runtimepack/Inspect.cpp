#include "Inspect.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

#include "HostSystem.h"
#include "Locate.h"
#include "PackageCheck.h"
#include "Unpack.h"

namespace fs = std::filesystem;

namespace runtimepack {

namespace {

// The package file, read from several threads at once.
class StreamSource : public Source {
public:
    explicit StreamSource(const fs::path& path) : m_in(path, std::ios::binary) {}
    bool Open() const { return m_in.is_open(); }
    bool ReadAt(std::uint64_t offset, unsigned char* buffer, std::size_t length) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_in.clear();
        m_in.seekg(static_cast<std::streamoff>(offset));
        m_in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(length));
        return m_in.good() && static_cast<std::size_t>(m_in.gcount()) == length;
    }

private:
    std::ifstream m_in;
    std::mutex m_mutex;
};

// The package file by its path.
struct PathSource {
    StreamSource source;
    std::uint64_t size = 0;
    bool open = false;
    explicit PathSource(const fs::path& path) : source(path)
    {
        std::error_code ec;
        size = fs::file_size(path, ec);
        open = source.Open() && !ec;
    }
};

PackageInfo ReadFailed()
{
    PackageInfo info;
    info.fault = Fault::ReadFailed;
    return info;
}

} // namespace

PackageInfo ListPackage(const fs::path& package, const std::function<void(const Entry&)>& each)
{
    PathSource file(package);
    return file.open ? ListSource(file.source, file.size, each) : ReadFailed();
}

namespace {

// The files written under a folder of this host. Paths come from an index
// that CheckIndex accepted: relative, '/' between names, no '.' or '..'.
class ExtractTarget : public Target {
public:
    explicit ExtractTarget(const fs::path& root) : m_root(root) {}
    ~ExtractTarget() override { AbandonFile(); }

    const std::string& Why() const { return m_why; }

    bool MakeFolder(std::string_view path) override
    {
        std::error_code ec;
        const fs::path folder = Under(path);
        fs::create_directories(folder, ec);
        return ec ? Failed("cannot make the folder " + Shown(folder), ec.message()) : true;
    }

    bool BeginFile(std::string_view path) override
    {
        m_path = Under(path);
        std::error_code ec;
        fs::create_directories(m_path.parent_path(), ec);
        if (ec)
            return Failed("cannot make the folder " + Shown(m_path.parent_path()), ec.message());
        m_file = OpenForWriting(m_path);
        return m_file ? true : Failed("cannot write " + Shown(m_path), std::strerror(errno));
    }

    bool Write(const unsigned char* data, std::size_t length) override
    {
        if (std::fwrite(data, 1, length, m_file) == length)
            return true;
        return Failed("cannot write " + Shown(m_path), std::strerror(errno));
    }

    bool EndFile() override
    {
        std::FILE* file = m_file;
        m_file = nullptr;
        if (std::fclose(file) == 0)
            return true;
        const std::string reason = std::strerror(errno);
        std::error_code ec;
        fs::remove(m_path, ec);
        return Failed("cannot write " + Shown(m_path), reason);
    }

    void AbandonFile() override
    {
        if (!m_file)
            return;
        std::fclose(m_file);
        m_file = nullptr;
        std::error_code ec;
        fs::remove(m_path, ec);
    }

private:
    fs::path Under(std::string_view path) const { return m_root / fs::path(std::u8string(path.begin(), path.end())); }

    static std::string Shown(const fs::path& path)
    {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    }

    bool Failed(const std::string& what, const std::string& reason)
    {
        if (m_why.empty())
            m_why = what + ": " + reason;
        return false;
    }

    fs::path m_root;
    fs::path m_path;
    std::FILE* m_file = nullptr;
    std::string m_why;
};

// Every file of the package handed to `target`, checked as it goes.
PackageInfo UnpackPackage(const fs::path& package, Target& target, unsigned threads)
{
    PathSource file(package);
    if (!file.open)
        return ReadFailed();
    StdThreadWorkers workers(threads);
    return UnpackSource(file.source, file.size, target, workers);
}

} // namespace

PackageInfo TestPackage(const fs::path& package, unsigned threads)
{
    NullTarget none;
    return UnpackPackage(package, none, threads);
}

PackageInfo ExtractPackage(const fs::path& package, const fs::path& folder, unsigned threads, std::string& why)
{
    ExtractTarget target(folder);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        PackageInfo info;
        info.fault = Fault::WriteFailed;
        why = "cannot make the folder " + std::string(reinterpret_cast<const char*>(folder.u8string().c_str())) + ": " +
              ec.message();
        return info;
    }
    const PackageInfo info = UnpackPackage(package, target, threads);
    why = target.Why();
    return info;
}

StdThreadWorkers::StdThreadWorkers(unsigned count)
    : m_count(count < 1 ? 1 : (count > kMaxWorkers ? kMaxWorkers : count))
{
}

StdThreadWorkers::~StdThreadWorkers()
{
    Wait();
}

void StdThreadWorkers::Start(Job job, void* context)
{
    for (unsigned w = 0; w < m_count; ++w)
        m_threads.emplace_back(job, context, w);
}

void StdThreadWorkers::Wait()
{
    for (auto& thread : m_threads)
        thread.join();
    m_threads.clear();
}

} // namespace runtimepack
