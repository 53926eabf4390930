#include "Inspect.h"

#include <fstream>
#include <mutex>
#include <vector>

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

PackageInfo TestPackage(const fs::path& package, unsigned threads)
{
    PathSource file(package);
    if (!file.open)
        return ReadFailed();
    StdThreadWorkers workers(threads);
    return TestSource(file.source, file.size, workers);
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
