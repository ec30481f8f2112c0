/*
 * Gives a test a temporary folder and helpers to fill it, and empties the folder when the object
 * goes. The helpers take names inside the folder, except read, which takes a whole path such as
 * write and sparse return.
 */
#include "TestFiles.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

TestFolder::TestFolder()
{
    if (!dir_.isValid())
        throw std::runtime_error("no temporary folder");
}

TestFolder::~TestFolder()
{
    // FTW_DEPTH visits a folder after its contents, so it is empty when removed; FTW_PHYS removes
    // links themselves and does not follow them out of the folder.
    const std::string root = dir_.path().toStdString();
    ::nftw(
        root.c_str(),
        [](const char* entry, const struct stat*, int, struct FTW* at) {
            if (at->level > 0)
                std::remove(entry);
            // Zero keeps the walk going even when an entry could not be removed.
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
}

std::string TestFolder::path(const std::string& name) const
{
    return dir_.path().toStdString() + "/" + name;
}

std::string TestFolder::write(const std::string& name, const std::string& bytes) const
{
    // The unnamed stream closes at the end of the statement, so the bytes are written out before
    // the path is returned.
    std::ofstream(path(name), std::ios::binary | std::ios::trunc) << bytes;
    return path(name);
}

void TestFolder::append(const std::string& name, const std::string& bytes) const
{
    std::ofstream(path(name), std::ios::binary | std::ios::app) << bytes;
}

std::string TestFolder::sparse(const std::string& name, std::int64_t size, std::int64_t offset,
                               const std::string& bytes) const
{
    const std::string p = path(name);
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Sets the size without writing data, so a file of many GB takes hardly any disk where the
    // file system supports holes.
    if (fd < 0 || ::ftruncate(fd, size) != 0)
        throw std::runtime_error("cannot make sparse file");
    if (!bytes.empty() && ::pwrite(fd, bytes.data(), bytes.size(), offset) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("cannot write sparse file");
    ::close(fd);
    return p;
}

std::string TestFolder::read(const std::string& p)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
