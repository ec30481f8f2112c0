#pragma once
#include <QTemporaryDir>
#include <cstdint>
#include <string>

// A temporary folder for one test, with helpers to write, append and shape files in it.
class TestFolder {
public:
    TestFolder();
    std::string path(const std::string& name) const;
    std::string write(const std::string& name, const std::string& bytes) const;
    void append(const std::string& name, const std::string& bytes) const;
    // Makes a sparse file of the given size (holes read as zeros), then writes bytes at offset.
    std::string sparse(const std::string& name, std::int64_t size, std::int64_t offset = 0,
                       const std::string& bytes = {}) const;
    static std::string read(const std::string& path);

private:
    QTemporaryDir dir_;
};
