#pragma once
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// Writes one fuzz input as the file `name` in this run's own temporary folder, and gives its
// path. The same path is overwritten by every input of the run.
inline std::string writeFuzzInput(const char* name, const void* data, std::size_t size)
{
    static const std::string folder = [] {
        char dir[] = "/tmp/skarvel_fuzz_XXXXXX";
        if (!::mkdtemp(dir))
            std::abort();
        return std::string(dir);
    }();
    const std::string path = folder + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    return path;
}
